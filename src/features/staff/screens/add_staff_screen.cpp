#include "features/staff/screens/add_staff_screen.h"

#include "core/utils/shown_dates.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/app_dialog.h"
#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/utils/json_read.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/busy_ring.h"
#include "core/widgets/card.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/staff/providers/staff_provider.h"
#include "features/staff/widgets/staff_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

using staff_ui::label;

const QString kError = QStringLiteral("color:#D32F2F;font-size:12px;");

QLineEdit* field(const QString& placeholder, QWidget* parent, const QString& name, bool numeric) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setPlaceholderText(placeholder);
  sizeForFinger(e);
  if (numeric) e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return e;
}

// 1500 → "1500.0": the form shows the stored number with its decimal point.
QString decimal(double v) {
  QString s = staff_ui::plainNumber(v);
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
  return s;
}

double readNumber(const QString& text) { return json::readReal(QJsonValue(text.trimmed()), 0.0); }

}  // namespace

AddStaffScreen::AddStaffScreen(ProviderContainer& ref, Navigator& nav, std::optional<Staff> member, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("AddStaffScreen"));
  // A member with an id is a stored one: the form edits him.
  if (member && member->idNumber() != 0) opened_ = member;
  const auto [column, bar] = screenFrame(this, opened_ ? QStringLiteral("EDIT STAFF") : QStringLiteral("NEW STAFF"),
                                         [this] { nav_.pop(); });
  save_ = new QPushButton(QStringLiteral("\u2714 Save"), bar);
  save_->setObjectName(QStringLiteral("saveButton"));
  save_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;font-weight:700;font-size:15px;color:#5E35B1;}"));
  connect(save_, &QPushButton::clicked, this, [this] { submit(); });
  busy_ = new BusyRing(20, bar);
  busy_->hide();
  bar->addAction(save_);
  bar->addAction(busy_);

  QWidget* page = addScrollPage(column, this);
  // The salary and access parts come and go with their ticks: the scroll
  // bar's room is always kept, so a part coming does not narrow the form
  // under the pointer.
  if (auto* scroll = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget()))
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* body = new QVBoxLayout(page);
  body->setContentsMargins(16, 16, 16, 16);
  body->setSpacing(14);

  // First card: who.
  auto* first = new Card(page);
  auto* firstBox = new QVBoxLayout(first);
  firstBox->setContentsMargins(14, 14, 14, 14);
  firstBox->addWidget(label(QStringLiteral("Staff Name"), QStringLiteral("font-weight:600;"), first));
  name_ = field(QStringLiteral("Staff Name"), first, QStringLiteral("nameField"), false);
  // A new member is typed in from his name; a stored one opens without the
  // keys in his name, so a stray key cannot change it.
  if (!opened_) focusWhenShown(this, name_);
  firstBox->addWidget(name_);
  nameError_ = label(QStringLiteral("Required"), kError, first, QStringLiteral("nameError"));
  firstBox->addWidget(nameError_);
  firstBox->addWidget(label(QStringLiteral("Mobile Number"), QStringLiteral("font-weight:600;"), first));
  phone_ = field(QStringLiteral("Mobile Number"), first, QStringLiteral("phoneField"), true);
  firstBox->addWidget(phone_);
  phoneError_ = label(QStringLiteral("Required"), kError, first, QStringLiteral("phoneError"));
  firstBox->addWidget(phoneError_);
  body->addWidget(first);

  // Second card: what is tracked.
  auto* second = new Card(page);
  auto* secondBox = new QVBoxLayout(second);
  secondBox->setContentsMargins(14, 10, 14, 10);
  attendance_ = new FingerCheckBox(QStringLiteral("Track staff's attendance and salary ?"), second);
  attendance_->setObjectName(QStringLiteral("trackAttendance"));
  access_ = new FingerCheckBox(QStringLiteral("Allow staff to use the app via roles and permissions below ?"), second);
  access_->setObjectName(QStringLiteral("allowAccess"));
  secondBox->addWidget(attendance_);
  secondBox->addWidget(access_);
  body->addWidget(second);

  // Third card: who uses the app, under the tick that asks it, so the card
  // coming or going moves nothing above it.
  accessSection_ = new Card(page);
  auto* accessBox = new QVBoxLayout(accessSection_);
  accessBox->setContentsMargins(14, 14, 14, 14);
  roleRow_ = new QWidget(accessSection_);
  auto* roleBox = new QHBoxLayout(roleRow_);
  roleBox->setContentsMargins(0, 0, 0, 0);
  roleBox->addWidget(label(QStringLiteral("Role"), QStringLiteral("font-weight:600;"), roleRow_));
  role_box_ = new QComboBox(roleRow_);
  role_box_->setObjectName(QStringLiteral("roleChoice"));
  role_box_->setStyleSheet(QStringLiteral("QComboBox{background:white;color:#212121;border:1px solid #BDBDBD;"
                                          "border-radius:4px;padding:6px;}"));
  sizeForFinger(role_box_);
  // A list's entries are not relabelled as widgets are: each role is put in
  // the shown language, kept in English as it is stored.
  for (const QString& role : {QStringLiteral("Manager"), QStringLiteral("Staff"), QStringLiteral("Chef")})
    role_box_->addItem(shownText(role), role);
  roleBox->addWidget(role_box_, 1);
  accessBox->addWidget(roleRow_);
  // Who may use the app signs in with a password; an edit keeps the stored
  // one unless a new one is typed.
  passwordRow_ = new QWidget(accessSection_);
  auto* passwordBox = new QVBoxLayout(passwordRow_);
  passwordBox->setContentsMargins(0, 0, 0, 0);
  passwordBox->addWidget(label(QStringLiteral("Password"), QStringLiteral("font-weight:600;"), passwordRow_));
  password_ = field(opened_ ? QStringLiteral("Leave empty to keep the current password") : QStringLiteral("Password"),
                    passwordRow_, QStringLiteral("passwordField"), false);
  password_->setEchoMode(QLineEdit::Password);
  passwordBox->addWidget(password_);
  passwordError_ = label(QStringLiteral("Required"), kError, passwordRow_, QStringLiteral("passwordError"));
  passwordBox->addWidget(passwordError_);
  accessBox->addWidget(passwordRow_);
  body->addWidget(accessSection_);

  // Last section: salary.
  salarySection_ = new QWidget(page);
  auto* salaryBox = new QVBoxLayout(salarySection_);
  salaryBox->setContentsMargins(0, 0, 0, 0);
  salaryBox->setSpacing(10);
  salaryBox->addWidget(label(QStringLiteral("Attendance and Salary Management"),
                             QStringLiteral("font-weight:700;font-size:15px;"), salarySection_));
  auto* types = new QHBoxLayout;
  for (const QString& type : {QStringLiteral("Monthly"), QStringLiteral("Day Wise"), QStringLiteral("Hourly")}) {
    auto* b = new QPushButton(QStringLiteral("Calculate as\n") + type, salarySection_);
    b->setObjectName(QStringLiteral("salaryType_") + QString(type).replace(' ', '_'));
    b->setProperty("salaryType", type);
    b->setMinimumHeight(58);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, type] { chooseSalaryType(type); });
    types->addWidget(b, 1);
    typeCards_.append(b);
  }
  salaryBox->addLayout(types);
  salaryBox->addWidget(label(QStringLiteral("Enter staff salary"), QStringLiteral("font-weight:600;"), salarySection_));
  salary_ = field(QStringLiteral("0.00"), salarySection_, QStringLiteral("salaryField"), true);
  salaryBox->addWidget(salary_);
  salaryError_ = label(QStringLiteral("Required"), kError, salarySection_, QStringLiteral("salaryError"));
  salaryBox->addWidget(salaryError_);
  auto* pair = new QHBoxLayout;
  auto* shiftCol = new QVBoxLayout;
  shiftCol->addWidget(label(QStringLiteral("Average shift hours in day"), QStringLiteral("font-weight:600;"),
                            salarySection_));
  shift_ = field(QString(), salarySection_, QStringLiteral("shiftField"), true);
  shiftCol->addWidget(shift_);
  auto* dateCol = new QVBoxLayout;
  dateCol->addWidget(label(QStringLiteral("Joining Date"), QStringLiteral("font-weight:600;"), salarySection_));
  joiningButton_ = new QPushButton(salarySection_);
  joiningButton_->setObjectName(QStringLiteral("joiningDate"));
  sizeForFinger(joiningButton_);
  joiningButton_->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#212121;border:1px solid #BDBDBD;"
                                               "border-radius:4px;text-align:left;padding-left:8px;}"));
  connect(joiningButton_, &QPushButton::clicked, this, staff_ui::detached([this]() -> QCoro::Task<void> {
    QPointer<AddStaffScreen> self(this);
    const QDate start = joining_.value_or(Clock::instance().now().date());
    const std::optional<QDate> picked = co_await pickCalendarDate(this, start, QDate(2000, 1, 1), QDate(2100, 1, 1));
    if (self && picked && picked != joining_) setJoiningDate(picked);
  }));
  dateCol->addWidget(joiningButton_);
  pair->addLayout(shiftCol, 1);
  pair->addLayout(dateCol, 1);
  salaryBox->addLayout(pair);
  body->addWidget(salarySection_);
  body->addStretch();

  // Starting values.
  bool tracked = true, access = true;
  if (member) {
    name_->setText(member->name);
    phone_->setText(member->phone);
    email_ = member->email;
    role_ = member->role.isEmpty() ? QStringLiteral("Staff") : member->role;
    tracked = member->hasAttendance;
    access = member->hasAccess;
    salaryType_ = member->salaryType;
    salary_->setText(decimal(member->salaryAmount));
    shift_->setText(decimal(member->shiftHours));
    const QDate joined = QDate::fromString(member->joiningDate, QStringLiteral("yyyy-MM-dd"));
    if (!member->joiningDate.isEmpty() && joined.isValid()) joining_ = joined;
  } else {
    shift_->setText(QStringLiteral("8.0"));
    joining_ = Clock::instance().now().date();
  }
  if (role_box_->findData(role_) < 0) role_box_->addItem(shownText(role_), role_);  // a role the form does not offer stays chosen
  role_box_->setCurrentIndex(role_box_->findData(role_));
  connect(role_box_, &QComboBox::currentIndexChanged, this, [this](int at) { role_ = role_box_->itemData(at).toString(); });
  attendance_->setChecked(tracked);
  access_->setChecked(access);
  connect(attendance_, &QCheckBox::toggled, this, [this] { updateSections(); });
  connect(access_, &QCheckBox::toggled, this, [this] { updateSections(); });
  for (QLabel* line : {nameError_, phoneError_, salaryError_, passwordError_}) {
    keepLineRoom(line);
    line->hide();
  }
  setJoiningDate(joining_);
  chooseSalaryType(salaryType_);
  updateSections();
  // What the form shows of the opened member: a save sends what differs from
  // it, so an untouched form sends nothing, also where it shows a stored value
  // its own way (an empty role as "Staff", a date that is no day as none).
  if (opened_) shown_ = formRecord().requestBody();
}

