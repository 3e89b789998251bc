/*
 * Shows the reminder settings as rows, each tied by a pointer to member to one field of
 * NotificationSettings. build makes the rows once; refresh writes the provider's state into them
 * and hides those whose governing switch is off. An edit copies the current state, sets one field
 * and passes the copy to updateSettings, and the watch then brings the new state back to refresh.
 * Times and hours are asked for in dialogs that coroutines wait on, so the screen may be gone when
 * they resume.
 */
#include "features/settings/screens/notification_settings_screen.h"
#include "core/widgets/shown_texts.h"

#include "core/platform/notification_service.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_tile.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/settings/widgets/settings_section.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

using NS = NotificationSettings;

// One setting on the screen. The kind decides which pointers are set: flag and tile for Switch,
// time and value for Time, hours and value for Hours; widget is set for all three. Rows are looked
// up by title, so titles must be unique on the screen.
struct NotificationSettingsScreen::Row {
  enum class Kind { Switch, Time, Hours };
  Kind kind;
  QString title;
  QString subtitle;
  QString dialogTitle;
  bool NS::*flag = nullptr;
  ReminderTime NS::*time = nullptr;
  int NS::*hours = nullptr;
  // Names the switch field that governs this row.
  bool NS::*shownWhen = nullptr;  // always shown when null
  QWidget* widget = nullptr;
  SwitchTile* tile = nullptr;
  QLabel* value = nullptr;
};

namespace {

ReminderTime reminderTime(const QTime& t) {
  ReminderTime r;
  r.hour = t.hour();
  r.minute = t.minute();
  return r;
}

// Follows the user's locale: 18:05 reads 6:05 PM in US English and 18:05 in German.
QString timeText(const ReminderTime& t) {
  return QLocale().toString(QTime(t.hour, t.minute), QLocale::ShortFormat);
}

QLabel* sectionHeader(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px; color: #C62828; padding-top: 8px;"));
  return l;
}

}  // namespace

