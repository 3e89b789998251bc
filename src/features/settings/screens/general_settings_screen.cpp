/*
 * Shows and edits the general settings: currency symbol, date pattern, clock format and a card of
 * switches. refresh() copies the provider's state into the controls, and the handlers send back a
 * copy of that state with one field changed, after refusedUnread() has had the chance to turn the
 * edit down. The date pattern takes a longer path: each keystroke is saved with the upload held
 * back, and the sendPause_ timer later calls sendDateFormat(). The country is only displayed here,
 * from the shop profile, and is changed on another screen.
 */
#include "features/settings/screens/general_settings_screen.h"

#include "core/models/country_preset_model.h"
#include "core/widgets/routes.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/language_provider.h"
#include "core/providers/settings_sync.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_tile.h"
#include "features/settings/screens/notification_settings_screen.h"
#include "features/settings/widgets/settings_refusal.h"
#include "features/settings/widgets/settings_section.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

// One value shared by every instance of the screen. It is read each time the timer starts, so a
// new value does not alter a pause that is already running.
int gSendPauseMs = GeneralSettingsScreen::kSendPauseMs;

using Changes = GeneralSettingsModel::Changes;

// Which switch writes which field.
struct SwitchSpec {
  const char* title;
  const char* subtitle;
  // Pointers to members let one loop and one handler serve every switch: this one reads the
  // current value from the model, and the next one names the matching optional in Changes. Both
  // must refer to the same setting, or a switch would show one field and write another.
  bool GeneralSettingsModel::*field;
  std::optional<bool> Changes::*change;
};
// The order is the order on screen, and refresh() pairs switches_[i] with kSwitches[i], so tiles
// must be created from this table in sequence with none skipped.
const SwitchSpec kSwitches[] = {
    {"Low Stock Warning Popup", "Show a warning popup when item stock is low", &GeneralSettingsModel::enableLowStockAlert,
     &Changes::enableLowStockAlert},
    {"Item Track Popup", "Show IMEI / Serial Number track popup at checkout", &GeneralSettingsModel::enableItemTrackPopup,
     &Changes::enableItemTrackPopup},
    {"Send Transaction SMS", "Show send SMS option in receipt generator", &GeneralSettingsModel::enableTransactionSms,
     &Changes::enableTransactionSms},
    {"Smart Voice Order", "Show microphone icon on Counter screen", &GeneralSettingsModel::enableVoiceOrder,
     &Changes::enableVoiceOrder},
};

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px; color: #212121;"));
  return l;
}

QToolButton* barButton(const QString& glyph, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(glyph);
  b->setToolTip(tip);
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumSize(40, 40);
  b->setStyleSheet(QStringLiteral("QToolButton { font-size: 18px; padding: 4px 8px; }"));
  return b;
}

}  // namespace

void GeneralSettingsScreen::setSendPauseForTests(int ms) { gSendPauseMs = ms; }

// Each pair is the label shown and the symbol stored. The symbols have to differ from one another,
// because refresh() finds the entry by symbol and findData() returns the first match; a second
// plain "$" would always show as USD. The list is built on first use and lives until the program
// ends, so returning a reference is fine.
const QList<QPair<QString, QString>>& GeneralSettingsScreen::currencies() {
  static const QList<QPair<QString, QString>> list = {
      {QString::fromUtf8("₹ (INR)"), QString::fromUtf8("₹")},
      {QStringLiteral("$ (USD)"), QStringLiteral("$")},
      {QString::fromUtf8("€ (EUR)"), QString::fromUtf8("€")},
      {QString::fromUtf8("£ (GBP)"), QString::fromUtf8("£")},
      {QString::fromUtf8("¥ (JPY)"), QString::fromUtf8("¥")},
      {QStringLiteral("A$ (AUD)"), QStringLiteral("A$")},
      {QStringLiteral("C$ (CAD)"), QStringLiteral("C$")},
      {QStringLiteral("Fr (CHF)"), QStringLiteral("Fr")},
      {QString::fromUtf8("元 (CNY)"), QString::fromUtf8("元")},
      {QStringLiteral("kr (SEK/NOK)"), QStringLiteral("kr")},
      {QStringLiteral("NZ$ (NZD)"), QStringLiteral("NZ$")},
      {QString::fromUtf8("د.إ (AED)"), QString::fromUtf8("د.إ")},
      {QStringLiteral("RM (MYR)"), QStringLiteral("RM")},
      {QStringLiteral("S$ (SGD)"), QStringLiteral("S$")},
  };
  return list;
}

