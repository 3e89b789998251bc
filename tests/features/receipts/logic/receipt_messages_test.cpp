/*
 * Covers the texts and links that send a bill to a customer or an order to the kitchen. A phone
 * text is reduced to digits before smsLink() or chatLink() builds a URL around the encoded
 * message, and input without digits yields no link. For the kitchen, kitchenRecipient() picks the
 * number and kitchenMessageText() composes the message from the cart lines, with names cleaned as
 * in kitchenItemName(). Expected texts are compared exactly where the layout matters.
 */
#include "features/receipts/logic/receipt_messages.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

QString decodedQuery(const QUrl& url, const QString& key) {
  // QUrlQuery leaves "+" as it is and does not read it as a blank, so a link that wrote blanks as
  // "+" would not decode to the original text.
  return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

TEST(ReceiptMessages, SmsLinkNumberIsTheNationalNumberBehindPlus91) {
  struct Case {
    const char* phone;
    const char* start;  // empty: nothing to send
  };
  // The leading 91 is dropped only when it makes up the front of 12 digits; +91 is then put before
  // what is left. So 919876543210 and 9876543210 give the same link, while 449876543210 keeps all
  // its digits.
  const Case cases[] = {
      {"+91 98765 43210", "sms:+919876543210?body="},
      {"9876543210", "sms:+919876543210?body="},
      {"919876543210", "sms:+919876543210?body="},
      {"449876543210", "sms:+91449876543210?body="},  // 12 digits, not 91: all kept
      {"(0)98765-43210", "sms:+9109876543210?body="},  // 11 digits: kept
      {"abc", ""},
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::optional<QUrl> link = smsLink(QString::fromUtf8(c.phone), QStringLiteral("Hi"));
    const QString start = QString::fromUtf8(c.start);
    if (start.isEmpty()) {
      EXPECT_FALSE(link.has_value()) << c.phone;
      // Without a link there is nothing to dereference below, so the case ends here.
      continue;
    }
    ASSERT_TRUE(link.has_value()) << c.phone;
    EXPECT_EQ(link->toString(QUrl::FullyEncoded), start + QStringLiteral("Hi")) << c.phone;
  }
}

TEST(ReceiptMessages, LinkBodiesDecodeBackToTheSameText) {
  // Holds the characters that are risky in a query: "&" would start another key, "#" a fragment,
  // and "%" an escape, next to line ends and two characters outside ASCII.
  const QString text = QStringLiteral("*Total* Rs. 1,200 & tip\n#12 + 2 cakes = 100%\n? done\u20B9 \u00e9");
  const std::optional<QUrl> sms = smsLink(QStringLiteral("9876543210"), text);
  ASSERT_TRUE(sms.has_value());
  EXPECT_EQ(decodedQuery(*sms, QStringLiteral("body")), text);
  // Nothing of the text can end the query or add a key.
  EXPECT_EQ(QUrlQuery(*sms).queryItems().size(), 1);
  EXPECT_TRUE(sms->fragment().isEmpty());

  const std::optional<QUrl> chat = chatLink(QStringLiteral("https://wa.me/"), QStringLiteral("+91 98765 43210"), text);
  ASSERT_TRUE(chat.has_value());
  EXPECT_TRUE(chat->toString(QUrl::FullyEncoded).startsWith(QStringLiteral("https://wa.me/919876543210?text=")));
  // The chat body is the text inside a fence, as fencedMessage() makes it, while the SMS body
  // above carries the bare text.
  EXPECT_EQ(decodedQuery(*chat, QStringLiteral("text")), QStringLiteral("```\n") + text + QStringLiteral("\n```"));
  EXPECT_EQ(QUrlQuery(*chat).queryItems().size(), 1);
  EXPECT_TRUE(chat->fragment().isEmpty());

  EXPECT_FALSE(chatLink(QStringLiteral("https://wa.me"), QStringLiteral("chef"), text).has_value());
}

TEST(ReceiptMessages, KitchenGoesToTheShopPhoneThenTheChef) {
  struct Case {
    const char* shop;
    const char* chef;
    const char* to;
  };
  const Case cases[] = {
      {"98450 11111", "98450 22222", "98450 11111"},
      {"", "98450 22222", "98450 22222"},
      {"n/a", "98450 22222", "98450 22222"},  // no digit: not a number
      {"", "", ""},
      {"  ", "chef", ""},
  };
  // The shop's number wins whenever it holds a digit. If neither entry does, the result is empty
  // and not the unusable text.
  for (const Case& c : cases)
    EXPECT_EQ(kitchenRecipient(QString::fromUtf8(c.shop), QString::fromUtf8(c.chef)), QString::fromUtf8(c.to))
        << c.shop << " / " << c.chef;
}

TEST(ReceiptMessages, KitchenNamesLoseTheirDiscountMarks) {
  struct Case {
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"Brownie (10% OFF)", "Brownie"},
      {"Cake (5% OFF)  (20%OFF)", "Cake"},
      {"Cake (5 % OFF)", "Cake (5 % OFF)"},  // a blank before the percent: not a mark
      {"Puff (10% OFF) Large", "Puff Large"},
      {"Tea (OFF)", "Tea (OFF)"},         // no percent: a name, not a mark
      {"Box (10% off)", "Box (10% off)"},  // marks are written in capitals
      {"Combo (50%)", "Combo (50%)"},
  };
  // Removing a mark also closes the gap it leaves: "Puff (10% OFF) Large" becomes "Puff Large"
  // with one blank, and two marks in a row both go.
  for (const Case& c : cases) EXPECT_EQ(kitchenItemName(QString::fromUtf8(c.name)), QString::fromUtf8(c.shown)) << c.name;
}

