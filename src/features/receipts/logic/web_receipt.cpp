/*
 * Lays out a bill as fixed-width text with a few HTML marks, and can turn that text back into
 * plain characters. Settings, orders, credit and the time are first gathered into one input, and
 * the builder then works from that input without touching the stores. Its blocks append lines from
 * the shop's name down to the footer, sharing the column widths, the computed charges and the
 * sorted items. Escaping and marks are put on at the very end, so that widths are counted in
 * visible characters.
 */
#include "features/receipts/logic/web_receipt.h"

#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/paise.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/customers/logic/customer_names.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/logic/bill_charges.h"
#include "features/receipts/logic/receipt_build_values.h"
#include "features/receipts/logic/receipt_renderer.h"
#include "features/receipts/logic/receipt_tax_summary.h"

#include <QLocale>
#include <algorithm>
#include <utility>
#include <cmath>

namespace tallimor {

namespace {

// Far more than any paper holds; keeps a wild negative margin from
// overflowing the column count.
constexpr double kMaxColumns = 1000;

// "3mm" gives 3. Text that is no number, an empty one included, and values that are not finite
// fall back to 2 mm.
double marginMm(QString text) {
  text.remove(QStringLiteral("mm"));
  bool ok = false;
  const double v = text.toDouble(&ok);
  return ok && std::isfinite(v) ? v : 2.0;
}

bool isBlank(const std::optional<QString>& s) { return !s || s->trimmed().isEmpty(); }

// Padding does not cut: text longer than its column stays whole and pushes the rest of the row to
// the right.
QString padRight(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' ')); }
QString padLeft(const QString& s, int width) { return s.rightJustified(width, QLatin1Char(' ')); }

// Pads on the left up to the middle, then fills the column: "Qty" in 6 columns is first widened to
// (6 + 3) / 2 = 4, then to 6, giving one blank before and two after.
QString centredIn(const QString& s, int column) {
  return padRight(padLeft(s, static_cast<int>((column + s.size()) / 2)), column);
}

QString rstrip(QString s) {
  qsizetype end = s.size();
  while (end > 0 && s.at(end - 1).isSpace()) --end;
  s.truncate(end);
  return s;
}

// The only marks the text carries; everything else in it is escaped.
const QString kBoldOpen = QStringLiteral("<b>");
const QString kBoldClose = QStringLiteral("</b>");
// webReceiptPlainText finds the marks by these exact texts, so a new mark has to be added to its
// list as well or it would show up in the plain copy.
const QString kLargeOpen = QStringLiteral("<span style=\"font-size:1.6em; line-height: 1.0;\">");
const QString kLargeRedOpen =
    QStringLiteral("<span style=\"font-size:1.6em; line-height: 1.0; font-weight: bold; color: red;\">");
const QString kSpanClose = QStringLiteral("</span>");

// Goes through the source character by character, so the "&" of an entity just written is not
// escaped again, as it could be with one replace after another.
QString escapeHtml(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (const QChar c : s) {
    if (c == QLatin1Char('&')) out += QStringLiteral("&amp;");
    else if (c == QLatin1Char('<')) out += QStringLiteral("&lt;");
    else if (c == QLatin1Char('>')) out += QStringLiteral("&gt;");
    else out += c;
  }
  return out;
}

// Decides which lines displayOrder puts first. A line with a custom text counts even when neither
// its name nor its category mentions cake.
bool isCakeOrMsg(const CartItem& item) {
  return item.name.toLower().contains(QStringLiteral("cake")) ||
         (item.category && item.category->toLower().contains(QStringLiteral("cake"))) || !isBlank(item.customText);
}

enum class Mark { None, Bold, Large, LargeRed };

// A line stays unescaped until build() writes it out, because padding and centring count its
// characters: "&" takes one column on paper, "&amp;" would take five.
struct Line {
  QString text;  // plain, may hold the line break of a two-line row
  Mark mark = Mark::None;
};

