/*
 * Lays out the kitchen ticket as a flat list of rows in drawing order: date and number, items with
 * their pictures, references, total and thanks. Small helpers build the text, rule and amount
 * rows, and an empty pick-up line or reference text adds no row.
 */
#include "features/receipts/logic/kot_card_model.h"

#include "core/utils/image_processing.h"
#include "features/receipts/logic/receipt_text.h"

#include <QRegularExpression>

namespace tallimor {

namespace {

constexpr int kRuleLength = 100;

KotRow text(const QString& s, bool bold = false) { return KotRow{KotRow::Kind::Text, s, {}, bold, {}}; }
KotRow rule(char c) { return KotRow{KotRow::Kind::Rule, QString(kRuleLength, QLatin1Char(c)), {}, false, {}}; }
KotRow amount(const QString& left, const QString& right) { return KotRow{KotRow::Kind::Amount, left, right, false, {}}; }

}  // namespace

QString kotItemName(const QString& name) {
  // The blanks before the mark go with it, so "Tea (10% OFF)" becomes "Tea"; only whole
  // percentages match.
  static const QRegularExpression offerMark(QStringLiteral("\\s*\\(\\d+%\\s*OFF\\)"));
  return cleanItemName(name).remove(offerMark);
}

QList<KotRow> kotCardRows(const KotCardInput& in) {
  QList<KotRow> rows;
  rows << text(QStringLiteral("Date: ") + in.dateLine);
  rows << text(QStringLiteral("Ticket No: ") + in.orderNumber);
  if (!in.pickupLine.isEmpty()) rows << text(in.pickupLine, true);
  rows << rule('-');
  for (const CartItem& item : in.items) {
    // The modifier price counts for each piece: 2 pieces at 100 with a modifier of 20 come to 240.
    const double value = (item.price + item.modifierPrice.value_or(0)) * double(item.quantity);
    rows << amount(QStringLiteral("- ") + QString::number(item.quantity) + QLatin1Char(' ') + kotItemName(item.name),
                   formatPrice(value, in.showDecimal));
    // The item's own row is already in the list, so a missing or unreadable picture skips just the
    // picture.
    if (!item.referenceImageBase64) continue;
    const auto bytes = safeBase64Decode(*item.referenceImageBase64);
    if (!bytes) continue;
    if (const auto image = decodeReceiptImage(*bytes))
      rows << KotRow{KotRow::Kind::Image, {}, {}, false, image->scaledToHeight(kKotImageHeight, Qt::SmoothTransformation)};
  }
  const QString refs = in.referenceDisplay.trimmed();
  if (!refs.isEmpty()) rows << text(refs, true);
  rows << rule('=');
  // Taken from the input, not summed from the item rows, so it can differ from their sum.
  rows << amount(QStringLiteral("Total:"), formatPrice(in.total, in.showDecimal));
  rows << rule('=');
  rows << KotRow{KotRow::Kind::Thanks, QStringLiteral("T H A N K   Y O U"), {}, false, {}};
  return rows;
}

}  // namespace tallimor