void AddStaffScreen::updateSections() {
  accessSection_->setVisible(access_->isChecked());
  salarySection_->setVisible(attendance_->isChecked());
}

void AddStaffScreen::chooseSalaryType(const QString& type) {
  salaryType_ = type;
  for (QPushButton* b : typeCards_) {
    const bool chosen = b->property("salaryType").toString() == type;
    b->setText((chosen ? QStringLiteral("\u2714 ") : QString()) + QStringLiteral("Calculate as\n") +
               b->property("salaryType").toString());
    b->setStyleSheet(chosen ? QStringLiteral("QPushButton{background:#EDE7F6;color:#5E35B1;border:2px solid #5E35B1;"
                                             "border-radius:8px;font-weight:700;}")
                            : QStringLiteral("QPushButton{background:white;color:#424242;border:1px solid #BDBDBD;"
                                             "border-radius:8px;}"));
  }
}

void AddStaffScreen::setJoiningDate(const std::optional<QDate>& day) {
  joining_ = day;
  joiningButton_->setText(day ? shown_dates::longDay(*day) : QString());
}

bool AddStaffScreen::validate() {
  const bool nameOk = !name_->text().isEmpty();
  const bool phoneOk = !phone_->text().isEmpty();
  const bool salaryOk = !attendance_->isChecked() || !salary_->text().isEmpty();
  // A new member who may use the app needs a password to sign in with.
  const bool passwordOk = opened_ || !access_->isChecked() || !password_->text().isEmpty();
  nameError_->setVisible(!nameOk);
  phoneError_->setVisible(!phoneOk);
  salaryError_->setVisible(!salaryOk);
  passwordError_->setVisible(!passwordOk);
  return nameOk && phoneOk && salaryOk && passwordOk;
}

