/*
 * Runs checkPayment and checkExpiry on tables of typed checkout entries and compares each outcome
 * field by field. checkPayment answers with a variant: a CheckoutRefusal with title, text and a
 * flag for the phone field, or a SettledPayment with the amounts of the bill. Rows start from a
 * default CheckoutEntries and set just the fields that matter to them, so an unexpected refusal
 * points at the named row. The expiry test passes its own clock and finally checks the captured
 * log.
 */
#include "features/checkout/logic/checkout_rules.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// The currency prefix handed to checkPayment, seen again in expected texts such as Rs99.99. The
// low-wallet text is expected with ₹ all the same, so that alert does not follow this value.
const QString kRs = QStringLiteral("Rs");

// Sets the mode alone and leaves the other fields at their defaults, so a row built from it stands
// for a form where a mode was chosen and nothing was typed.
CheckoutEntries entries(const char* mode) {
  CheckoutEntries e;
  e.paymentMode = QString::fromUtf8(mode);
  return e;
}

// The entries of `mode` with `change` applied.
template <typename Change>
CheckoutEntries with(const char* mode, Change&& change) {
  // The change runs on a local copy after the mode is set, so rows cannot affect each other.
  CheckoutEntries e = entries(mode);
  change(e);
  return e;
}

// One refused checkout. The total is the bill before an advance is taken into account, and an
// empty wallet means that no holder was identified. The texts are UTF-8, because one of them holds
// the ₹ sign, and are decoded when compared.
struct RefusalCase {
  const char* name;
  CheckoutEntries entries;
  double total;
  std::optional<WalletHolder> wallet;
  const char* title;
  const char* text;
  bool focusPhone;
};

