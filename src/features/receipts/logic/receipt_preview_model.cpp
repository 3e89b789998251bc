/*
 * Turns the inputs of one bill into an ordered list of rows, the receipt as the screen shows it.
 * Builder first fills the derived values and the credit summary, then runs its section methods,
 * which append to the shared model_ from top to bottom, so the order of the calls is the layout. A
 * balance receipt and an ordinary bill share the head, the item lines and the foot but take
 * different blocks of totals. ReceiptPreviewMemo stands in front and runs the builder again only
 * when its comparison finds a changed input. The functions for customer details and cleared
 * balances read tags separated by "|".
 */
#include "features/receipts/logic/receipt_preview_model.h"

#include "core/network/api_constants.h"
#include "core/utils/image_processing.h"
#include "core/utils/paise.h"
#include "core/utils/shown_dates.h"
#include "features/customers/logic/customer_names.h"
#include "features/orders/providers/bill_history.h"
#include "features/receipts/logic/bill_charges.h"
#include "features/receipts/logic/receipt_renderer.h"
#include "features/receipts/logic/receipt_tax_summary.h"
#include "features/receipts/logic/receipt_text.h"

#include <QLocale>

namespace tallimor {

namespace {

using E = PreviewText;

// The parts value is a share, not a width: a cell of 4 beside cells of 2 and 3 takes four ninths
// of the row.
PreviewText cell(QString text, int parts = 1, Qt::Alignment align = Qt::AlignLeft, int emphasis = E::Plain,
                 PreviewColour colour = PreviewColour::Normal) {
  return PreviewText{std::move(text), emphasis, colour, align, parts};
}

PreviewText right(QString text, int parts = 1, int emphasis = E::Plain) {
  return cell(std::move(text), parts, Qt::AlignRight, emphasis);
}

// A negative zero equals 0 and is replaced by plain 0.0, so a sum that ends there prints without a
// minus sign.
QString amount2(double v) { return formatFixed(v == 0 ? 0.0 : v, 2); }

// Gives nothing when the text is absent or is not valid base64, so a bad picture leaves its row
// out and the rest of the receipt still builds.
std::optional<QImage> decodedImage(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const std::optional<QByteArray> bytes = safeBase64Decode(*text);
  if (!bytes) return std::nullopt;
  return decodeReceiptImage(*bytes);
}

// The value after `prefix` of the last trimmed part that begins with it.
std::optional<QString> lastTag(const QString& tags, QLatin1StringView prefix, bool trimParts) {
  std::optional<QString> found;
  for (const QString& raw : tags.split(QLatin1Char('|'))) {
    const QString part = trimParts ? raw.trimmed() : raw;
    if (part.startsWith(prefix)) found = part.mid(prefix.size()).trimmed();
  }
  return found;
}

// Made for a single build: it keeps references to the inputs, which must outlive it, and build()
// moves the finished model out, leaving nothing useful for a second call.
class Builder {
 public:
  // The args pointer is dereferenced here, so it must be set. simpleGst_ needs both the simple
  // template and tax worked out line by line; it makes unit prices and the subtotal include added
  // tax.
  explicit Builder(const ReceiptPreviewInputs& in)
      : in_(in),
        a_(*in.args),
        rs_(in.receipt),
        dec_(rs_.showDecimal),
        charges_(receiptCharges(a_, in.context.currentGrandTotal, instantOfferOf(in.context.currentSpecialInstructions),
                                in.business.enableGst, in.business.taxSettings)),
        simpleGst_(rs_.taxReceiptTemplate == QLatin1String("simple") && charges_.taxByLine) {}