GeneralSettingsScreen::GeneralSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("GeneralSettingsScreen"));
  // Refers to the container and not to the constructor's locals, since copies of it are kept by
  // the support and help handlers and run long after the constructor has returned. The container
  // must therefore outlive the screen.
  auto tr = [&ref](const QString& s) { return ref.read(languageProvider).tr(s); };
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bar_ = new AppBar(this);
  bar_->setTitle(tr(QStringLiteral("GENERAL SETTINGS")));
  connect(bar_->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  support_ = barButton(QStringLiteral("\u260E"), tr(QStringLiteral("Feedback/Support")), bar_);
  auto* help = barButton(QStringLiteral("?"), tr(QStringLiteral("Help")), bar_);
  bar_->addAction(support_);
  bar_->addAction(help);
  outer->addWidget(bar_);
  refusalLine_ = new RefusalLine(this);
  outer->addWidget(refusalLine_);

  QVBoxLayout* content = nullptr;
  // scrollingColumn() sets content to the column inside the scroll area, so this has to run before
  // anything is added to content. The bar and the refusal line are added to outer instead and stay
  // in place while the rest scrolls.
  outer->addWidget(scrollingColumn(this, content), 1);

  auto* countryRow = new QHBoxLayout;
  countryRow->addWidget(heading(tr(QStringLiteral("Country / Region")), this), 1);
  changeCountry_ = new QPushButton(QStringLiteral("\U0001F310 ") + tr(QStringLiteral("Change Country")), this);
  changeCountry_->setFlat(true);
  changeCountry_->setMinimumHeight(40);
  changeCountry_->setCursor(Qt::PointingHandCursor);
  countryRow->addWidget(changeCountry_);
  content->addLayout(countryRow);
  countryBox_ = new QPushButton(this);
  countryBox_->setObjectName(QStringLiteral("CountryBox"));
  countryBox_->setMinimumHeight(52);
  countryBox_->setCursor(Qt::PointingHandCursor);
  countryBox_->setStyleSheet(QStringLiteral("QPushButton#CountryBox { background: white; border: 1px solid #E0E0E0; "
                                            "border-radius: 10px; text-align: left; }"
                                            // A button's white text would carry into its labels.
                                            "QPushButton#CountryBox QLabel { color: #212121; background: transparent; }"));
  auto* boxRow = new QHBoxLayout(countryBox_);
  countryFlag_ = new QLabel(countryBox_);
  countryFlag_->setStyleSheet(QStringLiteral("font-size: 22px;"));
  countryName_ = new QLabel(countryBox_);
  countryName_->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
  boxRow->addWidget(countryFlag_);
  boxRow->addWidget(countryName_, 1);
  boxRow->addWidget(new QLabel(QStringLiteral("\u203A"), countryBox_));
  // The labels lie on top of the button and would otherwise take the clicks meant for it. The loop
  // runs after the last label is created so that the arrow is covered too.
  for (QLabel* l : countryBox_->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  content->addWidget(countryBox_);

  content->addWidget(heading(tr(QStringLiteral("Currency Symbol")), this));
  currency_ = new QComboBox(this);
  currency_->setMinimumHeight(40);
  for (const auto& [label, value] : currencies()) currency_->addItem(label, value);
  content->addWidget(currency_);

  auto* dateLabel = new QLabel(tr(QStringLiteral("Date Format")), this);
  dateLabel->setStyleSheet(QStringLiteral("color: #616161;"));
  content->addWidget(dateLabel);
  dateFormat_ = new QLineEdit(this);
  dateFormat_->setPlaceholderText(QStringLiteral("dd-mm-yy"));
  dateFormat_->setAccessibleName(QStringLiteral("Date Format"));
  dateFormat_->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-bottom: 1px solid #9E9E9E; "
                                            "background: transparent; padding: 6px 2px; }"));
  // The field is filled here and not in refresh(), so a provider change that arrives while someone
  // is typing does not overwrite the text or move the cursor.
  dateFormat_->setText(ref.read(generalSettingsProvider).state().dateFormat);
  content->addWidget(dateFormat_);

  content->addWidget(heading(tr(QStringLiteral("Time Format")), this));
  auto* radios = new QHBoxLayout;
  hour12_ = new QRadioButton(tr(QStringLiteral("12-hour format")), this);
  hour24_ = new QRadioButton(tr(QStringLiteral("24-hour format")), this);
  // The whole row of each choice takes the click, as tall as a target.
  for (QRadioButton* r : {hour12_, hour24_}) r->setMinimumHeight(40);
  // The group makes the two buttons exclusive between themselves, whatever other radio buttons
  // come to share their parent. refresh() relies on this.
  auto* group = new QButtonGroup(this);
  group->addButton(hour12_);
  group->addButton(hour24_);
  radios->addWidget(hour12_);
  radios->addWidget(hour24_);
  radios->addStretch();
  content->addLayout(radios);

  auto* switchCard = new SettingsSection(QString(), this);
  // The section is created with an empty title, and its label is hidden so that it takes no space.
  // The lookup depends on SettingsSection keeping a QLabel under this object name.
  switchCard->findChild<QLabel*>(QStringLiteral("SettingsSectionTitle"))->hide();
  for (const SwitchSpec& spec : kSwitches) {
    // Puts a divider before each tile except the first, so four tiles get three dividers.
    if (!switches_.isEmpty()) switchCard->addDivider();
    auto* t = new SwitchTile(tr(QString::fromUtf8(spec.title)), tr(QString::fromUtf8(spec.subtitle)), switchCard);
    switchCard->addRow(t);
    switches_ << t;
    const auto change = spec.change;
    const auto field = spec.field;
    connect(t, &SwitchTile::toggled, this, [this, change, field](bool on) {
      auto& general = ref_.read(generalSettingsProvider);
      // The comparison comes first for a reason: refusedUnread() calls refresh(), which sets the
      // switch back to the stored value. If that is reported as a toggle, it matches the state and
      // stops here instead of raising the refusal again.
      if (general.state().*field == on || refusedUnread()) return;
      // Only the field of this switch is filled in; the other optionals stay empty, so copyWith()
      // carries the rest of the current state over.
      Changes c;
      c.*change = on;
      general.saveSettings(general.state().copyWith(c));
    });
  }
  content->addWidget(switchCard);

  auto* alerts = new QFrame(this);
  alerts->setObjectName(QStringLiteral("NotificationBox"));
  alerts->setStyleSheet(QStringLiteral("QFrame#NotificationBox { background: #FFF8E1; border: 1px solid #FFE082; "
                                       "border-radius: 12px; }"));
  auto* a = new QVBoxLayout(alerts);
  a->setContentsMargins(16, 14, 16, 14);
  auto* alertsHead = new QLabel(QStringLiteral("\U0001F514  Device Local Push Notifications"), alerts);
  alertsHead->setStyleSheet(QStringLiteral("font-weight: 700;"));
  a->addWidget(alertsHead);
  auto* alertsText = new QLabel(QStringLiteral("Enable alerts on this computer for Customer Birthdays, Party Hall "
                                               "Reminders, and Order Alerts with sound and banner popup."),
                                alerts);
  alertsText->setWordWrap(true);
  a->addWidget(alertsText);
  reminders_ = new AppButton(QStringLiteral("Activate Notification Alerts"), AppButton::Variant::Primary, alerts);
  a->addWidget(reminders_);
  content->addWidget(alerts);
  content->addStretch();

  // Both are called directly so the controls show the current state at once; the watches at the
  // end of the constructor take care of later changes.
  refresh();
  refreshCountry();

  // Single shot, and every start() begins the wait anew, so the timeout comes once after the last
  // keystroke and not at intervals during typing.
  sendPause_.setSingleShot(true);
  connect(&sendPause_, &QTimer::timeout, this, &GeneralSettingsScreen::sendDateFormat);
  connect(dateFormat_, &QLineEdit::textEdited, this, &GeneralSettingsScreen::onDateFormatEdited);
  // activated reports only the user's choices, so setting the index in refresh() does not save
  // anything. The stored value is the symbol from the item data, for example "$" and not "$
  // (USD)".
  connect(currency_, &QComboBox::activated, this, [this](int index) {
    auto& general = ref_.read(generalSettingsProvider);
    if (refusedUnread()) return;
    general.saveSettings(general.state().copyWith({.currency = currency_->itemData(index).toString().trimmed()}));
  });
  // Clicking the format already in force saves nothing. The handlers listen to clicked rather than
  // toggled, because toggled would also fire when refresh() moves the selection, and for both
  // buttons at each switch.
  auto storeClock = [this](bool is24) {
    auto& general = ref_.read(generalSettingsProvider);
    if (general.state().is24HourFormat == is24 || refusedUnread()) return;
    general.saveSettings(general.state().copyWith({.is24HourFormat = is24}));
  };
  connect(hour12_, &QRadioButton::clicked, this, [storeClock] { storeClock(false); });
  connect(hour24_, &QRadioButton::clicked, this, [storeClock] { storeClock(true); });
  auto openCountry = [this] { nav_.push(routes::countrySelection(ref_, false)); };
  connect(changeCountry_, &QPushButton::clicked, this, openCountry);
  connect(countryBox_, &QPushButton::clicked, this, openCountry);
  connect(reminders_, &QPushButton::clicked, this, [this] {
    nav_.push([this](Navigator& n) -> QWidget* { return new NotificationSettingsScreen(ref_, n); });
  });
  connect(support_, &QToolButton::clicked, this, [this, tr] {
    SnackBar::show(&nav_, tr(QStringLiteral("Feedback line is busy. Please try again later.")), SnackBar::Kind::Info,
                   4000);
  });
  connect(help, &QToolButton::clicked, this, [this, tr] {
    auto* d = new AppDialog(this, tr(QStringLiteral("General Settings Help")),
                            tr(QStringLiteral("Customize global configurations for the app like the Date Format used "
                                              "in billing histories and print receipts.")));
    // open() returns at once and the handler keeps no pointer, so the dialog has to delete itself
    // when closed; otherwise each press of Help would leave one more behind as a child of this
    // screen.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->addButton(tr(QStringLiteral("OK")), QDialog::Accepted, true);
    d->open();
  });

  watch(ref, generalSettingsProvider, this, [this] { refresh(); });
  // A refused choice shows the shop's again (refresh); a typed date format stays for the mend.
  new SettingsRefusalNotice(refusalLine_, ref.read(generalSettingsProvider).record(), QStringLiteral("General Settings"));
  refusalLine_->takeBackOnEditsIn(this);
  watch(ref, shopProfileProvider, this, [this] { refreshCountry(); });
}