BillCharges webCharges(const WebReceiptInput& in) {
  const WebReceiptArgs& b = in.bill;
  BillChargesInput bill;
  bill.lines = b.items;
  bill.subtotal = b.subtotal;
  bill.discount = b.discount;
  bill.discountName = b.offerName;
  bill.gst = b.gst;
  bill.instantOffer = instantOfferOf(b.specialInstructions);
  // The instant offer is added back, so the charges are worked out on the total before it: with 90
  // to pay after an offer of 10, billCharges gets 100. The offer itself is passed separately and
  // printed as its own row.
  bill.grandTotal = in.currentGrandTotal + bill.instantOffer.amount;
  bill.enableGst = in.enableGst;
  bill.taxSettings = in.taxSettings;
  return billCharges(bill);
}

// Good for one build(): the blocks append to lines_ and add to running_, so a second call would
// print the receipt twice over with a doubled running sum. It keeps references to the input, which
// must outlive it.
class WebReceiptBuilder {
 public:
  explicit WebReceiptBuilder(const WebReceiptInput& in)
      : in_(in), rs_(in.receipt), w_(webReceiptColumns(in.device)), cols_(webItemColumns(w_)) {}

  // The order of the calls is the order on paper, and itemsBlock must also run before footerBlock,
  // which looks for the pick-up date in the display_ list filled there.
  QString build() {
    shopBlock();
    customerBlock();
    itemsBlock();
    totalsBlock();
    footerBlock();
    QString out;
    for (const Line& l : lines_) {
      const QString text = escapeHtml(l.text);
      switch (l.mark) {
        case Mark::None: out += text; break;
        case Mark::Bold: out += kBoldOpen + text + kBoldClose; break;
        case Mark::Large: out += kLargeOpen + text + kSpanClose; break;
        case Mark::LargeRed: out += kLargeRedOpen + text + kSpanClose; break;
      }
      out += QLatin1Char('\n');
    }
    // Drops the line break after the last line together with any blank lines at the end.
    return rstrip(out);
  }

 private:
  void add(const QString& text, Mark mark = Mark::None) { lines_.append({text, mark}); }
  void dash() { add(QString(w_, QLatin1Char('-'))); }
  void dbl() { add(QString(w_, QLatin1Char('='))); }
  // When the two sides do not fit, webRow puts a line break inside this one line, so the mark
  // encloses both halves.
  void row(const QString& l, const QString& r, Mark mark = Mark::None) { add(webRow(l, r, w_), mark); }
  void centred(const QString& t, Mark mark = Mark::None) { add(webCenter(t, w_), mark); }
  QString money(double v) const { return formatPrice(v, rs_.showDecimal); }

  void shopBlock() {
    // The name from the receipt settings wins and is put in capitals. "No Shop Selected" counts as
    // no name; then the profile's name is printed as written, and the fixed fallback comes last.
    const QString business = rs_.businessName;
    QString shop;
    if (business != QStringLiteral("No Shop Selected") && !business.trimmed().isEmpty()) shop = business.toUpper();
    else if (in_.profileName && !in_.profileName->trimmed().isEmpty()) shop = *in_.profileName;
    else shop = kWebReceiptFallbackShop;
    centred(shop);

    QString phone;
    if (rs_.showPhone && !rs_.phoneNumber.isEmpty()) phone = rs_.phoneNumber;
    else if (in_.profilePhone) phone = *in_.profilePhone;
    if (!phone.isEmpty()) {
      // The number is taken to hold its country code already, so just the sign is put in front:
      // "919876" becomes "+919876".
      if (!phone.startsWith(QLatin1Char('+'))) phone.prepend(QLatin1Char('+'));
      centred(phone);
    }
    dash();
  }