  ReceiptPreviewModel build() {
    // Has to come first: the header rows, item lines, totals and footer read these values through
    // the values_ reference.
    model_.values = receiptBuildValues(a_, in_.context);
    model_.customerDetails = receiptCustomerDetails(a_.specialInstructions);
    // Worked out before any row because billTotals and creditRows both depend on it. When there
    // are kept credit bills they are merged into the orders first, so debts the store does not
    // list are still counted.
    credit_ = getCustomerCreditSummary(a_.customerName, a_.orderNumber, a_.paymentMode, a_.customerPhone,
                                       in_.context.currentGrandTotal,
                                       in_.keptCredit.isEmpty() ? in_.orders : withKeptBills(in_.orders, in_.keptCredit),
                                       in_.settlements);
    shopHeader();
    customerLine();
    headerRows();
    lines();
    heavyDivider();
    if (a_.isBalanceReceipt)
      balanceBlock();
    else
      billTotals();
    footer();
    return std::move(model_);
  }

 private:
  QString money(double v) const { return QStringLiteral("Rs. ") + formatPrice(v, dec_); }
  // Takes the positive amount and writes the minus itself, ahead of the currency, so callers must
  // not negate the value.
  QString less(double v) const { return QStringLiteral("-Rs. ") + formatPrice(v, dec_); }

  void add(QList<PreviewText> cells, bool band = false) {
    PreviewRow r;
    r.cells = std::move(cells);
    r.band = band;
    model_.rows << r;
  }
  void centred(QString text, int emphasis = E::Plain, PreviewColour colour = PreviewColour::Normal) {
    add({cell(std::move(text), 1, Qt::AlignHCenter, emphasis, colour)});
  }
  void pair(QString label, QString value, int emphasis = E::Plain, PreviewColour colour = PreviewColour::Normal) {
    add({cell(std::move(label), 1, Qt::AlignLeft, emphasis, colour),
         cell(std::move(value), 1, Qt::AlignRight, emphasis, colour)});
  }
  void mark(PreviewRow::Kind kind) {
    PreviewRow r;
    r.kind = kind;
    model_.rows << r;
  }
  void divider() { mark(PreviewRow::Kind::Divider); }
  void heavyDivider() { mark(PreviewRow::Kind::HeavyDivider); }
  void gap() { mark(PreviewRow::Kind::Gap); }
  void image(PreviewImage img) {
    PreviewRow r;
    r.kind = PreviewRow::Kind::Image;
    r.image = std::move(img);
    model_.rows << r;
  }
  void bytesImage(const std::optional<QString>& text, int width, int height) {
    if (auto img = decodedImage(text)) image({PreviewImage::Source::Bytes, *img, {}, width, height});
  }

  // Tags in the context win whenever they are present, even as an empty string; the bill's own
  // tags serve only when the context has none.
  std::optional<QString> currentTags() const {
    return in_.context.currentSpecialInstructions ? in_.context.currentSpecialInstructions : a_.specialInstructions;
  }

  // The shop profile's picture comes first, then the logo stored in the receipt settings, and the
  // built-in asset only when neither is set. A stored logo that cannot be decoded adds no image
  // row, but the gap below it stays.
  void shopHeader() {
    if (rs_.showLogo) {
      const QString profileImage = in_.shopProfile ? in_.shopProfile->profileImage.trimmed() : QString();
      if (!profileImage.isEmpty())
        image({PreviewImage::Source::Url, {}, ApiConstants::buildImageUrl(profileImage), 100, 0});
      else if (!rs_.logoBase64)
        image({PreviewImage::Source::Asset, {}, {}, 64, 0});
      else
        bytesImage(rs_.logoBase64, 100, 0);
      gap();
    }
    QString name = rs_.businessName;
    // "No Shop Selected" is a placeholder in the settings and counts as blank, so it never becomes
    // the heading; the profile's name takes over, or "My Shop" when there is no profile.
    if (name == QLatin1String("No Shop Selected") || name.trimmed().isEmpty())
      name = in_.shopProfile ? in_.shopProfile->name : QStringLiteral("My Shop");
    centred(name, E::Bold | E::Large);
    // The member pointer lets phone and address share one rule: the receipt's own setting wins,
    // the profile fills in when that is empty, and an empty result adds no row. GSTIN and website
    // have no such fallback.
    const auto fromProfile = [this](const QString& own, QString ShopProfileModel::*field) {
      if (!own.isEmpty() || !in_.shopProfile) return own;
      return (*in_.shopProfile).*field;
    };
    if (rs_.showPhone) {
      const QString phone = fromProfile(rs_.phoneNumber, &ShopProfileModel::phone);
      if (!phone.isEmpty()) centred(phone);
    }
    if (rs_.showAddress) {
      const QString address = fromProfile(rs_.address, &ShopProfileModel::address);
      if (!address.isEmpty()) centred(address);
    }
    if (rs_.showGst && !rs_.gstin.isEmpty()) centred(QStringLiteral("GSTIN: ") + rs_.gstin);
    if (rs_.showWebsite && !rs_.website.isEmpty()) centred(rs_.website);
  }