// Several rows are built so that one rule alone can answer. A UPI part of -100 with 200 in cash
// adds up to the bill of 100, so the sign must be what refuses it. A phone or merchant made of
// spaces counts as missing, and an advance amount asks for a phone even with the switch off.
// Credit with an advance gives a phone, since without one the missing number would be reported
// first.
TEST(CheckPayment, RefusesWhatBreaksARuleWithItsOwnAlert) {
  // The last value is the balance: 40 against a bill of 100 gives the shortage of ₹60.00 in the
  // expected text.
  const WalletHolder poor{7, QStringLiteral("Asha"), QStringLiteral("R-12"), QStringLiteral("900"), 40};
  const RefusalCase cases[] = {
      {"advance switch without a phone", with("Cash", [](auto& e) { e.requireAdvance = true; }), 100, {},
       "Phone Number Required", "A mobile number is mandatory when an advance payment is required.", true},
      {"advance amount without a phone", with("Cash", [](auto& e) { e.advanceText = "50"; e.phone = "  "; }), 100, {},
       "Phone Number Required", "A mobile number is mandatory when an advance payment is required.", true},
      {"credit without a phone", entries("Credit"), 100, {}, "Required Field",
       "Mobile Number is mandatory for Credit payments! Please enter the customer mobile number.", true},
      {"UPI with a blank merchant", with("UPI", [](auto& e) { e.upiId = "a@b"; e.upiName = "A"; e.merchantId = " "; }),
       100, {}, "Error", "All UPI details are mandatory!", false},
      {"cash a cent short", with("Cash", [](auto& e) { e.cashText = "99.99"; }), 100, {}, "Insufficient Cash",
       "The cash received (Rs99.99) is less than the required amount of Rs100.00!", false},
      {"split a cent short", with("Split Pay", [](auto& e) { e.cashText = "60"; e.splitUpiText = "39.99"; }), 100, {},
       "Insufficient Amount", "The total split amount (Rs99.99) is less than the Grand Total!", false},
      {"credit with an advance",
       with("Credit", [](auto& e) { e.phone = "98"; e.requireAdvance = true; e.advanceText = "20"; }), 100, {},
       "Required Advance Payment",
       "This order requires an advance payment of Rs20.00!\n\nYou cannot place this order on Credit. Please pay the "
       "advance using Cash, Card, or UPI.",
       false},
      {"wallet nobody found", entries("Wallet"), 100, {}, "Customer Required",
       "Please scan QR Code, tap Universal RFID, or enter ID / Roll No to identify the customer before completing "
       "wallet payment.",
       false},
      {"wallet too low", entries("Wallet"), 100, poor, "Insufficient Wallet Balance",
       "Customer: Asha\nID / Roll No: R-12\n\nAvailable Balance: ₹40.00\nRequired Amount: ₹100.00\n\nShortage: "
       "₹60.00.\n\nPlease refill customer wallet or use another payment method.",
       false},
      {"cash below the advance", with("Cash", [](auto& e) { e.phone = "98"; e.advanceText = "50"; e.cashText = "30"; }),
       100, {}, "Insufficient Cash",
       // The advance is the amount due, so the plain cash rule meets it first.
       "The cash received (Rs30.00) is less than the required amount of Rs50.00!", false},
      {"negative cash", with("Cash", [](auto& e) { e.cashText = "-5"; }), 100, {}, "Invalid Amount",
       "Enter the cash received as a number", false},
      {"negative UPI part", with("Split Pay", [](auto& e) { e.cashText = "200"; e.splitUpiText = "-100"; }), 100, {},
       "Invalid Amount", "Enter the UPI amount as a number", false},
      {"negative advance", with("Cash", [](auto& e) { e.phone = "98"; e.advanceText = "-1"; }), 100, {},
       "Invalid Amount", "Enter the advance payment as a number", false},
      {"a typed 0 is no exact cash", with("Cash", [](auto& e) { e.cashText = "0"; }), 100, {}, "Insufficient Cash",
       "The cash received (Rs0.00) is less than the required amount of Rs100.00!", false},
      {"advance above the bill", with("Cash", [](auto& e) { e.phone = "98"; e.advanceText = "100.01"; }), 100, {},
       "Invalid Amount", "Advance cannot be more than the grand total.", false},
  };
  for (const RefusalCase& c : cases) {
    const auto got = checkPayment(c.entries, c.total, c.wallet, kRs);
    // Ends the test at the first row that was settled, because std::get on the next line would
    // throw for the wrong alternative.
    ASSERT_TRUE(std::holds_alternative<CheckoutRefusal>(got)) << c.name;
    const auto& r = std::get<CheckoutRefusal>(got);
    EXPECT_EQ(r.title, QString::fromUtf8(c.title)) << c.name;
    EXPECT_EQ(r.text, QString::fromUtf8(c.text)) << c.name;
    // The flag is expected just for the three rows that ask for a mobile number; the other
    // refusals leave the focus alone.
    EXPECT_EQ(r.focusPhone, c.focusPhone) << c.name;
  }
}

// One accepted checkout. The values of expected are, in order, the mode, the advance, the amount
// due now, the cash and the UPI part.
struct PassCase {
  const char* name;
  CheckoutEntries entries;
  double total;
  std::optional<WalletHolder> wallet;
  SettledPayment expected;
};

