/*
 * Works out the tax held in or added to the cart lines and prints it on the receipt.
 * groupReceiptTaxes adds up raw amounts for each rate, apart for inclusive and exclusive prices;
 * printTaxSummary then picks the split and the layout and prints each group through printGroup.
 * Rounding to paise waits until a rate's sum is complete and goes through taxCents for rows and
 * group totals alike, so the two agree.
 */
#include "features/receipts/logic/receipt_tax_summary.h"

#include "core/utils/paise.h"
#include "features/receipts/logic/receipt_text.h"

#include <cmath>
#include <utility>

namespace tallimor {

namespace {

// Adds the whole paise of each rate instead of the raw doubles, so the total matches the printed
// rows: 250 and 375 paise give 6.25.
double sumTax(const TaxGroup& g) {
  qint64 total = 0;
  for (const auto& [rate, sums] : g) total += taxCents(sums.tax).whole;
  return double(total) / 100;
}

// Negative zero equals 0 and is swapped for plain 0.0, whose text carries no minus sign.
QString money2(double v) { return formatFixed(v == 0 ? 0.0 : v, 2); }
QString cents2(qint64 c) { return money2(double(c) / 100); }

void separator(EscPosEncoder& out) { out.text(QString(out.charsPerLine(), QLatin1Char('-')), print_styles::plain); }

const QString kInside = QStringLiteral("(incl.)");

// The simple layout returns before the table, so title, suffix and group total are used by the
// table alone.
void printGroup(EscPosEncoder& out, const QString& title, const TaxGroup& group, double groupTax,
                const QString& suffix, TaxSplit split, bool simple) {
  if (group.empty()) return;
  using namespace print_styles;
  if (simple) {
    // Standing between the subtotal and the grand total without a table
    // around them, the rows would read as added to the goods; the goods'
    // prices hold them already.
    const int labelWidth = out.charsPerLine() * 8 / 12;
    const auto taxRow = [&](const QString& label, qint64 cents) {
      out.row({{markedInside(label, kInside, labelWidth), 8, plain}, {cents2(cents), 4, plainRight}});
    };
    for (const auto& [rate, sums] : group) {
      const QString t = money2(sums.taxable);
      const TaxCents c = taxCents(sums.tax);
      if (split == TaxSplit::Halves) {
        const QString h = taxRateText(rate / 2);
        for (const auto& [part, half] : {std::pair{QStringLiteral("CGST"), c.first}, std::pair{QStringLiteral("SGST"), c.second}})
          taxRow(t + QStringLiteral("@ ") + part + QLatin1Char('@') + h + QLatin1Char(' ') + h + QLatin1Char('%'), half);
      } else {
        const QString word = split == TaxSplit::Integrated ? QStringLiteral("IGST") : QStringLiteral("GST");
        const QString r = taxRateText(rate);
        taxRow(t + QStringLiteral("@ ") + word + QLatin1Char('@') + r + QLatin1Char(' ') + r + QLatin1Char('%'), c.whole);
      }
    }
    return;
  }
  out.emptyLines(1);
  out.text(title, boldCentred);
  separator(out);
  // The heading cells and the value cells further down must keep the same widths, 2-4-3-3 or
  // 2-4-6, or the columns no longer line up.
  if (split == TaxSplit::Halves) {
    out.row({{QStringLiteral("Rate"), 2, bold}, {QStringLiteral("Taxable"), 4, boldRight},
             {QStringLiteral("CGST"), 3, boldRight}, {QStringLiteral("SGST"), 3, boldRight}});
  } else {
    out.row({{QStringLiteral("Rate"), 2, bold}, {QStringLiteral("Taxable"), 4, boldRight},
             {split == TaxSplit::Integrated ? QStringLiteral("IGST") : QStringLiteral("GST"), 6, boldRight}});
  }
  separator(out);
  for (const auto& [rate, sums] : group) {
    const QString r = formatFixed(rate, 0) + QLatin1Char('%');
    const TaxCents c = taxCents(sums.tax);
    if (split == TaxSplit::Halves) {
      out.row({{r, 2, plain}, {money2(sums.taxable), 4, plainRight}, {cents2(c.first), 3, plainRight},
               {cents2(c.second), 3, plainRight}});
    } else {
      out.row({{r, 2, plain}, {money2(sums.taxable), 4, plainRight}, {cents2(c.whole), 6, plainRight}});
    }
  }
  separator(out);
  out.row({{QStringLiteral("Total GST ") + suffix, 6, bold}, {formatPrice(groupTax, true), 6, boldRight}});
  separator(out);
}

}  // namespace

QString markedInside(const QString& label, const QString& mark, int width) {
  return label + (label.size() + 1 + mark.size() > width ? QLatin1Char('\n') : QLatin1Char(' ')) + mark;
}

// The second half is what the first leaves over, so both add up to the whole even when it is odd:
// 475 paise split into 237 and 238.
TaxCents taxCents(double tax) {
  TaxCents c;
  c.whole = paiseOf(tax);
  c.first = c.whole / 2;
  c.second = c.whole - c.first;
  return c;
}

double ReceiptTaxGroups::inclusiveTax() const { return sumTax(inclusive); }
double ReceiptTaxGroups::exclusiveTax() const { return sumTax(exclusive); }

ReceiptTaxGroups groupReceiptTaxes(const QList<CartItem>& cartLines) {
  ReceiptTaxGroups out;
  for (const CartItem& line : cartLines) {
    const double r = line.taxPercentage;
    // Written as a negation so that a rate that is not a number is skipped too, along with zero
    // and negative ones.
    if (!(r > 0)) continue;
    // The modifier price belongs to each unit: 100 plus 5 at quantity 2 gives a base of 210.
    const double base = (line.price + line.modifierPrice.value_or(0)) * static_cast<double>(line.quantity);
    if (isItemInclusive(line)) {
      // The price already holds the tax, so it is divided out: 105 at 5% gives 100 taxable and 5
      // tax. In the exclusive branch 100 at 5% stays 100 taxable, with 5 on top.
      const double taxable = base / (1 + r / 100);
      TaxSums& s = out.inclusive[r];
      s.taxable += taxable;
      s.tax += base - taxable;
    } else {
      TaxSums& s = out.exclusive[r];
      s.taxable += base;
      s.tax += base * r / 100;
    }
  }
  return out;
}

// Case does not matter, but the blanks around "&" do: "CGST/SGST" falls through to Plain.
TaxSplit taxSplitKind(const QString& taxSettings) {
  const QString t = taxSettings.toUpper();
  // A type naming both would want a four-column table no paper holds; the
  // halves win there, as they do in the one-line rows.
  if (t.contains(QStringLiteral("CGST & SGST"))) return TaxSplit::Halves;
  if (t.contains(QStringLiteral("IGST"))) return TaxSplit::Integrated;
  return TaxSplit::Plain;
}

// "IGST" and "CGST & SGST" both contain "GST" and shorten to it. Unlike in taxSplitKind, case
// counts here.
QString taxLabel(const QString& taxSettings) {
  if (taxSettings == QStringLiteral("-")) return QStringLiteral("Tax");
  if (taxSettings.contains(QStringLiteral("GST"))) return QStringLiteral("GST");
  return taxSettings;
}

// 2.5 stays "2.5", while 18 becomes "18.0" and loses its ending to read "18".
QString taxRateText(double rate) {
  QString s = formatFixed(rate, 1);
  if (s.endsWith(QStringLiteral(".0"))) s.chop(2);
  return s;
}

void printTaxSummary(EscPosEncoder& out, const ReceiptTaxGroups& groups, const QString& taxSettings,
                     const QString& receiptTemplate) {
  const TaxSplit split = taxSplitKind(taxSettings);
  const bool simple = receiptTemplate == QStringLiteral("simple");
  const QString label = taxLabel(taxSettings);
  printGroup(out, label + QStringLiteral(" Summary (Inclusive Tax)"), groups.inclusive, groups.inclusiveTax(),
             QStringLiteral("(Inclusive)"), split, simple);
  printGroup(out, label + QStringLiteral(" Summary (Exclusive Tax)"), groups.exclusive, groups.exclusiveTax(),
             QStringLiteral("(Exclusive)"), split, simple);
  // With a single group this sum would equal that group's own total, so it needs both.
  if (!groups.inclusive.empty() && !groups.exclusive.empty()) {
    // The simple label has half the line: its 17 characters fit into 24 of 48, but on a line of 32
    // the mark moves below.
    const QString label = simple ? markedInside(QStringLiteral("Total GST"), kInside, out.charsPerLine() / 2)
                                 : QStringLiteral("Total GST (Inc + Exc)");
    out.row({{label, 6, print_styles::bold}, {formatPrice(groups.totalTax(), true), 6, print_styles::boldRight}});
    separator(out);
  }
}

}  // namespace tallimor