  // One switch, showCustomerPhone, governs the name as well as the number. The first divider is
  // drawn in any case because it also closes the shop header; the second appears only when there
  // is a customer text to close off.
  void customerLine() {
    QString text;
    if (rs_.showCustomerPhone) {
      const std::optional<QString> phone =
          resolveReceiptCustomerPhone(a_.orderNumber, in_.orders, a_.customerPhone, currentTags());
      if (a_.customerName && !a_.customerName->isEmpty() && !isPlaceholderName(*a_.customerName))
        text = QStringLiteral("Name: ") + *a_.customerName + QLatin1Char(' ');
      if (phone && !phone->isEmpty()) text += QStringLiteral("(Mob: ") + *phone + QLatin1Char(')');
      // Removes the blank left after the name when no phone follows it.
      text = text.trimmed();
    }
    divider();
    if (text.isEmpty()) return;
    centred(text, E::Bold);
    divider();
  }

  // The token is padded to two digits and never cut: 7 shows as "07" and 123 stays "123".
  void headerRows() {
    const QString token =
        QString::number(receiptTokenNumber(in_.orders, a_.orderNumber, in_.context.now)).rightJustified(2, QLatin1Char('0'));
    pair(QStringLiteral("Date: ") + values_.dateLine, receiptOrderType(a_.specialInstructions, QStringLiteral("Dine In: ")));
    pair(receiptCashierText(rs_, in_.cashierName), receiptNumberText(rs_, a_.orderNumber));
    pair(QStringLiteral("Token No: ") + token, QStringLiteral("Payment: ") + a_.paymentMode);
  }

  // The price a line shows per unit: with its tax on top when the simple
  // template lists tax-added prices.
  double unitPrice(const CartItem& line) const {
    double unit = line.price + line.modifierPrice.value_or(0);
    // A price of 100 with 5 percent added on top shows as 105; a price that already includes its
    // tax is left alone, or the tax would count twice.
    if (simpleGst_ && !isItemInclusive(line)) unit *= 1 + line.taxPercentage / 100;
    return unit;
  }

  // The caller passes the total worked out from the full unit price. The rate column is formatted
  // with decimals off whatever the setting, while the total follows showDecimal, so multiplying
  // the two printed columns need not give the printed total.
  void figures(QList<PreviewText>& row, double unit, qint64 qty, double total, int emphasis) const {
    const QString q = QString::number(qty);
    if (rs_.showRate)
      row << right(QStringLiteral("Rs. ") + formatPrice(unit, false), 2, emphasis) << right(q, 1, emphasis)
          << right(money(total), 2, emphasis);
    else
      row << right(q, 2, emphasis) << right(money(total), 3, emphasis);
  }

