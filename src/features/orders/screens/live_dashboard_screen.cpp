/*
 * Shows a single fixed title in the middle of the screen; it reads nothing from the container it
 * is given.
 */
#include "features/orders/screens/live_dashboard_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tallimor {

// Placeholder: the order board lands with the day views work.
LiveDashboardScreen::LiveDashboardScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("LiveDashboardScreen"));
  auto* title = new QLabel(QStringLiteral("Live Kitchen & Order Dashboard"), this);
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 600;"));
  auto* layout = new QVBoxLayout(this);
  // Equal stretches above and below share the spare height, which keeps the title centred at any
  // window size.
  layout->addStretch();
  layout->addWidget(title);
  layout->addStretch();
}

}  // namespace tallimor
