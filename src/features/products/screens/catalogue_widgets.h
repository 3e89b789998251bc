#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace tallimor {

// A round picture of a category: the service's address followed directly by
// the image path; empty without a path or when it does not load.
QWidget* categoryCircle(const std::optional<QString>& imagePath, int side, QWidget* parent);

// A date chosen in a calendar between `first` and `last`; none when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate initial, QDate first, QDate last);

}  // namespace tallimor
