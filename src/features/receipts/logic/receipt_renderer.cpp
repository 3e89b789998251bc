/*
 * Lays a bill out as printer bytes, in text rows and pictures for paper of 48 or 32 characters a
 * line. The constructor settles what the sections share: the tags, the charges, the line order and
 * the pick-up text; render() then writes the sections from top to bottom into one encoder. Item
 * rows and the screen's subtotal take their prices from the same function, so the lines add up to
 * the figure under them. A screen bill and a queued job differ in the customer block, the charge
 * rows and the payment rows. Free functions supply the cleaned text, references, order type and
 * token number.
 */
#include "features/receipts/logic/receipt_renderer.h"

#include "core/utils/image_processing.h"
#include "core/utils/paise.h"
#include "features/customers/logic/customer_names.h"
#include "features/receipts/logic/bill_charges.h"
#include "features/receipts/logic/esc_pos_encoder.h"
#include "features/receipts/logic/qr_picture.h"
#include "features/receipts/logic/receipt_build_values.h"
#include "features/receipts/logic/receipt_tax_summary.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tallimor {

namespace {

using namespace print_styles;

// Screen has the whole bill, with discount, tax, advance and cash. Queued is handed just a
// subtotal and a grand total, so what lies between them is worked out in queuedRest().
enum class Variant { Screen, Queued };

bool isBlank(const std::optional<QString>& s) { return !s || s->trimmed().isEmpty(); }

QString padLeft(const QString& s, int width) { return s.rightJustified(width, QLatin1Char(' ')); }
QString padRight(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' ')); }

// The name test looks for a part of the word, so "Cheesecake" counts too. Lines that pass are
// sorted to the top of the bill and followed by a blank line in the item table.
bool isCakeOrMsg(const ReceiptLine& line) {
  if (line.item.name.toLower().contains(QStringLiteral("cake"))) return true;
  if (line.isCartLine && line.item.category && line.item.category->toLower().contains(QStringLiteral("cake")))
    return true;
  return !isBlank(line.item.customText);
}

QString quantityText(double q) {
  return q == std::floor(q) ? QString::number(q, 'f', 0) : QString::number(q, 'f', 2);
}

