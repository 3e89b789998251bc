/*
 * Builds a form with a scrolling part and a foot, then starts a fetch that prefills name and phone
 * while the user may already be typing. Both ways out, completing and skipping, share one loading
 * flag, so neither can start while the other runs. The coroutines that wait for the service hold a
 * guarded pointer to the screen and check it before they touch a widget again. On success the home
 * screen becomes the root; on failure the form is unlocked for another try.
 */
#include "features/auth/screens/onboarding_screen.h"

#include "core/widgets/keyboard_rules.h"
#include "core/widgets/routes.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/auth/data/auth_service.h"
#include "features/auth/screens/auth_widgets.h"

#include <QComboBox>
#include <QStyle>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tallimor {

// The plain texts stay the key of each entry: the constructor shows them through shownText and
// stores the unchanged text as the item's data, so a choice does not depend on the shown language.
const QStringList& OnboardingScreen::businessTypes() {
  static const QStringList types = {QStringLiteral("Restaurant"),          QStringLiteral("Cafe / Coffee Shop"),
                                    QStringLiteral("Bakery / Pastry"),     QStringLiteral("Food Truck"),
                                    QStringLiteral("Quick Service (QSR)"), QStringLiteral("Other")};
  return types;
}

OnboardingScreen::OnboardingScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("OnboardingScreen"));
  // formPage fills in both pointers: the bar takes the Skip button, and the outer layout takes the
  // foot below the form.
  AppBar* bar = nullptr;
  QVBoxLayout* outer = nullptr;
  QVBoxLayout* f = auth_ui::formPage(this, nav, QStringLiteral("Setup Your Business"), &bar, &outer);
  QWidget* form = f->parentWidget();
  bar->titleLabel()->setAlignment(Qt::AlignCenter);
  skip_ = new QPushButton(QStringLiteral("Skip"), bar);
  skip_->setObjectName(QStringLiteral("SkipButton"));
  skip_->setCursor(Qt::PointingHandCursor);
  skip_->setStyleSheet(QStringLiteral("QPushButton#SkipButton { background: transparent; color: %1; font-weight: 700; }")
                           .arg(AppTheme::grey600.name()));
  bar->addAction(skip_);
  auto* icon = new QLabel(QStringLiteral("\U0001F3EC"), form);
  icon->setAlignment(Qt::AlignCenter);
  icon->setStyleSheet(QStringLiteral("font-size: 64px; color: %1;").arg(AppTheme::brandRed.name()));
  f->addWidget(icon);
  f->addWidget(auth_ui::heading(QStringLiteral("Just a few more details..."), 22, form));
  f->addWidget(auth_ui::subline(
      QStringLiteral("Tell us about your business so we can tailor the experience for you."), 14, form));
  name_ = new FormField(QStringLiteral("Business Name"), QStringLiteral("\U0001FAAA"), {}, form);
  focusWhenShown(this, name_->lineEdit());
  f->addWidget(name_);
  auto* typeLabel = new QLabel(QStringLiteral("Business Type"), form);
  typeLabel->setObjectName(QStringLiteral("FormFieldLabel"));
  f->addWidget(typeLabel);
  type_ = new QComboBox(form);
  type_->setObjectName(QStringLiteral("BusinessType"));
  type_->setProperty("formField", true);
  type_->setPlaceholderText(QStringLiteral("\U0001F3F7  ") + shownText(QStringLiteral("Business Type")));
  // A list's entries are not relabelled as widgets are: put in the shown language.
  for (const QString& type : businessTypes()) type_->addItem(shownText(type), type);
  // A combo box selects its first entry as soon as one is added. Index -1 undoes that, so the
  // placeholder shows and validate() can tell that nothing was chosen.
  type_->setCurrentIndex(-1);
  type_->setMinimumHeight(40);
  f->addWidget(type_);
  // The combo box has no error line of its own as a FormField has, so validate() drives this label
  // by hand.
  typeError_ = new QLabel(form);
  typeError_->setObjectName(QStringLiteral("FormFieldError"));
  keepLineRoom(typeError_);
  typeError_->hide();
  f->addWidget(typeError_);
  phone_ = new FormField(QStringLiteral("Mobile Number"), QStringLiteral("\U0001F4DE"), {}, form);
  phone_->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  f->addWidget(phone_);

  auto* foot = new QWidget(this);
  auto* footRow = new QVBoxLayout(foot);
  footRow->setContentsMargins(24, 8, 24, 16);
  complete_ = new AppButton(QStringLiteral("Complete Setup"), AppButton::Variant::Primary, foot);
  complete_->setFixedHeight(50);
  footRow->addWidget(complete_);
  outer->addWidget(foot);

  // textEdited fires for typing but not for setText, so the prefill itself never marks a field as
  // touched.
  connect(name_->lineEdit(), &QLineEdit::textEdited, this, [this] { nameTouched_ = true; });
  connect(phone_->lineEdit(), &QLineEdit::textEdited, this, [this] { phoneTouched_ = true; });
  connect(complete_, &QPushButton::clicked, this, [this] { completeSetup(); });
  connect(skip_, &QPushButton::clicked, this, [this] { skipSetup(); });
  // Comes last because the coroutine runs at once up to its first wait and later writes to the
  // fields created above.
  fetchShopDetails();
}

