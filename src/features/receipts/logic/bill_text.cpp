/*
 * Turns a bill into one message text, built by appending lines to a single string in a fixed
 * order: greeting and payment state, items, totals, then shop details. The rows between subtotal
 * and total come from receiptCharges, computed once when the builder is constructed, so the layout
 * code only prints them. Tax charged by line is instead grouped by rate from the bill's items and
 * written among the totals. One condition, tax on top under the simple template, steers item
 * prices, subtotal and tax marks alike, so these three must change together.
 */
#include "features/receipts/logic/bill_text.h"

#include "core/utils/paise.h"
#include "features/customers/logic/customer_names.h"
#include "features/receipts/logic/bill_charges.h"
#include "features/receipts/logic/receipt_tax_summary.h"
#include "features/receipts/logic/receipt_text.h"

#include <QRegularExpression>
#include <cmath>
#include <map>

namespace tallimor {

namespace {

bool isBlank(const std::optional<QString>& s) { return !s || s->trimmed().isEmpty(); }

// A missing, blank or placeholder name gives "Hi Customer"; any other is trimmed, so stray spaces
// do not reach the greeting.
QString greetingName(const std::optional<QString>& name) {
  if (isBlank(name) || isPlaceholderName(*name)) return QStringLiteral("Customer");
  return name->trimmed();
}

// The price a line is shown at: with its modifier and, on the simple template
// with tax on, with the tax that comes on top of it.
double shownUnitPrice(const CartItem& line, bool taxOnTop) {
  double unit = line.price + line.modifierPrice.value_or(0);
  // The rate applies to the modifier as well: 100 with a 20 modifier at 5% is shown as 126. A line
  // whose price already holds its tax keeps its price, or the tax would count twice.
  if (taxOnTop && !isItemInclusive(line)) unit *= 1 + line.taxPercentage / 100;
  return unit;
}

// Keeps references into the input, which must outlive the object. The sections append to out_, so
// build() is meant for one call per object; a second would repeat the whole bill after the first.
class BillText {
 public:
  explicit BillText(const BillTextInput& in)
      : in_(in), a_(in.args), rs_(in.receipt), due_(in.currentGrandTotal - in.args.advancePaid.value_or(0)),
        // An instant discount lowers the total after tax; it does not lower the tax.
        charges_(receiptCharges(in.args, in.currentGrandTotal, {in.values.instantOfferAmount, in.values.instantOfferPercent},
                                in.enableGst, in.taxSettings)) {}

  QString build() {
    heading();
    items();
    totals();
    footer();
    return out_;
  }

 private:
  void line(const QString& s = {}) {
    out_ += s;
    out_ += QLatin1Char('\n');
  }
  void dashes() { line(QString(26, QLatin1Char('-'))); }
  QString price(double v) const { return formatPrice(v, rs_.showDecimal); }
  QString rs(double v) const { return QStringLiteral("Rs. ") + price(v); }
  // Read by items(), totals() and taxLines(). If one of them decided differently, the printed
  // lines would no longer add up to the subtotal, or tax inside it would lack its mark.
  bool taxOnTop() const { return rs_.taxReceiptTemplate == QStringLiteral("simple") && charges_.taxByLine; }

  void heading() {
    line(QStringLiteral("Hi ") + greetingName(a_.customerName));
    line();
    QString message = rs_.smsTemplate;
    // The replacement is case-sensitive, hence one call for each spelling; a mixed "#Total" stays
    // in the message as typed.
    message.replace(QStringLiteral("#total"), price(due_));
    message.replace(QStringLiteral("#TOTAL"), price(due_));
    line(message);
    line();
    const bool estimate = a_.orderNumber.contains(QStringLiteral("-EST"));
    line(QStringLiteral("*") + (estimate ? QStringLiteral("ESTIMATE") : QStringLiteral("Invoice")) + QStringLiteral(":* ") +
         a_.orderNumber);
    line(QStringLiteral("*Date:* ") + in_.values.dateLine);
    // Tests whether an advance is set, not whether it is above zero, so an advance of 0 still
    // prints these lines. With 200 paid on 500, the remaining 300 reads as paid on a balance
    // receipt and as due otherwise.
    if (a_.advancePaid) {
      const double advance = *a_.advancePaid;
      line(QStringLiteral("*Advance Paid:* ") + rs(advance));
      if (a_.isBalanceReceipt) {
        line(QStringLiteral("*Balance Paid:* ") + rs(in_.currentGrandTotal - advance));
        line(QStringLiteral("*Total Invoice Amount:* ") + rs(in_.currentGrandTotal));
        line(QStringLiteral("*✅ Your due is cleared.*"));
      } else {
        line(QStringLiteral("*Balance Due:* ") + rs(in_.currentGrandTotal - advance));
      }
    }
    dashes();
    if (a_.partyHallText) {
      QString hall = *a_.partyHallText;
      const QString label = QStringLiteral("Party Hall :");
      // Only the first occurrence of the label is cut; a text without it is printed whole,
      // trimmed.
      if (const qsizetype at = hall.indexOf(label); at >= 0) hall.remove(at, label.size());
      line(QStringLiteral("*") + hall.trimmed() + QStringLiteral("*"));
      dashes();
    }
    if (!in_.values.pickupLine.isEmpty()) {
      line(QStringLiteral("*") + in_.values.pickupLine + QStringLiteral("*"));
      line();
    }
  }