  // The shares of heading, item and design charge rows must agree or the columns drift apart: 4,
  // 2, 1, 2 with the rate shown and 4, 2, 3 without, nine in both cases. A change here needs the
  // same change in figures() and in the design charge row.
  void lines() {
    if (rs_.showRate)
      add({cell(QStringLiteral("Name"), 4, Qt::AlignLeft, E::Bold), right(QStringLiteral("Price"), 2, E::Bold),
           right(QStringLiteral("Qty"), 1, E::Bold), right(QStringLiteral("Total"), 2, E::Bold)},
          true);
    else
      add({cell(QStringLiteral("Name"), 4, Qt::AlignLeft, E::Bold), right(QStringLiteral("Qty"), 2, E::Bold),
           right(QStringLiteral("Total"), 3, E::Bold)},
          true);
    for (const CartItem& line : values_.orderedLines) {
      QString name = formatReceiptItemName(line.name, a_.isBalanceReceipt);
      if (line.selectedModifier && !line.selectedModifier->trimmed().isEmpty())
        name += QStringLiteral(" + ") + *line.selectedModifier;
      const double unit = unitPrice(line);
      QList<PreviewText> row{cell(name, 4, Qt::AlignLeft, E::Bold)};
      figures(row, unit, line.quantity, unit * double(line.quantity), E::Plain);
      add(row);
      // The struck-out price appears only when it is above the line's base price, so an equal or
      // lower MRP never looks like a discount.
      if (rs_.showListPrice && line.mrp && *line.mrp > line.price)
        add({cell(QStringLiteral("MRP: Rs. ") + formatPrice(*line.mrp, dec_), 1, Qt::AlignLeft, E::Strike | E::Small)});
      // On a balance receipt the custom text stands without its "Writing: " label.
      if (line.customText && !line.customText->trimmed().isEmpty())
        add({cell(a_.isBalanceReceipt ? *line.customText : QStringLiteral("Writing: ") + *line.customText, 1,
                  Qt::AlignLeft, E::Small)});
      if (line.note && !line.note->trimmed().isEmpty())
        add({cell(QStringLiteral("Note: ") + *line.note, 1, Qt::AlignLeft, E::Small)});
      const double charge = line.designingCharge.value_or(0);
      if (charge > 0) {
        // Charged once per line, whatever the quantity, as the cart adds it.
        QList<PreviewText> design{cell(QStringLiteral("Design Charge"), 4)};
        if (rs_.showRate)
          design << right(money(charge), 2) << right(QStringLiteral("1"), 1) << right(money(charge), 2);
        else
          design << right(QStringLiteral("1"), 2) << right(money(charge), 3);
        add(design);
      }
    }
  }

  // Here the grand total is the money collected now, not the whole invoice. With an invoice of
  // 1000, an advance of 300 and 700 received, the rows read 1000, 300, 700 and 700.
  void balanceBlock() {
    divider();
    pair(QStringLiteral("Total Invoice Amount"), money(in_.context.currentGrandTotal));
    // When no date can be found for the advance, the label simply omits the brackets.
    const std::optional<QDateTime> paidAt = resolveReceiptAdvanceDate(a_.orderNumber, in_.orders, currentTags());
    pair(paidAt ? QStringLiteral("Advance Paid (") + QLocale::c().toString(*paidAt, QStringLiteral("dd-MM-yy h:mm AP")) +
                      QLatin1Char(')')
                : QStringLiteral("Advance Paid"),
         money(a_.advancePaid.value_or(0)));
    pair(QStringLiteral("Balance Paid"), money(a_.cashReceived));
    pair(QStringLiteral("Grand Total"), money(a_.cashReceived), E::Bold | E::Large);
    centred(QString::fromUtf8("\u2705 Your due is cleared."), E::Bold, PreviewColour::Green);
  }

