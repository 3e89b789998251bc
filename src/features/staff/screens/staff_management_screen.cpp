/*
 * Lists the staff held by the shared staff store as cards and opens the other staff screens from
 * them. The store's changed signal drives the display: refresh() throws the cards away and builds
 * them again from the store's state, or shows the loading page or a message instead. Buttons push
 * new screens on the navigator, and a deletion passes from confirmDelete() to deleteMember() and
 * on to the store. Nothing here edits the list directly, so what is seen follows the store.
 */
#include "features/staff/screens/staff_management_screen.h"
#include "core/widgets/shown_texts.h"

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/app_button.h"
#include "core/widgets/busy_ring.h"
#include "core/network/sync_service.h"
#include "core/widgets/navigator.h"
#include "core/widgets/not_delivered_panel.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/snack_bar.h"
#include "features/staff/providers/staff_provider.h"
#include "features/staff/providers/staff_sync_steps.h"
#include "features/staff/screens/add_staff_screen.h"
#include "features/staff/screens/attendance_management_screen.h"
#include "features/staff/screens/payroll_details_screen.h"
#include "features/staff/widgets/staff_ui.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

using staff_ui::label;

// Builds the fixed parts once: the panel of refused changes, the stack with its pages, and the add
// button. Only the content of message_ and list_ changes later. The store is connected last, when
// the widgets refresh() uses exist.
StaffManagementScreen::StaffManagementScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("StaffManagementScreen"));
  QVBoxLayout* column = screenFrame(this, QStringLiteral("Staff Management"), [this] { nav_.pop(); }).column;

  // Staff changes, marks and slips the back end refused for good, with its words.
  auto* notDelivered = new NotDeliveredPanel(kStaffNotDelivered, &sendStaffChangeAgain, this);
  // The panel itself does not know staff data: sending again and letting go are handed to it as
  // functions.
  notDelivered->setLetGo(&letStaffChangeGo);
  // A change sent again only goes out with a sync, so one is started right away.
  connect(notDelivered, &NotDeliveredPanel::sentAgain, this,
          [this] { ref_.read(syncServiceProvider).syncAllOfflineData(); });
  column->addWidget(notDelivered);

  stack_ = loadingStack(this, 36);
  message_ = label({}, QStringLiteral("font-size:15px;color:#424242;"), stack_, QStringLiteral("message"));
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  auto* scroll = new QScrollArea(stack_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  list_ = new QVBoxLayout(page);
  // The deep lower margin leaves empty space after the last card at the end of the scroll.
  list_->setContentsMargins(16, 12, 16, 80);
  list_->setSpacing(10);
  scroll->setWidget(page);
  // refresh() picks pages by number: 0 is the loading page made by loadingStack(), 1 this message,
  // 2 the scrolling list.
  stack_->addWidget(message_);
  stack_->addWidget(scroll);
  column->addWidget(stack_, 1);

  auto* add = new QPushButton(QStringLiteral("+"), this);
  add->setObjectName(QStringLiteral("addStaffButton"));
  add->setFixedSize(56, 56);
  add->setCursor(Qt::PointingHandCursor);
  add->setStyleSheet(QStringLiteral("QPushButton{background:#5E35B1;color:white;border-radius:28px;font-size:28px;}"));
  connect(add, &QPushButton::clicked, this, [this] { openForm(std::nullopt); });
  auto* fabRow = new QHBoxLayout;
  fabRow->setContentsMargins(0, 0, 20, 20);
  fabRow->addStretch();
  fabRow->addWidget(add);
  column->addLayout(fabRow);

  StaffNotifier& store = ref_.read(staffProvider);
  // The panel is refreshed along with the list, because a change in the store may also alter what
  // is waiting there. The connection ends with this screen, which is its context object.
  connect(&store, &StaffNotifier::changed, this, [this, notDelivered] {
    notDelivered->refresh();
    refresh();
  });
  // The signal only tells of later changes; this call shows the state the store already has.
  refresh();
}

// Clears the cards before looking at the state, so no early return leaves old ones in the layout.
// Loading is tested first, then an error, and the value is read only when neither holds.
void StaffManagementScreen::refresh() {
  staff_ui::clearLayout(list_);
  const auto& state = ref_.read(staffProvider).state();
  if (state.isLoading()) {
    stack_->setCurrentIndex(0);
    return;
  }
  if (state.hasError()) {
    message_->setText(QStringLiteral("Error: ") + state.errorMessage());
    stack_->setCurrentIndex(1);
    return;
  }
  if (state.value().isEmpty()) {
    message_->setText(QStringLiteral("No staff members added yet."));
    stack_->setCurrentIndex(1);
    return;
  }
  for (const Staff& member : state.value()) list_->addWidget(buildCard(member));
  // The stretch takes the spare height, so a few cards stay at the top at their own size.
  list_->addStretch();
  stack_->setCurrentIndex(2);
}

