#include "core/theme/app_theme.h"

#include "core/utils/logging.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStyleFactory>

// The fonts live in a static library; its resources must be registered by hand.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace tallimor {

QString AppTheme::loadFonts() {
  static QString family;
  static bool tried = false;
  if (tried) return family;
  tried = true;
  initResources();
  const char* files[] = {":/fonts/Outfit_400Regular.ttf", ":/fonts/Outfit_500Medium.ttf",
                         ":/fonts/Outfit_600SemiBold.ttf", ":/fonts/Outfit_700Bold.ttf"};
  for (const char* f : files) {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(f));
    if (id < 0) {
      TWARN(lcUi) << "Could not load font " << f;
      continue;
    }
    const QStringList fams = QFontDatabase::applicationFontFamilies(id);
    if (!fams.isEmpty()) family = fams.first();
  }
  return family;
}

QPalette AppTheme::palette() {
  QPalette p;
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, grey100);
  p.setColor(QPalette::Button, grey800);
  p.setColor(QPalette::ButtonText, Qt::white);
  p.setColor(QPalette::Highlight, grey800);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
  p.setColor(QPalette::Text, QColor(0x21, 0x21, 0x21));
  p.setColor(QPalette::PlaceholderText, grey600);
  return p;
}

QString AppTheme::styleSheet() {
  return QStringLiteral(
             "QWidget#AppBar { background: white; }"
             "QWidget#AppBar QLabel, QWidget#AppBar QToolButton { color: rgba(0,0,0,222); }"
             "QLabel#AppBarTitle { font-size: 18px; font-weight: 600; }"
             "QPushButton { background: %1; color: white; border: none; border-radius: %2px;"
             "  padding: 8px 16px; }"
             "QPushButton:disabled { background: %3; color: %4; }"
             "QPushButton[variant=\"primary\"] { background: %5; }"
             "QTabBar::tab { background: white; color: %3; padding: 8px 14px; }"
             "QTabBar::tab:selected { color: %6; }")
      .arg(grey800.name(), QString::number(buttonRadius), grey400.name(), grey600.name(), brandRed.name(),
           selectedTabRed.name());
}

void AppTheme::apply(QApplication& app) {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(palette());
  app.setStyleSheet(styleSheet());
  // After the style sheet: setting one resets the application font.
  const QString family = loadFonts();
  if (!family.isEmpty()) {
    QFont f(family);
    f.setPointSize(10);
    app.setFont(f);
  }
}

}  // namespace tallimor
