/*
 * Builds the read-only details dialog of one booking and runs the question that cancels one. The
 * details are made and opened in separate steps, so the dialog can also be had without being
 * shown. Both showBookingDetailsDialog and askAndCancelBooking are coroutines that take the
 * booking by value, because they are suspended while a dialog is open and a reference could
 * outlive the caller's object. Cancelling goes from the answer, through a check of the id, to the
 * service.
 */
#include "features/party_hall/dialogs/booking_details_dialog.h"
#include "core/widgets/shown_texts.h"

#include "core/providers/settings_fields.h"
#include "core/utils/json_read.h"
#include "core/utils/paise.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/party_hall/data/party_hall_service.h"
#include "features/party_hall/models/hall_booking.h"
#include "features/party_hall/models/hall_booking_view.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallimor {

AppDialog* makeBookingDetailsDialog(QWidget* parent, const QJsonObject& b, const QString& hallName) {
  using namespace hall_booking_view;
  auto* d = new AppDialog(parent, QStringLiteral("Booking Details"));
  d->setObjectName(QStringLiteral("bookingDetailsDialog"));
  auto* body = new QWidget(d);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  // Each line is its words in the shown language around the booking's value.
  auto add = [&](const QString& words, const QString& value, const QString& style = {}) {
    auto* l = new QLabel(body);
    setShownText(l, words, {value});
    // Plain text keeps a name or note that contains markup such as <b> on screen as it was typed;
    // QLabel would otherwise guess the format.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setObjectName(QStringLiteral("detailLine"));
    if (!style.isEmpty()) l->setStyleSheet(style);
    column->addWidget(l);
  };
  // The fallback stands in only where readText finds no value under the key.
  const auto text = [&b](const char* key, const QString& fallback) {
    return json::readText(b.value(QLatin1String(key))).value_or(fallback);
  };
  const QString none = shownText(QStringLiteral("N/A"));
  add(QStringLiteral("Customer: %1"), text("customer_name", none), QStringLiteral("font-weight: 700;"));
  add(QStringLiteral("Phone: %1"), text("customer_phone", none));
  add(QStringLiteral("Date: %1"), listDate(b));
  // A language that reads a 24-hour clock has no AM and PM.
  const QString slot = timeSlot(b, shown_texts::timesIn24Hours(false));
  add(QStringLiteral("Time: %1"), slot.isEmpty() ? none : slot);
  add(QStringLiteral("Hall: %1"), hallName);
  add(QStringLiteral("Status: %1"), text("status", shownText(QStringLiteral("Confirmed"))));
  const auto total = hall_booking::grandTotal(b);
  const double advance = hall_booking::advance(b);
  if (total) {
    add(QStringLiteral("Grand Total: %1"), activeCurrencySymbol + moneyText(*total),
        QStringLiteral("color: #6A1B9A; font-weight: 700;"));
  } else {
    // Without a total there is no balance to work out, so this hint takes its place and the
    // Balance Due line below is left out.
    add(QStringLiteral("Grand Total: %1"), shownText(QStringLiteral("(Edit & Save to calculate)")),
        QStringLiteral("color: #B45309;"));
  }
  add(QStringLiteral("Advance Payment: %1"), activeCurrencySymbol + moneyText(advance));
  if (total) {
    // A total of 1500 with an advance of 500 shows 1000; nothing clamps the result, so an advance
    // above the total shows a negative balance.
    add(QStringLiteral("Balance Due: %1"), activeCurrencySymbol + moneyText(*total - advance),
        QStringLiteral("color: #D32F2F; font-weight: 700;"));
  }
  const QString note = shownNote(b);
  add(QStringLiteral("Notes: %1"), note.isEmpty() ? shownText(QStringLiteral("None")) : note);
  d->setBody(body);
  d->addButton(QStringLiteral("Close"), QDialog::Accepted, true);
  return d;
}

QCoro::Task<void> showBookingDetailsDialog(QWidget* parent, QJsonObject booking, QString hallName) {
  co_await openAndWait(makeBookingDetailsDialog(parent, booking, hallName));
}

QCoro::Task<bool> askAndCancelBooking(QWidget* host, PartyHallService* service, QJsonObject booking) {
  // The host can be destroyed during either co_await, so this guarded pointer is tested after both
  // before the host or its service is used.
  QPointer<QWidget> self(host);
  auto* ask = new AppDialog(host, QStringLiteral("Delete Booking"),
                            QStringLiteral("Are you sure you want to delete this booking?"));
  ask->setObjectName(QStringLiteral("deleteBookingDialog"));
  ask->addButton(QStringLiteral("No"), QDialog::Rejected);
  ask->addButton(QStringLiteral("Yes"), QDialog::Accepted, true)->setStyleSheet(QStringLiteral("color: white; background: #D32F2F;"));
  const int answer = co_await openAndWait(ask);
  if (!self || answer != QDialog::Accepted) co_return false;
  const QJsonValue id = booking.value(QLatin1String("id"));
  // An id stored as text, such as "12", fails isDouble() and is refused rather than converted.
  const auto whole = id.isDouble() ? json::readWhole(id) : std::nullopt;
  // Starts out as a failure, so an unusable id is reported without a call to the service; a whole
  // id overwrites it with the service's answer.
  std::optional<QString> failure = QStringLiteral("The booking id is not a whole number");
  if (whole) failure = co_await service->cancelBooking(*whole);
  if (!self) co_return false;
  if (failure) {
    SnackBar::show(host, QStringLiteral("Error: ") + *failure, SnackBar::Kind::Error, 4000);
    co_return false;
  }
  co_return true;
}

}  // namespace tallimor