QWidget* StaffManagementScreen::buildCard(const Staff& member) {
  // Made without a parent: refresh() adds the card to list_, and the layout hands it to the page,
  // which then owns it.
  auto* card = new TappableCard;
  card->setObjectName(QStringLiteral("staffCard"));
  card->setProperty("staffName", member.name);
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  // The avatar is the first letter in upper case, "ravi" giving "R"; an empty name leaves the
  // circle blank.
  auto* avatar = label(member.name.isEmpty() ? QString() : member.name.left(1).toUpper(),
                       QStringLiteral("background:#EDE7F6;color:#5E35B1;border-radius:22px;font-size:18px;"
                                      "font-weight:700;"),
                       card, QStringLiteral("avatar"));
  avatar->setFixedSize(44, 44);
  avatar->setAlignment(Qt::AlignCenter);
  row->addWidget(avatar, 0, Qt::AlignTop);
  auto* body = new QVBoxLayout;
  body->setSpacing(4);
  body->addWidget(label(member.name, QStringLiteral("font-weight:700;font-size:15px;"), card, QStringLiteral("name")));
  body->addWidget(label(member.role + QStringLiteral(" - ") + member.phone,
                        QStringLiteral("color:#757575;font-size:13px;"), card, QStringLiteral("subtitle")));
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* attendance = staff_ui::smallButton(QStringLiteral("\U0001F4C5 Attendance"), QStringLiteral("#5E35B1"), false,
                                           card, QStringLiteral("attendanceButton"));
  auto* slip = staff_ui::smallButton(QStringLiteral("\U0001F9FE Pay Slip"), QStringLiteral("#5E35B1"), false, card,
                                     QStringLiteral("paySlipButton"));
  buttons->addWidget(attendance);
  buttons->addWidget(slip);
  buttons->addStretch();
  body->addLayout(buttons);
  row->addLayout(body, 1);
  auto* remove = new QToolButton(card);
  remove->setObjectName(QStringLiteral("deleteButton"));
  remove->setText(QStringLiteral("\U0001F5D1"));
  remove->setToolTip(QStringLiteral("Delete"));
  remove->setStyleSheet(QStringLiteral("QToolButton{color:#D32F2F;font-size:20px;border:none;}"));
  remove->setMinimumSize(40, 40);
  row->addWidget(remove, 0, Qt::AlignVCenter);

  // Unlike the other buttons this one passes no member on, as the attendance screen takes none.
  connect(attendance, &QPushButton::clicked, this, [this] {
    nav_.push([this](Navigator& n) -> QWidget* { return new AttendanceManagementScreen(ref_, n); });
  });
  // The member is captured by value, here and in the connections below, because the reference
  // points into the store's list, which can change while the card is still shown.
  connect(slip, &QPushButton::clicked, this, [this, member] {
    // The time is read at the press, not when the card is built, so a list left open past the end
    // of a month still opens the payroll of the current one.
    const QDateTime now = Clock::instance().now();
    nav_.push([this, member, now](Navigator& n) -> QWidget* { return new PayrollDetailsScreen(ref_, n, member, now); });
  });
  connect(remove, &QToolButton::clicked, this, [this, member] { confirmDelete(member); });
  connect(card, &TappableCard::tapped, this, [this, member] { openForm(member); });
  return card;
}

// The add button passes std::nullopt and a tapped card passes its member; both lead to the same
// form.
void StaffManagementScreen::openForm(const std::optional<Staff>& member) {
  nav_.push([this, member](Navigator& n) -> QWidget* { return new AddStaffScreen(ref_, n, member); });
}

// Asks the store to delete the member and waits for its answer, a text when it refuses and nothing
// when it agrees. There is no refresh here: the card goes when the store signals a change. The
// screen may have been closed during the wait, so the message is shown only if it still exists.
QCoro::Task<void> StaffManagementScreen::deleteMember(qint64 id) {
  QPointer<StaffManagementScreen> self(this);
  StaffNotifier& store = ref_.read(staffProvider);
  // The card stays while the back end refuses; the person is told why, or the
  // press would look taken.
  const std::optional<QString> refused = co_await store.deleteStaff(id);
  if (refused && self) SnackBar::show(self, *refused, SnackBar::Kind::Error, 4000);
}

// Asks before deleting and returns without waiting for the answer. Only the Delete button leads on
// to deleteMember(); Cancel just closes the dialog.
AppDialog* StaffManagementScreen::confirmDelete(const Staff& member) {
  auto* dialog = new AppDialog(this, QStringLiteral("Delete Staff"),
                               shownText(QStringLiteral("Are you sure you want to delete %1?"), {member.name}));
  dialog->setObjectName(QStringLiteral("deleteStaffDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* del = dialog->addButton(QStringLiteral("Delete"), QDialog::Accepted, true);
  del->setStyleSheet(QStringLiteral("color:#D32F2F;"));
  // Only the number is needed later, so the connection holds that rather than the whole member.
  const qint64 id = member.idNumber();
  connect(dialog, &QDialog::accepted, this, [this, id] { deleteMember(id); });
  dialog->open();
  return dialog;
}

}  // namespace tallimor
