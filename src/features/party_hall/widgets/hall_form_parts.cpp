/*
 * Fills a hall drop-down, gathers the inputs of the charge calculation, turns a booking into a
 * cart model and asks for a time. chargeInputs packs the hall's price and settings with the form's
 * entries, and cartModel takes such a pack to build its line items. The first four functions run
 * straight through; pickTime is a coroutine whose widgets may be gone when it resumes, so it
 * rechecks them after the wait.
 */
#include "features/party_hall/widgets/hall_form_parts.h"
#include "core/utils/signal_or_gone.h"

#include "core/providers/settings_fields.h"
#include "core/utils/json_read.h"
#include "core/providers/general_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/time_picker_dialog.h"

#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimeEdit>

namespace tallimor::hall_form {

void fillHallList(QComboBox* list, QList<PartyHall>& halls, PartyHall& selected) {
  // The match is by id alone, so `selected` takes over the fetched price and settings too.
  // Appending a missing hall to `halls` itself keeps row numbers in the list equal to indexes in
  // `halls`.
  const auto same = std::find_if(halls.begin(), halls.end(), [&](const PartyHall& h) { return h.id == selected.id; });
  if (same != halls.end()) selected = *same;
  else halls.append(selected);
  list->clear();
  int current = -1;
  for (int i = 0; i < halls.size(); ++i) {
    list->addItem(shownText(QStringLiteral("%1 (Capacity: %2)"), {halls[i].name, QString::number(halls[i].capacity)}));
    if (halls[i].id == selected.id) current = i;
  }
  // Signals are not blocked here: clear(), the first addItem() and this call can each emit
  // currentIndexChanged to a connected form.
  list->setCurrentIndex(current);
}

hall_charges::Inputs chargeInputs(const PartyHall& hall, std::optional<QTime> start, std::optional<QTime> end,
                                  const hall_booking::Decorations& decorations, const QString& advanceText,
                                  hall_charges::Style style) {
  hall_charges::Inputs in;
  in.start = start;
  in.end = end;
  in.pricePerHour = hall.pricePerHour;
  in.settings = hall.settings;
  in.decorations = decorations;
  in.advanceText = advanceText;
  in.style = style;
  in.currency = activeCurrencySymbol;
  return in;
}

PartyHallCartModel cartModel(const PartyHall& hall, const CartBooking& booking, const hall_charges::Inputs& charges) {
  PartyHallCartModel model;
  model.hallId = hall.id;
  model.hallName = hall.name;
  model.customerName = booking.customerName.trimmed();
  model.customerPhone = booking.customerPhone.trimmed();
  model.date = booking.date;
  model.startTime = booking.startTime;
  model.endTime = booking.endTime;
  model.advance = json::readReal(QJsonValue(booking.advanceText.trimmed()), 0);
  model.notes = booking.notes;
  model.lineItems = hall_charges::lineItems(charges);
  model.hall = hall;
  return model;
}

bool twentyFourHourTimes(ProviderContainer& ref) {
  return shown_texts::timesIn24Hours(ref.read(generalSettingsProvider).state().is24HourFormat);
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, bool start, QTime initial, bool twentyFourHour) {
  QPointer<QWidget> self(parent);
  auto* picker =
      new TimePickerDialog(parent, start ? QStringLiteral("ENTER START TIME") : QStringLiteral("ENTER END TIME"), initial);
  picker->timeEdit()->setDisplayFormat(twentyFourHour ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP"));
  QPointer<TimePickerDialog> alive(picker);
  picker->open();
  co_await signalOrGone(picker, &QDialog::finished);
  // After the wait only the guarded pointers may be trusted to tell whether dialog and parent
  // still exist.
  if (!alive || !self) co_return std::nullopt;
  // deleteLater() only queues the deletion, so result() can still be asked below.
  const QTime chosen = alive->time();
  alive->deleteLater();
  if (alive->result() != QDialog::Accepted) co_return std::nullopt;
  co_return chosen;
}

}  // namespace tallimor::hall_form
