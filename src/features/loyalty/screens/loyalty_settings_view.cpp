/*
 * Builds the earning form of the loyalty settings and moves its values between the widgets and the
 * settings provider. The combo box and the check boxes write into form_ as they change, whereas
 * the number fields are read only on saving. A zero-delay timer runs fill() once control is back
 * in the event loop, which copies the provider's settings into form_ and the widgets.
 * saveSettings() works on a copy of form_, so a refused number leaves form_ as it was; an accepted
 * copy goes to the provider, and the outcome shows in a snack bar.
 */
#include "core/state/provider_container.h"
#include "core/widgets/app_button.h"
#include "core/widgets/snack_bar.h"
#include "features/loyalty/providers/loyalty_settings_provider.h"
#include "features/loyalty/screens/loyalty_screen.h"
#include "core/widgets/plain_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// The input method hint only steers on-screen keyboards; a physical one can still type letters, so
// the text counts as unchecked until saveSettings() asks problem().
QLineEdit* numberField(const char* name, const QString& hint) {
  auto* f = new QLineEdit;
  f->setObjectName(QLatin1String(name));
  f->setPlaceholderText(hint);
  f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return f;
}

}  // namespace

LoyaltySettingsView::LoyaltySettingsView(ProviderContainer& ref, QWidget* parent) : QWidget(parent), ref_(ref) {
  setObjectName(QStringLiteral("LoyaltySettingsView"));
  const QString rupee = QString::fromUtf8("\u20B9");
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(16, 14, 16, 16);
  col->setSpacing(10);
  col->addWidget(plainLabel(QStringLiteral("\u2606 Earning Settings"), QStringLiteral("font-size:16px; font-weight:700;")));
  col->addWidget(plainLabel(QStringLiteral("Earn Points On"), QStringLiteral("font-weight:600;")));
  earnOn_ = new QComboBox;
  earnOn_->setObjectName(QStringLiteral("earnPointsOn"));
  earnOn_->addItems({QStringLiteral("Every Purchase"), QStringLiteral("Specific Items")});
  // Connected after addItems(), so the automatic selection of the first entry does not overwrite
  // form_.earnPointsOn.
  connect(earnOn_, &QComboBox::currentTextChanged, this, [this](const QString& t) { form_.earnPointsOn = t; });
  col->addWidget(earnOn_);
  col->addWidget(plainLabel(QStringLiteral("Minimum Purchase Amount (") + rupee + QLatin1Char(')'), QStringLiteral("font-weight:600;")));
  minPurchase_ = numberField("minPurchaseAmount", QStringLiteral("100"));
  col->addWidget(minPurchase_);
  col->addWidget(plainLabel(QStringLiteral("Points Earning Rule"), QStringLiteral("font-weight:600;")));
  auto* rule = new QHBoxLayout;
  spend_ = numberField("spendAmount", QStringLiteral("100"));
  rule->addWidget(spend_, 1);
  rule->addWidget(plainLabel(rupee + QStringLiteral(" Spend =")));
  points_ = numberField("pointsEarn", QStringLiteral("10"));
  rule->addWidget(points_, 1);
  rule->addWidget(plainLabel(QStringLiteral("Points Earn")));
  col->addLayout(rule);
  col->addWidget(plainLabel(QStringLiteral("For example: 100 ") + rupee + QStringLiteral(" Spent = 10 Points"),
                       QStringLiteral("color:#9e9e9e; font-size:11px;")));
  bonus_ = new QCheckBox(QStringLiteral("Bonus Points for Specific Products"));
  bonus_->setObjectName(QStringLiteral("bonusPoints"));
  bonus_->setChecked(form_.bonusPointsEnabled);
  connect(bonus_, &QCheckBox::toggled, this, [this](bool on) { form_.bonusPointsEnabled = on; });
  col->addWidget(bonus_);
  discounted_ = new QCheckBox(QStringLiteral("Allow Points Earning on Discounted Items"));
  discounted_->setObjectName(QStringLiteral("discountedItems"));
  discounted_->setChecked(form_.allowPointsOnDiscountedItems);
  connect(discounted_, &QCheckBox::toggled, this, [this](bool on) { form_.allowPointsOnDiscountedItems = on; });
  col->addWidget(discounted_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new AppButton(QStringLiteral("Reset"), AppButton::Variant::Text));
  buttons->addStretch();
  buttons->addWidget(new AppButton(QStringLiteral("Cancel"), AppButton::Variant::Secondary));
  save_ = new AppButton(QStringLiteral("Save Settings"));
  save_->setObjectName(QStringLiteral("saveLoyaltySettings"));
  // The returned task is dropped and the coroutine runs on by itself, so the snack bars are the
  // only report of how the save ended.
  connect(save_, &QPushButton::clicked, this, [this] { saveSettings(); });
  buttons->addWidget(save_);
  col->addLayout(buttons);
  col->addStretch();

  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("loyaltyCard"));
  card->setStyleSheet(QStringLiteral("#loyaltyCard{background:white; border:1px solid #e0e0e0; border-radius:12px;}"));
  auto* cc = new QVBoxLayout(card);
  cc->setContentsMargins(0, 0, 0, 0);
  cc->setSpacing(0);
  cc->addWidget(plainLabel(QStringLiteral("3. LOYALTY SETTINGS (Configuration)"),
                      QStringLiteral("background:#263238; color:white; font-weight:700; padding:10px 14px;"
                                     "border-top-left-radius:12px; border-top-right-radius:12px;")));
  auto* area = new QScrollArea;
  area->setWidget(body);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  cc->addWidget(area, 1);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 12, 12, 12);
  root->addWidget(card);
  // Filled once, right after set-up, from the settings in force then.
  QTimer::singleShot(0, this, [this] { fill(); });
}

