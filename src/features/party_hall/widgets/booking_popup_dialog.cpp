/*
 * Runs the quick booking form for one date, from a prefilled draft to a stored booking and the
 * actions offered after it. The fields, selectedHall_, start_, end_ and the decorations panel hold
 * the draft; chargeInputs() gathers them, and the totals, notes, shared summary and cart model are
 * worked out from that. refresh() brings the widgets in line with this state and has to follow a
 * change to it. confirmBooking() stores the draft through service_ and sets booked_, after which
 * refresh() locks the form and swaps the confirm button for sharing, reminder and counter actions.
 */
#include "features/party_hall/widgets/booking_popup_dialog.h"

#include "core/platform/clock.h"
#include "core/platform/notification_service.h"
#include "core/platform/share_service.h"
#include "core/platform/url_launcher.h"
#include "core/providers/settings_fields.h"
#include "core/utils/json_read.h"
#include "core/utils/paise.h"
#include "core/utils/shown_dates.h"
#include "core/utils/typed_amount.h"
#include "core/widgets/app_button.h"
#include "core/widgets/field_checks.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/typed_over.h"
#include "features/party_hall/logic/move_to_counter.h"
#include "features/party_hall/logic/quick_booking.h"
#include "features/party_hall/widgets/decorations_panel.h"
#include "features/party_hall/widgets/hall_form_parts.h"
#include "features/receipts/logic/receipt_messages.h"
#include "core/utils/number_text.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

using namespace hall_booking;

QString money(double v, int decimals) { return activeCurrencySymbol + fixedText(v, decimals); }

QLabel* small(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
  return l;
}

QLabel* requiredLine(QWidget* parent) { return FieldChecks::errorLine(parent); }

// The rule of a line that must hold something.
FieldChecks::Rule filled(QLineEdit* field) {
  // Blanks alone count as empty: three spaces trim to nothing and give "Required". The rule keeps
  // the bare pointer, so the field must live as long as the checks do.
  return [field] { return field->text().trimmed().isEmpty() ? QStringLiteral("Required") : QString(); };
}

// Returns the wrapper that goes into the layout and hands the button inside it back through out,
// so the caller can connect it. The caption serves both as the visible label and as the button's
// object name.
QWidget* actionButton(const QString& icon, const QString& caption, const QString& colour, QWidget* parent,
                      QToolButton** out) {
  auto* w = new QWidget(parent);
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* b = new QToolButton(w);
  b->setObjectName(caption);
  b->setText(icon);
  b->setFixedSize(44, 44);
  b->setStyleSheet(QStringLiteral("QToolButton { border-radius: 22px; background: %1; color: white; font-size: 18px; }")
                       .arg(colour));
  auto* l = new QLabel(caption, w);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QStringLiteral("font-size: 11px;"));
  column->addWidget(b, 0, Qt::AlignCenter);
  column->addWidget(l);
  *out = b;
  return w;
}

}  // namespace

