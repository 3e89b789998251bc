/*
 * Builds the form part of the application style sheet: rules matched by object name or dynamic
 * property, with shared greys and brand red filled in as hex text.
 */
#include "core/theme/app_theme.h"

namespace tallimor {

// styleSheet() appends this text last, so on equal specificity these rules beat earlier ones. Its
// colours are filled in before the joining, so %1 to %3 count for this text alone.
QString AppTheme::formStyleSheet() {
  // One arg() call fills all three: %3 becomes "#e51d34". An invalid box changes only its border
  // colour, keeping width and radius. Qt does not restyle by itself when a property such as
  // invalid changes later; the widget must be repolished.
  return QStringLiteral(
             "QLabel#FormFieldLabel { color: %1; font-size: 13px; }"
             "QWidget#FormFieldBox { background: white; border: 1px solid %2; border-radius: 10px; }"
             "QWidget#FormFieldBox[invalid=\"true\"] { border-color: #D32F2F; }"
             "QLineEdit#FormFieldEdit { border: none; background: transparent; padding: 0; min-height: 40px;"
             "  font-size: 14px; }"
             "QLabel#FormFieldIcon { color: %1; font-size: 16px; }"
             "QLabel#FormFieldError { color: #D32F2F; font-size: 12px; }"
             "QToolButton#FormFieldButton, QToolButton#PasswordEye { border: none; background: transparent;"
             "  color: #424242; font-size: 16px; padding: 2px; min-width: 36px; min-height: 36px; }"
             "QComboBox[formField=\"true\"] { background: white; color: #212121; border: 1px solid %2;"
             "  border-radius: 10px; padding: 0 12px; font-size: 14px; }"
             "QComboBox[formField=\"true\"][invalid=\"true\"] { border-color: #D32F2F; }"
             "QLineEdit[invalid=\"true\"], QPushButton[invalid=\"true\"] { border: 1.5px solid #D32F2F;"
             "  border-radius: 6px; }"
             "QComboBox[formField=\"true\"]::drop-down { border: none; width: 28px; }"
             "QComboBox[formField=\"true\"]::down-arrow { image: url(:/images/arrow_down.png);"
             "  width: 12px; height: 12px; }"
             "QPushButton#OutlinedButton { background: white; color: %3; border: 1.5px solid %3; }"
             "QPushButton[link=\"true\"] { background: transparent; color: %3; padding: 2px 4px; font-weight: 600; }")
      .arg(grey600.name(), grey400.name(), brandRed.name());
}

}  // namespace tallimor
