/*
 * Builds the sign-in form and carries a sign-in from the typed fields to the screen its answer
 * calls for. The button and Enter in the password field both end in login(), which checks the
 * fields, marks the form busy, awaits AuthService and then switches on the kind of answer. Home,
 * onboarding and the demo replace the navigator's root; the other answers leave the form in place
 * and usable again. ref and nav are kept as references and must outlive the screen and a wait in
 * progress.
 */
#include "features/auth/screens/login_screen.h"

#include "core/widgets/routes.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/field_checks.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/dialogs/reset_password_dialog.h"
#include "features/auth/screens/auth_widgets.h"
#include "core/widgets/keyboard_rules.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

LoginScreen::LoginScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("LoginScreen"));
  QVBoxLayout* f = auth_ui::formPage(this, nav, QStringLiteral("Sign In"));
  // The returned layout sits on the narrow form column, so its parent widget is the right parent
  // for the fields.
  QWidget* form = f->parentWidget();
  f->addWidget(auth_ui::logo(80, form));
  f->addWidget(auth_ui::heading(QStringLiteral("Welcome Back"), 24, form));
  f->addWidget(auth_ui::subline(QStringLiteral("Sign in to continue to your shop"), 14, form));
  identifier_ = new FormField(QStringLiteral("Email, Shop Code, or Shop Name"), QStringLiteral("\U0001F464"), {}, form);
  identifier_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  f->addWidget(identifier_);
  password_ = new PasswordField(QStringLiteral("Password"), {}, form);
  f->addWidget(password_);
  auto* forgot = auth_ui::link(QStringLiteral("Forgot Password?"), form);
  forgot->setObjectName(QStringLiteral("ForgotPassword"));
  auto* forgotRow = new QHBoxLayout;
  forgotRow->addStretch();
  forgotRow->addWidget(forgot);
  f->addLayout(forgotRow);
  signIn_ = new AppButton(QStringLiteral("Sign In"), AppButton::Variant::Primary, form);
  signIn_->setFixedHeight(50);
  f->addWidget(signIn_);
  auto* signUp = auth_ui::link(QStringLiteral("Don't have an account? Sign Up"), form);
  signUp->setObjectName(QStringLiteral("SignUpLink"));
  f->addWidget(signUp, 0, Qt::AlignHCenter);

  checks_ = new FieldChecks(this);
  // An empty answer means nothing to complain of. Spaces alone count as empty here, though login()
  // passes the text on as typed.
  checks_->add(identifier_, [this] {
    return identifier_->text().trimmed().isEmpty() ? QStringLiteral("Enter your e-mail, shop code or shop name")
                                                   : QString();
  });

  connect(signIn_, &QPushButton::clicked, this, [this] { login(); });
  // Enter does not go through the button, so it is busy_ in login(), not the button's state, that
  // stops a second sign-in.
  connect(password_->lineEdit(), &QLineEdit::returnPressed, this, [this] { login(); });
  // Sign-in is typed: the identifier first, its Enter moves on to the password.
  focusWhenShown(this, identifier_->lineEdit());
  connect(identifier_->lineEdit(), &QLineEdit::returnPressed, password_->lineEdit(),
          [this] { password_->lineEdit()->setFocus(Qt::TabFocusReason); });
  connect(forgot, &QPushButton::clicked, this, &LoginScreen::openResetDialog);
  connect(signUp, &QPushButton::clicked, this, [this] { nav_.push(routes::signup(ref_)); });
}

void LoginScreen::setBusy(bool busy) {
  busy_ = busy;
  signIn_->setBusy(busy);
}

void LoginScreen::openResetDialog() {
  // The dialog deletes itself on closing, so no pointer is kept, and each opening starts again at
  // the first step.
  auto* dialog = new ResetPasswordDialog(this);
  dialog->open();
}

QCoro::Task<void> LoginScreen::login() {
  if (busy_) co_return;
  if (!checks_->check()) co_return;
  QPointer<LoginScreen> self(this);
  // Copied out of the members before the wait: afterwards this screen may be gone, and ref_ and
  // nav_ with it.
  Navigator& nav = nav_;
  ProviderContainer& ref = ref_;
  setBusy(true);
  AuthService auth;
  auth.ref = &ref;
  QPointer<Navigator> navigator(&nav);
  const AuthService::SignIn result = co_await auth.signIn(identifier_->text(), password_->text());
  // A sign-in that went through has stored its shop, whether or not this
  // screen is still shown (Back pressed during the wait): the till goes where
  // that shop leads, or it would sit on a screen of a session it left.
  if (!navigator) co_return;
  using Kind = AuthService::SignIn::Kind;
  switch (result.kind) {
    // These three cases use only the local references, as the screen may no longer exist. They
    // return without clearing the busy state, since the root is being replaced.
    case Kind::Demo: auth_ui::showDemoHome(ref, nav); co_return;
    case Kind::Home: nav.setRoot(routes::home(ref)); co_return;
    case Kind::Onboarding: nav.setRoot(routes::onboarding(ref)); co_return;
    case Kind::DemoRefused:
    case Kind::Failed:
      if (self) SnackBar::show(this, result.message, SnackBar::Kind::Error, 4000);
      break;
    // Nothing is shown for these two, but they still fall through to the end, which frees the
    // button.
    case Kind::Ignored:
    case Kind::NoAction: break;
  }
  // Reached only by the cases that break, where the user stays on the form and may try again.
  if (self) setBusy(false);
}

}  // namespace tallimor