// Builds the widgets, fills them from model, and only then connects the signals that lead to
// refresh() and starts loading the halls. The model is used for prefilling alone; later changes
// live in the widgets and members.
BookingPopupDialog::BookingPopupDialog(ProviderContainer& ref, QDate date, PartyHall hall,
                                       std::function<void()> onBooked, PartyHallCartModel model, QWidget* parent)
    : InWindowDialog(parent), ref_(ref), date_(date), onBooked_(std::move(onBooked)), selectedHall_(std::move(hall)) {
  setObjectName(QStringLiteral("BookingPopupDialog"));
  setModal(true);
  // Sized from the host window: in a window of 1000 by 800 the dialog gets 900 by 680, and 680 is
  // also its maximum height. Longer content scrolls inside the page. Without a parent there is
  // nothing to measure, so a fixed size is used.
  if (QWidget* w = parent ? parent->window() : nullptr) {
    resize(int(w->width() * 0.9), int(w->height() * 0.85));
    setMaximumHeight(int(w->height() * 0.85));
  } else {
    resize(560, 720);
  }
  setStyleSheet(QStringLiteral("QDialog#BookingPopupDialog { background: white; }"));
  auto* outer = new QVBoxLayout(this);
  auto* titleRow = new QHBoxLayout;
  auto* title = new QLabel(this);
  setShownText(title, QStringLiteral("New Booking - %1"), {shown_dates::shortDay(date_)});
  title->setObjectName(QStringLiteral("popupTitle"));
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("popupClose"));
  close->setText(QStringLiteral("\u2715"));
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  titleRow->addWidget(title, 1);
  titleRow->addWidget(close);
  outer->addLayout(titleRow);
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  outer->addWidget(rule);

  QWidget* page = addScrollPage(outer, this);
  auto* form = new QVBoxLayout(page);
  form->setSpacing(6);

  form->addWidget(small(QStringLiteral("Select Party Hall"), page));
  hallList_ = new QComboBox(page);
  hallList_->setObjectName(QStringLiteral("hallList"));
  // Stays disabled until the halls have been loaded, because a choice is looked up by its index in
  // halls_. refresh() decides later whether it may be used.
  hallList_->setEnabled(false);
  form->addWidget(hallList_);
  // activated is emitted for a choice by the user and not when code fills the list, so loading the
  // halls cannot overwrite selectedHall_ through this handler.
  connect(hallList_, &QComboBox::activated, this, [this](int i) {
    // The index is only meaningful within halls_, and a finished booking must keep the hall it was
    // made for.
    if (i < 0 || i >= halls_.size() || booked_) return;
    // The hall is set before the panel is told, so a refresh() set off by the panel already
    // charges by the new hall's settings.
    selectedHall_ = halls_[i];
    decorationsPanel_->changeHall(selectedHall_.settings);
  });

  form->addWidget(small(QStringLiteral("Customer Name"), page));
  nameField_ = new QLineEdit(page);
  nameField_->setObjectName(QStringLiteral("customerName"));
  nameError_ = requiredLine(page);
  form->addWidget(nameField_);
  form->addWidget(nameError_);
  form->addWidget(small(QStringLiteral("Contact Number"), page));
  phoneField_ = new QLineEdit(page);
  phoneField_->setObjectName(QStringLiteral("contactNumber"));
  phoneField_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  phoneError_ = requiredLine(page);
  form->addWidget(phoneField_);
  form->addWidget(phoneError_);

  auto* times = new QHBoxLayout;
  startButton_ = new QPushButton(page);
  startButton_->setObjectName(QStringLiteral("startTime"));
  endButton_ = new QPushButton(page);
  endButton_->setObjectName(QStringLiteral("endTime"));
  for (auto* b : {startButton_, endButton_}) {
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 8px; border: 1px solid #BDBDBD; border-radius: 6px;"
                                    " color: #212121; background: white;"));
  }
  auto* startColumn = new QVBoxLayout;
  startColumn->addWidget(small(QStringLiteral("Start Time"), page));
  startColumn->addWidget(startButton_);
  auto* endColumn = new QVBoxLayout;
  endColumn->addWidget(small(QStringLiteral("End Time"), page));
  endColumn->addWidget(endButton_);
  times->addLayout(startColumn, 1);
  times->addLayout(endColumn, 1);
  form->addLayout(times);
  connect(startButton_, &QPushButton::clicked, this, [this] { selectTime(true); });
  connect(endButton_, &QPushButton::clicked, this, [this] { selectTime(false); });
  freeLine_ = new QLabel(page);
  freeLine_->setObjectName(QStringLiteral("freeTimeLine"));
  freeLine_->setStyleSheet(QStringLiteral("color: #2E7D32; font-style: italic;"));
  extraLine_ = new QLabel(page);
  extraLine_->setObjectName(QStringLiteral("extraChargeLine"));
  extraLine_->setStyleSheet(QStringLiteral("color: #D32F2F;"));
  form->addWidget(freeLine_);
  form->addWidget(extraLine_);

  form->addWidget(small(QStringLiteral("Notes"), page));
  notesField_ = new QPlainTextEdit(page);
  notesField_->setObjectName(QStringLiteral("notes"));
  // Two lines of text in the current font, plus 16 pixels for the frame and margins.
  notesField_->setFixedHeight(notesField_->fontMetrics().lineSpacing() * 2 + 16);
  form->addWidget(notesField_);

  decorationsPanel_ = new DecorationsPanel(DecorationsPanel::FoilPrice::Always, page);
  form->addWidget(decorationsPanel_);

  totalLabel_ = new QLabel(page);
  totalLabel_->setObjectName(QStringLiteral("grandTotal"));
  totalLabel_->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700; color: #4527A0;"));
  form->addWidget(totalLabel_);
  auto* money = new QHBoxLayout;
  auto* advanceColumn = new QVBoxLayout;
  advanceColumn->addWidget(small(QStringLiteral("Advance Payment"), page));
  advanceField_ = new QLineEdit(page);
  advanceField_->setObjectName(QStringLiteral("advance"));
  typedOverWhenEntered(advanceField_);
  // The sign beside the field, as a label: a field's own action draws only
  // an icon, so a sign given to one as its text was never seen.
  auto* advanceRow = new QHBoxLayout;
  auto* sign = new QLabel(activeCurrencySymbol, page);
  sign->setObjectName(QStringLiteral("advanceCurrency"));
  showAsIs(sign);
  advanceRow->addWidget(sign);
  advanceRow->addWidget(advanceField_, 1);
  advanceColumn->addLayout(advanceRow);
  auto* advanceError = requiredLine(page);
  advanceColumn->addWidget(advanceError);
  money->addLayout(advanceColumn, 1);
  // Holds the rules for the text fields; confirmBooking() runs them before it saves. The two times
  // are buttons rather than fields and are tested there separately.
  checks_ = new FieldChecks(this);
  checks_->add(nameField_, nameError_, filled(nameField_));
  checks_->add(phoneField_, phoneError_, filled(phoneField_));
  // An advance that is no amount would be booked as nothing paid.
  checks_->add(advanceField_, advanceError, [this] {
    // Uses the same reader as confirmBooking(), so a text accepted here can be read as an amount
    // there.
    return readTypedAmount(advanceField_->text(), QStringLiteral("the advance payment")).error;
  });
  auto* due = new QFrame(page);
  due->setStyleSheet(QStringLiteral("QFrame { background: #FFEBEE; border-radius: 6px; }"));
  auto* dueColumn = new QVBoxLayout(due);
  dueColumn->addWidget(small(QStringLiteral("Balance Due"), due));
  balanceLabel_ = new QLabel(due);
  balanceLabel_->setObjectName(QStringLiteral("balanceDue"));
  balanceLabel_->setStyleSheet(QStringLiteral("font-weight: 700; color: #C62828;"));
  dueColumn->addWidget(balanceLabel_);
  money->addWidget(due, 1);
  form->addLayout(money);
  form->addStretch(1);

  // The bottom: the confirm button, or once booked the actions.
  confirmButton_ = new AppButton(QStringLiteral("Confirm Booking"), AppButton::Variant::Primary, this);
  confirmButton_->setObjectName(QStringLiteral("confirmBooking"));
  confirmButton_->setMinimumHeight(44);
  outer->addWidget(confirmButton_);
  connect(confirmButton_, &QPushButton::clicked, this, [this] { confirmBooking(); });
  bookedArea_ = new QWidget(this);
  auto* bookedColumn = new QVBoxLayout(bookedArea_);
  auto* confirmed = new QLabel(QStringLiteral("Booking Confirmed!"), bookedArea_);
  confirmed->setAlignment(Qt::AlignCenter);
  confirmed->setStyleSheet(QStringLiteral("color: #2E7D32; font-size: 16px; font-weight: 700;"));
  bookedColumn->addWidget(confirmed);
  auto* actions = new QHBoxLayout;
  // Filled in by actionButton() below through its last argument, so the connections have to come
  // after those calls.
  QToolButton* share = nullptr;
  QToolButton* chat = nullptr;
  QToolButton* remind = nullptr;
  actions->addStretch(1);
  actions->addWidget(actionButton(QStringLiteral("\u21AA"), QStringLiteral("Share"), "#1565C0", bookedArea_, &share));
  actions->addWidget(actionButton(QStringLiteral("\u2709"), QStringLiteral("WhatsApp"), "#2E7D32", bookedArea_, &chat));
  actions->addWidget(actionButton(QStringLiteral("\u23F0"), QStringLiteral("Reminder"), "#EF6C00", bookedArea_, &remind));
  actions->addStretch(1);
  bookedColumn->addLayout(actions);
  auto* move = new AppButton(QStringLiteral("Move to Counter"), AppButton::Variant::Primary, bookedArea_);
  move->setObjectName(QStringLiteral("moveToCounter"));
  bookedColumn->addWidget(move);
  outer->addWidget(bookedArea_);
  connect(share, &QToolButton::clicked, this, [this] { shareGeneral(); });
  connect(chat, &QToolButton::clicked, this, &BookingPopupDialog::shareWhatsApp);
  connect(remind, &QToolButton::clicked, this, [this] { setReminder(); });
  // Offered only in the booked area, so a draft cannot reach the counter before confirmBooking()
  // has succeeded.
  connect(move, &QPushButton::clicked, this, &BookingPopupDialog::moveToCounter);

  // Prefilled from the booking on the bill.
  nameField_->setText(model.customerName);
  phoneField_->setText(model.customerPhone);
  notesField_->setPlainText(model.notes);
  advanceField_->setText(exactNumberText(model.advance));
  // A time that cannot be read leaves the member empty; the button then shows "Select", and
  // confirmBooking() refuses until a time is picked.
  start_ = quick_booking::parseTime(model.startTime);
  end_ = quick_booking::parseTime(model.endTime);
  // The bill keeps decorations as line items, so they are turned back into panel choices with the
  // help of the selected hall. This happens before the changed signal is connected.
  decorationsPanel_->setDecorations(quick_booking::decorationsFromLines(model.lineItems, selectedHall_));
  connect(decorationsPanel_, &DecorationsPanel::changed, this, &BookingPopupDialog::refresh);
  connect(advanceField_, &QLineEdit::textChanged, this, [this] { refresh(); });
  // refresh() does nothing while building_ is set. Clearing it here, after widgets and values are
  // in place, keeps a half-built form from being read and lets the calls below take effect.
  building_ = false;
  decorationsPanel_->setSettings(selectedHall_.settings);
  refresh();
  // Started last and not waited for: the dialog can be used with the hall it was given while the
  // list is still loading.
  fetchHalls();
}

