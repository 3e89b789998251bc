#pragma once

#include "features/checkout/models/party_hall_cart_model.h"
#include "features/party_hall/logic/booking_charges.h"
#include "features/party_hall/models/party_hall.h"

#include <QList>
#include <QTime>
#include <QCoro/QCoroTask>
#include <optional>

class QComboBox;
class QWidget;

// What the two hall booking forms (the full page and the counter's quick
// dialog) pick the same way.
namespace tallimor {
class ProviderContainer;
}

namespace tallimor::hall_form {

// Lists `halls` as fetched in `list` and selects the form's hall there: its
// fetched copy replaces `selected`, or it is added when the list lacks it (a
// hall the back end no longer returns stays bookable in an open form).
void fillHallList(QComboBox* list, QList<PartyHall>& halls, PartyHall& selected);

// What a form's totals are worked out from, as the form stands.
hall_charges::Inputs chargeInputs(const PartyHall& hall, std::optional<QTime> start, std::optional<QTime> end,
                                  const hall_booking::Decorations& decorations, const QString& advanceText,
                                  hall_charges::Style style);

// The booking as the counter's bill links it, with the form's charge lines.
// Each form writes the date, the times and the notes in its own way.
struct CartBooking {
  QString customerName;
  QString customerPhone;
  QString date;
  QString startTime;
  QString endTime;
  QString advanceText;
  QString notes;
};
PartyHallCartModel cartModel(const PartyHall& hall, const CartBooking& booking, const hall_charges::Inputs& charges);

// Whether the halls' times read on a 24-hour clock: the shop's choice, or the
// shown language's way.
bool twentyFourHourTimes(ProviderContainer& ref);

// The time picker titled for a start or an end, on the clock the times are
// shown on; nothing when cancelled or when `parent` went away meanwhile.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, bool start, QTime initial, bool twentyFourHour);

}  // namespace tallimor::hall_form
