#include "core/theme/app_theme.h"

#include "core/utils/logging.h"
#include "core/widgets/finger_target.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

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

QString AppTheme::monoFamily() {
  static const QString family = [] {
    initResources();
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/RobotoMono_600SemiBold.ttf"));
    const QStringList fams = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (fams.isEmpty()) {
      TWARN(lcUi) << "Could not load the monospaced font";
      return QString();
    }
    return fams.first();
  }();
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
  // Every kit widget is styled here, once; screens compose the kit and set no
  // colours of their own.
  const QString base = QStringLiteral(
             "QWidget#AppBar, QFrame#AppBar { background: white; border-bottom: 1px solid %7; }"
             "QFrame#AppBar QLabel, QFrame#AppBar QToolButton { color: rgba(0,0,0,222); }"
             "QFrame#AppBar[dark=\"true\"] { background: #212121; border: none; }"
             "QFrame#AppBar[dark=\"true\"] QLabel, QFrame#AppBar[dark=\"true\"] QToolButton { color: white; }"
             "QLabel#AppBarTitle { font-size: 18px; font-weight: 600; }"
             "QFrame#AppBar[dark=\"true\"] QLabel#AppBarTitle { font-weight: 700; }"
             "QLabel#AppBarNote { font-size: 12px; color: %4; }"
             "QFrame#AppBar QToolButton { border: none; border-radius: 20px; padding: 6px; background: transparent; }"
             "QFrame#AppBar QToolButton#BackButton { min-width: 40px; min-height: 40px; font-size: 20px; }"
             "QFrame#AppBar QToolButton:hover { background: %7; }"
             "QFrame#AppBar[dark=\"true\"] QToolButton:hover { background: rgba(255,255,255,40); }"
             "QFrame#AppBar QToolButton:checked { color: #1E88E5; }"
             "QPushButton { background: %1; color: white; border: none; border-radius: %2px;"
             "  padding: 8px 16px; }"
             "QPushButton:disabled { background: %3; color: %4; }"
             "QPushButton[variant=\"primary\"] { background: %5; }"
             "QPushButton[variant=\"secondary\"] { background: %1; }"
             "QPushButton[variant=\"text\"] { background: transparent; color: %1; }"
             "QPushButton[busy=\"true\"] { background: %3; color: white; }"
             "QTabBar::tab { background: white; color: %3; padding: 8px 14px; }"
             "QTabBar::tab:selected { color: %6; }")
      .arg(grey800.name(), QString::number(buttonRadius), grey400.name(), grey600.name(), brandRed.name(),
           selectedTabRed.name(), grey200.name());
  const QString kit = QStringLiteral(
             "QFrame#SnackBar { border-radius: 8px; background: #323232; }"
             "QFrame#SnackBar[kind=\"success\"] { background: #2E7D32; }"
             "QFrame#SnackBar[kind=\"error\"] { background: #D32F2F; }"
             "QFrame#SnackBar[kind=\"warning\"] { background: #EF6C00; }"
             "QFrame#SnackBar QLabel { color: white; background: transparent; }"
             "QLabel#SnackBarText { font-weight: 700; }"
             "QFrame#Card { background: white; border: 1px solid %1; border-radius: 12px; }"
             "QLabel#CountBadge { color: white; font-size: 10px; font-weight: 700; border-radius: 9px;"
             "  padding: 0 4px; border: 1px solid white; }"
             "QLabel#CountBadge[tone=\"red\"] { background: #D32F2F; }"
             "QLabel#CountBadge[tone=\"green\"] { background: #2E7D32; }"
             "QPushButton[chip=\"true\"] { background: white; color: %2; border: 1px solid %3;"
             "  border-radius: 16px; padding: 6px 14px; }"
             "QPushButton[chip=\"true\"]:checked { background: %4; color: white; border-color: %4; }"
             "QFrame#SwitchTile { background: white; }"
             "QLabel#SwitchTileTitle { font-size: 15px; }"
             "QLabel#SwitchTileSubtitle { font-size: 12px; color: %5; }"
             // A knob, not colour alone, tells on from off: left off, right on.
             "QCheckBox#Switch::indicator { width: 40px; height: 22px; image: url(:/images/switch_off.svg); }"
             "QCheckBox#Switch::indicator:checked { image: url(:/images/switch_on.svg); }"
             "QDialog#AppDialog { background: white; }"
             // Inside a window the dialog draws its own rounded card over the dim.
             "QDialog#AppDialog[inWindow=\"true\"] { background: transparent; }"
             "QLabel#AppDialogTitle { font-size: 18px; font-weight: 700; }"
             // A dialog's plain tool button (its close cross, a "+") reads dark on its light face.
             "tallimor--InWindowDialog QToolButton { color: #212121; }"
             "QWidget#DrawerScrim { background: rgba(0,0,0,110); }"
             "QWidget#DrawerPanel { background: white; }"
             "QLabel#PlaceholderTitle { font-size: 22px; font-weight: 600; color: %2; }"
             "QLabel#PlaceholderNote { color: %5; }"
             "QFrame#AppBottomSheet { background: white; border-top-left-radius: 20px;"
             "  border-top-right-radius: 20px; border: 1px solid #9E9E9E; border-bottom: none; }"
             "QFrame#AppBottomSheetHandle { background: %3; border-radius: 2px; }"
             "QLabel#AppBottomSheetTitle { font-size: 18px; font-weight: 700; }"
             "QLabel#EmptyState { color: %5; font-size: 15px; }"
             "QFrame#Banner { border-radius: 10px; border: 1px solid #90CAF9; background: #E3F2FD; }"
             "QFrame#Banner[tone=\"purple\"] { border-color: #CE93D8; background: #F3E5F5; }"
             "QFrame#Banner[tone=\"warning\"] { border-color: #FFCC80; background: #FFF3E0; }"
             "QFrame#Banner[tone=\"error\"] { border-color: #EF9A9A; background: #FFEBEE; }"
             "QFrame#Banner QToolButton { border: none; border-radius: 14px; padding: 4px; background: white; }"
             "QWidget#ModalProgress { background: rgba(0,0,0,110); }"
             "QFrame#ModalProgressBox { background: white; border-radius: 12px; }"
             "QPushButton[role=\"lineName\"] { background: transparent; color: #212121; font-weight: 700;"
             "  text-align: left; padding: 0; }"
             "QPushButton[role=\"noteBox\"], QPushButton[role=\"pickField\"] { background: white; color: %2;"
             "  border: 1px solid %1; border-radius: 8px; text-align: left; }"
             // A raised-less button draws its text straight on the page: the
             // palette's white button text would vanish on the white pages.
             "QToolButton[autoRaise=\"true\"] { color: #212121; }"
             // Light fills under dark signs: a red or green sign on the dark
             // button fill could hardly be told from it.
             "QToolButton[tone=\"red\"] { color: #C62828; background: #FFEBEE; border: 1px solid #EF9A9A;"
             "  border-radius: 8px; font-weight: 700; }"
             "QToolButton[tone=\"green\"] { color: #2E7D32; background: #E8F5E9; border: 1px solid #A5D6A7;"
             "  border-radius: 8px; font-weight: 700; }"
             "QLabel#CartLineOffer { color: white; background: #43A047; border-radius: 6px; padding: 0 4px; }"
             "QLabel#CartLineAmount { font-weight: 700; }"
             "QFrame#TotalsPanel { background: white; border-top-left-radius: 16px; border-top-right-radius: 16px;"
             "  border-top: 1px solid %1; }"
             "QLabel[tone=\"green\"] { color: #2E7D32; }"
             "QLabel[tone=\"purple\"] { color: #6A1B9A; }"
             "QLabel[tone=\"grand\"] { color: %4; font-size: 17px; font-weight: 700; }"
             "QFrame#TotalsDivider { background: %1; }")
      .arg(grey200.name(), grey800.name(), grey400.name(), brandRed.name(), grey600.name());
  return base + kit + homeStyleSheet() + formStyleSheet();
}