// The single source for the charges. Labels, notes, summary and cart model start from this, so
// they agree as long as new callers use it too rather than reading the fields on their own.
hall_charges::Inputs BookingPopupDialog::chargeInputs() const {
  return hall_form::chargeInputs(selectedHall_, start_, end_, decorationsPanel_->decorations(), advanceField_->text(),
                                 hall_charges::Style::Quick);
}

// The notes as they are stored with the booking: the typed text combined with the decorations and
// the total price. They can carry a part that starts at kPayloadMark and is not meant for people;
// readableNotes() removes it.
QString BookingPopupDialog::notesText() const {
  return buildNotes(notesField_->toPlainText(), decorationsPanel_->decorations(), hall_charges::totalPrice(chargeInputs()), false);
}

QString BookingPopupDialog::readableNotes() const {
  const QString notes = notesText();
  const qsizetype at = notes.indexOf(kPayloadMark);
  // indexOf() gives -1 when there is no mark, and then the whole text is kept. With the mark at
  // position 12 the first 12 characters remain, and the spaces around them are trimmed.
  return (at < 0 ? notes : notes.left(at)).trimmed();
}

// The text sent by both share actions, built at the moment of the click. It takes the readable
// notes, so the stored payload does not end up in a message.
QString BookingPopupDialog::summaryText() const {
  const auto in = chargeInputs();
  quick_booking::Summary s;
  s.name = nameField_->text();
  s.contact = phoneField_->text();
  s.date = date_;
  s.start = start_;
  s.end = end_;
  s.total = hall_charges::totalPrice(in);
  s.advance = advanceField_->text();
  s.balance = hall_charges::remainingBalance(in);
  s.notes = readableNotes();
  return quick_booking::summaryText(s);
}