// Built for one receipt and used at once: it keeps a reference to the input, which has to outlive
// it. render() also changes state beyond the encoder, since itemTable() records the column widths
// in widest_.
class Renderer {
 public:
  Renderer(const ReceiptInput& in, Variant v)
      : in_(in), v_(v), wide_(in.paperWidth == QStringLiteral("80mm")), cpl_(wide_ ? 48 : 32),
        imageWidth_(wide_ ? 150 : 100), out_(cpl_) {
    out_.setLatinLetters(in_.latinLetters);
    const ReceiptSettingsModel& rs = in_.receipt;
    showDecimal_ = rs.showDecimal;
    simple_ = rs.taxReceiptTemplate == QStringLiteral("simple");
    balance_ = v_ == Variant::Screen && in_.isBalanceReceipt;
    // The screen's currentSpecialInstructions win when set, with specialInstructions as the
    // fallback; a queued job reads just the latter. The phone and advance date lookups use the
    // result.
    tags_ = v_ == Variant::Screen && in_.currentSpecialInstructions ? in_.currentSpecialInstructions
                                                                     : in_.specialInstructions;
    const QLocale c = QLocale::c();
    dateText_ = receiptDateLine(in_.soldAt.value_or(in_.now), in_.dateFormat, in_.is24HourFormat);
    offer_ = instantOfferOf(v_ == Variant::Screen ? in_.currentSpecialInstructions : in_.specialInstructions);
    // A queued job and a balance receipt carry no stored figures: no rows.
    charges_.taxByLine = taxChargedByLine(in_.enableGst, in_.taxSettings);
    charges_.instantOffer = instantOfferRow(offer_);
    // billCharges() replaces the whole struct, including the two fields set above, which remain in
    // force for a queued job and a balance receipt.
    if (v_ == Variant::Screen && !balance_) {
      BillChargesInput bill;
      for (const ReceiptLine& l : in_.lines)
        if (l.isCartLine) bill.lines << l.item;
      bill.enableGst = in_.enableGst;
      bill.taxSettings = in_.taxSettings;
      bill.subtotal = in_.subtotal;
      bill.discount = in_.discount;
      bill.discountName = in_.discountName;
      bill.gst = in_.gst;
      // The grand total already has the instant offer taken off, so it is added back here: 450
      // with an offer of 50 goes in as 500.
      bill.grandTotal = in_.grandTotal + offer_.amount;
      bill.instantOffer = offer_;
      charges_ = billCharges(bill);
    }
    const bool byName = rs.orderBy == QStringLiteral("name");
    struct Key {
      bool cake;
      QString name;
      qsizetype index;
    };
    QList<Key> keys;
    keys.reserve(in_.lines.size());
    for (qsizetype i = 0; i < in_.lines.size(); ++i)
      keys.append({isCakeOrMsg(in_.lines[i]), byName ? in_.lines[i].item.name.toLower() : QString(), i});
    // Equal lines keep the bill's order.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      // Cake and message lines lead whatever the order setting. When the bill is not sorted by
      // name the keys hold empty names, so the second test finds them equal.
      if (a.cake != b.cake) return a.cake;
      return a.name < b.name;
    });
    lines_.reserve(keys.size());
    for (const Key& k : keys) lines_.append(in_.lines[k.index]);
    for (const ReceiptLine& l : lines_) {
      // One pick-up text serves the whole receipt: that of the first dated line in print order,
      // which the sort above may have moved.
      if (!l.item.pickupDate) continue;
      pickup_ = QStringLiteral("Pick-up: ") + c.toString(l.item.pickupDate->date(), in_.dateFormat) +
                QStringLiteral(" at ") + l.item.pickupTime.value_or(QString());
      break;
    }
  }

  // The order of calls is the order on paper. The receipt is cut before the kitchen ticket starts,
  // so the ticket comes off as a slip of its own with a second cut.
  QByteArray render() {
    out_.reset();
    logo();
    shopHeader();
    if (v_ == Variant::Screen) screenCustomerBlock();
    else queuedCustomerBlock();
    itemTable();
    totals();
    if (charges_.taxByLine && !in_.orderNumber.toUpper().contains(QStringLiteral("EST")) && !balance_) {
      QList<CartItem> cart;
      for (const ReceiptLine& l : lines_)
        if (l.isCartLine) cart << l.item;
      printTaxSummary(out_, groupReceiptTaxes(cart), in_.taxSettings, in_.receipt.taxReceiptTemplate);
    }
    if (v_ == Variant::Screen && in_.advancePaid.value_or(0) > 0 && !balance_)
      row6(QStringLiteral("Advance Paid"), QStringLiteral("-") + price(*in_.advancePaid), plain, plainRight);
    totalTaxRow();
    savings();
    grandTotal();
    if (v_ == Variant::Screen) paymentRows();
    if (!pickup_.isEmpty()) out_.text(pickup_, boldCentred);
    signatures();
    referenceImages();
    if (v_ == Variant::Screen) referenceText(plainCentred);
    loyalty();
    closing();
    out_.cut();
    if (in_.receipt.printKotWithReceipt) kitchenTicket();
    return out_.bytes();
  }

 private:
  QString price(double v) const { return formatPrice(v, showDecimal_); }
  void separator() { out_.text(QString(cpl_, QLatin1Char('-')), plain); }
  void boldSeparator() { out_.text(QString(cpl_, QLatin1Char('=')), bold); }
  // The numbers are shares of a line: the rows in this class add up to 12, so 6 and 6 halve the
  // paper, while 8 and 4 leave a long label two thirds of it.
  void row6(const QString& l, const QString& r, PrintStyle ls, PrintStyle rs) { out_.row({{l, 6, ls}, {r, 6, rs}}); }
  void row84(const QString& l, const QString& r, PrintStyle ls, PrintStyle rs) { out_.row({{l, 8, ls}, {r, 4, rs}}); }

  bool printImage(const QImage& image) {
    try {
      // processReceiptImage() runs before the encoder is called, so a picture it rejects adds
      // nothing to the receipt and logo() can go on to the next one.
      out_.image(processReceiptImage(image, imageWidth_));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // A QR code the picture width would give fewer than two dots a square is
  // drawn again at whole dots a square, wider, within the paper: a signed
  // payment link at 100 dots has squares of one dot and does not scan.
  void printQr(const QImage& picture) {
    if (const auto code = qrModulesIn(picture)) {
      // `across` is the code with a margin of four squares on each side. With pictures of 100
      // dots, 41 squares make 49 across and need 98 dots, so the picture takes the usual path; 45
      // squares make 53 and need 106, so the code is redrawn, at three dots a square because 159
      // fits in the 384 dots of narrow paper.
      const int across = code->size + 8;
      if (imageWidth_ < 2 * across) {
        const int paperDots = cpl_ * 12;
        out_.image(qrAtDots(*code, 3 * across <= paperDots ? 3 : 2));
        return;
      }
    }
    printImage(picture);
  }

  std::optional<QImage> decodeStored(const std::optional<QString>& base64) const {
    if (!base64) return std::nullopt;
    const auto bytes = safeBase64Decode(*base64);
    if (!bytes) return std::nullopt;
    return decodeReceiptImage(*bytes);
  }

  void logo() {
    if (!in_.receipt.showLogo) return;
    bool printed = false;
    for (const QImage& source : in_.logoSources) {
      if ((printed = printImage(source))) break;
    }
    if (!printed) out_.text(QStringLiteral("[ LOGO ]"), boldCentred);
    out_.feed(1);
  }

  void shopHeader() {
    const ReceiptSettingsModel& rs = in_.receipt;
    QString name = rs.businessName;
    if (name.trimmed().isEmpty() || name == QStringLiteral("No Shop Selected"))
      name = in_.profileName.value_or(QStringLiteral("My Shop"));
    out_.text(clean(name.toUpper()),
              {true, PrintAlign::Center, name.size() <= 16 ? PrintSize::Banner : PrintSize::DoubleHeight});
    // A ticked phone or address the settings leave empty is the shop profile's,
    // as the screen shows it.
    const QString phone = rs.phoneNumber.isEmpty() ? in_.profilePhone.value_or(QString()) : rs.phoneNumber;
    const QString address = rs.address.isEmpty() ? in_.profileAddress.value_or(QString()) : rs.address;
    if (rs.showPhone && !phone.isEmpty()) out_.text(clean(phone), plainCentred);
    if (rs.showAddress && !address.isEmpty())
      for (const QString& l : wrapTextNative(clean(address), cpl_)) out_.text(l, plainCentred);
    if (rs.showGst && !rs.gstin.isEmpty()) out_.text(clean(QStringLiteral("GSTIN: ") + rs.gstin), plainCentred);
    if (rs.showWebsite && !rs.website.isEmpty()) out_.text(clean(rs.website), plainCentred);
  }

  std::optional<QString> resolvedPhone() const {
    auto p = resolveReceiptCustomerPhone(in_.orderNumber, in_.orders, in_.customerPhone, tags_);
    if (p && p->isEmpty()) return std::nullopt;
    return p;
  }

  // The names a bill is stored under when nobody was named stand for no one:
  // a reprint of a table's bill must not print "Name: Dine-in".
  bool namedCustomer() const {
    return in_.customerName && !in_.customerName->trimmed().isEmpty() && !isPlaceholderName(*in_.customerName);
  }

  // What the shop typed, without control characters, and spelled in Latin
  // letters before it is laid out on a till set to them: the spelling can be
  // longer than the script it replaces.
  QString clean(const QString& text) const {
    return in_.latinLetters ? latinLetters(sanitize(text)) : sanitize(text);
  }

  QString orderType(const QString& tableWord) const { return receiptOrderType(in_.specialInstructions, tableWord); }

  QString token() const {
    return QString::number(receiptTokenNumber(in_.orders, in_.orderNumber, in_.now)).rightJustified(2, QLatin1Char('0'));
  }

  void screenCustomerBlock() {
    separator();
    if (in_.receipt.showCustomerPhone) {
      // Name and phone share one row. The name ends in a blank for the phone to follow, and the
      // trim below takes it off when there is no phone.
      QString text;
      if (namedCustomer()) text = QStringLiteral("Name: ") + *in_.customerName + QLatin1Char(' ');
      if (auto phone = resolvedPhone()) text += QStringLiteral("(Mob: ") + *phone + QLatin1Char(')');
      if (!text.isEmpty()) {
        out_.text(text.trimmed(), boldCentred);
        separator();
      }
    }
    const QString type = orderType(QStringLiteral("Dine In: "));
    const QString date = QStringLiteral("Date: ") + dateText_;
    // A long order type would not fit beside the date. "Dine In: T12" has 12 characters and stays
    // in the row on narrow paper; "Dine In: Hall 4" has 15 and gets its own line there, but not on
    // wide paper.
    if (type.size() > (wide_ ? 18 : 12)) {
      out_.text(date, plain);
      out_.text(type, plainRight);
    } else {
      out_.row({{date, wide_ ? 7 : 8, plain}, {type, wide_ ? 5 : 4, plainRight}});
    }
    row6(receiptCashierText(in_.receipt, in_.cashierName), receiptNumberText(in_.receipt, in_.orderNumber), plain,
         plainRight);
    row6(QStringLiteral("Token No: ") + token(), QStringLiteral("Payment: ") + in_.paymentMode, plain, plainRight);
    separator();
    if (in_.partyHallText) {
      QString hall = *in_.partyHallText;
      // The label is cut out by its 12 characters, so "Party Hall : Rose" prints as "Rose"; a text
      // without it prints unchanged apart from the trim.
      const qsizetype at = hall.indexOf(QStringLiteral("Party Hall :"));
      if (at >= 0) hall.remove(at, 12);
      out_.text(hall.trimmed(), plainCentred);
      separator();
    }
  }

  void queuedCustomerBlock() {
    const ReceiptSettingsModel& rs = in_.receipt;
    // As in the header: no title with nothing after it for a bill without a number.
    if (!clean(in_.orderNumber).trimmed().isEmpty())
      out_.text(rs.receiptTitle + QLatin1Char(' ') + clean(in_.orderNumber), plainCentred);
    if (rs.showCustomerPhone) {
      if (namedCustomer()) out_.text(QStringLiteral("Customer Name: ") + *in_.customerName, boldCentred);
      if (auto phone = resolvedPhone()) out_.text(QStringLiteral("Customer Mobile: ") + *phone, boldCentred);
    }
    if (rs.showCustomerAddress && in_.deliveryAddress && !in_.deliveryAddress->isEmpty())
      out_.text(QStringLiteral("Customer Address: ") + *in_.deliveryAddress, plainCentred);
    out_.text(QStringLiteral("Date: ") + dateText_, plainCentred);
    out_.text(QStringLiteral("Payment Type: ") + in_.paymentMode, boldCentred);
    row6(orderType(QStringLiteral("Dine in : ")), QStringLiteral("Token No: ") + token(), bold, boldRight);
    separator();
  }

  // Column widths of the item table: the name takes what the figures leave.
  int itemWidth() const { return cpl_ - qtyWidth() - (in_.receipt.showRate ? priceWidth() : 0) - amountWidth(); }
  // The constants are minimum widths that widest_ can raise, so widenColumns() has to run first.
  // With rates shown and nothing widened, the name gets 48 - 6 - 8 - 12 = 22 characters on wide
  // paper and 32 - 4 - 6 - 7 = 15 on narrow.
  int qtyWidth() const { return std::max(wide_ ? 6 : 4, widest_.qty); }
  int priceWidth() const { return std::max(wide_ ? 8 : 6, widest_.price); }
  int amountWidth() const { return std::max(wide_ ? 12 : 7, widest_.amount); }
  static constexpr int kNarrowestName = 8;

  // A line's quantity and the price it was charged at.
  struct Charged {
    double qty = 0;
    double unit = 0;
  };
  // Settles a line's unit price for the column widths, the item rows and the screen's subtotal,
  // which have to agree. The simple template folds the tax of items priced without it into the
  // unit, which is why totalTax() gives nothing for that template.
  Charged charged(const ReceiptLine& line) const {
    const CartItem& it = line.item;
    const double modifierPrice = line.isCartLine ? it.modifierPrice.value_or(0) : 0;
    double unit = it.price + modifierPrice;
    if (simple_ && charges_.taxByLine && line.isCartLine && !isItemInclusive(it)) unit *= 1 + it.taxPercentage / 100;
    return {static_cast<double>(it.quantity), unit};
  }

  // A figure wider than its column widens that column for the whole table,
  // header included, so every row's figures stand under their heading.
  void widenForFigures(double qty, double unit, double amount) {
    // The extra 1 is the blank before the figure: on narrow paper a quantity of 1250 needs 5
    // characters and raises the column from 4 to 5.
    widest_.qty = std::max(widest_.qty, static_cast<int>(quantityText(qty).size()) + 1);
    widest_.price = std::max(widest_.price, static_cast<int>(price(unit).size()) + 1);
    widest_.amount = std::max(widest_.amount, static_cast<int>(price(amount).size()) + 1);
  }
  // Goes over the lines before the header is written, since a row that is already out cannot be
  // widened later. A design charge counts as a row with a quantity of 1, just as itemTable()
  // prints it.
  void widenColumns() {
    for (const ReceiptLine& line : lines_) {
      const Charged c = charged(line);
      widenForFigures(c.qty, c.unit, c.unit * c.qty);
      const double charge = line.item.designingCharge.value_or(0);
      if (charge > 0) widenForFigures(1, charge, charge);
    }
  }

  // Centres the quantity: "2" in 6 characters is first padded to (1 + 6) / 2 = 3 on the left, then
  // to 6 on the right, giving two blanks, the digit and three blanks.
  QString qtyColumn(const QString& q) const {
    return padRight(padLeft(q, (static_cast<int>(q.size()) + qtyWidth()) / 2), qtyWidth());
  }

  // Wrapped text in the item column; the first line carries the figures. A
  // line without a name still prints its figures.
  // Figures wider than their columns narrow the name, which wraps; when too
  // little is left for a name, the figures take the line under it.
  void figuresLines(const QString& text, const QString& figures) {
    const int nameWidth = std::min(itemWidth(), cpl_ - static_cast<int>(figures.size()));
    // The quantity stands two blanks clear of the name, or it reads as part of it.
    const int lead = static_cast<int>(figures.size() - QStringView(figures).trimmed().size());
    // `lead` is the number of blanks the figures already start with. On narrow paper a "2" is laid
    // out with one blank before it, so the name gives up one more: 15 - 1 = 14. On wide paper
    // there are two already and the name keeps its 22.
    const int room = nameWidth - std::max(0, 2 - lead);
    // A word wider than the name's column would be cut: the name takes whole lines instead.
    if (room < kNarrowestName || longestWord(text) > room) {
      // Here the name uses the full paper width and the figures stand alone beneath it, pushed
      // right so that they still end at the paper's edge.
      for (const QString& l : wrapTextNative(text, cpl_)) out_.text(l, plain);
      out_.text(padLeft(figures, cpl_), plain);
      return;
    }
    QStringList wrapped = wrapTextNative(text, room);
    if (wrapped.isEmpty()) wrapped << QString();
    for (qsizetype i = 0; i < wrapped.size(); ++i)
      out_.text(padRight(wrapped[i], nameWidth) + (i == 0 ? figures : QString()), plain);
  }

  // A figure right-aligned in its column, with at least one blank before it.
  static QString figureColumn(const QString& figure, int width) {
    // The minimum of one blank matters for the offer figure of queuedExtras(): its minus sign is
    // not counted by widenColumns(), so it can be wider than the column.
    return padLeft(figure, std::max(width, static_cast<int>(figure.size()) + 1));
  }

  QString figures(double quantity, double unit, double amount) const {
    const QString q = quantityText(quantity);
    // Centring needs at least two spare blanks. "12.50" in 6 characters has just one and would be
    // centred hard against the name, so it is right-aligned instead.
    QString s = q.size() + 1 < qtyWidth() ? qtyColumn(q) : padLeft(q, qtyWidth());
    // The price as charged: 24999.50 never reads 25000.
    if (in_.receipt.showRate) s += figureColumn(price(unit), priceWidth());
    return s + figureColumn(price(amount), amountWidth());
  }

  // Lines of at most `width`, or of the paper's width where a word would not fit in `width` whole.
  QStringList wrapWhole(const QString& text, int width) const {
    return wrapTextNative(text, longestWord(text) > width ? cpl_ : width);
  }

  static int longestWord(const QString& text) {
    int longest = 0;
    for (const QString& w : text.split(QLatin1Char(' '))) longest = std::max(longest, int(w.size()));
    return longest;
  }

  void boldWrapped(const QString& text) {
    for (const QString& l : wrapWhole(clean(text), itemWidth())) out_.text(l, bold);
  }

  void itemTable() {
    const ReceiptSettingsModel& rs = in_.receipt;
    widenColumns();
    QString header = qtyColumn(QStringLiteral("Qty"));
    if (rs.showRate) header += padLeft(QStringLiteral("Price"), priceWidth());
    header += padLeft(QStringLiteral("Amount"), amountWidth());
    // Too little room for a name: names take their own lines, as in the rows.
    if (itemWidth() < kNarrowestName) {
      out_.text(QStringLiteral("Item"), bold);
      out_.text(padLeft(header, cpl_), bold);
    } else {
      out_.text(padRight(QStringLiteral("Item"), itemWidth()) + header, bold);
    }
    separator();
    for (const ReceiptLine& line : lines_) {
      const CartItem& it = line.item;
      const auto [qty, unit] = charged(line);
      QString name = formatReceiptItemName(it.name, balance_);
      if (line.isCartLine && !isBlank(it.selectedModifier)) name += QStringLiteral(" + ") + *it.selectedModifier;
      figuresLines(clean(name), figures(qty, unit, unit * qty));
      if (v_ == Variant::Queued) queuedExtras(line, qty);
      if (rs.showListPrice && line.isCartLine && it.mrp && *it.mrp > it.price)
        out_.text(clean(QStringLiteral("MRP: ") + price(*it.mrp)), plain);
      const double charge = it.designingCharge.value_or(0);
      // The cart charges the design once per line, whatever the quantity.
      if (charge > 0) figuresLines(QStringLiteral("Design Charge"), figures(1, charge, charge));
      if (!isBlank(it.customText))
        boldWrapped((balance_ ? QString() : QStringLiteral("Msg: ")) + *it.customText);
      if (!isBlank(it.note)) boldWrapped(QStringLiteral("Note: ") + *it.note);
      if (isCakeOrMsg(line)) out_.feed(1);
    }
    separator();
  }

  // The modifier and offer rows only a queued job prints.
  void queuedExtras(const ReceiptLine& line, double qty) {
    const CartItem& it = line.item;
    const double modifierPrice = line.isCartLine ? it.modifierPrice.value_or(0) : 0;
    if (it.selectedModifier && !it.selectedModifier->isEmpty()) {
      QString text = QStringLiteral("    + ") + *it.selectedModifier;
      if (modifierPrice > 0) text += QStringLiteral(" (Rs. ") + price(modifierPrice) + QLatin1Char(')');
      for (const QString& l : wrapWhole(clean(text), itemWidth())) out_.text(l, plain);
    }
    const double offer = line.isCartLine ? it.itemOffer.value_or(0) : 0;
    if (offer > 0) {
      // The percentage is of the price with its modifier, over the quantity: (200 + 20) * 2 at 10%
      // shows -44. The line's amount above is not lowered by it.
      const double off = (it.price + modifierPrice) * qty * offer / 100;
      const QString figure = figureColumn(QStringLiteral("-") + price(off), amountWidth());
      out_.text(padRight(QStringLiteral("    - Offer (") + formatFixed(offer, 0) + QStringLiteral("%)"),
                         cpl_ - static_cast<int>(figure.size())) +
                    figure,
                plain);
    }
  }

  double subtotal() const {
    // A queued job prints the subtotal it was handed. queuedRest() starts from the same figure,
    // and the two have to match for the paper to add up to its total.
    if (v_ == Variant::Queued) return in_.subtotal;
    double sum = 0;
    for (const ReceiptLine& line : lines_) {
      const Charged c = charged(line);
      // A line's offer mark is shown, not charged: the cart bills the price,
      // so the subtotal under the lines is what was charged for them.
      sum += c.unit * c.qty;
      sum += line.item.designingCharge.value_or(0);
    }
    return sum;
  }

  void totals() {
    if (!balance_) {
      double qty = 0;
      for (const ReceiptLine& l : lines_) qty += static_cast<double>(l.item.quantity);
      row6(QStringLiteral(" Total Qty: ") + quantityText(qty), QStringLiteral("Sub ") + price(subtotal()), plain,
           plainRight);
    }
    if (v_ == Variant::Queued || !simple_) separator();
    // What the customer is charged besides the goods, one row each, so the
    // paper adds up to its grand total.
    for (const BillChargeRow& r : charges_.rows)
      row84(clean(r.label), (r.deducted ? QStringLiteral("-") : QString()) + price(double(r.paise) / 100), plain,
            plainRight);
    if (!charges_.rows.isEmpty()) separator();
    queuedRest();
    if (const auto& offer = charges_.instantOffer) {
      row84(offer->label, QStringLiteral("-") + price(rupeesOf(offer->paise)), plain, plainRight);
      separator();
    }
  }

  // A queued job is handed only its subtotal and its total, not the tax,
  // fees and discount between them; they stand in one row so that the paper
  // still adds up to its total.
  void queuedRest() {
    if (v_ != Variant::Queued) return;
    const auto& offer = charges_.instantOffer;
    const auto tax = totalTax();
    // Worked in whole paise, so that the test for zero is exact. The total has the offer taken off
    // and the tax on top added, and both get rows of their own: a subtotal of 200, a total of 220,
    // an offer of 10 and 10 of tax on top leave 20 + 10 - 10 = 20 for this row. Tax inside the
    // prices is in the subtotal already and is not taken off again.
    const qint64 rest = paiseOf(in_.grandTotal) - paiseOf(in_.subtotal) + (offer ? offer->paise : 0) -
                        (tax ? paiseOf(tax->tax) - tax->inside : 0);
    if (rest == 0) return;
    row84(QStringLiteral("Tax, Charges & Discount"),
          (rest < 0 ? QStringLiteral("-") : QString()) + price(rupeesOf(rest < 0 ? -rest : rest)), plain, plainRight);
    separator();
  }

  struct TotalTax {
    double tax = 0;
    qint64 inside = 0;  // paise of it the prices hold
  };
  // Both queuedRest() and totalTaxRow() ask here, so the rest leaves out the same tax that gets a
  // row. nullopt means there is no such row: tax is not charged by line, the receipt is a balance
  // or simple one, or the tax is not above zero.
  std::optional<TotalTax> totalTax() const {
    if (!charges_.taxByLine || balance_ || simple_) return std::nullopt;
    QList<CartItem> cart;
    for (const ReceiptLine& l : lines_)
      if (l.isCartLine) cart << l.item;
    const ReceiptTaxGroups groups = groupReceiptTaxes(cart);
    const double tax = groups.totalTax();
    if (!(tax > 0)) return std::nullopt;
    return TotalTax{tax, taxCents(groups.inclusiveTax()).whole};
  }

  void totalTaxRow() {
    const auto t = totalTax();
    if (!t) return;
    const double tax = t->tax;
    // Tax held in the prices is in the subtotal already: marked, so nobody
    // adds it a second time on the way to the grand total.
    QString label = QStringLiteral("Total GST");
    if (const qint64 inside = t->inside; inside > 0)
      label = markedInside(label, QStringLiteral("(") + price(rupeesOf(inside)) + QStringLiteral(" incl.)"), cpl_ / 2);
    row6(label, price(tax), bold, boldRight);
  }

  void savings() {
    if (!in_.receipt.showSavings) return;
    double sum = 0;
    for (const ReceiptLine& l : lines_) {
      // An MRP of 120 on a price of 100 with a quantity of 3 adds 60. Lines without an MRP above
      // their price add nothing rather than lowering the sum.
      if (l.isCartLine && l.item.mrp && *l.item.mrp > l.item.price)
        sum += (*l.item.mrp - l.item.price) * static_cast<double>(l.item.quantity);
    }
    if (sum > 0) row6(QStringLiteral("Total Savings"), price(sum), bold, boldRight);
  }

  // The cases are tested in order, and the first match decides the ending: a balance payment, an
  // advance, a bill on credit, then a plain bill. A bill with an advance thus shows its balance
  // due even if it is on credit.
  void grandTotal() {
    const CustomerCreditSummary& credit = in_.credit;
    const double advance = v_ == Variant::Screen ? in_.advancePaid.value_or(0) : 0;
    if (balance_) {
      row6(QStringLiteral("Total Invoice"), price(in_.grandTotal), bold, boldRight);
      const auto at = resolveReceiptAdvanceDate(in_.orderNumber, in_.orders, tags_);
      const QString date = at ? QLocale::c().toString(*at, QStringLiteral("dd-MM-yy h:mm AP")) : QString();
      if (!wide_) {
        row6(QStringLiteral("Advance Paid"), price(advance), bold, boldRight);
        if (!date.isEmpty()) out_.text(QStringLiteral(" (") + date + QLatin1Char(')'), plain);
      } else {
        row84(date.isEmpty() ? QStringLiteral("Advance Paid") : QStringLiteral("Advance Paid (") + date + QLatin1Char(')'),
              price(advance), bold, boldRight);
      }
      row6(QStringLiteral("Balance Paid"), price(in_.cashReceived), bold, boldRight);
      boldSeparator();
      // Here the grand total is what was received now, not the invoice: 1000 with 400 paid in
      // advance and 600 received closes with 600.
      row6(QStringLiteral("Grand Total"), price(in_.cashReceived), total, totalRight);
      boldSeparator();
      out_.feed(1);
      out_.text(QStringLiteral("Your due is cleared."), boldCentred);
    } else if (advance > 0) {
      // An advance bill's "Grand Total" is what is still to pay, as its BALANCE DUE.
      const QString due = price(in_.grandTotal - advance);
      boldSeparator();
      row6(QStringLiteral("Grand Total"), due, bold, boldRight);
      boldSeparator();
      out_.feed(1);
      row6(QStringLiteral("BALANCE DUE"), due, total, totalRight);
      boldSeparator();
    } else if (credit.isCurrentCredit) {
      separator();
      if (credit.hasPreviousCredit())
        row84(QStringLiteral("Credit Due (") + credit.previousCreditDateStr() + QLatin1Char(')'),
              price(credit.previousCreditDue), plain, plainRight);
      row84(QStringLiteral("Current Credit (") + CustomerCreditSummary::currentCreditDateStr(in_.now) + QLatin1Char(')'),
            price(credit.currentCredit), plain, plainRight);
      boldSeparator();
      row6(QStringLiteral("TOTAL CREDIT DUE"), price(credit.totalCreditDue()), total, totalRight);
      boldSeparator();
    } else {
      boldSeparator();
      row6(QStringLiteral("Grand Total"), price(in_.grandTotal), total, totalRight);
      boldSeparator();
      // An older debt is shown below the total of a bill that is not itself on credit, and is not
      // added to that total.
      if (credit.hasPreviousCredit()) {
        row84(QStringLiteral("Credit Due (") + credit.previousCreditDateStr() + QLatin1Char(')'),
              price(credit.previousCreditDue), bold, boldRight);
        separator();
      }
    }
  }

  void paymentRows() {
    if (in_.paymentMode == QStringLiteral("Cash") && in_.receipt.showChangeAmount && in_.isCashEntered) {
      // Change does not go below zero: 500 received on 430 gives 70, and 400 received gives 0.
      const double change = in_.cashReceived > in_.grandTotal ? in_.cashReceived - in_.grandTotal : 0;
      row6(QStringLiteral("Cash Received"), price(in_.cashReceived), plain, plainRight);
      row6(QStringLiteral("Change Amount"), price(change), plain, plainRight);
    } else if (in_.paymentMode == QStringLiteral("Split Pay")) {
      row6(QStringLiteral("Cash Amount"), price(in_.cashReceived), plain, plainRight);
      row6(QStringLiteral("UPI Amount"), price(in_.upiAmount), plain, plainRight);
    }
  }

  void signatures() {
    const bool customer = in_.receipt.showCustomerSign;
    const bool cashier = in_.receipt.showCashier;
    if (!customer && !cashier) return;
    out_.feed(1);
    if (customer && cashier) {
      // Both forms fill the line exactly: 13 + 20 + 15 = 48 characters on wide paper and 13 + 4 +
      // 15 = 32 on narrow. A longer wording would need fewer blanks.
      out_.text(wide_ ? QStringLiteral("Customer Sign") + QString(20, QLatin1Char(' ')) + QStringLiteral("Authorized Sign")
                      : QStringLiteral("Customer Sign    Authorized Sign"),
                plain);
    } else if (customer) {
      out_.text(QStringLiteral("Customer Sign"), plain);
    } else {
      out_.text(QString(cpl_ - 15, QLatin1Char(' ')) + QStringLiteral("Authorized Sign"), plain);
    }
    separator();
  }

  void referenceImages() {
    for (const ReceiptLine& l : lines_) {
      if (!l.isCartLine || !l.item.referenceImageBase64) continue;
      const auto image = decodeStored(l.item.referenceImageBase64);
      if (!image) continue;
      // Prepared before the first feed, so a picture that fails leaves no blank lines behind.
      QImage prepared;
      try {
        prepared = processReceiptImage(*image, imageWidth_);
      } catch (const std::exception&) {
        continue;
      }
      out_.feed(1);
      out_.image(prepared);
      out_.feed(1);
    }
  }

  void referenceText(PrintStyle style) {
    // Goes by in_.lines, so references follow the bill's order and not the sorted one. The text
    // ends in a newline, and the empty piece the split makes of it is skipped.
    const QString text = referenceDisplayText(in_.lines, in_.customerPhone);
    if (text.isEmpty()) return;
    out_.feed(1);
    for (const QString& l : text.split(QLatin1Char('\n')))
      if (!l.trimmed().isEmpty()) out_.text(l.trimmed(), style);
  }

  void loyalty() {
    // A count of 0 is printed, which is also what a failed lookup leaves in a queued job; a
    // negative count leaves the row out.
    if (!in_.receipt.showLoyaltyPoints || in_.loyaltyPoints < 0) return;
    out_.text(QStringLiteral("Loyalty Points: ") + QString::number(in_.loyaltyPoints), boldCentred);
    out_.feed(1);
  }

  void closing() {
    const ReceiptSettingsModel& rs = in_.receipt;
    const QString note = rs.thankYouNote.isEmpty() ? QStringLiteral("Thank You , Visit Again.") : rs.thankYouNote;
    // clean() keeps line breaks, so a note typed on several lines is printed on several. The trim
    // also takes off a carriage return left by Windows line ends.
    for (const QString& l : clean(note).split(QLatin1Char('\n')))
      if (!l.trimmed().isEmpty()) out_.text(l.trimmed(), boldCentred);
    if (rs.showInstagram && !rs.instagramUsername.isEmpty())
      out_.text(clean(QStringLiteral("Insta: ") + rs.instagramUsername), plainCentred);
    if (rs.showFacebook && !rs.facebookPage.isEmpty())
      out_.text(clean(QStringLiteral("FB: ") + rs.facebookPage), plainCentred);
    if (rs.showQrCode && rs.qrCodeBase64) {
      if (const auto qr = decodeStored(rs.qrCodeBase64)) printQr(*qr);
    }
    if (rs.showPoweredByTallimor) {
      out_.feed(1);
      out_.text(QStringLiteral("Powered by Tallimor"), plainCentred);
    }
  }

  void kitchenTicket() {
    // Static, so the pattern is compiled once. It takes a mark such as " (10% OFF)" off the name,
    // with the blanks before it.
    static const QRegularExpression offerMark(QStringLiteral("\\s*\\(\\d+%\\s*OFF\\)"));
    out_.text(QStringLiteral("*** KOT ***"), banner);
    out_.feed(1);
    out_.text(QStringLiteral("Date: ") + dateText_, plainCentred);
    out_.text(QStringLiteral("Order ID: ") + in_.orderNumber, plainCentred);
    if (!pickup_.isEmpty()) out_.text(pickup_, boldCentred);
    separator();
    out_.row({{QStringLiteral("Qty"), 2, bold}, {QStringLiteral("Item"), 10, bold}});
    separator();
    for (const ReceiptLine& l : lines_) {
      const CartItem& it = l.item;
      out_.row({{QString::number(it.quantity), 2, plain},
                {clean(cleanItemName(it.name).remove(offerMark)), 10, plain, true}});
      auto under = [this](const QString& text) { out_.row({{QString(), 2, plain}, {clean(text), 10, plain, true}}); };
      if (!isBlank(it.selectedModifier)) under(QStringLiteral("  + ") + *it.selectedModifier);
      if (!isBlank(it.customText)) under(QStringLiteral("Msg: ") + *it.customText);
      if (!isBlank(it.note)) under(QStringLiteral("Note: ") + *it.note);
    }
    separator();
    referenceImages();
    if (v_ == Variant::Screen) referenceText(boldCentred);
    out_.feed(2);
    out_.cut();
  }

  const ReceiptInput& in_;
  Variant v_;
  // wide_, cpl_, imageWidth_ and out_ are initialised in the order they are declared, and the
  // later ones use the earlier. Moving one of them above its source would make it read an unset
  // value.
  bool wide_;
  int cpl_;
  int imageWidth_;
  EscPosEncoder out_;
  bool showDecimal_ = false;
  bool simple_ = true;
  bool balance_ = false;
  std::optional<QString> tags_;
  QString dateText_;
  InstantOffer offer_;
  BillCharges charges_;
  QList<ReceiptLine> lines_;
  QString pickup_;
  // Characters needed by the widest figure of each column, its leading blank included. While these
  // are 0, before widenColumns() has run, the width functions return their minimums.
  struct {
    int qty = 0;
    int price = 0;
    int amount = 0;
  } widest_;
};

}  // namespace