  void billTotals() {
    double subtotal = a_.subtotal;
    // Item lines in this mode already show tax-added prices, so the subtotal is summed again from
    // the same unit prices to match them. Two pieces at 100 with 5 percent added and a design
    // charge of 50 give 210 + 50 = 260.
    if (simpleGst_) {
      subtotal = 0;
      // The design charges stand among the lines, and the bill holds them.
      for (const CartItem& line : a_.items)
        subtotal += unitPrice(line) * double(line.quantity) + line.designingCharge.value_or(0);
    }
    pair(QStringLiteral("Subtotal"), money(subtotal));
    // Charges are held in whole paise and become rupees only for display, so 12550 is shown as the
    // amount 125.5. Deducted rows go through less() and get their minus there.
    for (const BillChargeRow& r : charges_.rows)
      pair(r.label, r.deducted ? less(double(r.paise) / 100) : money(double(r.paise) / 100));
    if (charges_.taxByLine) taxSummary();
    if (const auto& offer = charges_.instantOffer) pair(offer->label, less(rupeesOf(offer->paise)));
    const double advance = a_.advancePaid.value_or(0);
    if (advance > 0) pair(QStringLiteral("Advance Paid"), less(advance));
    // The advance is taken off here: a total of 1000 with 300 paid ahead prints 700. On a credit
    // bill this row is left out, and creditRows closes with the total credit due instead.
    if (!credit_.isCurrentCredit)
      pair(QStringLiteral("Grand Total"), money(in_.context.currentGrandTotal - advance), E::Bold | E::Large);
    // Counts only lines whose MRP is above the base price, leaving modifiers and design charges
    // aside: MRP 120, price 100 and quantity 3 save 60. A sum of zero adds no row.
    if (rs_.showSavings) {
      double savings = 0;
      for (const CartItem& line : a_.items)
        if (line.mrp && *line.mrp > line.price) savings += (*line.mrp - line.price) * double(line.quantity);
      if (savings > 0) pair(QStringLiteral("Total Savings"), money(savings), E::Plain, PreviewColour::Green);
    }
    if (rs_.showItemCount) pair(QStringLiteral("Total Items"), QString::number(values_.itemCount));
    creditRows();
    if (advance > 0) balanceStatus(advance);
    // A cash bill shows these rows only if an amount was actually entered, since change means
    // nothing without one. Split payments need no such flag and list both received parts, with no
    // change row.
    if (a_.paymentMode == QLatin1String("Cash") && rs_.showChangeAmount && a_.isCashEntered) {
      divider();
      pair(QStringLiteral("Cash Received"), money(a_.cashReceived));
      pair(QStringLiteral("Change Amount"), money(values_.change));
    } else if (a_.paymentMode == QLatin1String("Split Pay") && rs_.showChangeAmount) {
      divider();
      pair(QStringLiteral("Cash Received"), money(a_.cashReceived));
      pair(QStringLiteral("UPI Received"), money(a_.upiAmount));
    }
  }

  // On a credit bill the older debt, if there is one, comes first, then this bill, then their
  // total in red. On any other bill only the older debt is mentioned, and without one nothing is
  // added.
  void creditRows() {
    const auto previous = [this] {
      pair(QStringLiteral("Credit Due (until ") + credit_.previousCreditDateStr() + QLatin1Char(')'),
           money(credit_.previousCreditDue));
    };
    if (credit_.isCurrentCredit) {
      if (credit_.hasPreviousCredit()) previous();
      pair(QStringLiteral("Current Bill Credit (") + CustomerCreditSummary::currentCreditDateStr(in_.context.now) +
               QLatin1Char(')'),
           money(credit_.currentCredit));
      pair(QStringLiteral("Total Credit Due"), money(credit_.totalCreditDue()), E::Bold, PreviewColour::Red);
    } else if (credit_.hasPreviousCredit()) {
      previous();
    }
  }

  // Called only when an advance was paid. The tag test looks for "BALANCE_CLEARED" anywhere in the
  // text, so it also matches the longer "BALANCE_CLEARED_BY:" tag, from which balanceClearedText
  // takes the invoice number.
  void balanceStatus(double advance) {
    PreviewRow r;
    r.kind = PreviewRow::Kind::StatusBox;
    const QString tags = a_.specialInstructions.value_or(QString());
    if (tags.contains(QLatin1String("BALANCE_CLEARED")))
      r.cells = {cell(balanceClearedText(tags), 1, Qt::AlignHCenter, E::Bold, PreviewColour::Green)};
    else
      r.cells = {cell(QStringLiteral("Balance Due"), 1, Qt::AlignLeft, E::Bold, PreviewColour::Red),
                 cell(money(in_.context.currentGrandTotal - advance), 1, Qt::AlignRight, E::Bold, PreviewColour::Red)};
    model_.rows << r;
  }

