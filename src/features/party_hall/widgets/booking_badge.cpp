#include "features/party_hall/widgets/booking_badge.h"

#include <QColor>
#include <QLabel>

namespace tallimor {

namespace {

// A light wash of a badge colour for its background.
QString tintOf(const QString& colour) {
  const QColor c(colour);
  auto mix = [](int v) { return 255 - (255 - v) * 15 / 100; };
  return QColor(mix(c.red()), mix(c.green()), mix(c.blue())).name();
}

}  // namespace

QString bookingBadgeColour(const QString& badge) {
  // Dark enough to read on their own light wash.
  if (badge == QLatin1String("Paid")) return QStringLiteral("#1B5E20");
  if (badge == QLatin1String("Decorations")) return QStringLiteral("#5E35B1");
  return QStringLiteral("#01579B");
}

QLabel* bookingBadge(const QString& badge, QWidget* parent) {
  auto* l = new QLabel(badge, parent);
  l->setObjectName(QStringLiteral("badge"));
  const QString c = bookingBadgeColour(badge);
  l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px; font-size: 11px;"
                                  " font-weight: 600;")
                       .arg(c, tintOf(c)));
  return l;
}

}  // namespace tallimor
