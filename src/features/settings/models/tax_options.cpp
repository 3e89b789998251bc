/*
 * Converts between the single stored tax text and the list of options the dialog edits.
 * taxOptionsFor parses the text and taxOptionText writes it, so a change to the form of one must
 * be matched in the other.
 */
#include "features/settings/models/tax_options.h"

#include <QRegularExpression>

namespace tallimor {

namespace {

TaxOption option(const char* name, TaxMode mode, const char* rate) {
  return {QString::fromLatin1(name), mode, QString::fromLatin1(rate)};
}

}  // namespace

QList<TaxOption> initialTaxOptions() {
  return {option("GST", TaxMode::Custom, "18"),         option("CGST & SGST", TaxMode::Custom, "18"),
          option("CGST & IGST", TaxMode::Custom, "18"), option("VAT", TaxMode::Enter, "5"),
          option("Service Tax", TaxMode::Enter, "5"),   option("Consumption Tax", TaxMode::Enter, "5")};
}

QList<TaxOption> taxOptionsFor(const QString& taxText) {
  QList<TaxOption> options = initialTaxOptions();
  const QString text = taxText.trimmed();
  if (text.isEmpty() || text == kNoTaxText) return options;
  // A name of letters, blanks and "&", then the part in parentheses that ends
  // the text; case matters, so only the stored forms match.
  static const QRegularExpression pattern(QStringLiteral("^([A-Za-z\\s&]+)\\s+\\((.+)\\)$"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return options;
  const QString name = m.captured(1).trimmed();
  const QString inner = m.captured(2).trimmed();
  // "VAT (12.5%)" sets VAT to Enter with rate "12.5"; "VAT (Customized)" sets it to Custom and
  // keeps its starting rate "5". A name not in the list changes nothing.
  for (TaxOption& o : options) {
    if (o.name != name) continue;
    if (inner.toLower() == QStringLiteral("customized")) {
      o.mode = TaxMode::Custom;
    } else {
      o.mode = TaxMode::Enter;
      o.rate = QString(inner).remove(QLatin1Char('%'));
    }
  }
  return options;
}

// The rate is stored without its percent sign and gets it back here, so "12.5" gives "VAT
// (12.5%)".
QString taxOptionText(const TaxOption& option) {
  if (option.mode == TaxMode::Custom) return option.name + QStringLiteral(" (Customized)");
  return option.name + QStringLiteral(" (") + option.rate.trimmed() + QStringLiteral("%)");
}

bool isTaxOptionActive(const TaxOption& option, const QString& taxText) {
  // Compared as whole text, so "GST (18%)" and "GST (18.0%)" count as different.
  return taxText.trimmed() == taxOptionText(option);
}

bool isNoTaxActive(const QString& taxText) { return taxText.trimmed() == kNoTaxText; }

}  // namespace tallimor
