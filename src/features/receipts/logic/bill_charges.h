#pragma once

#include "features/counter/models/cart_item.h"
#include "features/receipts/logic/receipt_args.h"

#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

// One row between a bill's goods and its grand total.
struct BillChargeRow {
  QString label;
  qint64 paise = 0;  // a deducted row holds its amount, not its negative
  bool deducted = false;

  bool operator==(const BillChargeRow&) const = default;
};

// A discount given on the receipt after the sale: the tags' "INSTANT_OFFER:"
// and "PERCENT:".
struct InstantOffer {
  double amount = 0;
  double percent = 0;
};

// The figures a bill was stored with; the lines only say how tax charged line
// by line was split.
struct BillChargesInput {
  QList<CartItem> lines;
  double subtotal = 0;  // the goods; 0 when not known, then the lines' sum
  double discount = 0;  // an instant offer apart
  std::optional<QString> discountName;
  double gst = 0;         // the tax charged
  double grandTotal = 0;  // before an instant offer
  InstantOffer instantOffer;
  bool enableGst = false;
  QString taxSettings = QStringLiteral("-");
};

struct BillCharges {
  // Discount, tax by rate and what else the total holds (fees, round-off), so
  // that the goods and these rows add up to the grand total to the paisa.
  QList<BillChargeRow> rows;
  // Tax charged by each line's own rate: the per-rate tables show it, and no
  // tax row stands here.
  bool taxByLine = false;
  // "Instant Offer (7%)", taken off after everything above (and after a
  // per-rate table); none without one.
  std::optional<BillChargeRow> instantOffer;
};

// Tax charged by each line's own rate, as the shop's tax type asks; otherwise
// the shop's rate on the goods.
bool taxChargedByLine(bool enableGst, const QString& taxSettings);

// The row of an instant offer, none for an amount that rounds to nothing.
std::optional<BillChargeRow> instantOfferRow(const InstantOffer& offer);

// Every receipt (screen, paper, text) takes its rows under the goods from here,
// the same rows the counter showed when the bill was made.
BillCharges billCharges(const BillChargesInput& in);

// The same for a bill on the receipt screen: its stored figures, and its total
// as shown now with an instant discount taken back out (that one has its own
// row, under these).
BillCharges receiptCharges(const ReceiptArgs& args, double currentGrandTotal, const InstantOffer& instantOffer,
                           bool enableGst, const QString& taxSettings);

// A percentage as a receipt writes it: up to two decimals, none when whole
// ("6.6", "7", "12.5").
QString percentText(double percent);

}  // namespace tallimor
