/*
 * Builds a 13-digit barcode from the clock and tidies scanned text for the barcode field.
 */
#include "features/products/logic/item_barcode.h"

namespace tallimor {

int ean13CheckDigit(const QString& twelveDigits) {
  int sum = 0;
  for (int i = 0; i < 12 && i < twelveDigits.size(); ++i) {
    // A character that is no digit adds 0 to the sum.
    const int d = twelveDigits.at(i).digitValue();
    sum += (i % 2 == 0 ? 1 : 3) * (d < 0 ? 0 : d);
  }
  // The outer remainder turns 10 into 0: "890123456789" sums to 130, so its check digit is 0.
  return (10 - sum % 10) % 10;
}

QString generateItemBarcode(qint64 epochMs) {
  // The last nine digits, zeros kept, whatever the length of the time text.
  const QString middle = QStringLiteral("%1").arg(epochMs % 1000000000LL, 9, 10, QLatin1Char('0'));
  const QString twelve = QStringLiteral("890") + middle;
  return twelve + QString::number(ean13CheckDigit(twelve));
}

std::optional<QString> scannedBarcode(const QVariant& result) {
  if (!result.isValid() || result.isNull()) return std::nullopt;
  const QString text = result.toString();
  if (text == QLatin1String("-1")) return std::nullopt;
  return text.trimmed();
}

}  // namespace tallimor