// Recomputes the display from the current state and stores nothing, so it can be called as often
// as needed. Code that changes start_, end_, saving_ or booked_ has to call it, as plain members
// send no signal.
void BookingPopupDialog::refresh() {
  if (building_) return;
  const auto in = chargeInputs();
  // The bill and the message keep their 12-hour words; the buttons read as the shop's times do.
  const bool hours24 = hall_form::twentyFourHourTimes(ref_);
  startButton_->setText(start_ ? shown_dates::timeOfDay(*start_, hours24) : QStringLiteral("Select"));
  endButton_->setText(end_ ? shown_dates::timeOfDay(*end_, hours24) : QStringLiteral("Select"));
  // A missing or null setting shows as 60, and so does a value that cannot be read as text; a
  // setting of 45 shows as 45.
  const QJsonValue free = selectedHall_.settings.value(QLatin1String("freeTimeMins"));
  setShownText(freeLine_, QStringLiteral("%1min party hall free...!"),
               {free.isUndefined() || free.isNull() ? QStringLiteral("60") : json::readText(free).value_or("60")});
  const int billable = hall_charges::billableMinutes(in);
  setShownText(extraLine_, QStringLiteral("Party hall extra %1min charge is %2"),
               {QString::number(billable), money(hall_charges::hallCharge(in), 0)});
  // With nothing billable the line is hidden, so its text with 0 minutes is not seen.
  extraLine_->setVisible(billable > 0);
  setShownText(totalLabel_, QStringLiteral("Grand Total: %1"), {money(hall_charges::totalPrice(in), 2)});
  balanceLabel_->setText(money(hall_charges::remainingBalance(in), 2));
  // The three states of the bottom area follow from two flags: a draft shows the button, saving
  // shows it busy, and booked hides it and shows the actions instead.
  confirmButton_->setBusy(saving_);
  confirmButton_->setVisible(!booked_);
  bookedArea_->setVisible(booked_);
  // Once booked the form only shows what was booked.
  for (QWidget* w : std::initializer_list<QWidget*>{nameField_, phoneField_, startButton_, endButton_, notesField_,
                                                    advanceField_})
    w->setEnabled(!booked_);
  decorationsPanel_->setLocked(booked_);
  // Both conditions count: the list stays closed while the halls are loading, and closes for good
  // once the booking is made.
  hallList_->setEnabled(!booked_ && !loadingHalls_);
}