NotificationSettingsScreen::NotificationSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("NotificationSettingsScreen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bar_ = new AppBar(this);
  bar_->setTitle(QStringLiteral("Notification Settings"));
  connect(bar_->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  outer->addWidget(bar_);
  outer->addWidget(scrollingColumn(this, list_), 1);
  // build adds to list_, so the scrolling column comes first, and refresh uses the widget of each
  // row, so it comes after build.
  build();
  refresh();
  watch(ref, notificationSettingsProvider, this, [this] { refresh(); });
}

void NotificationSettingsScreen::build() {
  using K = Row::Kind;
  // Takes the row into rows_, makes the widget for its kind and adds it to the column. Order on
  // the screen is therefore the order of the calls below.
  auto add = [this](Row* r) {
    rows_ << r;
    if (r->kind == K::Switch) {
      r->tile = new SwitchTile(r->title, r->subtitle, this);
      r->widget = r->tile;
      // The handler keeps the pointer to member itself, not the row.
      const auto flag = r->flag;
      connect(r->tile, &SwitchTile::toggled, this, [this, flag](bool on) {
        auto& n = ref_.read(notificationSettingsProvider);
        // The whole state is copied and one field changed, because updateSettings takes all
        // settings together; the other fields keep their present values.
        NS next = n.state();
        next.*flag = on;
        n.updateSettings(next);
      });
    } else {
      auto* b = new QPushButton(this);
      b->setObjectName(QStringLiteral("ReminderDetailRow"));
      b->setAccessibleName(r->title);
      b->setCursor(Qt::PointingHandCursor);
      b->setMinimumHeight(54);
      // The kit's buttons write white: a label on this white row names its own colour.
      b->setStyleSheet(QStringLiteral("QPushButton#ReminderDetailRow { background: white; border: none; "
                                      "text-align: left; border-radius: 8px; }"
                                      "QPushButton#ReminderDetailRow QLabel { color: #212121; }"
                                      "QLabel#ReminderDetailEdit { color: #616161; }"));
      auto* line = new QHBoxLayout(b);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      texts->addWidget(new QLabel(r->title, b));
      r->value = new QLabel(b);
      r->value->setStyleSheet(QStringLiteral("color: #757575;"));
      texts->addWidget(r->value);
      line->addLayout(texts, 1);
      auto* edit = new QLabel(QStringLiteral("\u270E"), b);
      edit->setObjectName(QStringLiteral("ReminderDetailEdit"));
      line->addWidget(edit);
      // Lets a press on the texts or the pencil reach the button. It must come after the last
      // label is made, as findChildren sees only those that exist by then.
      for (QLabel* l : b->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
      r->widget = b;
      // The click passes the title, and the coroutine finds the row by it again.
      const QString title = r->title;
      const bool isTime = r->kind == K::Time;
      connect(b, &QPushButton::clicked, this, [this, title, isTime] {
        if (isTime)
          selectTime(title);
        else
          editHours(title);
      });
    }
    list_->addWidget(r->widget);
  };
  // A switch without shownWhen stays visible, as the one that governs a group must, or it could
  // not be turned on again.
  auto sw = [&](const char* title, bool NS::*flag, const char* subtitle = "", bool NS::*shownWhen = nullptr) {
    add(new Row{K::Switch, QString::fromUtf8(title), QString::fromUtf8(subtitle), {}, flag, nullptr, nullptr,
                shownWhen});
  };
  // The row's title also serves as its dialog title; hours rows pass a separate, shorter one.
  auto time = [&](const char* title, ReminderTime NS::*field, bool NS::*shownWhen) {
    add(new Row{K::Time, QString::fromUtf8(title), {}, QString::fromUtf8(title), nullptr, field, nullptr, shownWhen});
  };
  auto hours = [&](const char* title, const char* dialogTitle, int NS::*field, bool NS::*shownWhen) {
    add(new Row{K::Hours, QString::fromUtf8(title), {}, QString::fromUtf8(dialogTitle), nullptr, nullptr, field,
                shownWhen});
  };
  // A divider is not in rows_, so refresh does not hide it when the rows around it disappear.
  auto divider = [this] {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    list_->addWidget(line);
  };

  list_->addWidget(sectionHeader(QStringLiteral("Party Hall Bookings"), this));
  // Turning this off hides the four party hall rows that follow; their settings keep their values.
  sw("Enable Party Hall Alerts", &NS::partyHallEnabled);
  sw("1 Day Before Reminder", &NS::partyHall1DayBefore, "Alerts you one day before the event.", &NS::partyHallEnabled);
  time("Today Morning Schedule Time", &NS::partyHallMorningTime, &NS::partyHallEnabled);
  hours("Decoration Reminder (Hours Before)", "Decoration Reminder", &NS::partyHallDecorationHours,
        &NS::partyHallEnabled);
  hours("Staff Prep Reminder (Hours Before)", "Staff Prep Reminder", &NS::partyHallStaffHours, &NS::partyHallEnabled);
  divider();
  list_->addWidget(sectionHeader(QStringLiteral("Customer Birthdays"), this));
  sw("Enable Birthday Alerts", &NS::birthdaysEnabled);
  time("Alert Time", &NS::birthdaysTime, &NS::birthdaysEnabled);
  divider();
  list_->addWidget(sectionHeader(QStringLiteral("Cake Orders"), this));
  // In this section each switch governs just the one detail row after it.
  sw("Daily Pending Orders Summary", &NS::dailyCakeSummaryEnabled);
  time("Summary Alert Time", &NS::dailyCakeSummaryTime, &NS::dailyCakeSummaryEnabled);
  sw("Tomorrow Pending Orders Summary", &NS::tomorrowCakeSummaryEnabled, "Remind today night about tomorrow orders");
  time("Tomorrow Summary Alert Time", &NS::tomorrowCakeSummaryTime, &NS::tomorrowCakeSummaryEnabled);
  sw("Cake Pickup Reminders", &NS::cakePickupReminderEnabled);
  hours("Alert Before Pickup (Hours)", "Pickup Reminder", &NS::cakePickupHours, &NS::cakePickupReminderEnabled);

  list_->addSpacing(20);
  reactivate_ = new AppButton(QStringLiteral("\U0001F4BE  Save & Reactivate Notifications"), AppButton::Variant::Primary,
                              this);
  reactivate_->setMinimumHeight(48);
  list_->addWidget(reactivate_);
  list_->addSpacing(20);
  list_->addStretch();
  connect(reactivate_, &QPushButton::clicked, this, [this] { reactivate(); });
  // The rows are owned by the screen for its whole life.
  connect(this, &QObject::destroyed, [rows = rows_] { qDeleteAll(rows); });
}

// Hidden rows get their values as well, so they are right the moment their switch shows them
// again. A stored 2 in an hours field reads "2 hour(s)".
void NotificationSettingsScreen::refresh() {
  const NS s = ref_.read(notificationSettingsProvider).state();
  for (Row* r : rows_) {
    r->widget->setVisible(!r->shownWhen || s.*(r->shownWhen));
    switch (r->kind) {
      case Row::Kind::Switch: r->tile->setChecked(s.*(r->flag)); break;
      case Row::Kind::Time: r->value->setText(timeText(s.*(r->time))); break;
      case Row::Kind::Hours: r->value->setText(shownText(QStringLiteral("%1 hour(s)"), {QString::number(s.*(r->hours))})); break;
    }
  }
}

// Matches the full title exactly, and gives null when no row has it.
const NotificationSettingsScreen::Row* NotificationSettingsScreen::row(const QString& title) const {
  for (const Row* r : rows_)
    if (r->title == title) return r;
  return nullptr;
}

// Null for an unknown title and also for a time or hours row, which has no tile.
SwitchTile* NotificationSettingsScreen::switchTile(const QString& title) const {
  const Row* r = row(title);
  return r ? r->tile : nullptr;
}

QPushButton* NotificationSettingsScreen::detailRow(const QString& title) const {
  const Row* r = row(title);
  // The cast holds because add gives every row that is not a switch a QPushButton as its widget.
  return r && r->kind != Row::Kind::Switch ? static_cast<QPushButton*>(r->widget) : nullptr;
}

QString NotificationSettingsScreen::detailValue(const QString& title) const {
  const Row* r = row(title);
  return r && r->value ? r->value->text() : QString();
}

// The title is taken by value, since the coroutine goes on after the caller's string is gone. Once
// the picker closes, a cancelled choice or an unchanged time ends it without an update.
QCoro::Task<void> NotificationSettingsScreen::selectTime(QString title) {
  const Row* r = row(title);
  if (!r || !r->time) co_return;
  const auto field = r->time;
  QPointer<NotificationSettingsScreen> self(this);
  const ReminderTime current = ref_.read(notificationSettingsProvider).state().*field;
  const std::optional<QTime> picked = co_await TimePickerDialog::pick(this, title, QTime(current.hour, current.minute));
  // The screen may have been closed while the picker was open, so self is checked before any
  // member is used again.
  if (!self || !picked) co_return;
  if (picked->hour() == current.hour && picked->minute() == current.minute) co_return;
  auto& n = ref_.read(notificationSettingsProvider);
  // The state is read afresh after the wait; using the one from before would undo any setting
  // changed in the meantime.
  NS next = n.state();
  next.*field = reminderTime(*picked);
  n.updateSettings(next);
}

QCoro::Task<void> NotificationSettingsScreen::editHours(QString title) {
  const Row* r = row(title);
  if (!r || !r->hours) co_return;
  const auto field = r->hours;
  auto* d = new AppDialog(this, r->dialogTitle);
  d->setObjectName(QStringLiteral("HoursDialog"));
  auto* body = new QWidget(d);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new QLabel(QStringLiteral("Hours"), body));
  auto* edit = new QLineEdit(QString::number(ref_.read(notificationSettingsProvider).state().*field), body);
  edit->setObjectName(QStringLiteral("HoursField"));
  // Only a hint for on-screen keyboards. Other text can still be typed, so the Save handler checks
  // it.
  edit->setInputMethodHints(Qt::ImhDigitsOnly);
  column->addWidget(edit);
  d->setBody(body);
  d->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* save = d->addCheckedButton(QStringLiteral("Save"), true);
  // The handler refers to the container itself and not to the screen, and with d as context it is
  // cut off when the dialog is destroyed.
  ProviderContainer& ref = ref_;
  connect(save, &QPushButton::clicked, d, [d, edit, field, &ref] {
    bool whole = false;
    const int hours = edit->text().toInt(&whole);
    // Takes 0 and up: "3" is stored, while an empty field, "2.5" or "-1" is not.
    if (!whole || hours < 0) return;  // the dialog stays for a correction
    auto& n = ref.read(notificationSettingsProvider);
    NS next = n.state();
    next.*field = hours;
    n.updateSettings(next);
    d->accept();
  });
  // Nothing after this wait touches the screen, so no QPointer is needed here.
  co_await openAndWait(d);
}

// Stores no settings itself, because each edit has already gone to the provider. What is left is
// to ask for the permissions, show the message and close.
QCoro::Task<void> NotificationSettingsScreen::reactivate() {
  QPointer<NotificationSettingsScreen> self(this);
  // Taken before the wait, so that the lines after it do not go through this.
  Navigator* nav = &nav_;
  co_await NotificationService::instance().requestPermissions();
  // If the screen was closed during the request, the pop below would close some other screen.
  if (!self) co_return;
  SnackBar::show(nav, QString::fromUtf8("🔔 Notification settings saved and activated!"), SnackBar::Kind::Success,
                 4000);
  nav->pop();
}

}  // namespace tallimor
