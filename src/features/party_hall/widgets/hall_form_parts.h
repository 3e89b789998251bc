#pragma once

#include "features/party_hall/models/party_hall.h"

#include <QList>
#include <QTime>
#include <QCoro/QCoroTask>
#include <optional>

class QComboBox;
class QWidget;

// What the two hall booking forms (the full page and the counter's quick
// dialog) pick the same way.
namespace tallimor::hall_form {

// Lists `halls` as fetched in `list` and selects the form's hall there: its
// fetched copy replaces `selected`, or it is added when the list lacks it (a
// hall the back end no longer returns stays bookable in an open form).
void fillHallList(QComboBox* list, QList<PartyHall>& halls, PartyHall& selected);

// The 12-hour time picker titled for a start or an end; nothing when cancelled
// or when `parent` went away meanwhile.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* parent, bool start, QTime initial);

}  // namespace tallimor::hall_form