Staff AddStaffScreen::formRecord() const {
  // An edit starts from the stored member, so what the form does not show
  // (permissions, salary components, ...) stays his.
  Staff s = opened_.value_or(Staff{});
  if (!opened_) s.id = QStringLiteral("0");
  s.name = name_->text().trimmed();
  s.email = email_.trimmed();
  s.phone = phone_->text().trimmed();
  s.role = role_;
  s.hasAccess = access_->isChecked();
  s.hasAttendance = attendance_->isChecked();
  s.salaryType = salaryType_;
  s.salaryAmount = readNumber(salary_->text());
  s.shiftHours = readNumber(shift_->text());
  s.joiningDate = joining_ ? QLocale::c().toString(*joining_, QStringLiteral("yyyy-MM-dd")) : QString();
  return s;
}

QCoro::Task<void> AddStaffScreen::submit() {
  if (saving_ || !validate()) co_return;
  QPointer<AddStaffScreen> self(this);
  saving_ = true;
  save_->hide();
  busy_->show();
  const Staff record = formRecord();
  const QString password = access_->isChecked() ? password_->text() : QString();
  std::optional<QString> outcome;
  try {
    if (opened_) {
      // Only what this edit changed goes: another till's change to the rest stands.
      const QJsonObject& before = shown_;
      QJsonObject changes;
      const QJsonObject after = record.requestBody();
      for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key()) != it.value()) changes.insert(it.key(), it.value());
      if (!password.isEmpty()) changes.insert(QStringLiteral("password"), password);
      outcome = co_await ref_.read(staffProvider).updateStaff(*opened_, changes);
    } else {
      outcome = co_await ref_.read(staffProvider).createStaff(record, password);
    }
  } catch (const std::exception& e) {
    // An answer that is not a staff record: the member may or may not exist
    // on the back end; say so rather than pretend it was saved.
    outcome = QStringLiteral("An error occurred: ") + QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  saving_ = false;
  busy_->hide();
  save_->show();
  if (!outcome) {
    SnackBar::show(this, opened_ ? QStringLiteral("Staff updated successfully") : QStringLiteral("Staff added successfully"),
                   SnackBar::Kind::Success, 4000);
    nav_.pop();
  } else {
    SnackBar::show(this, *outcome, SnackBar::Kind::Error, 4000);
  }
}

}  // namespace tallimor