  void taxSummary() {
    // One row per rate, whether the price held its tax or had it added.
    const ReceiptTaxGroups groups = groupReceiptTaxes(a_.items);
    // Starts from the taxes added on top and folds the included ones in. If both groups have a 5
    // percent entry, with taxable sums of 200 and 100, one row with 300 comes out, and their taxes
    // are added likewise.
    TaxGroup byRate = groups.exclusive;
    for (const auto& [rate, sums] : groups.inclusive) {
      TaxSums& s = byRate[rate];
      s.taxable += sums.taxable;
      s.tax += sums.tax;
    }
    // Without a taxed group, neither heading nor table nor divider is drawn.
    if (byRate.empty()) return;
    const TaxSplit split = taxSplitKind(in_.business.taxSettings);
    if (rs_.taxReceiptTemplate == QLatin1String("simple")) {
      // The simple layout's prices hold their tax, so its rows of tax, with
      // no table around them, are marked as no addends.
      for (const auto& [rate, sums] : byRate) {
        const QString taxable = amount2(sums.taxable);
        // The rate text is written twice in the label, after the marker and again before the
        // percent sign. The taxable amount in front is the full one in both half rows, so those
        // two must not be added together.
        const auto row = [&](const char* marker, double r, double tax) {
          const QString rt = taxRateText(r);
          pair(taxable + QLatin1String(marker) + rt + QLatin1Char(' ') + rt + QStringLiteral("% (incl.)"), amount2(tax));
        };
        const TaxCents c = taxCents(sums.tax);
        // A tax split in halves prints two rows at half the rate, so 18 becomes 9 and 9; the other
        // kinds print one row at the full rate.
        if (split == TaxSplit::Halves) {
          row("@ CGST@", rate / 2, double(c.first) / 100);
          row("@ SGST@", rate / 2, double(c.second) / 100);
        } else {
          row(split == TaxSplit::Integrated ? "@ IGST@" : "@ GST@", rate, double(c.whole) / 100);
        }
      }
      divider();
      return;
    }
    const auto rs = [](double v) { return QStringLiteral("Rs. ") + amount2(v); };
    centred(taxLabel(in_.business.taxSettings) + QStringLiteral(" Summary"), E::Bold);
    // Heading and body cells must keep the same shares. Halves use 2, 3, 3, 3, 3 and integrated
    // tax 2, 3, 6, 3, both 14 in all; with any other kind the middle columns drop out and 2, 3, 3
    // remain.
    QList<PreviewText> head{cell(QStringLiteral("GST Rate"), 2, Qt::AlignLeft, E::Bold),
                            right(QStringLiteral("Taxable"), 3, E::Bold)};
    if (split == TaxSplit::Halves)
      head << right(QStringLiteral("CGST"), 3, E::Bold) << right(QStringLiteral("SGST"), 3, E::Bold);
    else if (split == TaxSplit::Integrated)
      head << right(QStringLiteral("IGST"), 6, E::Bold);
    head << right(QStringLiteral("Total GST"), 3, E::Bold);
    add(head);
    divider();
    // Adds up the whole cents that the rows print rather than the raw taxes, so the total at the
    // foot always equals the sum of the Total GST column above it.
    qint64 totalCents = 0;
    for (const auto& [rate, sums] : byRate) {
      const TaxCents c = taxCents(sums.tax);
      const double whole = double(c.whole) / 100;
      QList<PreviewText> row{cell(formatFixed(rate, 0) + QLatin1Char('%'), 2), right(rs(sums.taxable), 3)};
      if (split == TaxSplit::Halves)
        row << right(rs(double(c.first) / 100), 3) << right(rs(double(c.second) / 100), 3);
      else if (split == TaxSplit::Integrated)
        row << right(rs(whole), 6);
      row << right(rs(whole), 3);
      add(row);
      totalCents += c.whole;
    }
    divider();
    // Tax held in the prices is in the subtotal already: marked, so nobody
    // adds it a second time on the way to the grand total.
    QString total = QStringLiteral("Total GST");
    if (const qint64 inside = taxCents(groups.inclusiveTax()).whole; inside > 0)
      total += QStringLiteral(" (") + formatPrice(rupeesOf(inside), dec_) + QStringLiteral(" incl.)");
    add({cell(total, 1, Qt::AlignLeft, E::Bold), right(rs(double(totalCents) / 100), 1, E::Bold)});
    divider();
  }