// The dialog may be closed and destroyed while the halls are being read, so self is tested before
// a member is touched.
QCoro::Task<void> BookingPopupDialog::fetchHalls() {
  QPointer<BookingPopupDialog> self(this);
  QList<PartyHall> halls = co_await service_.getPartyHalls();
  if (!self) co_return;
  // The list widget and halls_ must come from the same answer in the same order, because the
  // handler of hallList_ uses the row number as an index into halls_.
  hall_form::fillHallList(hallList_, halls, selectedHall_);
  halls_ = halls;
  // Cleared before the panel gets its settings: if the panel then reports a change, the refresh()
  // that follows finds the halls loaded and opens the list.
  loadingHalls_ = false;
  decorationsPanel_->setSettings(selectedHall_.settings);
}

// Picking a start also replaces the end, even one chosen earlier, so a different length has to be
// set after the start.
void BookingPopupDialog::pickStart(QTime t) {
  start_ = t;
  // Proposes two hours and wraps at midnight: 10:15 gives 12:15, and 23:30 gives (23 + 2) % 24 =
  // 1, so 01:30. Without the remainder the hour 25 would make an invalid time.
  end_ = QTime((t.hour() + 2) % 24, t.minute());
  refresh();
}

void BookingPopupDialog::pickEnd(QTime t) {
  end_ = t;
  refresh();
}

// Opens the picker for the start or the end time and passes the answer to pickStart() or
// pickEnd(), which update the form.
QCoro::Task<void> BookingPopupDialog::selectTime(bool start) {
  QPointer<BookingPopupDialog> self(this);
  const QTime now = Clock::instance().now().time();
  QTime initial = now;
  if (start && start_) initial = *start_;
  // For the end the picker opens at the end already chosen, else two hours after the start, else
  // at the present time. With only a start of 18:00 it opens at 20:00.
  if (!start) initial = end_ ? *end_ : (start_ ? QTime((start_->hour() + 2) % 24, start_->minute()) : now);
  const std::optional<QTime> chosen = co_await hall_form::pickTime(this, start, initial, hall_form::twentyFourHourTimes(ref_));
  // An empty answer means that no time was chosen, and the times stay as they were.
  if (!self || !chosen) co_return;
  if (start) pickStart(*chosen);
  else pickEnd(*chosen);
}