// Keeps control characters out of the byte stream, where the printer would take one such as ESC
// for the start of a command. Tabs are control characters as well, so they are turned to blanks
// before that test. Line breaks pass through, because closing() splits on them.
QString sanitize(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\r') {
      out += c;
    } else if (u == u'\t' || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph) {
      // "Tea<tab>Masala" is two words, not one.
      out += QLatin1Char(' ');
    } else if (c.category() != QChar::Other_Control) {
      out += c;
    }
  }
  return out;
}

QString referenceDisplayText(const QList<ReceiptLine>& lines, const std::optional<QString>& customerPhone) {
  QStringList refs;
  for (const ReceiptLine& l : lines) {
    if (isBlank(l.item.reference)) continue;
    // Trimmed before the comparison, so "Board 2" and "Board 2 " count once. Upper and lower case
    // still make two different references.
    const QString r = l.item.reference->trimmed();
    if (!refs.contains(r)) refs << r;
  }
  QString out;
  for (const QString& r : refs) {
    const QString lower = r.toLower();
    if (lower.contains(QStringLiteral("whatsapp")))
      out += QStringLiteral("Refer with WhatsApp: ") + customerPhone.value_or(QString());
    else if (lower.contains(QStringLiteral("catalogue")))
      out += r;
    else
      out += QStringLiteral("Reference: ") + r;
    out += QLatin1Char('\n');
  }
  return out;
}