  void customerBlock() {
    const WebReceiptArgs& b = in_.bill;
    if (rs_.showCustomerPhone) {
      QString text;
      // A reopened table bill is stored under "Dine-in": that names nobody.
      if (b.customerName && !b.customerName->trimmed().isEmpty() && !isPlaceholderName(*b.customerName))
        text = QStringLiteral("Name: ") + *b.customerName + QLatin1Char(' ');
      const auto phone = resolveReceiptCustomerPhone(b.orderNumber, in_.orders, b.customerPhone, b.specialInstructions);
      if (phone && !phone->isEmpty()) text += QStringLiteral("(Mob: ") + *phone + QLatin1Char(')');
      if (!text.isEmpty()) {
        // A name without a phone ends in a blank, which would take part in the centring if it were
        // not trimmed.
        centred(text.trimmed(), Mark::Bold);
        dash();
      }
    }
    // A bill with a sale time keeps it when printed again later; the current time stands in just
    // when there is none.
    const QString when = receiptDateLine(b.soldAt.value_or(in_.now), in_.dateFormat, in_.is24HourFormat);
    row(QStringLiteral("Date: ") + when, webOrderType(b.specialInstructions));
    row(receiptCashierText(rs_, b.cashierName), receiptNumberText(rs_, b.orderNumber));
    row(QStringLiteral("Token No: ") + webDayToken(in_.orders, b.orderNumber, in_.now),
        QStringLiteral("Payment: ") + b.paymentMode);
    dash();
    if (b.partyHallText) {
      QString hall = *b.partyHallText;
      const qsizetype at = hall.indexOf(QStringLiteral("Party Hall :"));
      // Cuts the 12 characters of "Party Hall :", wherever the text holds them first, and leaves
      // the hall's details.
      if (at >= 0) hall.remove(at, 12);
      centred(hall.trimmed());
      dash();
    }
  }

  void itemLine(const QString& name, qint64 quantity, const QString& price, const QString& amount) {
    // The numbers stand beside the first piece of the name, and further pieces go below it alone.
    // webWrapText returns one piece even for an empty name, so the quantity and amount are still
    // printed.
    const QStringList wrapped = webWrapText(name, cols_.item);
    for (qsizetype i = 0; i < wrapped.size(); ++i) {
      if (i == 0) {
        add(padRight(wrapped[0], cols_.item) + centredIn(QString::number(quantity), cols_.quantity) +
            padLeft(price, cols_.price) + padLeft(amount, cols_.amount));
      } else {
        add(padRight(wrapped[i], cols_.item));
      }
    }
  }

  // Cakes and lines with a message come first. Within both groups the lines go by lower-case name
  // if the settings ask for it, else they keep the cart's order.
  QList<CartItem> displayOrder() const {
    QList<CartItem> lines = in_.bill.items;
    const bool byName = rs_.orderBy == QStringLiteral("name");
    struct Key {
      bool cake;
      QString name;
      const CartItem* item;
    };
    // Sorting small keys spares moving whole cart items and lowering names at each comparison. The
    // keys point into `lines`, which must stay unchanged until the items are copied out below.
    QList<Key> keys;
    keys.reserve(lines.size());
    for (const CartItem& l : lines) keys.append({isCakeOrMsg(l), byName ? l.name.toLower() : QString(), &l});
    std::stable_sort(keys.begin(), keys.end(), [byName](const Key& a, const Key& b) {
      if (a.cake != b.cake) return a.cake;
      // Equal keys have to compare as false in both directions; the stable sort then leaves such
      // lines in cart order.
      return byName && a.name < b.name;
    });
    QList<CartItem> out;
    out.reserve(keys.size());
    for (const Key& k : keys) out.append(*k.item);
    return out;
  }