// With a total of 1200 and an advance of 550, the amount due drops to 550, and the empty cash
// field then means 550 rather than 1200. Cash of 500 on a bill of 467.5 is kept as received,
// without taking off the change. In the split row 60.01 and 39.99 must cover 100 although neither
// has an exact binary form, and the spaces around the second are ignored.
TEST(CheckPayment, SettlesTheAmountsABillIsSavedWith) {
  // The balance equals the bill, which is the edge of the rule: 100 against 100 passes, while 40
  // was refused above.
  const WalletHolder rich{7, QStringLiteral("Asha"), QStringLiteral("R-12"), QString(), 100};
  const PassCase cases[] = {
      {"empty cash means exact cash", entries("Cash"), 100, {}, {"Cash", 0, 100, 100, 0}},
      {"cash over the total", with("Cash", [](auto& e) { e.cashText = "500"; }), 467.5, {}, {"Cash", 0, 467.5, 500, 0}},
      {"split to the cent", with("Split Pay", [](auto& e) { e.cashText = "60.01"; e.splitUpiText = " 39.99 "; }),
       100, {}, {"Split Pay", 0, 100, 60.01, 39.99}},
      {"cash with a trailing point", with("Cash", [](auto& e) { e.cashText = "100."; }), 100, {},
       {"Cash", 0, 100, 100, 0}},
      {"credit with the switch on and no advance",
       with("Credit", [](auto& e) { e.phone = "98"; e.requireAdvance = true; e.advanceText = "0"; }), 100, {},
       {"Credit", 0, 100, 0, 0}},
      {"advance 550 paid in cash", with("Cash", [](auto& e) { e.phone = "98"; e.advanceText = "550"; }), 1200, {},
       {"Cash", 550, 550, 550, 0}},
      {"wallet with exactly enough", entries("Wallet"), 100, rich, {"Wallet", 0, 100, 0, 0}},
      {"no mode chosen", CheckoutEntries{}, 10, {}, {"Unknown", 0, 10, 0, 0}},
      // Cash typed while another mode is chosen is not read at all.
      {"cash text under UPI", with("UPI", [](auto& e) { e.upiId = "a@b"; e.upiName = "A"; e.merchantId = "M"; e.cashText = "5OO"; }),
       10, {}, {"UPI", 0, 10, 0, 0}},
  };
  for (const PassCase& c : cases) {
    const auto got = checkPayment(c.entries, c.total, c.wallet, kRs);
    // The message is evaluated only when the assertion fails, so reading the refusal's text does
    // not throw for a settled row.
    ASSERT_TRUE(std::holds_alternative<SettledPayment>(got))
        << c.name << ": " << std::get<CheckoutRefusal>(got).text.toStdString();
    // The comparison names no tolerance, so a change to how amounts are parsed or rounded can show
    // up here.
    EXPECT_EQ(std::get<SettledPayment>(got), c.expected) << c.name;
  }
}

// Every typed amount is read exactly or refused naming its field; nothing is
// guessed into exact cash or a paid advance (bill of 1500).
TEST(CheckPayment, RefusesEveryAmountThatIsNotExactlyANumber) {
  // Holds no title, since every row expects the same Invalid Amount and differs in the text alone.
  struct Case {
    const char* name;
    CheckoutEntries entries;
    const char* text;
  };
  const auto cash = [](const char* t) { return with("Cash", [t](auto& e) { e.cashText = t; }); };
  // The phone is filled in so that the rule about a missing number does not answer before the
  // amount is read.
  const auto advance = [](const char* t) {
    return with("Cash", [t](auto& e) { e.phone = "98"; e.requireAdvance = true; e.advanceText = t; });
  };
  // 1500.005 would cover the bill of 1500, yet it is refused rather than rounded. 1e17 fails for
  // its notation, while the same size written out fails for its 18 digits, past the limit of 10. A
  // comma has one text, shared by plain and split cash.
  const Case cases[] = {
      {"cash with a comma", cash("1,000"), "Type the amount without commas"},
      {"cash with letter O", cash("5OO"), "Enter the cash received as a number"},
      {"cash with a currency", cash("Rs 500"), "Enter the cash received as a number"},
      {"cash written on a cheque", cash("1000/-"), "Enter the cash received as a number"},
      {"cash with three decimals", cash("1500.005"), "Enter the cash received with at most 2 digits after the point"},
      {"two points", cash("15.00.0"), "Enter the cash received as a number"},
      {"a lone point", cash("."), "Enter the cash received as a number"},
      {"advance with letter O", advance("5OO"), "Enter the advance payment as a number"},
      {"advance in exponent form", advance("1e17"), "Enter the advance payment as a number"},
      {"advance past ten digits", advance("100000000000000000"),
       "Enter the advance payment with at most 10 digits before the point"},
      {"split UPI with a space inside", with("Split Pay", [](auto& e) { e.cashText = "500"; e.splitUpiText = "1 000"; }),
       "Enter the UPI amount as a number"},
      {"split cash with a comma", with("Split Pay", [](auto& e) { e.cashText = "1,500"; }),
       "Type the amount without commas"},
  };
  for (const Case& c : cases) {
    const auto got = checkPayment(c.entries, 1500, std::nullopt, kRs);
    ASSERT_TRUE(std::holds_alternative<CheckoutRefusal>(got)) << c.name;
    EXPECT_EQ(std::get<CheckoutRefusal>(got).title, QStringLiteral("Invalid Amount")) << c.name;
    EXPECT_EQ(std::get<CheckoutRefusal>(got).text, QString::fromUtf8(c.text)) << c.name;
  }
}