  void items() {
    line(QStringLiteral("*Items:*"));
    for (const CartItem& item : in_.values.orderedLines) {
      QString name = QStringLiteral("- *") + cleanItemName(item.name) + QStringLiteral("*");
      if (!isBlank(item.customText)) name += QStringLiteral(" (Msg: ") + *item.customText + QStringLiteral(")");
      if (!isBlank(item.note)) name += QStringLiteral(" (Note: ") + *item.note + QStringLiteral(")");
      line(name);
      if (!isBlank(item.selectedModifier)) {
        QString mod = QStringLiteral("    + ") + *item.selectedModifier;
        const double modPrice = item.modifierPrice.value_or(0);
        // A free modifier is still named, without a price. A charged one is shown for information
        // only: the unit price below already includes it.
        if (modPrice > 0) mod += QStringLiteral(" (") + rs(modPrice) + QStringLiteral(")");
        line(mod);
      }
      const QString qty = QString::number(item.quantity);
      const double unit = shownUnitPrice(item, taxOnTop());
      // The line total multiplies the unrounded unit price. 10.15 with 5% on top is 10.6575, so
      // three make 31.9725 rather than three times a rounded 10.66.
      line(QStringLiteral("  Qty: ") + qty + QStringLiteral(" x ") + rs(unit) + QStringLiteral(" = *") +
           rs(unit * double(item.quantity)) + QStringLiteral("*"));
      const double charge = item.designingCharge.value_or(0);
      // Charged once per line, whatever the quantity, as the cart adds it.
      if (charge > 0)
        line(QStringLiteral("  Design Charge: Qty: 1 x ") + rs(charge) + QStringLiteral(" = *") + rs(charge) +
             QStringLiteral("*"));
      if (!isBlank(item.reference)) line(QStringLiteral("  Ref: ") + *item.reference);
      line();
    }
    dashes();
  }

  void totals() {
    double subtotal = a_.subtotal;
    // The stored subtotal would not match item lines shown with tax, so it is summed again from
    // the same unit prices. Two at 100 with 5% on top and a design charge of 30 give 2 x 105 + 30
    // = 240.
    if (taxOnTop()) {
      subtotal = 0;
      // The design charges stand among the lines, and the bill holds them.
      for (const CartItem& item : in_.values.orderedLines)
        subtotal += shownUnitPrice(item, true) * double(item.quantity) + item.designingCharge.value_or(0);
    }
    line(QStringLiteral("*Subtotal:* ") + rs(subtotal));
    // Amounts in the rows carry no sign; the minus comes from the deducted flag alone.
    for (const BillChargeRow& r : charges_.rows)
      line(QStringLiteral("*") + r.label + QStringLiteral(":* ") + (r.deducted ? QStringLiteral("-") : QString()) +
           rs(double(r.paise) / 100));
    if (charges_.taxByLine) taxLines();
    if (const auto& offer = charges_.instantOffer)
      line(QStringLiteral("*") + offer->label + QStringLiteral(":* -") + rs(rupeesOf(offer->paise)));
    line(QStringLiteral("*TOTAL:* *") + rs(due_) + QStringLiteral("*"));
    dashes();
  }

  // Tax charged line by line, by rate; tax held in the prices apart, marked,
  // since the subtotal holds it already and the lines add up without it.
  void taxLines() {
    const QString t = in_.taxSettings.toUpper();
    // Tested before the label is used: split tax prints two lines per rate and ignores the label.
    // Without a split, IGST wins over VAT, and GST is the fallback.
    const bool halves = t.contains(QStringLiteral("CGST & SGST"));
    const QString label = t.contains(QStringLiteral("IGST"))  ? QStringLiteral("IGST")
                          : t.contains(QStringLiteral("VAT")) ? QStringLiteral("VAT")
                                                              : QStringLiteral("GST");
    const ReceiptTaxGroups groups = groupReceiptTaxes(a_.items);
    // Sorted by rate, so the lines print from the lowest rate up. A rate found in only one group
    // keeps zero for the other, which write() then skips.
    std::map<double, std::pair<double, double>> byRate;  // rate → (inside the prices, on top)
    for (const auto& [rate, sums] : groups.inclusive) byRate[rate].first += sums.tax;
    for (const auto& [rate, sums] : groups.exclusive) byRate[rate].second += sums.tax;
    const auto write = [&](double rate, double amount, bool inside) {
      // A difference of totals carries binary noise: 100.01 - 100 is a hair above a cent.
      if (!(amount > 0.01 + 1e-9)) return;
      const QString mark = inside ? QStringLiteral(", incl.") : QString();
      if (halves) {
        // Both rate and amount are halved: 5% on 100 prints as 2.5% twice, with 2.50 each.
        const QString half = taxRateText(rate / 2);
        const TaxHalves parts = splitTaxAccurately(amount, rs_.showDecimal);
        line(QStringLiteral("*CGST (") + half + QStringLiteral("%") + mark + QStringLiteral("):* Rs. ") + parts.cgst);
        line(QStringLiteral("*SGST (") + half + QStringLiteral("%") + mark + QStringLiteral("):* Rs. ") + parts.sgst);
      } else {
        line(QStringLiteral("*") + label + QStringLiteral(" (") + taxRateText(rate) + QStringLiteral("%") + mark +
             QStringLiteral("):* ") + rs(amount));
      }
    };
    // The simple layout shows each price with the tax on top of it, so the
    // subtotal holds that tax too.
    for (const auto& [rate, amounts] : byRate) {
      write(rate, amounts.first, true);
      // Tax on top gets the "incl." mark only when the shown prices hold it; otherwise it adds to
      // the subtotal.
      write(rate, amounts.second, taxOnTop());
    }
  }

