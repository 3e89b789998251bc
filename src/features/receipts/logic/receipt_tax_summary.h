#pragma once

#include "features/counter/models/cart_item.h"
#include "features/receipts/logic/esc_pos_encoder.h"

#include <QList>
#include <QString>
#include <map>

namespace tallimor {

struct TaxSums {
  double taxable = 0;
  double tax = 0;
};

// A rate's tax as the paper shows it: in whole cents, and cut in two halves
// that add up to it (the odd cent goes to the second). Every total printed
// under the rows is the sum of these, so the paper adds up.
struct TaxCents {
  qint64 whole = 0;
  qint64 first = 0;
  qint64 second = 0;
};
TaxCents taxCents(double tax);

// Sums by tax rate, lowest rate first.
using TaxGroup = std::map<double, TaxSums>;

struct ReceiptTaxGroups {
  TaxGroup inclusive;
  TaxGroup exclusive;

  double inclusiveTax() const;
  double exclusiveTax() const;
  double totalTax() const { return inclusiveTax() + exclusiveTax(); }
};

// The tax in a bill's cart lines, by rate, apart for prices that hold their
// tax and prices it comes on top of. Offers are not deducted; a rate of 0
// counts nowhere. Every receipt (printed or previewed) takes its tax rows from here.
ReceiptTaxGroups groupReceiptTaxes(const QList<CartItem>& cartLines);

enum class TaxSplit { Halves, Integrated, Plain };
TaxSplit taxSplitKind(const QString& taxSettings);

// "Tax" for no tax type, "GST" for any GST type, else the type itself.
QString taxLabel(const QString& taxSettings);

// A rate as the tables write it: one decimal, a final ".0" dropped.
QString taxRateText(double rate);

// A tax row's label marked as held in the prices already ("(5.00 incl.)",
// "(incl.)"): the mark goes under the label when the two do not fit `width`.
QString markedInside(const QString& label, const QString& mark, int width);

// The summary tables of both groups and, when both have tax, their total row.
// The simple layout prints each price with its tax, so its rows of tax are
// all marked as held in the prices.
void printTaxSummary(EscPosEncoder& out, const ReceiptTaxGroups& groups, const QString& taxSettings,
                     const QString& receiptTemplate);

}  // namespace tallimor
