/*
 * Checks the pure text and lookup helpers behind a receipt: prices, item names, tax inclusion, the
 * customer's phone, the advance date and the credit summary. The phone and date lookups share one
 * scheme, in which tags separated by "|" in an order's special instructions can point to an
 * earlier bill in the order list. The credit tests combine settlements with orders and must count
 * a bill once, leaving out the one being printed. Small builders make the records, setting just
 * the fields the lookups need.
 */
#include "features/counter/models/cart_item.h"
#include "features/receipts/logic/receipt_text.h"

#include "core/platform/clock.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// With decimals false, a whole amount is printed bare and other amounts get two places; with true,
// whole amounts get them too. Rounding comes before that choice, so 99.999 becomes "100" and not
// "100.00". Negative zero loses its sign.
TEST(ReceiptText, FormatsPrices) {
  struct Case {
    double amount;
    bool decimals;
    const char* text;
  };
  const Case cases[] = {
      {0, false, "0"},          {0, true, "0.00"},         {-0.0, true, "0.00"},     {12.5, false, "12.50"},
      {-12.5, false, "-12.50"}, {1392.4, false, "1392.40"}, {607.6, false, "607.60"}, {1392, false, "1392"},
      {99.999, false, "100"},    {-3, true, "-3.00"},       {1.005, true, "1.01"},    // read as the decimal written, not as stored
      {2.675, true, "2.68"},    {0.125, true, "0.13"},     {1234567.891, true, "1234567.89"},
      {99.996, true, "100.00"}, {std::nan(""), true, "NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(formatPrice(c.amount, c.decimals), QString::fromLatin1(c.text));
  }
  // Both values are stored exactly in binary, so these are true ties. They go up to 3 and 6.3,
  // where rounding to even would give 2 and 6.2.
  EXPECT_EQ(formatFixed(2.5, 0), QStringLiteral("3"));
  EXPECT_EQ(formatFixed(6.25, 1), QStringLiteral("6.3"));
}

TEST(ReceiptText, CleansAndFormatsItemNames) {
  struct Case {
    std::optional<QString> name;
    bool balance;
    QString printed;
  };
  // The "Choco\\nTruffle" row holds a backslash and an n, two characters that become one space; a
  // real line break is kept. Empty brackets are dropped but filled ones stay. For a balance line
  // the "Invoice " prefix goes and "(Balance)" is added, unless the name already ends with it.
  const Case cases[] = {
      {std::nullopt, false, ""},
      {"  Cake ()  ", false, "Cake"},
      {"Cake ( )", false, "Cake"},
      {"Cake (Eggless)", false, "Cake (Eggless)"},
      {"Choco\\nTruffle", false, "Choco Truffle"},
      {"Choco\nTruffle", false, "Choco\nTruffle"},
      {"Two  Spaces", false, "Two  Spaces"},
      {"Invoice ZT-0050", true, "ZT-0050 (Balance)"},
      {"Advance (Balance)", true, "Advance (Balance)"},
      {"Black Forest", true, "Black Forest (Balance)"},
      {"Invoice ZT-0050", false, "Invoice ZT-0050"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.value_or("<none>").toStdString());
    // Balance rows are left out because their expected text carries the suffix, which cleaning
    // alone doesn't add. The row without a name is checked here only, since the next line needs a
    // value to dereference.
    if (!c.balance) EXPECT_EQ(cleanItemName(c.name), c.printed);
    if (c.name) EXPECT_EQ(formatReceiptItemName(*c.name, c.balance), c.printed);
  }
}

// A tag in the notes overrides the line's own flag, and the inclusive tag wins when both are
// present. Without tags the flag decides.
TEST(ReceiptText, NoteTagsDecideTaxInclusion) {
  struct Case {
    const char* notes;
    bool flag;
    bool inclusive;
  };
  const Case cases[] = {
      {"", true, true},
      {"", false, false},
      {"[exclusive:true]", true, false},
      {"[inclusive:true]", false, true},
      {"[exclusive:true] [inclusive:true]", false, true},
  };
  for (const Case& c : cases) {
    CartItem line;
    line.internalNotes = QString::fromLatin1(c.notes);
    line.isTaxInclusive = c.flag;
    EXPECT_EQ(isItemInclusive(line), c.inclusive) << c.notes;
  }
}

OrderModel order(const QString& number, std::optional<QString> phone, std::optional<QString> tags,
                 QDateTime at = {}) {
  OrderModel o;
  o.orderNumber = number;
  o.customerPhone = std::move(phone);
  o.specialInstructions = std::move(tags);
  o.createdAt = at;
  return o;
}

// The search goes from the given phone to the given tags, then to the stored order's phone and
// tags, and last to the bill named by ORIG_INV. For B-2 the stored order has no phone and no PHONE
// tag, so ORIG_INV:B-1 leads to " 9000000001 ", which is returned trimmed.
TEST(ReceiptText, ResolvesTheCustomersPhoneInOrder) {
  // C-1 has an empty phone rather than none, and both must count as missing. D-2 names B-1 in its
  // second ORIG_INV, yet the empty first one ends the search; an empty PHONE tag, by contrast, is
  // skipped.
  const QList<OrderModel> orders = {
      order("B-2", std::nullopt, QStringLiteral("BALANCE_DUE_RECEIPT|ORIG_INV:B-1")),
      order("B-1", QStringLiteral(" 9000000001 "), std::nullopt),
      order("C-1", QString(), QStringLiteral("PHONE:|PHONE:9000000002")),
      order("D-2", std::nullopt, QStringLiteral("ORIG_INV:|ORIG_INV:B-1")),
  };
  struct Case {
    const char* what;
    QString bill;
    std::optional<QString> phone;
    std::optional<QString> tags;
    std::optional<QString> expected;
  };
  const Case cases[] = {
      {"the given phone, trimmed", "X", QStringLiteral(" 98 "), std::nullopt, QStringLiteral("98")},
      {"blanks only fall to the tag", "X", QStringLiteral("   "), QStringLiteral("PHONE:9111"), QStringLiteral("9111")},
      {"an empty tag is passed over", "X", std::nullopt, QStringLiteral("PHONE: | PHONE: 9222 "), QStringLiteral("9222")},
      {"the stored order's phone", "B-1", std::nullopt, std::nullopt, QStringLiteral("9000000001")},
      {"the stored order's tags", "C-1", std::nullopt, std::nullopt, QStringLiteral("9000000002")},
      {"the first bill through the stored order", "B-2", std::nullopt, std::nullopt, QStringLiteral("9000000001")},
      {"the first bill through the given tags", "NEW", std::nullopt, QStringLiteral("ORIG_INV:B-1"),
       QStringLiteral("9000000001")},
      {"an empty first ORIG_INV ends the search", "D-2", std::nullopt, std::nullopt, std::nullopt},
      {"nothing anywhere", "NEW", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resolveReceiptCustomerPhone(c.bill, orders, c.phone, c.tags), c.expected);
  }
}

TEST(ReceiptText, ResolvesTheAdvanceDate) {
  const QDateTime first(QDate(2026, 12, 10), QTime(11, 5));
  const QList<OrderModel> orders = {
      order("B-2", std::nullopt, QStringLiteral("BALANCE_DUE_RECEIPT|ORIG_INV:B-1")),
      order("B-1", std::nullopt, std::nullopt, first),
  };
  // A parseable ORIG_DATE wins without the order list; an unreadable one is passed over.
  EXPECT_EQ(resolveReceiptAdvanceDate("B-9", {}, QStringLiteral("ORIG_INV:B-1|ORIG_DATE:2026-11-02T09:30:00")),
            QDateTime(QDate(2026, 11, 2), QTime(9, 30)));
  EXPECT_EQ(resolveReceiptAdvanceDate("B-9", orders, QStringLiteral("ORIG_DATE:soon|ORIG_INV:B-1")), first);
  // A fresh balance receipt is shown without its tags: the stored order gives the first bill.
  EXPECT_EQ(resolveReceiptAdvanceDate("B-2", orders, std::nullopt), first);
  // B-1 is in the list and has a date, but it points to no earlier bill. Its own date must not be
  // passed off as that of an advance.
  EXPECT_EQ(resolveReceiptAdvanceDate("B-1", orders, std::nullopt), std::nullopt);
}

CreditSettlementModel settlement(const QString& number, const QString& name, const QString& phone, double total,
                                 double settled, const QString& status, const QDateTime& at) {
  CreditSettlementModel s;
  s.orderNumber = number;
  s.customerName = name;
  s.customerPhone = phone;
  s.totalAmount = total;
  s.settledAmount = settled;
  s.status = status;
  s.createdAt = at;
  return s;
}

OrderModel creditOrder(const QString& number, const QString& name, std::optional<QString> phone, double total,
                       const QDateTime& at, const QString& status = QStringLiteral("Completed")) {
  OrderModel o;
  o.orderNumber = number;
  o.customerName = name;
  o.customerPhone = std::move(phone);
  o.total = total;
  o.createdAt = at;
  o.status = status;
  // The blanks and the capital are deliberate test input: O-1 has to count as credit although its
  // mode isn't written plainly as "credit".
  o.paymentMode = QStringLiteral(" Credit ");
  return o;
}

// Phones are compared by their digits, allowing for a country code: "98000-11122" matches "+91
// 98000 11122" and "919800011122", but not the short "11122". The name decides only when a record
// has no phone, so S-3 counts, while O-3 with the same name and another number doesn't.
TEST(ReceiptText, SumsTheCustomersOtherOpenCredit) {
  const QDateTime d1(QDate(2026, 12, 1), QTime(10, 0));
  const QDateTime d2(QDate(2026, 12, 5), QTime(16, 7));
  const QDateTime d3(QDate(2026, 12, 8), QTime(9, 0));
  const QList<CreditSettlementModel> settlements = {
      settlement("S-1", "Ravi", "+91 98000 11122", 1500, 300, "Pending", d1),  // 1200 open
      settlement("S-2", "Ravi", "9800011122", 400, 400, "Settled", d3),         // settled: hides its order
      settlement("S-3", "ravi ", "", 100, 0, "pending", d2),                    // no phone: matched by name
      settlement("NOW", "Ravi", "9800011122", 999, 0, "Pending", d3),           // the bill itself
      settlement("S-4", "Ravi", "11122", 50, 0, "Pending", d3),                 // a 5-digit tail is not the number
  };
  const QList<OrderModel> orders = {
      creditOrder("S-1", "Ravi", "9800011122", 1500, d1),  // counted through its settlement
      creditOrder("S-2", "Ravi", "9800011122", 400, d3),
      creditOrder("O-1", "Someone", "919800011122", 70, d2),
      creditOrder("O-2", "Ravi", "9800011122", 30, d3, "Returned"),
      creditOrder("O-3", "Ravi", "9800099999", 500, d3),  // other digits, same name: not his
  };
  const auto s = getCustomerCreditSummary(QStringLiteral("Ravi"), QStringLiteral("NOW"), QStringLiteral("credit"),
                                          QStringLiteral("98000-11122"), 450, orders, settlements);
  // 1200 is what remains of S-1 after 300 of 1500 was settled, 100 is S-3, and 70 is the full
  // total of O-1, which has no settlement.
  EXPECT_DOUBLE_EQ(s.previousCreditDue, 1200 + 100 + 70);
  // The latest date among the counted records. Those dated d3 are later but excluded, so d3 here
  // would mean that one of them slipped in.
  EXPECT_EQ(s.previousCreditDate, d2);
  EXPECT_TRUE(s.isCurrentCredit);
  EXPECT_DOUBLE_EQ(s.currentCredit, 450);
  // The previous 1370 plus the current 450.
  EXPECT_DOUBLE_EQ(s.totalCreditDue(), 1820);
  EXPECT_EQ(s.previousCreditDateStr(), QStringLiteral("05-12-26, 4:07 PM"));
}

TEST(ReceiptText, WalkInsAndCashBillsOweNothingNew) {
  const QDateTime d(QDate(2026, 12, 1), QTime(10, 0));
  // Has the same name as the first customer below and no phone, so plain matching by name would
  // charge its 80 to a stranger.
  const QList<OrderModel> orders = {creditOrder("W-1", "Walk-in Customer", std::nullopt, 80, d)};
  for (const char* name : {"Walk-in Customer", "walk-in", "  WALK-IN  "}) {
    const auto s = getCustomerCreditSummary(QString::fromLatin1(name), "W-2", "Credit", std::nullopt, 10, orders, {});
    EXPECT_DOUBLE_EQ(s.previousCreditDue, 0) << name;
    EXPECT_FALSE(s.previousCreditDate.has_value());
  }
  // For a cash bill the amount of 10 must not show up as credit.
  const auto cash = getCustomerCreditSummary(QStringLiteral("Asha"), "A-1", "Cash", std::nullopt, 10, {}, {});
  EXPECT_FALSE(cash.isCurrentCredit);
  EXPECT_DOUBLE_EQ(cash.currentCredit, 0);
  EXPECT_FALSE(cash.hasPreviousCredit());
}

TEST(ReceiptText, CurrentCreditDateIsTheDayOfPrinting) {
  // The clock is shared by the whole process, so the fixed one has to be taken out again at the
  // end. An ASSERT failing in between would skip that and leave later tests with this date.
  Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 20), QTime(9, 0))));
  EXPECT_EQ(CustomerCreditSummary::currentCreditDateStr(), QStringLiteral("20-12-26"));
  Clock::setInstance(nullptr);
}

}  // namespace
}  // namespace tallimor
