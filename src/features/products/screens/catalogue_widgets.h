#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace tallimor {

// Lays out a full catalogue page: grey, with a white bar on top named
// `barName` (plus `barBorder` css, may be empty). Answers the bar's row; the
// page's own column, for what goes under the bar, is put in `*column`.
QHBoxLayout* pageWithBar(QWidget* page, const QString& barName, const QString& barBorder, QVBoxLayout** column);

// A round picture of a category: the service's address followed directly by
// the image path; empty without a path or when it does not load.
QWidget* categoryCircle(const std::optional<QString>& imagePath, int side, QWidget* parent);

// A date chosen in a calendar between `first` and `last`; none when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, QDate initial, QDate first, QDate last);

}  // namespace tallimor