  void footer() {
    if (rs_.showItemCount) line(QStringLiteral("*Total Items:* ") + QString::number(in_.values.itemCount));
    if (rs_.showPaymentDetails) {
      line(QStringLiteral("*Payment Type:* ") + a_.paymentMode);
      const QString name = a_.customerName.value_or(QString());
      // The check ignores surrounding spaces, but the name is printed as stored. Unlike the
      // greeting, a placeholder drops the line altogether.
      if (!name.trimmed().isEmpty() && !isPlaceholderName(name)) line(QStringLiteral("*Customer Name:* ") + name);
      const QString phone = a_.customerPhone.value_or(QString());
      line(QStringLiteral("*Customer Mobile:* ") + (phone.isEmpty() ? QStringLiteral("Walk-in Customer") : phone));
      const QString address = a_.customerAddress.value_or(QString());
      if (rs_.showCustomerAddress && !address.isEmpty()) line(QStringLiteral("*Customer Address:* ") + address);
    }
    line();
    QString shop = rs_.businessName;
    // The profile name stands in when the settings hold no real shop name, and "My Shop" when no
    // profile name is set either.
    if (shop.trimmed().isEmpty() || shop == QStringLiteral("No Shop Selected"))
      shop = in_.profileName.value_or(QStringLiteral("My Shop"));
    line(QStringLiteral("*") + shop + QStringLiteral("*"));
    // Needs both the setting and a value, so a switched-on but empty field leaves no bare label
    // behind.
    const auto optional = [this](bool on, const QString& label, const QString& value) {
      if (on && !value.isEmpty()) line(label + value);
    };
    optional(rs_.showPhone, QStringLiteral("Contact Us: "), rs_.phoneNumber);
    optional(rs_.showAddress, QStringLiteral("Address: "), rs_.address);
    optional(rs_.showGst, QStringLiteral("GSTIN: "), rs_.gstin);
    optional(rs_.showWebsite, QStringLiteral("Website: "), rs_.website);
    if (!in_.referenceDisplay.isEmpty()) {
      line();
      line(in_.referenceDisplay.trimmed());
    }
    // Zero points are printed; a negative count suppresses the line even when the setting is on.
    if (rs_.showLoyaltyPoints && in_.loyaltyPoints >= 0) {
      line();
      line(QStringLiteral("Loyalty Points: ") + QString::number(in_.loyaltyPoints));
    }
    line();
    line(rs_.thankYouNote);
    optional(rs_.showInstagram, QStringLiteral("Insta: "), rs_.instagramUsername);
    optional(rs_.showFacebook, QStringLiteral("FB: "), rs_.facebookPage);
    if (rs_.showPoweredByTallimor) {
      line();
      line(QStringLiteral("Powered by Tallimor"));
    }
  }

  const BillTextInput& in_;
  const ReceiptArgs& a_;
  const ReceiptSettingsModel& rs_;
  // The total less any advance, used for the message placeholder and the closing TOTAL. The charge
  // rows are worked out from the full total instead, since an advance is a payment and not a
  // deduction from the bill.
  const double due_;
  const BillCharges charges_;
  QString out_;
};

}  // namespace

TaxHalves splitTaxAccurately(double amount, bool showDecimal) {
  // Splitting whole cents keeps the sum exact: 0.05 is 5 cents and becomes 2 and 3, where halving
  // the amount and rounding each part could gain or lose a cent.
  const long long cents = paiseOf(amount);
  const long long first = cents / 2;  // toward zero; the odd cent stays with the second half
  const long long second = cents - first;
  return {formatPrice(double(first) / 100, showDecimal), formatPrice(double(second) / 100, showDecimal)};
}

// The temporary builder lives until build() has returned its copy of the text, so its references
// to the input never outlast this call.
QString buildBillText(const BillTextInput& in) { return BillText(in).build(); }

}  // namespace tallimor
