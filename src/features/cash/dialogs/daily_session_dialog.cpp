/*
 * Asks where a product already on the bill for the morning should go: the body names the product,
 * and each button is tied to one value of Answer, with the evening button singled out by an extra
 * flag.
 */
#include "features/cash/dialogs/daily_session_dialog.h"

#include "core/widgets/app_button.h"
#include "core/widgets/shown_texts.h"

#include <QLabel>

namespace tallimor {

DailySessionDialog::DailySessionDialog(QWidget* parent, const QString& baseName)
    : AppDialog(parent, QStringLiteral("\u2753 ") + shownText(QStringLiteral("Daily Product: %1"), {baseName}),
                QStringLiteral("Do you want to add with Evening section?")) {
  setObjectName(QStringLiteral("DailySessionDialog"));
  auto* already = new QLabel(this);
  setShownText(already, QStringLiteral("%1 is already added for Morning section."), {baseName});
  already->setObjectName(QStringLiteral("DailySessionAlready"));
  // Left to itself a QLabel guesses the format, and a product name holding something like "<b>"
  // would be drawn as markup instead of shown as typed.
  already->setTextFormat(Qt::PlainText);
  QFont bold = already->font();
  bold.setBold(true);
  already->setFont(bold);
  already->setWordWrap(true);
  setBody(already);
  addButton(QStringLiteral("Cancel"), Cancel)->setObjectName(QStringLiteral("SessionCancel"));
  addButton(QStringLiteral("\u2600 Add to Morning"), Morning)->setObjectName(QStringLiteral("SessionMorning"));
  addButton(QStringLiteral("\U0001F319 Add for Evening"), Evening, true)->setObjectName(QStringLiteral("SessionEvening"));
}

}  // namespace tallimor
