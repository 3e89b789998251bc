#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tallimor {

// The colour of a booking badge: green "Paid", purple "Decorations", blue otherwise.
QString bookingBadgeColour(const QString& badge);
// A rounded badge in its colour on a light wash of it (object name "badge").
QLabel* bookingBadge(const QString& badge, QWidget* parent);

}  // namespace tallimor