  void itemsBlock() {
    const WebReceiptArgs& b = in_.bill;
    add(padRight(QStringLiteral("Item"), cols_.item) + centredIn(QStringLiteral("Qty"), cols_.quantity) +
        padLeft(QStringLiteral("Price"), cols_.price) + padLeft(QStringLiteral("Amount"), cols_.amount));
    dash();
    const bool simple = rs_.taxReceiptTemplate == QStringLiteral("simple");
    display_ = displayOrder();
    for (const CartItem& item : display_) {
      const double unit = item.price + item.modifierPrice.value_or(0);
      const qint64 q = item.quantity;
      const double amount = unit * static_cast<double>(q);
      const double rate = item.taxPercentage;
      // Adds up what the rows show, as the subtotal for the simple layout and for bills that bring
      // none.
      running_ += amount;
      double shownUnit = unit;
      // The simple layout puts tax on top into the price shown. Two items of 100 at 5% add 200 +
      // 10 to the running sum and print as 105 each, 210 in all. Prices that hold their tax are
      // left alone, and so are bills not taxed by line, or the tax would be added where it does
      // not belong.
      if (simple && charges_.taxByLine && rate > 0 && !isItemInclusive(item)) {
        running_ += amount * rate / 100;
        shownUnit = unit * (1 + rate / 100);
      }
      // The unit price drops a ".00" whatever the decimals setting, as its column is narrow; the
      // amount follows the setting.
      itemLine(formatReceiptItemName(item.name, b.isBalanceReceipt), q, formatPrice(shownUnit, false),
               money(shownUnit * static_cast<double>(q)));
      const double charge = item.designingCharge.value_or(0);
      running_ += charge;
      if (charge > 0)
        itemLine(QStringLiteral("Design Charge"), 1, formatPrice(charge, false), money(charge));  // once per line, as charged
      if (!isBlank(item.customText))
        add(b.isBalanceReceipt ? *item.customText : QStringLiteral("Msg: ") + *item.customText);
      if (!isBlank(item.note)) add(QStringLiteral("Note: ") + *item.note);
    }
    dash();
    if (!b.isBalanceReceipt) {
      // The bill's own subtotal would not match the simple layout's rows, since tax on top is
      // inside those prices; there the running sum is printed.
      const double subtotal = simple || b.subtotal <= 0 ? running_ : b.subtotal;
      row(QStringLiteral("Subtotal"), money(subtotal));
    }
    if (!b.isBalanceReceipt)
      for (const BillChargeRow& r : charges_.rows)
        row(r.label, (r.deducted ? QStringLiteral("-") : QString()) + money(rupeesOf(r.paise)));
    // As on paper: the offer given on the receipt, after the bill's own rows.
    if (const auto& offer = charges_.instantOffer) row(offer->label, QStringLiteral("-") + money(rupeesOf(offer->paise)));
    dash();
    // The table needs at least one line with a rate above 0, since webTaxRates leaves the others
    // out.
    const bool anyTax = std::any_of(b.items.begin(), b.items.end(), [](const CartItem& i) { return i.taxPercentage > 0; });
    // Tax at the shop's rate stands in the rows above; the table is of line rates.
    const bool taxOfShopRate = in_.enableGst && !charges_.taxByLine;
    if (in_.device.webShowGstSummary && !b.isBalanceReceipt && anyTax && !taxOfShopRate) {
      QStringList table;
      printWebGstTable(table, taxLabel(in_.taxSettings) + QStringLiteral(" Summary"), webTaxRates(b.items), w_,
                       in_.taxSettings, rs_.taxReceiptTemplate, rs_.showDecimal);
      for (const QString& l : table) add(l);
    }
  }

  void creditDueRow() {
    // Prints nothing for a due up to 0.01, the same limit hasPreviousCredit uses, so a caller may
    // call it without a test of its own.
    const CustomerCreditSummary& credit = in_.credit;
    if (credit.previousCreditDue > 0.01)
      row(QStringLiteral("Credit Due (") + credit.previousCreditDateStr() + QLatin1Char(')'), money(credit.previousCreditDue));
  }

