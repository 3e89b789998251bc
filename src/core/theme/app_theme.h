#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

namespace tallimor {

// The program's one visual theme.
struct AppTheme {
  static inline const QColor brandRed{0xE5, 0x1D, 0x34};      // primary buttons, selected picker entries
  static inline const QColor grey800{0x42, 0x42, 0x42};       // primary
  static inline const QColor grey600{0x75, 0x75, 0x75};       // secondary
  static inline const QColor grey400{0xBD, 0xBD, 0xBD};       // unselected tabs
  static inline const QColor grey200{0xEE, 0xEE, 0xEE};       // tertiary
  static inline const QColor grey100{0xF5, 0xF5, 0xF5};       // surface
  static inline const QColor selectedTabRed{0xD3, 0x2F, 0x2F};  // reads on white (5:1)
  static inline const QColor appBarText{0, 0, 0, 222};        // black at 87 %
  static constexpr int buttonRadius = 12;

  // Loads the bundled Outfit faces; returns the family name, or an empty text
  // when the fonts could not be loaded (the platform font is used then).
  static QString loadFonts();
  // Loads the bundled Roboto Mono SemiBold (for text laid out in fixed
  // columns); returns its family, or an empty text when it could not be loaded.
  static QString monoFamily();
  static QPalette palette();
  static QString styleSheet();
  // The rules of the home screen's own pieces (bottom bar, search row).
  static QString homeStyleSheet();
  // Form fields, outlined and link buttons.
  static QString formStyleSheet();
  // Fonts, palette and style sheet on the whole application.
  static void apply(QApplication& app);
  // The same in parts, for a first frame that shows no text: it needs the
  // style and palette alone, and the sheet and faces can follow it.
  static void applyLook(QApplication& app);
  static void applyStyleSheet(QApplication& app);
  static void applyFonts(QApplication& app);
};

}  // namespace tallimor