void AppTheme::apply(QApplication& app) {
  applyLook(app);
  applyStyleSheet(app);
  applyFonts(app);
}

namespace {

// Fusion, with every field a person types into or picks from (a line, a
// drop-down, a spin box) at least a finger's height: a field is tapped to
// type into as a button is pressed. Here once, so no screen has to remember
// it; a screen may still make a field taller (one that caps a field lower
// would see it overflow its row). A box's own line and an item view's cell
// editor are sized by what holds them. A menu's entry is pressed as a
// button is, so it is a finger's height too.
class FingerFieldStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  using QProxyStyle::polish;

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize out = QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* entry = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type == CT_MenuItem && entry && entry->menuItemType != QStyleOptionMenuItem::Separator)
      out.setHeight(std::max(out.height(), kFingerTarget));
    return out;
  }

  void polish(QWidget* w) override {
    QProxyStyle::polish(w);
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QAbstractSpinBox*>(w)) return;
    QWidget* holder = w->parentWidget();
    if (qobject_cast<QComboBox*>(holder) || qobject_cast<QAbstractSpinBox*>(holder)) return;
    if (holder && qobject_cast<QAbstractItemView*>(holder->parentWidget())) return;
    // The calendar's year box stands in its header's row while it is edited.
    for (QWidget* up = holder; up; up = up->parentWidget())
      if (qobject_cast<QCalendarWidget*>(up)) return;
    sizeForFinger(w);
  }
};

}  // namespace

void AppTheme::applyLook(QApplication& app) {
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(new FingerFieldStyle(fusion));
  app.setPalette(palette());
}

// Not free: the first widget styled after it parses the whole sheet, and
// every widget polished then is matched against its rules.
void AppTheme::applyStyleSheet(QApplication& app) { app.setStyleSheet(styleSheet()); }

// After the style sheet: setting one resets the application font.
void AppTheme::applyFonts(QApplication& app) {
  const QString family = loadFonts();
  if (!family.isEmpty()) {
    QFont f(family);
    f.setPointSize(10);
    app.setFont(f);
  }
}

}  // namespace tallimor

namespace tallimor {

QString AppTheme::homeStyleSheet() {
  return QStringLiteral(
             "QFrame#BottomNav { background: white; border-top: 1px solid %1; }"
             "QToolButton#BottomNavItem { border: none; color: %2; font-size: 12px; padding: 4px 8px; }"
             "QToolButton#BottomNavItem:checked { color: %3; font-weight: 600; }"
             "QLineEdit#HomeSearch { border: 1px solid %1; border-radius: 10px; padding: 8px 10px;"
             "  background: %4; font-size: 14px; }"
             "QToolButton#CameraButton { background: %5; color: white; border-radius: 10px; }"
             "QLabel#ConnectionDot { border: 2px solid white; border-radius: 6px; }"
             "QLabel#ConnectionDot[status=\"online\"] { background: #43A047; }"
             "QLabel#ConnectionDot[status=\"offline\"] { background: #E53935; }"
             "QLabel#ConnectionDot[status=\"pending\"] { background: #FB8C00; }"
             "QLabel#UnreadDot { background: #43A047; border-radius: 4px; }")
      .arg(grey200.name(), grey600.name(), selectedTabRed.name(), grey100.name(), grey800.name());
}

}  // namespace tallimor