  void totalsBlock() {
    const WebReceiptArgs& b = in_.bill;
    const double advance = b.advancePaid.value_or(0);
    const bool creditBill = b.paymentMode.trimmed().toLower() == QStringLiteral("credit");
    // The first case that fits is printed: balance receipt, then advance, then credit, then an
    // ordinary bill. A credit bill with an advance is therefore laid out as an advance.
    if (b.isBalanceReceipt) {
      row(QStringLiteral("Total Invoice"), money(b.grandTotal));
      const auto at = resolveReceiptAdvanceDate(b.orderNumber, in_.orders, b.specialInstructions);
      row(at ? QStringLiteral("Advance Paid (") + QLocale::c().toString(*at, QStringLiteral("dd-MM-yy h:mm AP")) +
                   QLatin1Char(')')
             : QStringLiteral("Advance Paid"),
          money(advance));
      row(QStringLiteral("Balance Paid"), money(b.cashReceived));
      dbl();
      // The grand total of a balance receipt is the money taken now; the full bill stands above it
      // as "Total Invoice".
      row(QStringLiteral("Grand Total"), money(b.cashReceived), Mark::Large);
      dbl();
      add(QString());
      centred(QStringLiteral("Your due is cleared."));
    } else if (advance > 0) {
      // For a bill of 1000 with 300 paid ahead this prints "-300", and 700 both as the grand total
      // and as the balance due.
      row(QStringLiteral("Advance Paid"), QStringLiteral("-") + money(advance));
      dbl();
      row(QStringLiteral("Grand Total"), money(in_.currentGrandTotal - advance));
      dbl();
      row(QStringLiteral("BALANCE DUE"), money(in_.currentGrandTotal - advance), Mark::Large);
      dbl();
    } else if (creditBill) {
      dash();
      creditDueRow();
      // The date is the day of printing, from the input's own clock reading, not the day of the
      // sale.
      row(QStringLiteral("Current Credit (") + CustomerCreditSummary::currentCreditDateStr(in_.now) + QLatin1Char(')'),
          money(in_.credit.currentCredit));
      dbl();
      row(QStringLiteral("TOTAL CREDIT DUE"), money(in_.credit.previousCreditDue + in_.credit.currentCredit),
          Mark::LargeRed);
      dbl();
    } else {
      dbl();
      row(QStringLiteral("GRAND TOTAL"), money(in_.currentGrandTotal - advance), Mark::Large);
      dbl();
      // The test is repeated here for the dashes: without a previous due they would stand alone
      // under the total.
      if (in_.credit.previousCreditDue > 0.01) {
        creditDueRow();
        dash();
      }
    }
  }

  void footerBlock() {
    // One pick-up line is enough: the first item in printed order that has a date gives it, so
    // cakes are asked before other items.
    for (const CartItem& item : display_) {
      if (!item.pickupDate) continue;
      centred(QStringLiteral("Pick-up: ") + QLocale::c().toString(item.pickupDate->date(), in_.dateFormat) +
              QStringLiteral(" at ") + item.pickupTime.value_or(QString()));
      break;
    }
    if (rs_.showCustomerSign && rs_.showCashier) row(QStringLiteral("Customer Sign"), QStringLiteral("Authorized Sign"));
    else if (rs_.showCustomerSign) add(QStringLiteral("Customer Sign"));
    else if (rs_.showCashier) row(QString(), QStringLiteral("Authorized Sign"));
    if (rs_.showCustomerSign || rs_.showCashier) dash();
    // A negative count hides the row, while 0 points are still printed.
    if (rs_.showLoyaltyPoints && in_.loyaltyPoints >= 0) {
      centred(QStringLiteral("Loyalty Points: ") + QString::number(in_.loyaltyPoints));
      add(QString());
    }
    const QString note = rs_.thankYouNote.isEmpty() ? QStringLiteral("Thank You , Visit Again.") : rs_.thankYouNote;
    // Line breaks in the note become separate lines, since centring works on one line at a time;
    // blank ones are skipped.
    for (const QString& l : note.split(QLatin1Char('\n')))
      if (!l.trimmed().isEmpty()) centred(l.trimmed());
    if (rs_.showInstagram && !rs_.instagramUsername.isEmpty()) centred(QStringLiteral("Insta: ") + rs_.instagramUsername);
    if (rs_.showFacebook && !rs_.facebookPage.isEmpty()) centred(QStringLiteral("FB: ") + rs_.facebookPage);
    if (rs_.showPoweredByTallimor) centred(QStringLiteral("Powered by Tallimor"));
  }