// An active timer means a pattern was saved here but its upload is still waiting. Sending reads
// ref_, so the container must still exist when the screen is destroyed.
GeneralSettingsScreen::~GeneralSettingsScreen() {
  // Leaving while the typing rests must still send what was typed.
  if (sendPause_.isActive()) sendDateFormat();
}

// The tiles were built with translated titles, so the title given here is compared with the
// translated text. Returns null when none matches.
SwitchTile* GeneralSettingsScreen::switchTile(const QString& title) const {
  for (SwitchTile* t : switches_)
    if (t->title() == title) return t;
  return nullptr;
}

void GeneralSettingsScreen::refresh() {
  // Taken as a copy, so all the controls are set from the same snapshot even if one of the calls
  // below leads to a change of the state.
  const GeneralSettingsModel m = ref_.read(generalSettingsProvider).state();
  // A symbol missing from currencies() gives -1, and the list then shows no entry.
  currency_->setCurrentIndex(currency_->findData(m.currency));
  // An exclusive group ignores unchecking its checked button, so it is the setChecked(true) call
  // that moves the selection. With 12-hour checked and is24HourFormat true, this line has no
  // effect and the next one checks 24-hour, which clears this button.
  hour12_->setChecked(!m.is24HourFormat);
  hour24_->setChecked(m.is24HourFormat);
  for (int i = 0; i < switches_.size(); ++i) switches_[i]->setChecked(m.*(kSwitches[i].field));
}

