/*
 * Paints the whole widget in the brand colour and centres one white title, with equal stretches
 * above and below taking up the spare height.
 */
#include "core/presentation/splash_screen.h"

#include "core/theme/app_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tallimor {

// Placeholder: the first-run routing lands with the splash and first-launch work.
SplashScreen::SplashScreen(ProviderContainer&, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("SplashScreen"));
  // Without this a child widget leaves its background to the parent, and the palette colour would
  // not show.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, AppTheme::brandRed);
  setPalette(pal);
  auto* title = new QLabel(QStringLiteral("Tallimor POS"), this);
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("color: white; font-size: 40px; font-weight: 700;"));
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  layout->addWidget(title);
  layout->addStretch();
}

}  // namespace tallimor