  void footer() {
    if (!values_.pickupLine.isEmpty()) centred(values_.pickupLine, E::Bold, PreviewColour::Blue);
    // One row holds both signature places, each with its own flag; with neither wanted, a gap
    // keeps the space before what follows.
    if (rs_.showCustomerSign || rs_.showCashier) {
      PreviewRow r;
      r.kind = PreviewRow::Kind::Signature;
      r.customerSign = rs_.showCustomerSign;
      r.cashierSign = rs_.showCashier;
      r.staffLoading = in_.staffLoading;
      model_.rows << r;
    } else {
      gap();
    }
    // Every line with a readable reference picture gets its own image, at a fixed height of 220
    // and with the width left to follow.
    for (const CartItem& line : a_.items)
      if (line.referenceImageBase64) bytesImage(line.referenceImageBase64, 0, 220);
    const QString reference = in_.referenceText.trimmed();
    if (!reference.isEmpty()) centred(reference);
    // Zero points are printed; a negative count suppresses the row.
    if (rs_.showLoyaltyPoints && in_.loyaltyPoints >= 0)
      centred(QStringLiteral("Loyalty Points: ") + QString::number(in_.loyaltyPoints), E::Bold);
    centred(rs_.thankYouNote.isEmpty() ? QStringLiteral("Thank You , Visit Again.") : rs_.thankYouNote);
    if (rs_.showInstagram && !rs_.instagramUsername.isEmpty())
      centred(QStringLiteral("Insta: ") + rs_.instagramUsername);
    if (rs_.showFacebook && !rs_.facebookPage.isEmpty()) centred(QStringLiteral("FB: ") + rs_.facebookPage);
    if (rs_.showQrCode && rs_.qrCodeBase64) bytesImage(rs_.qrCodeBase64, 100, 100);
    if (rs_.showPoweredByTallimor) centred(QStringLiteral("Powered by Tallimor"), E::Small);
  }