TEST(CheckExpiry, CountsOnlyBatchesStillWithinTheirShelfLife) {
  // A fixed clock at noon on 10 March 2026 keeps the batch ages the same on whatever day the test
  // runs.
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
  // The expiry argument is not a date but JSON text with the shelf life and the batches, stored as
  // it is in expiryDate.
  auto product = [](const char* name, const char* expiry, bool track = true) {
    Product p;
    p.name = QString::fromUtf8(name);
    p.trackExpiry = track;
    p.expiryDate = QString::fromUtf8(expiry);
    return p;
  };
  auto line = [](const char* name, qint64 qty) {
    CartItem c;
    c.name = QString::fromUtf8(name);
    c.quantity = qty;
    return c;
  };
  // Bread has 3 left to sell: the batch of 8 March with 5 days lasts to 13 March, while the one of
  // 1 February ended on 6 February. Jam may be sold after expiry, Tea holds JSON that is cut off,
  // and Salt has no batches but is not tracked.
  const QList<Product> products{
      // One batch of 3 from two days ago with a 5-day life, one of 4 long gone.
      product("Bread", R"({"shelfLife":5,"batches":[{"quantity":3,"addedAt":"2026-03-08 09:00:00"},
                                                     {"quantity":4,"addedAt":"2026-02-01 09:00:00"}]})"),
      // Without a shelf life every batch has already expired.
      product("Milk", R"({"batches":[{"quantity":9,"addedAt":"2026-03-10 11:00:00"}]})"),
      product("Jam", R"({"allowSaleAfterExpiry":true,"batches":[]})"),
      product("Tea", R"({"batches":[)"),
      product("Salt", R"({"batches":[]})", false),
  };
  // No refusal for 3 of bread, which is exactly what is left, nor for Jam and Salt, which have no
  // batch at all. The cart's lower-case bread must still find Bread.
  EXPECT_FALSE(checkExpiry({line("bread", 3), line("Jam", 50), line("Salt", 9)}, products, now));

  // One more than the 3 left is refused. The text names the product as stocked, Bread, not BREAD
  // as in the cart line.
  const auto bread = checkExpiry({line("BREAD", 4)}, products, now);
  ASSERT_TRUE(bread);
  EXPECT_EQ(bread->title, QStringLiteral("Expiry Warning"));
  EXPECT_EQ(bread->text, QStringLiteral("Cannot sell 4 of Bread. Only 3 unexpired items available."));

  const auto milk = checkExpiry({line("Milk", 1)}, products, now);
  ASSERT_TRUE(milk);
  EXPECT_EQ(milk->text, QStringLiteral("Cannot sell 1 of Milk. Only 0 unexpired items available."));

  // A record that cannot be parsed does not stop the sale; the error goes to the log. The capture
  // has to exist before the call to receive that line.
  test::LogCapture log;
  EXPECT_FALSE(checkExpiry({line("Tea", 1)}, products, now));
  EXPECT_TRUE(log.contains(QStringLiteral("Expiry validation error: ")));
}

}  // namespace
}  // namespace tallimor
