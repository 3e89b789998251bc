#pragma once

#include <QDate>

namespace tallimor {

// The first day a view of the money (Today, Show Bills, Reports) can be
// turned to: what is kept for those views is kept from this day on.
inline QDate firstMoneyDay() { return QDate(2020, 1, 1); }

}  // namespace tallimor