// Returns true when the edit must be dropped, and by then it has already shown the message and
// reset the controls, so callers simply return. It must be called before saveSettings(), and only
// in answer to an edit because of those side effects.
bool GeneralSettingsScreen::refusedUnread() {
  const auto refused = refusalWhileUnread(ref_, SettingsKind::General);
  if (!refused) return false;
  SnackBar::show(&nav_, *refused, SnackBar::Kind::Error, 4000);
  // The controls go back to what is known, so none shows an edit not made.
  refresh();
  // refresh() leaves the date field alone, so it is put back separately. setText() does not emit
  // textEdited, so this does not re-enter onDateFormatEdited().
  dateFormat_->setText(ref_.read(generalSettingsProvider).state().dateFormat);
  return true;
}

void GeneralSettingsScreen::refreshCountry() {
  const auto& profile = ref_.read(shopProfileProvider).state();
  QString country;
  if (profile.hasData()) country = profile.value().country;
  // Covers a profile that has no data yet as well as one whose country is blank or only spaces.
  if (country.trimmed().isEmpty()) country = QStringLiteral("India");
  countryName_->setText(country);
  const CountryPresetModel& preset = CountryPresetModel::findByName(country);
  // findByName() may hand back a preset for some other country, so its flag is used only if the
  // names are exactly equal. Otherwise the stored name is shown beside a plain white flag.
  countryFlag_->setText(preset.country == country ? preset.flag : QStringLiteral("\U0001F3F3"));
}

// Each keystroke is kept on this computer at once; the back end gets the
// pattern once typing rests, not one upload per letter. An emptied field
// keeps the last pattern: an empty one would print no dates at all.
void GeneralSettingsScreen::onDateFormatEdited(const QString& text) {
  const QString pattern = text.trimmed();
  if (pattern.isEmpty()) {
    sendPause_.stop();
    return;
  }
  if (refusedUnread()) return;
  auto& general = ref_.read(generalSettingsProvider);
  // Passing false keeps this save on the computer. Four letters typed with gaps shorter than the
  // pause make four local saves, while the timer restarts each time and leads to one upload.
  general.saveSettings(general.state().copyWith({.dateFormat = pattern}), false);
  sendPause_.start(gSendPauseMs);
}

// Uploads the provider's whole current state and not the text of the field, which works because
// each accepted keystroke has already been saved into that state. Runs from the timer and from the
// destructor; stopping the timer first keeps a pending timeout from sending the same thing twice.
void GeneralSettingsScreen::sendDateFormat() {
  sendPause_.stop();
  auto& general = ref_.read(generalSettingsProvider);
  general.saveSettings(general.state(), true);
}

}  // namespace tallimor