  const WebReceiptInput& in_;
  const ReceiptSettingsModel& rs_;
  // Members are initialised in the order they are declared, so this width must stay above cols_,
  // which is computed from it.
  const int w_;
  const WebItemColumns cols_;
  QList<Line> lines_;
  // Sorted copy of the bill's items, filled by itemsBlock and read again by footerBlock.
  QList<CartItem> display_;
  double running_ = 0;
  // Computed before any block runs, as several steps of itemsBlock depend on it. It reads in_, so
  // it must be declared after it.
  BillCharges charges_ = webCharges(in_);
};

}  // namespace

int webReceiptColumns(const DevicePrintSettingsModel& device) {
  // The web preview may have a paper width of its own; left empty, it takes the printer's.
  const QString paper = device.webPaperWidth.isEmpty() ? device.paperWidth : device.webPaperWidth;
  const double base = paper == QStringLiteral("58mm") ? 32 : paper == QStringLiteral("76.2mm") ? 42 : 46;
  // std::round rounds halves away from zero, as the margins want.
  const double w = base - std::round(marginMm(device.webLeftMargin) / 1.65) - std::round(marginMm(device.webRightMargin) / 1.65);
  // Clamped while still a double, because converting a value too large for int is undefined. The
  // minimum of 26 leaves the item name 26 - 17 = 9 columns.
  return static_cast<int>(std::clamp(w, 26.0, kMaxColumns));
}

WebItemColumns webItemColumns(int width) {
  WebItemColumns c;
  if (width < 42) c = {0, 4, 6, 7};
  else c = {0, 6, 8, 12};
  // The name gets what the number columns leave: 30 - 17 = 13 in a width of 30, and 44 - 26 = 18
  // in a width of 44.
  c.item = width - (c.quantity + c.price + c.amount);
  return c;
}

// Pads on the left only, so no blanks trail the line; an odd spare column falls to the right. Text
// as wide as the paper or wider comes back whole.
QString webCenter(const QString& text, int width) {
  if (text.size() >= width) return text;
  return QString((width - text.size()) / 2, QLatin1Char(' ')) + text;
}

QString webRow(const QString& left, const QString& right, int width) {
  // The strict comparison keeps at least one blank between the sides: in 30 columns, 18 + 11
  // characters share a line, while 18 + 12 break into two with the right side flush on the second.
  if (left.size() + right.size() < width) return left + QString(width - left.size() - right.size(), QLatin1Char(' ')) + right;
  return left + QLatin1Char('\n') + QString(std::max<qsizetype>(0, width - right.size()), QLatin1Char(' ')) + right;
}

// Fills lines word by word. In 13 columns "Chocolate Truffle Cake" becomes "Chocolate" and
// "Truffle Cake", because "Chocolate " and "Truffle" would need 17.
QStringList webWrapText(const QString& text, int width) {
  if (text.size() <= width) return {text};
  QStringList out;
  QString current;
  for (QString word : text.split(QLatin1Char(' '))) {
    if (current.size() + word.size() <= width) {
      // The blank after the word may reach one past the width; rstrip takes it off when the line
      // is put out.
      current += word + QLatin1Char(' ');
      continue;
    }
    if (!current.isEmpty()) out << rstrip(current);
    // A word longer than a whole line is cut into full lines, and its rest starts the next one.
    while (word.size() > width) {
      out << word.left(width);
      word = word.mid(width);
    }
    current = word + QLatin1Char(' ');
  }
  if (!current.isEmpty()) out << rstrip(current);
  return out;
}

QString webOrderType(const std::optional<QString>& specialInstructions) {
  return receiptOrderType(specialInstructions, QStringLiteral("Dine In: "));
}

QString webDayToken(const QList<OrderModel>& orders, const QString& orderNumber, const QDateTime& now) {
  // Short tokens get a leading zero, so 7 reads "07"; longer ones such as 123 stay as they are.
  return QString::number(receiptTokenNumber(orders, orderNumber, now)).rightJustified(2, QLatin1Char('0'));
}