namespace {

// A creation time as a local wall-clock stamp, ordered like the instants.
// Stored times are already local; converting each one would cost a time-zone
// lookup per order on every print.
struct LocalStamp {
  qint64 day = 0;
  int msecs = 0;
  bool operator<(const LocalStamp& o) const { return day != o.day ? day < o.day : msecs < o.msecs; }
};

LocalStamp localStamp(const QDateTime& t) {
  const QDateTime local = t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
  return {local.date().toJulianDay(), local.time().msecsSinceStartOfDay()};
}

}  // namespace

// Later tags win, as the loop does not stop at a match. With "Dine In: " as the table word,
// "TABLE: 5" gives "Dine In: 5". Without a table or delivery tag the bill is a pickup.
QString receiptOrderType(const std::optional<QString>& specialInstructions, const QString& tableWord) {
  QString type = QStringLiteral("Pickup");
  if (!specialInstructions) return type;
  for (const QString& part : specialInstructions->split(QLatin1Char('|'))) {
    if (part.startsWith(QStringLiteral("TABLE:"))) {
      type = tableWord + part.mid(6).trimmed();
    } else if (part.startsWith(QStringLiteral("DELIVERY_ADDRESS:"))) {
      const QString rest = part.mid(17);
      type = QStringLiteral("Delivery: ") +
             (rest.toLower().contains(QStringLiteral("http")) ? QStringLiteral("Check Google Map Link") : rest.trimmed());
    }
  }
  return type;
}