void LoyaltySettingsView::fill() {
  form_ = LoyaltySettingsForm::from(ref_.read(loyaltySettingsProvider).state());
  minPurchase_->setText(form_.minPurchaseAmount);
  spend_->setText(form_.spendAmount);
  points_->setText(form_.pointsEarn);
  {
    // Setting these widgets would otherwise run the constructor's lambdas and write half-updated
    // values back into form_. The blockers end with this block, after which the user's changes
    // reach form_ again.
    const QSignalBlocker b1(earnOn_), b2(bonus_), b3(discounted_);
    // findText() gives -1 for a text that is not in the list, and a combo box that is not editable
    // ignores setCurrentText() for such a text. Adding it first keeps the box from showing another
    // entry than form_ holds.
    if (earnOn_->findText(form_.earnPointsOn) < 0) earnOn_->addItem(form_.earnPointsOn);
    earnOn_->setCurrentText(form_.earnPointsOn);
    bonus_->setChecked(form_.bonusPointsEnabled);
    discounted_->setChecked(form_.allowPointsOnDiscountedItems);
  }
  filled_ = true;
}

QCoro::Task<void> LoyaltySettingsView::saveSettings() {
  // The view can be destroyed while the save is awaited. The pointer then turns null, and it has
  // to be tested before anything touches this again.
  QPointer<LoyaltySettingsView> self(this);
  // Starting from form_ keeps the settings that have no widget here at the values fill() loaded.
  LoyaltySettingsForm next = form_;
  next.minPurchaseAmount = minPurchase_->text();
  next.spendAmount = spend_->text();
  next.pointsEarn = points_->text();
  // A negative rule would take points off every bill.
  if (const std::optional<QString> problem = next.problem()) {
    SnackBar::show(this, *problem, SnackBar::Kind::Error, 3000);
    co_return;
  }
  // Taken over before the await, so after a failed save form_ and the fields still agree and the
  // user can simply save again.
  form_ = next;
  const std::optional<QString> failure = co_await ref_.read(loyaltySettingsProvider).saveSettings(form_.toModel());
  if (!self) co_return;
  // A value here is the error text; an empty optional means the settings were stored.
  if (failure) {
    SnackBar::show(this, QStringLiteral("Loyalty settings not saved: ") + *failure, SnackBar::Kind::Error, 3000);
    co_return;
  }
  SnackBar::show(this, QStringLiteral("Loyalty settings saved"), SnackBar::Kind::Success, 2000);
}

}  // namespace tallimor