WebTaxRates webTaxRates(const QList<CartItem>& items) {
  WebTaxRates rates;
  for (const CartItem& item : items) {
    const double r = item.taxPercentage;
    // Written as a negation so that a NaN rate is skipped too: as a map key it would break the
    // order the map relies on.
    if (!(r > 0)) continue;
    const double base = (item.price + item.modifierPrice.value_or(0)) * static_cast<double>(item.quantity);
    WebTaxSums& sums = rates[r];
    if (isItemInclusive(item)) {
      // Takes the tax out of a price that holds it: 105 at 5% is 105 / 1.05 = 100 taxable and 5
      // tax. With tax on top, 100 at 5% gives the same two sums from the other branch.
      const double taxable = base / (1 + r / 100);
      sums.taxable += taxable;
      sums.tax += base - taxable;
      // Kept apart from the whole tax, as one rate can have lines of both kinds and the table
      // marks just this share.
      sums.insidePrices += base - taxable;
    } else {
      sums.taxable += base;
      sums.tax += base * r / 100;
    }
  }
  return rates;
}

void printWebGstTable(QStringList& out, const QString& title, const WebTaxRates& rates, int width,
                      const QString& taxSettings, const QString& receiptTemplate, bool showDecimal) {
  if (rates.empty()) return;
  const int rateCol = 5;
  const int v = width - rateCol;
  const int taxableCol = static_cast<int>(std::floor(v * 0.36));
  const int cgstCol = (v - taxableCol) / 2;
  // Takes the rest, so the columns fill the width exactly despite rounding: 44 columns split into
  // 5 + 14 + 12 + 13.
  const int sgstCol = v - taxableCol - cgstCol;
  const QString dash(width, QLatin1Char('-'));
  out << webCenter(title, width) << dash;
  out << padRight(QStringLiteral("Rate"), rateCol) + padLeft(QStringLiteral("Taxable"), taxableCol) +
             padLeft(QStringLiteral("CGST"), cgstCol) + padLeft(QStringLiteral("SGST"), sgstCol);
  out << dash;
  const QString mode = taxSettings.toUpper();
  // The pair is tested first, so a setting text that names both the pair and IGST is treated as
  // the pair.
  const bool cgst = mode.contains(QStringLiteral("CGST & SGST"));
  const bool igst = !cgst && mode.contains(QStringLiteral("IGST"));
  if (receiptTemplate == QStringLiteral("simple")) {
    auto amountRow = [&](const QString& label, double amount) {
      out << padRight(label, width - 6) + padLeft(formatPrice(amount, showDecimal), 6);
    };
    for (const auto& [rate, sums] : rates) {
      if (cgst) {
        // A rate of 5% with 10 tax prints as two rows at 2.5%, 5 apiece; in the other modes it
        // stays one row with the full rate and tax.
        amountRow(QStringLiteral("CGST @") + taxRateText(rate / 2) + QLatin1Char('%'), sums.tax / 2);
        amountRow(QStringLiteral("SGST @") + taxRateText(rate / 2) + QLatin1Char('%'), sums.tax / 2);
      } else {
        amountRow((igst ? QStringLiteral("IGST @") : QStringLiteral("GST @")) + taxRateText(rate) + QLatin1Char('%'),
                  sums.tax);
      }
    }
    return;
  }
  double total = 0, inside = 0;
  for (const auto& [rate, sums] : rates) {
    // Whole rates go without a decimal, as the column has just 5 places: "5%", but "2.5%".
    const QString rateText = (rate == std::floor(rate) ? formatFixed(rate, 0) : formatFixed(rate, 1)) + QLatin1Char('%');
    const QString half = formatFixed(sums.tax / 2, 2);
    out << padRight(rateText, rateCol) + padLeft(formatFixed(sums.taxable, 2), taxableCol) + padLeft(half, cgstCol) +
               padLeft(half, sgstCol);
    total += sums.tax;
    inside += sums.insidePrices;
  }
  // Tax held in the prices is in the subtotal already: marked, so nobody adds
  // it a second time on the way to the grand total.
  QString label = QStringLiteral("Total GST");
  // Tested in whole paise, so a leftover too small to print does not bring up a mark of zero.
  if (paiseOf(inside) > 0) label += QStringLiteral(" (") + formatPrice(inside, showDecimal) + QStringLiteral(" incl.)");
  out << dash << webRow(label, formatFixed(total, 2), width) << dash;
}