CartItem line(const char* name, qint64 qty) {
  CartItem c;
  c.id = QString::fromUtf8(name);
  c.name = QString::fromUtf8(name);
  c.price = 100;
  c.quantity = qty;
  return c;
}

TEST(ReceiptMessages, KitchenTextIsExact) {
  CartItem brownie = line("Brownie (10% OFF)", 2);
  // The charge belongs to a line of quantity 2, so a product would show as 300; the expected text
  // has 150.
  brownie.designingCharge = 150;
  brownie.customText = QStringLiteral("Happy Birthday");
  brownie.note = QStringLiteral("less sugar");
  CartItem tea = line("Masala Tea ( )", 1);
  tea.selectedModifier = QStringLiteral("Large");
  tea.customText = QStringLiteral("   ");  // blank: no message part
  // A charge of 0 prints no Design Charge line, which is why the tea ends with its quantity.
  tea.designingCharge = 0;

  KitchenMessageInput in;
  in.orderNumber = QStringLiteral("ZT-0042");
  in.dateLine = QStringLiteral("10-03-26 2:00 PM");
  in.lines = {brownie, tea};
  // The rule is built apart because its length is part of the exact text: 26 dashes, once below
  // the head and once after the last line.
  const QString rule(26, QLatin1Char('-'));
  const QString expected = QStringLiteral("Hi *Chef*\n\n*Order KOT*\n\nInvoice: ZT-0042\nDate: 10-03-26 2:00 PM\n") + rule +
                           QStringLiteral("\n- *Brownie* (Msg: Happy Birthday) (Note: less sugar)\n  Qty: 2\n"
                                          "  Design Charge: Rs. 150\n\n"
                                          "- *Masala Tea*\n    + Large\n  Qty: 1\n\n") +
                           rule + QLatin1Char('\n');
  EXPECT_EQ(kitchenMessageText(in), expected);

  // Decimals on: the one unit's charge, once, never times the quantity.
  in.showDecimal = true;
  const QString withDecimals = kitchenMessageText(in);
  EXPECT_TRUE(withDecimals.contains(QStringLiteral("  Design Charge: Rs. 150.00\n")));
  EXPECT_EQ(withDecimals.count(QStringLiteral("Design Charge")), 1);
  // 300 would be 2 x 150, the charge wrongly multiplied by the quantity.
  EXPECT_FALSE(withDecimals.contains(QStringLiteral("300")));

  // An offline bill, picked up later.
  in.orderNumber = QStringLiteral("ZT-EST-7");
  // The pick-up line goes between the date and the first rule, in bold and after a blank line. The
  // EST in the number also turns the "Invoice" label into "Estimate".
  in.pickupLine = QStringLiteral("Pick-up: 11-03-2026 at 5:00 PM");
  EXPECT_TRUE(kitchenMessageText(in).startsWith(
      QStringLiteral("Hi *Chef*\n\n*Order KOT*\n\nEstimate: ZT-EST-7\nDate: 10-03-26 2:00 PM\n\n"
                     "*Pick-up: 11-03-2026 at 5:00 PM*\n") +
      rule + QLatin1Char('\n')));
}

TEST(ReceiptMessages, ShareSubjectAndFence) {
  EXPECT_EQ(billShareSubject(QStringLiteral("ZT-0042")), QStringLiteral("Invoice ZT-0042"));
  EXPECT_EQ(billShareSubject(QStringLiteral("ZT-EST-7")), QStringLiteral("Estimate ZT-EST-7"));
  EXPECT_EQ(fencedMessage(QStringLiteral("a\nb")), QStringLiteral("```\na\nb\n```"));
}

TEST(ReceiptMessages, FirstReferencePictureInBillOrder) {
  CartItem a = line("A", 1), b = line("B", 1), c = line("C", 1);
  // A blank picture text counts as none, so the search moves on to b and stops there, before c.
  // The text comes back as stored, without being decoded.
  a.referenceImageBase64 = QStringLiteral("  ");
  b.referenceImageBase64 = QStringLiteral("Qg==");
  c.referenceImageBase64 = QStringLiteral("Qw==");
  EXPECT_EQ(firstReferenceImage({a, b, c}), std::optional<QString>(QStringLiteral("Qg==")));
  EXPECT_FALSE(firstReferenceImage({a}).has_value());
}

}  // namespace
}  // namespace tallimor