// Checks the draft, sends it and turns the answer into the booked state or a message. An empty
// answer is success. A failed attempt leaves booked_ false, so the form stays open for correction
// and another try.
QCoro::Task<void> BookingPopupDialog::confirmBooking() {
  // Stops a second click during the save, or after it, from booking the same time twice.
  if (saving_ || booked_) co_return;
  QPointer<BookingPopupDialog> self(this);
  if (!checks_->check()) co_return;
  // Also what makes it valid to dereference start_ and end_ further down.
  if (!start_ || !end_) {
    SnackBar::show(this, QStringLiteral("Please select timings"), SnackBar::Kind::Warning, 3000);
    co_return;
  }
  // Set before the wait, with a refresh to show it, since the event loop keeps delivering clicks
  // while the service works.
  saving_ = true;
  refresh();
  // checks_ has just accepted this same text, so the amount can be taken without testing for an
  // error again.
  const double advance = readTypedAmount(advanceField_->text(), {}).value();
  const std::optional<QString> failure = co_await service_.bookPartyHall(
      selectedHall_.id, nameField_->text().trimmed(), phoneField_->text().trimmed(), dateText(date_),
      timeText(*start_), timeText(*end_), advance, notesText());
  if (!self) co_return;
  // kQueuedText comes back in the place of a failure but counts as booked: the form locks and the
  // actions appear. The only difference is the message, which shows that text as information
  // instead of the success line.
  if (!failure || *failure == PartyHallService::kQueuedText) {
    booked_ = true;
    // Told at the moment of booking rather than on closing, so the opener can update even while
    // the actions are still in use. The callback may be empty.
    if (onBooked_) onBooked_();
    SnackBar::show(this, failure.value_or(QStringLiteral("Booking Confirmed!")),
                   failure ? SnackBar::Kind::Info : SnackBar::Kind::Success, 3000);
  } else if (failure->startsWith(PartyHallService::kOverlapMark)) {
    // The answer begins with kOverlapMark, and whatever follows the mark is put into the sentence
    // as the one holding the time. The mark itself is cut off.
    SnackBar::show(this,
                   QStringLiteral("This timing is already booked by ") + failure->mid(PartyHallService::kOverlapMark.size()) +
                       QStringLiteral(". You have to select another timing."),
                   SnackBar::Kind::Error, 4000);
  } else {
    SnackBar::show(this, *failure, SnackBar::Kind::Error, 4000);
  }
  // Reached after success and failure alike, so the button does not stay busy; refresh() then
  // shows the state that booked_ calls for.
  saving_ = false;
  refresh();
}

// Puts the booking on the bill and closes the dialog. The cart model gets the readable notes, not
// the stored ones with their payload.
void BookingPopupDialog::moveToCounter() {
  PartyHallCartModel model = hall_form::cartModel(
      selectedHall_,
      {nameField_->text(), phoneField_->text(), dateText(date_), quick_booking::shortTime(start_),
       quick_booking::shortTime(end_), advanceField_->text(), readableNotes()},
      chargeInputs());
  // Composed before the model is moved away below, as it needs the hall's name and the advance.
  const QString text = QStringLiteral("\U0001F389 Party Hall booking (") + model.hallName +
                       QStringLiteral(") moved to Counter! Advance ") + money(model.advance, 0) +
                       QStringLiteral(" deducted.");
  // Fetched before the dialog closes, so the message can appear on the widget behind it; shown on
  // the dialog it would disappear with it. Without a parent no message is shown.
  QWidget* anchor = parentWidget();
  moveBookingToCounter(ref_, std::move(model));
  accept();
  if (anchor) SnackBar::show(anchor, text, SnackBar::Kind::Info, 3000);
}

// No QPointer is needed here, because nothing after the wait touches the dialog; the request lives
// in the coroutine itself.
QCoro::Task<void> BookingPopupDialog::shareGeneral() {
  ShareRequest request;
  request.text = summaryText();
  request.subject = QStringLiteral("Party Hall Booking Details");
  request.anchor = this;
  try {
    co_await ShareService::instance().share(request);
  } catch (const ShareFailed&) {
    // The share sheet reports nothing more here.
  }
}

void BookingPopupDialog::shareWhatsApp() {
  const auto link = quick_booking::chatLink(chatLinkBase(), phoneField_->text(), summaryText());
  // No link could be made from the number, or the system did not open it: both cases end in the
  // same message. The first test also guards the dereference in the second.
  if (!link || !UrlLauncher::instance().open(*link))
    SnackBar::show(this, QStringLiteral("Could not open WhatsApp. Make sure it is installed."), SnackBar::Kind::Error,
                   3000);
}

// The text is put together before the wait, so only the message afterwards needs the dialog, and
// it is skipped if the dialog has been closed meanwhile.
QCoro::Task<void> BookingPopupDialog::setReminder() {
  QPointer<BookingPopupDialog> self(this);
  const bool shown = co_await NotificationService::instance().showPartyHallReminder(
      QStringLiteral("Today party hall booking with timing ") + quick_booking::shortTime(start_) +
      QStringLiteral(" to ") + quick_booking::shortTime(end_));
  if (!self) co_return;
  if (shown) SnackBar::show(this, QStringLiteral("Reminder notification sent!"), SnackBar::Kind::Success, 3000);
  else SnackBar::show(this, QStringLiteral("Notifications are not available on this system."), SnackBar::Kind::Warning, 4000);
}

}  // namespace tallimor
