/*
 * Checks the rules behind the checkout sheet: matching typed names and numbers to known customers,
 * working out the advance, listing payment modes, and telling a card reader from typing. The
 * functions under test get their lists and texts as arguments, so no back end or widget is needed.
 * WedgeReader is the one object with memory between calls; it is fed key times by hand, so the
 * order and spacing of its calls decide the result.
 */
#include "features/checkout/logic/checkout_sheet_rules.h"

#include "features/checkout/logic/customers_fixture.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::customer;

using Tone = CustomerStatusLine::Tone;

// The number is looked up before the name: 9876543210 with ravi typed gives Asha Rao, not a clash.
// A known name with another number, or with none, is a clash; it is matched without regard to case
// or outer spaces, but the text keeps the typed spelling and adds -1. A new name without a number
// gives no line yet.
TEST(CustomerStatusLine, TellsWhatTheBillWillDoWithTheCustomer) {
  const QList<Customer> known{customer("Asha Rao", "9876543210"), customer("Ravi", "9000000001")};
  struct Case {
    const char* phone;
    const char* name;
    std::optional<CustomerStatusLine> expected;
  } cases[] = {
      {"", "", std::nullopt},
      {" 9876543210 ", "", CustomerStatusLine{"Existing Customer: Asha Rao", Tone::Existing}},
      {"9876543210", "ravi", CustomerStatusLine{"Existing Customer: Asha Rao", Tone::Existing}},
      {"9111111111", " RAVI ", CustomerStatusLine{"\"RAVI\" exists with another number. Will save as \"RAVI-1\"", Tone::Clash}},
      {"", "Ravi", CustomerStatusLine{"\"Ravi\" exists with another number. Will save as \"Ravi-1\"", Tone::Clash}},
      {"", "Meena", std::nullopt},
      {"9111111111", "Meena", CustomerStatusLine{"New Customer Profile", Tone::New}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(customerStatusLine(known, QString::fromUtf8(c.phone), QString::fromUtf8(c.name)), c.expected)
        << c.phone << " / " << c.name;
}

// Both functions search names and numbers alike: 2345 in the name field finds Anand by 812345, and
// anan in the phone field finds him by name.
TEST(CustomerSuggestions, FirstFiveMatchesOfNameOrNumberInListOrder) {
  QList<Customer> many;
  // Makes seven guests, two more than the limit, numbered 900000 to 900006. The qPrintable buffers
  // live until the end of the statement, long enough for customer to copy them into strings.
  for (int i = 0; i < 7; ++i) many << customer(qPrintable(QStringLiteral("Guest %1").arg(i)), qPrintable(QStringLiteral("90000%1").arg(i)));
  many << customer("Anand", "812345");
  const QList<Customer> byName = nameSuggestions(many, QStringLiteral(" GUEST "));
  ASSERT_EQ(byName.size(), 5);
  EXPECT_EQ(byName.front().fullName, QStringLiteral("Guest 0"));
  // Anand stands after the seven guests, so the limit must count matches, not entries looked at.
  // value(0) gives a default customer for an empty list, so a miss fails the comparison instead of
  // reading past the end.
  EXPECT_EQ(nameSuggestions(many, QStringLiteral("2345")).value(0).fullName, QStringLiteral("Anand"));
  EXPECT_EQ(phoneSuggestions(many, QStringLiteral("anan")).value(0).fullName, QStringLiteral("Anand"));
  EXPECT_EQ(phoneSuggestions(many, QStringLiteral("900003")).value(0).fullName, QStringLiteral("Guest 3"));
  // A blank query suggests nobody, although every name contains the empty text.
  EXPECT_TRUE(nameSuggestions(many, QStringLiteral("  ")).isEmpty());
}

TEST(CustomerForPhone, OnlyAFullNumberFillsAnEmptyName) {
  // The second customer is stored with 11 digits on purpose: when that number finds nobody below,
  // the length is the reason, not an unknown number.
  const QList<Customer> known{customer("Asha", "9876543210"), customer("Ravi", "98765432101")};
  EXPECT_EQ(customerForPhone(known, QStringLiteral("9876543210"), QString()).value_or(Customer{}).fullName,
            QStringLiteral("Asha"));
  // A name already typed is kept, even when the number belongs to somebody else.
  EXPECT_FALSE(customerForPhone(known, QStringLiteral("9876543210"), QStringLiteral("Typed")));
  EXPECT_FALSE(customerForPhone(known, QStringLiteral("98765432101"), QString()));  // 11 digits
  EXPECT_FALSE(customerForPhone(known, QStringLiteral("987654321"), QString()));    // 9 digits
}

// Each share is price plus modifier, times quantity, times the category's percentage. For cake
// that is (500 + 50) * 2 = 1100, and 50 percent of it is 550.
TEST(RequiredAdvance, AddsEachLinesShareByItsCategoryInEitherNumber) {
  Category cakes;
  // The outer spaces are deliberate: the stored name must be trimmed as well as the name on the
  // cart line.
  cakes.name = QStringLiteral(" Cakes ");
  cakes.advancePayment = 50;
  Category sweet;
  sweet.name = QStringLiteral("Sweet");
  sweet.advancePayment = 10;
  auto line = [](const char* category, double price, std::optional<double> modifier, qint64 qty) {
    CartItem c;
    // A null category leaves the field unset, which must add nothing rather than match some
    // category.
    if (category) c.category = QString::fromUtf8(category);
    c.price = price;
    c.modifierPrice = modifier;
    c.quantity = qty;
    return c;
  };
  EXPECT_DOUBLE_EQ(requiredAdvance({line("cake", 500, 50, 2)}, {cakes, sweet}), 550.0);
  // Here the line is plural and the category singular, the reverse of cake and Cakes. Without a
  // modifier the share is 10 percent of 30.
  EXPECT_DOUBLE_EQ(requiredAdvance({line("Sweets ", 30, std::nullopt, 1)}, {cakes, sweet}), 3.0);
  EXPECT_DOUBLE_EQ(requiredAdvance({line("Bread", 500, 0, 1), line(nullptr, 99, 0, 1)}, {cakes, sweet}), 0.0);
}

// The two formats differ on whole amounts: the booking text drops the decimals, the shortest form
// keeps one. With a fraction, the booking text has two digits, so 2500.5 becomes 2500.50.
TEST(AdvanceTexts, WriteTheAmountAsTheFieldShowsIt) {
  EXPECT_EQ(bookingAdvanceText(5000), QStringLiteral("5000"));
  EXPECT_EQ(bookingAdvanceText(2500.5), QStringLiteral("2500.50"));
  EXPECT_EQ(shortestDecimalText(500), QStringLiteral("500.0"));
  EXPECT_EQ(shortestDecimalText(12.25), QStringLiteral("12.25"));
}

// A list that is empty or holds just commas and spaces falls back to the standard modes. Wallet
// depends on the module, not on the setting: it is added at the end when the module is on, and
// dropped from the list when it is off. Of two names for one card the first stays, so Debit Card
// hides the later Debit.
TEST(OfferedPaymentModes, FollowTheShopsListAndTheWalletModule) {
  struct Case {
    const char* settings;
    bool wallet;
    QStringList modes;
  } cases[] = {
      {"", true, {"Cash", "Split Pay", "Credit", "Digital", "Wallet"}},
      {" , ", false, {"Cash", "Split Pay", "Credit", "Digital"}},
      // The same card under two names, or a mode named twice, is offered once.
      {"Cash, Google Pay, Split Pay, Credit, Credit Card, Debit Card, Debit, UPI/ BHIM",
       true,
       {"Cash", "Google Pay", "Split Pay", "Credit", "Credit Card", "Debit Card", "UPI/ BHIM", "Wallet"}},
      {"Cash, Debit, UPI, UPI", false, {"Cash", "Debit", "UPI"}},
      // Cash and credit in lower case are the modes; a lower-case wallet is not.
      {"cash,credit,wallet", true, {"Cash", "Credit", "wallet", "Wallet"}},
      {"Cash,Wallet,SPLIT PAY", false, {"Cash", "Split Pay"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(offeredPaymentModes(QString::fromUtf8(c.settings), c.wallet), c.modes) << c.settings;
  // Cash is preselected wherever it stands in the list; without it the first mode is taken, and an
  // empty list gives none.
  EXPECT_EQ(defaultPaymentMode({"UPI", "Cash"}), QStringLiteral("Cash"));
  EXPECT_EQ(defaultPaymentMode({"UPI", "Credit"}), QStringLiteral("UPI"));
  EXPECT_FALSE(defaultPaymentMode({}));
}

// There are two limits on the gap. At 20 ms the keys are gathered and shown, at 100 ms they are
// gathered but not shown, and at 300 ms they are not kept as a code. Enter must also come soon
// after the last key: 50 ms still sends the code, 400 ms does not. A focused name field suppresses
// the display, not the lookup.
TEST(WedgeReader, TellsAReaderFromAPersonByTheGapsBetweenKeys) {
  struct Case {
    const char* what;
    int gapMs;          // between the characters of "A1B2C3"
    int enterAfterMs;   // after the last one
    bool nameFocused;
    std::optional<QString> shown;  // what the wallet field shows after the last key
    std::optional<QString> sent;   // what Enter looks up
  } cases[] = {
      {"a reader", 20, 30, false, QStringLiteral("A1B2C3"), QStringLiteral("A1B2C3")},
      {"a person", 300, 30, false, std::nullopt, std::nullopt},
      {"a reader, Enter too late", 20, 400, false, QStringLiteral("A1B2C3"), std::nullopt},
      {"keys gathered but not reader-fast", 100, 50, false, std::nullopt, QStringLiteral("A1B2C3")},
      {"a reader while the name field is in use", 20, 30, true, std::nullopt, QStringLiteral("A1B2C3")},
  };
  for (const Case& c : cases) {
    // A new reader for each row, because keys gathered in one row would otherwise run into the
    // next.
    WedgeReader reader;
    qint64 now = 1'000'000;
    std::optional<QString> shown;
    for (const QChar ch : QStringLiteral("A1B2C3")) {
      now += c.gapMs;
      // Overwritten by each key, so what is compared is the answer to the last character.
      shown = reader.key(ch, now, c.nameFocused);
    }
    EXPECT_EQ(shown, c.shown) << c.what;
    EXPECT_EQ(reader.enter(now + c.enterAfterMs), c.sent) << c.what;
    // A second Enter at the same moment finds nothing, so the first one must have cleared the
    // gathered code.
    EXPECT_FALSE(reader.enter(now + c.enterAfterMs)) << c.what << ": the code is sent once";
  }
  // The first keys of a session are never fast, however early they come.
  WedgeReader fresh;
  EXPECT_FALSE(fresh.key(QStringLiteral("1"), 0, false));
  EXPECT_FALSE(fresh.key(QStringLiteral("2"), 10, false));
  // The third key answers with all three characters, so the first two were kept although they were
  // not shown.
  EXPECT_EQ(fresh.key(QStringLiteral("3"), 20, false), QStringLiteral("123"));
}

}  // namespace
}  // namespace tallimor
