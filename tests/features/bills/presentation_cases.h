#pragma once

// The bills every presentation of a bill's totals is run on, each with its
// figures worked out by hand in whole paise, and the reader that takes a
// totals block apart into the rows a customer would add up.

#include "core/providers/business_settings_provider.h"
#include "features/counter/models/cart_item.h"
#include "features/offers/models/offer_model.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

namespace tallimor::test {

// What a bill must show, in paise, written out by hand for each case.
struct BillFigures {
  qint64 goods = 0;     // the lines' prices times quantities, and their design charges
  qint64 discount = 0;  // offers and the setting together, never above the goods
  qint64 taxOnTop = 0;  // tax added to prices that do not hold it
  qint64 taxInside = 0;  // tax the prices already hold
  qint64 chargesAndRoundOff = 0;  // fees and the round-off, signed
  qint64 grand = 0;
};

struct BillCase {
  const char* name;
  QList<CartItem> lines;
  const char* taxSettings = "-";  // "-": no tax
  const char* discount = "-";
  const char* deliveryFee = "-";
  bool roundOff = false;
  bool simpleTemplate = false;  // the paper's simple tax layout: prices shown with the tax on top
  QList<OfferModel> offers;
  const char* mode = "Cash";
  qint64 cashPaise = 0;
  qint64 upiPaise = 0;
  BillFigures want;
};

inline CartItem billLine(const char* name, double price, qint64 qty, double rate = 0, bool inclusive = false) {
  CartItem c;
  c.id = QString::fromLatin1(name);
  c.name = QString::fromLatin1(name);
  c.price = price;
  c.quantity = qty;
  c.taxPercentage = rate;
  c.isTaxInclusive = inclusive;
  return c;
}

inline OfferModel flatOffer(const char* title, double amount) {
  OfferModel o;
  o.title = QString::fromLatin1(title);
  o.offerType = OfferModel::kThreshold;
  o.discountValue = amount;
  o.minOrderValue = 0;
  return o;
}

inline BusinessSettingsModel settingsOf(const BillCase& c) {
  BusinessSettingsModel s = BusinessSettingsModel::defaultSettings();
  s.enableGst = QString::fromLatin1(c.taxSettings) != QLatin1String("-");
  s.taxSettings = QString::fromLatin1(c.taxSettings);
  s.discountSettings = QString::fromLatin1(c.discount);
  s.deliveryFeeSettings = QString::fromLatin1(c.deliveryFee);
  s.packingFeeSettings = s.serviceFeeSettings = s.othersFeeSettings = QStringLiteral("-");
  s.roundOff = c.roundOff;
  return s;
}

// The goods as a presentation shows them: the simple layout prints each price
// with the tax that comes on top of it, so its subtotal holds that tax.
inline qint64 shownGoods(const BillCase& c) {
  return c.simpleTemplate ? c.want.goods + c.want.taxOnTop : c.want.goods;
}

inline QList<BillCase> billCases() {
  const CartItem bun = billLine("Bun", 30, 1);
  const CartItem tart = billLine("Fruit Tart", 12.75, 3);  // 38.25
  const CartItem cake = billLine("Plum Cake", 105, 1, 5, true);  // holds 5.00 of tax
  const CartItem coffee = billLine("Cold Coffee", 100, 2, 18);   // 36.00 on top
  QList<BillCase> cases;
  // 50 off 30: the discount stops at the goods.
  cases.append({"discount above the bill", {bun}, "-", "50", "-", false, false, {}, "Cash", 0, 0,
                {3000, 3000, 0, 0, 0, 0}});
  // 150 % of 30 is 45, cut to 30.
  cases.append({"percentage above the bill", {bun}, "-", "150%", "-", false, false, {}, "Cash", 0, 0,
                {3000, 3000, 0, 0, 0, 0}});
  // An offer of 20 leaves 10 for a setting of 20.
  cases.append({"offer and setting above the bill", {bun}, "-", "20", "-", false, false, {flatOffer("Festive", 20)},
                "Cash", 0, 0, {3000, 3000, 0, 0, 0, 0}});
  // 30 + 1.50 tax − 30 discount + 10 delivery.
  cases.append({"discount above the bill, tax on top and a fee", {bun}, "GST (5%)", "50", "10", false, false, {}, "Cash",
                0, 0, {3000, 3000, 150, 0, 1000, 1150}});
  // 105 (5.00 inside) + 200 + 36.00 on top.
  cases.append({"inclusive and exclusive tax by line", {cake, coffee}, "CGST & SGST (Customized)", "-", "-", false, false,
                {}, "Cash", 0, 0, {30500, 0, 3600, 500, 0, 34100}});
  cases.append({"inclusive and exclusive tax by line, simple layout", {cake, coffee}, "IGST (Customized)", "-", "-",
                false, true, {}, "Cash", 0, 0, {30500, 0, 3600, 500, 0, 34100}});
  // 12 % of 38.25 is 4.59.
  cases.append({"the shop's rate on prices with paise", {tart}, "IGST (12%)", "-", "-", false, false, {}, "Cash", 0, 0,
                {3825, 0, 459, 0, 0, 4284}});
  // 38.25 + 10 = 48.25, rounded to 48: the row holds 10 − 0.25.
  cases.append({"a fee with round-off down", {tart}, "-", "-", "10", true, false, {}, "Cash", 0, 0,
                {3825, 0, 0, 0, 975, 4800}});
  cases.append({"a fee without round-off", {tart}, "-", "-", "10", false, false, {}, "Cash", 0, 0,
                {3825, 0, 0, 0, 1000, 4825}});
  // 2 × 12.75 = 25.50, rounded up to 26.
  cases.append({"round-off up and nothing else", {billLine("Fruit Tart", 12.75, 2)}, "-", "-", "-", true, false, {},
                "Cash", 0, 0, {2550, 0, 0, 0, 50, 2600}});
  // A design charge is charged once on its line, untaxed, and is part of the
  // goods: 200 + 30, 36.00 of tax on the coffee alone.
  CartItem designed = coffee;
  designed.designingCharge = 30;
  cases.append({"a design charge on a taxed line", {designed}, "IGST (Customized)", "-", "-", false, false, {}, "Cash",
                0, 0, {23000, 0, 3600, 0, 0, 26600}});
  // The simple layout shows the coffee at 236 and the charge beside it: 266.
  cases.append({"a design charge on a taxed line, simple layout", {designed, cake}, "CGST & SGST (Customized)", "-",
                "-", false, true, {}, "Cash", 0, 0, {33500, 0, 3600, 500, 0, 37100}});
  cases.append({"split pay", {billLine("Thali", 250, 2)}, "-", "-", "-", false, false, {}, "Split Pay", 30000, 20000,
                {50000, 0, 0, 0, 0, 50000}});
  return cases;
}

// One row of a totals block: its label and its amount as a customer adds it.
struct ReadRow {
  QString label;
  qint64 paise = 0;  // negative for a deducted row
  int line = 0;      // where it stood in the presentation, from 1
};

// A totals block as a customer reads it, from the goods to the total.
struct TotalsBlock {
  std::optional<ReadRow> sub;
  QList<ReadRow> rows;  // between them, in order
  std::optional<ReadRow> grand;
  QList<ReadRow> after;  // the payment rows under the total
  QStringList detail;    // tax tables and the like, not added
};

// An amount at the end of a line, "-Rs. 1,200.50", "₹38.25", "-30": paise.
inline std::optional<std::pair<QString, qint64>> splitAmount(const QString& raw) {
  static const QRegularExpression tail(
      QStringLiteral(R"(^(.*?)\s*(-?)\s*(?:Rs\.?\s*|₹\s*|INR\s*)?(-?)(\d[\d,]*(?:\.\d{1,2})?)\s*$)"));
  const QRegularExpressionMatch m = tail.match(raw);
  if (!m.hasMatch()) return std::nullopt;
  QString digits = m.captured(4);
  digits.remove(QLatin1Char(','));
  const qsizetype dot = digits.indexOf(QLatin1Char('.'));
  qint64 paise = 0;
  if (dot < 0) {
    paise = digits.toLongLong() * 100;
  } else {
    QString cents = digits.mid(dot + 1);
    if (cents.size() == 1) cents += QLatin1Char('0');
    paise = digits.left(dot).toLongLong() * 100 + cents.toLongLong();
  }
  const bool minus = !m.captured(2).isEmpty() || !m.captured(3).isEmpty();
  return std::pair{m.captured(1).trimmed(), minus ? -paise : paise};
}

// The tax tables under the goods explain the tax; the row that adds it
// follows them, so they are read, not added. Only a table under its heading
// ("GST Summary", "Rate  Taxable ...") is such an explanation: rows of tax
// standing on their own between the goods and the total ("100.00@ CGST@2.5
// 2.5%  2.50") read as addends, and must say "incl." when the prices hold them.
inline bool isTaxHeading(const QString& raw) {
  static const QRegularExpression heading(QStringLiteral(R"(Summary|^(GST )?Rate\b)"));
  return heading.match(raw).hasMatch();
}
inline bool isTaxDetail(const QString& label, const QString& raw) {
  static const QRegularExpression detail(
      QStringLiteral(R"(Summary|^Rate\b|@|\((Inclusive|Exclusive|Inc \+ Exc)\)|^Taxable)"));
  static const QRegularExpression numbers(QStringLiteral(R"(\d[\d,]*\.\d\d)"));
  static const QRegularExpression aside(QStringLiteral(R"(\([^)]*\))"));
  int amounts = 0;
  for (auto it = numbers.globalMatch(QString(raw).remove(aside)); it.hasNext(); it.next()) ++amounts;
  return detail.match(label).hasMatch() || amounts > 1;
}

// Reads `lines` (one printed or shown line each; "*bold*" marks and currency
// signs allowed): the block starts at the subtotal and ends at the grand total.
// A line "(…)" without an amount right under a row continues its label.
inline TotalsBlock readTotals(const QStringList& lines) {
  static const QRegularExpression subLabel(QStringLiteral(R"((^|\s)Sub(total)?:?$)"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression grandLabel(QStringLiteral(R"(^(Grand Total|TOTAL|Current Credit\b.*):?$)"),
                                             QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression rule(QStringLiteral(R"(^[-=\s]*$)"));
  TotalsBlock b;
  ReadRow* last = nullptr;
  bool lastWasDetail = false;
  bool underHeading = false;
  for (int i = 0; i < lines.size(); ++i) {
    QString raw = lines[i];
    raw.remove(QLatin1Char('*'));
    raw = raw.trimmed();
    if (!b.sub) {
      const auto a = splitAmount(raw);
      if (a && subLabel.match(a->first).hasMatch()) b.sub = ReadRow{QStringLiteral("Sub"), a->second, i + 1};
      continue;
    }
    if (rule.match(raw).hasMatch()) {
      last = nullptr;
      continue;
    }
    const auto a = splitAmount(raw);
    if (b.grand) {
      if (a) b.after.append({a->first.chopped(a->first.endsWith(QLatin1Char(':')) ? 1 : 0), a->second, i + 1});
      continue;
    }
    if (!a) {
      if (last && !lastWasDetail && raw.startsWith(QLatin1Char('('))) last->label += QLatin1Char(' ') + raw;
      else b.detail << raw;
      underHeading |= isTaxHeading(raw);
      continue;
    }
    QString label = a->first;
    // A narrow paper puts a long label's amount on the line under it.
    if (label.isEmpty() && i > 0 && !splitAmount(lines[i - 1].trimmed())) label = lines[i - 1].trimmed();
    if (label.endsWith(QLatin1Char(':'))) label.chop(1);
    if (grandLabel.match(label).hasMatch()) {
      b.grand = ReadRow{label, a->second, i + 1};
      continue;
    }
    if (underHeading && isTaxDetail(label, raw)) {
      b.detail << raw;
      last = nullptr;
      lastWasDetail = true;
      continue;
    }
    // An earlier bill's credit stands above this one's on a credit bill.
    if (label.startsWith(QLatin1String("Credit Due"))) continue;
    b.rows.append({label, a->second, i + 1});
    last = &b.rows.last();
    lastWasDetail = false;
  }
  return b;
}

// What a row adds to the total: nothing when it is tax the prices hold
// ("IGST (5%, incl.)"), less that share when it names it ("Total GST (5.00 incl.)").
inline qint64 addend(const ReadRow& r) {
  static const QRegularExpression share(QStringLiteral(R"(\(\s*(?:Rs\.?\s*|₹\s*)?(\d[\d,]*(?:\.\d{1,2})?)\s+incl\.\s*\))"));
  if (!r.label.contains(QLatin1String("incl."))) return r.paise;
  const QRegularExpressionMatch m = share.match(r.label);
  if (!m.hasMatch()) return 0;
  const auto inside = splitAmount(m.captured(1));
  return r.paise - (inside ? inside->second : 0);
}

inline QString describe(const TotalsBlock& b) {
  QStringList out;
  if (b.sub) out << QStringLiteral("%1: Sub %2").arg(b.sub->line).arg(b.sub->paise);
  for (const ReadRow& r : b.rows) out << QStringLiteral("%1: %2 %3").arg(r.line).arg(r.label).arg(r.paise);
  if (b.grand) out << QStringLiteral("%1: %2 %3").arg(b.grand->line).arg(b.grand->label).arg(b.grand->paise);
  return out.join(QLatin1Char('\n'));
}

// The rule every totals block keeps: from the goods, each row an addend, to
// the total, to the paisa.
inline ::testing::AssertionResult addsUp(const TotalsBlock& b) {
  if (!b.sub || !b.grand) return ::testing::AssertionFailure() << "no block from Sub to the total in:\n" << describe(b).toStdString();
  qint64 sum = b.sub->paise;
  for (const ReadRow& r : b.rows) sum += addend(r);
  if (sum != b.grand->paise)
    return ::testing::AssertionFailure() << "the rows add to " << sum << " paise, the total reads " << b.grand->paise
                                         << ":\n" << describe(b).toStdString();
  return ::testing::AssertionSuccess();
}

// The block against the bill's figures worked out by hand.
inline void expectFigures(const BillCase& c, const TotalsBlock& b) {
  EXPECT_TRUE(addsUp(b));
  if (!b.sub || !b.grand) return;
  EXPECT_EQ(b.sub->paise, shownGoods(c)) << describe(b).toStdString();
  EXPECT_EQ(b.grand->paise, c.want.grand) << describe(b).toStdString();
  qint64 charges = 0, deducted = 0;
  for (const ReadRow& r : b.rows) {
    if (r.label.contains(QLatin1String("Round Off"))) charges += r.paise;
    else if (r.paise < 0) deducted -= r.paise;
  }
  // Fees may stand in rows of their own; the "Charges & Round Off" row
  // holds what the bill's own rows do not.
  qint64 fees = 0;
  for (const ReadRow& r : b.rows)
    if (r.label.contains(QLatin1String("Fee"))) fees += r.paise;
  EXPECT_EQ(charges + fees, c.want.chargesAndRoundOff) << describe(b).toStdString();
  EXPECT_EQ(deducted, c.want.discount) << describe(b).toStdString();
  if (QString::fromLatin1(c.mode) == QLatin1String("Split Pay")) {
    qint64 paid = 0;
    int parts = 0;
    for (const ReadRow& r : b.after)
      if (r.label.startsWith(QLatin1String("Cash")) || r.label.startsWith(QLatin1String("UPI"))) {
        paid += r.paise;
        ++parts;
      }
    // Where the parts are shown, they make the total.
    if (parts > 0) EXPECT_EQ(paid, c.want.grand) << "the split parts do not make the total";
  }
}

}  // namespace tallimor::test
