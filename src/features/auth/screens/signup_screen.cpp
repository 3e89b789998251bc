/*
 * Collects shop, owner, e-mail and password, checks them locally and then asks the service to
 * create the account. The constructor wires the button to the signup() coroutine and the two links
 * to the legal texts. signup() runs in a fixed order: field checks, agreement to the terms, busy
 * state, service call, and then one step for each kind of answer. An address already in use leads
 * to a dialog that can swap this screen for the login. Since the screen can vanish during the
 * wait, a guarded pointer is checked before its widgets are used again.
 */
#include "features/auth/screens/signup_screen.h"

#include "core/widgets/keyboard_rules.h"
#include "core/widgets/routes.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/screens/auth_widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

SignupScreen::SignupScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("SignupScreen"));
  QVBoxLayout* f = auth_ui::formPage(this, nav, QStringLiteral("Create Account"));
  QWidget* form = f->parentWidget();
  f->addWidget(auth_ui::heading(QStringLiteral("Set up your Shop"), 24, form));
  f->addWidget(auth_ui::subline(QStringLiteral("Enter your details to get started with Tallimor."), 14, form));
  shopName_ = new FormField(QStringLiteral("Shop Name"), QStringLiteral("\U0001F3EA"), {}, form);
  focusWhenShown(this, shopName_->lineEdit());
  ownerName_ = new FormField(QStringLiteral("Owner Full Name"), QStringLiteral("\U0001F464"), {}, form);
  email_ = new FormField(QStringLiteral("Email Address"), QStringLiteral("\u2709"), {}, form);
  email_->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  password_ = new PasswordField(QStringLiteral("Password"), {}, form);
  // The casts give the list one element type; the fields are of two different classes, and a
  // braced list cannot be deduced from a mix. The order here is the order on the page.
  for (QWidget* w : {static_cast<QWidget*>(shopName_), static_cast<QWidget*>(ownerName_),
                     static_cast<QWidget*>(email_), static_cast<QWidget*>(password_)})
    f->addWidget(w);

  // In a button's text a single & marks a shortcut key, so it is doubled to be shown. The document
  // title further down is passed with one.
  auto* termsLink = auth_ui::link(QStringLiteral("Terms && Conditions"), form);
  termsLink->setObjectName(QStringLiteral("TermsLink"));
  auto* privacyLink = auth_ui::link(QStringLiteral("Privacy Policy"), form);
  privacyLink->setObjectName(QStringLiteral("PrivacyLink"));
  QHBoxLayout* termsRow =
      auth_ui::linkedSentence(QStringLiteral("I agree to the %1 and %2."), {termsLink, privacyLink}, form);
  terms_ = new FingerCheckBox(form);
  terms_->setObjectName(QStringLiteral("TermsBox"));
  // Index 0 puts the box ahead of the sentence that linkedSentence has already laid out.
  termsRow->insertWidget(0, terms_);
  f->addLayout(termsRow);

  create_ = new AppButton(QStringLiteral("Create Account"), AppButton::Variant::Primary, form);
  create_->setFixedHeight(50);
  f->addWidget(create_);

  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle.
  connect(create_, &QPushButton::clicked, this, [this] { signup(); });
  connect(termsLink, &QPushButton::clicked, this, [this] {
    nav_.push(routes::legalDocument(ref_, QStringLiteral("Terms & Conditions"), QStringLiteral(":/legal/terms.txt")));
  });
  connect(privacyLink, &QPushButton::clicked, this, [this] {
    nav_.push(routes::legalDocument(ref_, QStringLiteral("Privacy Policy"), QStringLiteral(":/legal/privacy.txt")));
  });
}

void SignupScreen::setBusy(bool busy) {
  busy_ = busy;
  create_->setBusy(busy);
}

void SignupScreen::showAccountExists() {
  auto* dialog = new AppDialog(this, QStringLiteral("Account Exists"),
                               QStringLiteral("An account with this email already exists. Please login instead."));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("Login"), QDialog::Accepted, true);
  // The accepted handler captures these instead of the screen, and has the navigator as its
  // context, so it does not rely on this screen still being there.
  Navigator& nav = nav_;
  ProviderContainer& ref = ref_;
  // After the dialog is gone: it lives inside the screen that is replaced.
  connect(dialog, &QDialog::accepted, &nav, [&nav, &ref] {
    QTimer::singleShot(0, &nav, [&nav, &ref] { nav.replace(routes::login(ref)); });
  });
  // Opens without blocking, so signup() finishes while the dialog is still up.
  dialog->open();
}

QCoro::Task<void> SignupScreen::signup() {
  if (busy_) co_return;
  const AuthService::SignUpChecks checks =
      AuthService::checkSignUp(shopName_->text(), ownerName_->text(), email_->text(), password_->text());
  // All four are set on each try, so a field corrected since the last press loses its old message.
  shopName_->setError(checks.shopName);
  ownerName_->setError(checks.ownerName);
  email_->setError(checks.email);
  password_->setError(checks.password);
  if (!checks.passed()) co_return;
  // Asked only once the fields pass, so the user meets one kind of complaint at a time.
  if (!terms_->isChecked()) {
    SnackBar::show(this, QStringLiteral("You must agree to the Terms & Conditions and Privacy Policy."),
                   SnackBar::Kind::Error, 4000);
    co_return;
  }
  QPointer<SignupScreen> self(this);
  Navigator& nav = nav_;
  ProviderContainer& ref = ref_;
  setBusy(true);
  // Lives in the coroutine's frame, so it outlasts the wait in signUp().
  AuthService auth;
  auth.ref = &ref;
  const AuthService::SignUp r = co_await auth.signUp(shopName_->text(), email_->text(), password_->text());
  if (!self) co_return;
  // Released before the answer is handled, because setRoot replaces this screen and the other
  // answers leave the user on the form to try again.
  setBusy(false);
  using Kind = AuthService::SignUp::Kind;
  switch (r.kind) {
    case Kind::Onboarding: nav.setRoot(routes::onboarding(ref)); break;
    case Kind::AccountExists: showAccountExists(); break;
    case Kind::Failed: SnackBar::show(this, r.message, SnackBar::Kind::Error, 4000); break;
    case Kind::NoAction: break;
  }
}

}  // namespace tallimor