  // Members are initialised in the order declared here: charges_ reads a_, simpleGst_ reads rs_
  // and charges_, and values_ binds to a part of model_. Moving one above what it reads would use
  // it before it exists.
  const ReceiptPreviewInputs& in_;
  const ReceiptArgs& a_;
  const ReceiptSettingsModel& rs_;
  const bool dec_;
  const BillCharges charges_;
  const bool simpleGst_;
  CustomerCreditSummary credit_;
  ReceiptPreviewModel model_;
  const ReceiptBuildValues& values_ = model_.values;
};

}  // namespace

// Gaps and images add no text. A signature row has no cells of its own, so its words are derived
// from the flags, the customer's before the cashier's.
QStringList ReceiptPreviewModel::texts() const {
  QStringList out;
  for (const PreviewRow& r : rows) {
    if (r.kind == PreviewRow::Kind::Divider) out << QStringLiteral("---");
    if (r.kind == PreviewRow::Kind::HeavyDivider) out << QStringLiteral("===");
    if (r.kind == PreviewRow::Kind::Signature) {
      if (r.customerSign) out << QStringLiteral("Customer Sign");
      if (r.cashierSign) out << QStringLiteral("Authorized Sign");
    }
    for (const PreviewText& t : r.cells) out << t.text;
  }
  return out;
}

// A tag that is present without a value still yields a result, with that field empty; only when
// both tags are missing is there none.
std::optional<CustomerDetails> receiptCustomerDetails(const std::optional<QString>& tags) {
  if (!tags) return std::nullopt;
  const std::optional<QString> phone = lastTag(*tags, QLatin1StringView("PHONE:"), true);
  const std::optional<QString> address = lastTag(*tags, QLatin1StringView("DELIVERY_ADDRESS:"), true);
  if (!phone && !address) return std::nullopt;
  CustomerDetails d;
  d.phone = phone.value_or(QString());
  d.address = address.value_or(QString());
  // Looks for "http" anywhere in the address and in any letter case, so a link after some words
  // counts too.
  d.addressIsLink = d.address.toLower().contains(QLatin1String("http"));
  return d;
}

// Each missing piece falls back to a shorter text: no invoice number gives the plain wording, and
// no time, or one that does not parse as ISO, leaves the number alone. A valid time is converted
// to local time before it is formatted.
QString balanceClearedText(const QString& tags) {
  const std::optional<QString> number = lastTag(tags, QLatin1StringView("BALANCE_CLEARED_BY:"), true);
  if (!number) return QStringLiteral("Balance Cleared");
  const QString via = QStringLiteral("Cleared via Invoice ") + *number;
  const std::optional<QString> at = lastTag(tags, QLatin1StringView("CLEARED_AT:"), true);
  if (!at) return via;
  QDateTime when = QDateTime::fromString(*at, Qt::ISODateWithMs);
  if (!when.isValid()) return via;
  return via + QStringLiteral(" on ") + shown_dates::billMoment(when.toLocalTime());
}

ReceiptPreviewModel buildReceiptPreviewModel(const ReceiptPreviewInputs& in) { return Builder(in).build(); }

// Needs last_ to be set; model() checks that before calling.
bool ReceiptPreviewMemo::same(const ReceiptPreviewInputs& in) const {
  const ReceiptPreviewInputs& o = *last_;
  const ReceiptBuildContext& c = in.context;
  // Lists by identity: a store replaces its list whole on every change.
  const auto sameList = [](const auto& x, const auto& y) { return x.constData() == y.constData() && x.size() == y.size(); };
  // The args are compared by address, so a bill edited in place behind the same pointer reads as
  // unchanged. The date line is formatted afresh and held against the one in model_, so passing
  // seconds do not force a rebuild; the day is compared separately because the date line depends
  // on the chosen format.
  return o.args == in.args && o.context.dateFormat == c.dateFormat && o.context.is24HourFormat == c.is24HourFormat &&
         o.context.orderBy == c.orderBy && o.context.currentGrandTotal == c.currentGrandTotal &&
         o.context.currentSpecialInstructions == c.currentSpecialInstructions && o.loyaltyPoints == in.loyaltyPoints &&
         o.staffLoading == in.staffLoading && o.context.now.date() == c.now.date() &&
         model_.values.dateLine == receiptDateLine(c.shownTime(), c.dateFormat, c.is24HourFormat) &&
         o.referenceText == in.referenceText && o.cashierName == in.cashierName && sameList(o.orders, in.orders) &&
         sameList(o.settlements, in.settlements) && sameList(o.keptCredit, in.keptCredit) && o.receipt == in.receipt && o.business == in.business &&
         o.shopProfile == in.shopProfile;
}

// The returned reference points at the member, so the next rebuild changes what it shows. Keeping
// a copy of the inputs also keeps the old lists' data alive, so a new list cannot turn up at the
// same address and pass for the old one.
const ReceiptPreviewModel& ReceiptPreviewMemo::model(const ReceiptPreviewInputs& in) {
  if (last_ && same(in)) return model_;
  model_ = buildReceiptPreviewModel(in);
  last_ = in;
  ++builds_;
  return model_;
}

}  // namespace tallimor