// The builder lives just for this expression, so its references to `input` stay valid throughout.
QString buildWebThermalReceipt(const WebReceiptInput& input) { return WebReceiptBuilder(input).build(); }

QString webReceiptPlainText(const QString& receipt) {
  // No mark is the beginning of another, so their order in this list does not matter.
  static const QString marks[] = {kBoldOpen, kBoldClose, kLargeOpen, kLargeRedOpen, kSpanClose};
  static const std::pair<QString, QChar> entities[] = {{QStringLiteral("&amp;"), QLatin1Char('&')},
                                                       {QStringLiteral("&lt;"), QLatin1Char('<')},
                                                       {QStringLiteral("&gt;"), QLatin1Char('>')}};
  // One pass from the left, so a decoded "&" never starts another entity and
  // a "<" that came from the bill is never taken for a mark.
  QString out;
  out.reserve(receipt.size());
  qsizetype i = 0;
  // Slicing needs a position within the text, which the loop condition grants: the position moves
  // past a token only after that token has matched in full.
  const auto at = [&](const QString& token) { return QStringView(receipt).sliced(i).startsWith(token); };
  while (i < receipt.size()) {
    bool matched = false;
    for (const QString& m : marks)
      if (at(m)) {
        i += m.size();
        matched = true;
        break;
      }
    if (!matched)
      for (const auto& [entity, c] : entities)
        if (at(entity)) {
          out += c;
          i += entity.size();
          matched = true;
          break;
        }
    // Whatever is neither a mark nor an entity is copied as it stands, a lone "&" included.
    // "&amp;lt;" thus comes out as "&lt;", the text the bill held.
    if (!matched) out += receipt.at(i++);
  }
  return out;
}

// Takes everything the builder needs in one go, so a later change in a store does not reach a
// receipt being built.
WebReceiptInput collectWebReceiptInput(ProviderContainer& ref, const WebReceiptArgs& args, double currentGrandTotal,
                                       int loyaltyPoints) {
  WebReceiptInput in;
  in.bill = args;
  in.currentGrandTotal = currentGrandTotal;
  in.loyaltyPoints = loyaltyPoints;
  in.receipt = ref.read(receiptSettingsProvider).state();
  in.device = ref.read(devicePrintSettingsProvider).state();
  const BusinessSettingsModel& business = ref.read(businessSettingsProvider).state();
  in.enableGst = business.enableGst;
  in.taxSettings = business.taxSettings;
  const GeneralSettingsModel& general = ref.read(generalSettingsProvider).state();
  in.dateFormat = general.dateFormat;
  in.is24HourFormat = general.is24HourFormat;
  // Without a loaded profile both fields stay unset, and the shop block falls back to its fixed
  // name.
  if (const auto profile = ref.read(shopProfileProvider).state().valueOrNull()) {
    in.profileName = profile->name;
    in.profilePhone = profile->phone;
  }
  in.orders = ref.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>{});
  const QList<CreditSettlementModel> credits = ref.read(creditSettlementsProvider).currentList();
  // Needs in.orders from above. The kept credit bills are merged in for this sum alone; the phone,
  // advance date and token lookups use the order list as loaded.
  in.credit = getCustomerCreditSummary(args.customerName, args.orderNumber, args.paymentMode, args.customerPhone,
                                       currentGrandTotal, ref.read(keptCreditBillsProvider).billsWith(in.orders),
                                       credits);
  // Read once, so the date, the token and the credit rows of one receipt agree even when it is
  // built around midnight.
  in.now = Clock::instance().now();
  return in;
}

}  // namespace tallimor