// Gives the stored token of the bill if it is a whole number, otherwise its place among that day's
// orders by creation time, with cancelled ones left out. A bill not in that list gets the next
// number: with four orders that day it is 5, and with no orders loaded it is 1.
qint64 receiptTokenNumber(const QList<OrderModel>& orders, const QString& orderNumber, const QDateTime& now) {
  // One walk over a possibly long history, keeping only a small stamp per
  // order: the bill's day is known only once the bill is found.
  struct DayOrder {
    LocalStamp at;
    qsizetype index;
  };
  std::vector<DayOrder> stamps;
  stamps.reserve(size_t(orders.size()));
  qint64 day = now.date().toJulianDay();
  bool found = false;
  for (qsizetype i = 0; i < orders.size(); ++i) {
    const OrderModel& o = orders[i];
    const bool valid = o.createdAt.isValid();
    const LocalStamp at = valid ? localStamp(o.createdAt) : LocalStamp{};
    // Comes before the tests for time and status, so a cancelled bill still sets the day to count
    // on.
    if (!found && o.orderNumber == orderNumber) {
      found = true;
      // A bill whose time cannot be read counts as today's.
      if (valid) day = at.day;
    }
    if (!valid) continue;
    if (o.status.size() == 9 && o.status.compare(QLatin1String("cancelled"), Qt::CaseInsensitive) == 0) continue;
    stamps.push_back({at, i});
  }
  std::vector<DayOrder> dayOrders;
  for (const DayOrder& d : stamps)
    if (d.at.day == day) dayOrders.push_back(d);
  std::stable_sort(dayOrders.begin(), dayOrders.end(),
                   [](const DayOrder& a, const DayOrder& b) { return a.at < b.at; });
  for (size_t i = 0; i < dayOrders.size(); ++i) {
    const OrderModel& o = orders[dayOrders[i].index];
    if (o.orderNumber != orderNumber) continue;
    if (o.tokenNumber) {
      bool ok = false;
      const double v = o.tokenNumber->trimmed().toDouble(&ok);
      // "12" and "12.0" give 12; "A7" and "7.5" are turned down here and fall through to the place
      // in the day.
      if (ok && std::isfinite(v) && v == std::floor(v)) return static_cast<qint64>(v);
    }
    return qint64(i) + 1;
  }
  return qint64(dayOrders.size()) + 1;
}

QByteArray renderScreenReceipt(const ReceiptInput& input) { return Renderer(input, Variant::Screen).render(); }

QByteArray renderQueuedReceipt(const ReceiptInput& input) { return Renderer(input, Variant::Queued).render(); }

}  // namespace tallimor
