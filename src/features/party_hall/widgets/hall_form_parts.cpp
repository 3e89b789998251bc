#include "features/party_hall/widgets/hall_form_parts.h"

#include "core/widgets/time_picker_dialog.h"

#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTimeEdit>

namespace tallimor::hall_form {

void fillHallList(QComboBox* list, QList<PartyHall>& halls, PartyHall& selected) {
  const auto same = std::find_if(halls.begin(), halls.end(), [&](const PartyHall& h) { return h.id == selected.id; });
  if (same != halls.end()) selected = *same;
  else halls.append(selected);
  list->clear();
  int current = -1;
  for (int i = 0; i < halls.size(); ++i) {
    list->addItem(halls[i].name + QStringLiteral(" (Capacity: ") + QString::number(halls[i].capacity) +
                  QLatin1Char(')'));
    if (halls[i].id == selected.id) current = i;
  }
  list->setCurrentIndex(current);
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, bool start, QTime initial) {
  QPointer<QWidget> self(parent);
  auto* picker =
      new TimePickerDialog(parent, start ? QStringLiteral("ENTER START TIME") : QStringLiteral("ENTER END TIME"), initial);
  picker->timeEdit()->setDisplayFormat(QStringLiteral("h:mm AP"));
  QPointer<TimePickerDialog> alive(picker);
  picker->open();
  const std::optional<int> result = co_await qCoro(picker, &QDialog::finished);
  if (!alive || !self) co_return std::nullopt;
  const QTime chosen = alive->time();
  alive->deleteLater();
  if (result.value_or(QDialog::Rejected) != QDialog::Accepted) co_return std::nullopt;
  co_return chosen;
}

}  // namespace tallimor::hall_form