// Holds both exits together: the flag stops a second run, and the buttons show it.
void OnboardingScreen::setLoading(bool loading) {
  loading_ = loading;
  complete_->setBusy(loading);
  skip_->setEnabled(!loading);
}

QCoro::Task<void> OnboardingScreen::fetchShopDetails() {
  QPointer<OnboardingScreen> self(this);
  const auto details = co_await AuthService().fetchShopDetails();
  // The screen may have been closed during the wait, and the answer may be empty; either way the
  // fields stay as they are.
  if (!self || !details) co_return;
  // What the user typed while the answer travelled is kept.
  if (!nameTouched_) name_->setText(details->name);
  if (!phoneTouched_) phone_->setText(details->phone);
}

// Sets or clears the error of all three inputs before it answers, so one press shows everything
// that is missing, not just the first gap.
bool OnboardingScreen::validate() {
  const QString required = QStringLiteral("Required");
  name_->setError(name_->text().isEmpty() ? required : QString());
  phone_->setError(phone_->text().isEmpty() ? required : QString());
  const bool typeMissing = type_->currentIndex() < 0;
  typeError_->setText(typeMissing ? required : QString());
  typeError_->setVisible(typeMissing);
  type_->setProperty("invalid", typeMissing);
  type_->style()->unpolish(type_);  // the border follows the property
  type_->style()->polish(type_);
  return !name_->text().isEmpty() && !phone_->text().isEmpty() && !typeMissing;
}

QCoro::Task<void> OnboardingScreen::completeSetup() {
  if (loading_ || !validate()) co_return;
  QPointer<OnboardingScreen> self(this);
  // Taken before the wait, so the code after it does not need the screen's members to reach them.
  Navigator& nav = nav_;
  ProviderContainer& ref = ref_;
  setLoading(true);
  const auto error = co_await AuthService().completeSetup(name_->text(), phone_->text());
  if (!self) co_return;
  // An empty result means success. The loading state is left on then, because the screen is being
  // replaced and must not take another press.
  if (!error) {
    nav.setRoot(routes::home(ref));
    co_return;
  }
  SnackBar::show(this, *error, SnackBar::Kind::Error, 4000);
  setLoading(false);
}

// Nothing is awaited here, so the whole body runs within the click.
QCoro::Task<void> OnboardingScreen::skipSetup() {
  if (loading_) co_return;
  setLoading(true);
  if (AuthService::skipSetup()) {
    nav_.setRoot(routes::home(ref_));
    co_return;
  }
  setLoading(false);
}

}  // namespace tallimor
