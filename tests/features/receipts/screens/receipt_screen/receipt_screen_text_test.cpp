/*
 * Checks the two written forms of one bill: the text meant for messages and the kitchen ticket
 * card shown on the receipt. A fixed clock and a fixed bill make both comparable word for word.
 * settings() decides whether the card is shown, open() pushes the screen, and cardTexts() flattens
 * the card into a list of strings. The last test leaves the wording and measures the card's layout
 * and its drawn pixels.
 */
#include "core/database/database_helper.h"

#include "core/platform/clock.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/services/app_cache_service.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/counter/widgets/kot_card.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "support/test_images.h"

#include <QBuffer>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>

namespace tallimor {
namespace {

// Encodes a real picture, so the ticket has something it can decode; the text carries no data
// prefix, which callers add where they want one.
QString pngBase64() {
  QImage img(60, 40, QImage::Format_RGB32);
  img.fill(QColor(120, 60, 30));
  return QString::fromLatin1(test::encodedImage(img, "PNG").toBase64());
}

class ReceiptScreenTextTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    AppCacheService::resetForTesting();
    // 14:00 on this day is what both forms must print as "10-03-26 2:00 PM".
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 10), QTime(14, 0))));
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }

  // Saves through the store, so a screen that is already open follows the change; the ticket test
  // relies on that when it switches the card on.
  void settings(bool kot) {
    ReceiptSettingsModel s;
    s.businessName = "Cake Corner";
    s.showLoyaltyPoints = true;
    s.printKotWithReceipt = kot;
    ASSERT_FALSE(test::runTask(ref->read(receiptSettingsProvider).saveSettings(s, false)).has_value());
  }

  // The cake is 1 x 450 and the puffs are 3 x (20 + 5) = 75, which gives the 525 set as the total.
  static ReceiptArgs bill() {
    CartItem cake;
    cake.id = "c";
    cake.name = "Black Forest Cake";
    cake.price = 450;
    cake.customText = "Happy Birthday Asha";
    cake.pickupDate = QDateTime(QDate(2026, 3, 11), QTime(0, 0));
    cake.pickupTime = "6:00 PM";
    cake.reference = "WhatsApp";
    // One picture comes as a data URI and the other as bare base64, so both spellings pass through
    // the ticket.
    cake.referenceImageBase64 = "data:image/png;base64," + pngBase64();
    CartItem puff;
    puff.id = "p";
    // The discount note is part of the name: the bill text keeps it, while the kitchen ticket
    // prints plain "Veg Puff".
    puff.name = "Veg Puff (10% OFF)";
    puff.price = 20;
    puff.quantity = 3;
    puff.selectedModifier = "Cheese";
    puff.modifierPrice = 5;
    puff.referenceImageBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB";  // a picture cut short
    ReceiptArgs a;
    a.items = {cake, puff};
    a.subtotal = a.grandTotal = 525;
    // More than the total on purpose: the expected text has no line for cash received or change.
    a.cashReceived = 600;
    a.orderNumber = "ZT-0041";
    a.customerName = "Asha";
    a.customerPhone = "98765 43210";
    return a;
  }

  ReceiptScreen* open(const ReceiptArgs& a) {
    nav->push([this, a](Navigator& n) -> QWidget* { return new ReceiptScreen(*ref, n, a); });
    QApplication::processEvents();
    return top<ReceiptScreen>();
  }

  // The card's texts top to bottom; a picture shows as "[picture]".
  static QStringList cardTexts(KotCard* card) {
    // Labels replaced by a rebuild linger as children until their deferred deletion runs. Without
    // this flush the list would mix old rows with new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (QLabel* l : card->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      out << (l->pixmap().isNull() ? l->text() : QStringLiteral("[picture]"));
    return out;
  }
};

TEST_F(ReceiptScreenTextTest, BillTextIsTheBillAsShown) {
  // The screen finds the points through the customer's mobile number, so it must match the bill's
  // exactly and be stored before the screen opens.
  test::runTask(DatabaseHelper::instance().insertCustomer(
      {{"full_name", "Asha"}, {"mobile_number", "98765 43210"}, {"loyalty_points", 7}}));
  settings(false);
  ReceiptScreen* s = open(bill());
  // The points are loaded after the screen is up; taking the text earlier would miss their line.
  ASSERT_TRUE(test::waitUntil([s] { return s->loyaltyPoints() == 7; }));
  // Total Items counts pieces, not lines: 1 cake + 3 puffs = 4. The puff row shows 25 as its unit
  // price because the modifier's 5 is added to the 20.
  EXPECT_EQ(s->billText(),
            "Hi Asha\n"
            "\n"
            "Total Bill Amount is 525\n"
            "\n"
            "*Invoice:* ZT-0041\n"
            "*Date:* 10-03-26 2:00 PM\n"
            "--------------------------\n"
            "*Pick-up: 11-03-2026 at 6:00 PM*\n"
            "\n"
            "*Items:*\n"
            "- *Black Forest Cake* (Msg: Happy Birthday Asha)\n"
            "  Qty: 1 x Rs. 450 = *Rs. 450*\n"
            "  Ref: WhatsApp\n"
            "\n"
            "- *Veg Puff (10% OFF)*\n"
            "    + Cheese (Rs. 5)\n"
            "  Qty: 3 x Rs. 25 = *Rs. 75*\n"
            "\n"
            "--------------------------\n"
            "*Subtotal:* Rs. 525\n"
            "*TOTAL:* *Rs. 525*\n"
            "--------------------------\n"
            "*Total Items:* 4\n"
            "*Payment Type:* Cash\n"
            "*Customer Name:* Asha\n"
            "*Customer Mobile:* 98765 43210\n"
            "\n"
            "*Cake Corner*\n"
            "\n"
            "Refer with WhatsApp: 98765 43210\n"
            "\n"
            "Loyalty Points: 7\n"
            "\n"
            "Thank You , Visit Again.\n"
            "\n"
            "Powered by Tallimor\n");
}

TEST_F(ReceiptScreenTextTest, KitchenTicketCardOnlyWhenAsked) {
  settings(false);
  ReceiptScreen* s = open(bill());
  // The card exists even when the setting is off and is merely hidden, so switching it on needs no
  // new screen.
  ASSERT_NE(s->kotCard(), nullptr);
  EXPECT_TRUE(s->kotCard()->isHidden());

  settings(true);
  ASSERT_TRUE(test::waitUntil([s] { return s->kotCard()->isVisible(); }));
  // Far more characters than fit across the card, which is why the width checks further down
  // matter.
  const QString dashes(100, QLatin1Char('-'));
  const QString equals(100, QLatin1Char('='));
  // The damaged picture of the puffs leaves nothing between its row and the next.
  EXPECT_EQ(cardTexts(s->kotCard()), (QStringList{"Date: 10-03-26 2:00 PM", "Ticket No: ZT-0041",
                                                  "Pick-up: 11-03-2026 at 6:00 PM", dashes, "- 1 Black Forest Cake", "450",
                                                  "[picture]", "- 3 Veg Puff", "75", "Refer with WhatsApp: 98765 43210",
                                                  equals, "Total:", "525", equals, "T H A N K   Y O U"}));
  // The rules are cut by the card's edge instead of widening the receipt.
  auto* scroll = s->kotCard()->parentWidget()->parentWidget()->parentWidget();
  // The three parents are the scroll area's content, its viewport and the area itself. This fails
  // clearly if the nesting changes, before the cast below is used.
  ASSERT_TRUE(qobject_cast<QScrollArea*>(scroll));
  EXPECT_LE(s->kotCard()->width(), scroll->width());
  // A label normally asks for the full width of its text. If the 100-character rules did so here,
  // the whole receipt would be pushed wider.
  EXPECT_LT(s->kotCard()->minimumSizeHint().width(), 500);
  auto* scrollArea = qobject_cast<QScrollArea*>(scroll);
  // Scrolls the card into view, since the screen picture shows only what the viewport shows.
  scrollArea->ensureWidgetVisible(s->kotCard());
  shot("receipt_kot_card");
  test::saveShot(*s->kotCard(), "kot_card");
}

TEST_F(ReceiptScreenTextTest, KitchenTicketRowsKeepToThemselvesAndRulesRunBorderToBorder) {
  settings(true);
  ReceiptArgs a = bill();
  // A picture far wider than the card once it is 220 dots tall.
  QImage wide(900, 60, QImage::Format_RGB32);
  wide.fill(QColor(30, 60, 120));
  // At 220 dots high, 900 x 60 becomes 900 x 220 / 60 = 3300 dots wide, so the card has to limit
  // the width as well as the height.
  a.items[0].referenceImageBase64 = "data:image/png;base64," + QString::fromLatin1(test::encodedImage(wide, "PNG").toBase64());
  ReceiptScreen* s = open(a);
  KotCard* card = s->kotCard();
  ASSERT_TRUE(test::waitUntil([card] { return card->isVisible(); }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Being visible is not enough: until the layout has run, the row positions read below would be
  // empty or stale.
  ASSERT_TRUE(test::waitUntil([card] { return card->layout() && !card->layout()->geometry().isEmpty(); }));
  EXPECT_LE(card->width(), card->parentWidget()->width());

  QList<QLabel*> rows;
  for (QLabel* l : card->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (l->isVisible()) rows << l;
  // The same 15 entries as in the ticket test's list; the picture counts as one row even at this
  // size.
  ASSERT_EQ(rows.size(), 15) << cardTexts(card).join(QLatin1Char('|')).toStdString();
  const auto name = [](QLabel* l) { return (l->pixmap().isNull() ? l->text().left(20) : QStringLiteral("[picture]")).toStdString(); };
  for (qsizetype i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(card->rect().contains(rows[i]->geometry())) << name(rows[i]);
    // Starting at i + 1 compares each pair once and never a row with itself.
    for (qsizetype j = i + 1; j < rows.size(); ++j)
      EXPECT_FALSE(rows[i]->geometry().intersects(rows[j]->geometry())) << name(rows[i]) << " / " << name(rows[j]);
  }

  // Each rule is drawn up to the card's right border, not short of it.
  const QImage drawn = card->grab().toImage();
  int rules = 0;
  for (QLabel* l : rows) {
    // Item rows also begin with a dash, but "- 1 " does not match three dashes in a row.
    if (!l->text().startsWith(QStringLiteral("---")) && !l->text().startsWith(QStringLiteral("==="))) continue;
    ++rules;
    const QRect g = l->geometry();
    EXPECT_LE(g.left(), 1);
    // QRect::right() is left + width - 1, so a rule filling the card ends at width - 1; one pixel
    // less is accepted.
    EXPECT_GE(g.right(), card->width() - 2);
    bool inkAtTheEdge = false;
    // The label's frame may reach the border while its text stops short, so the drawn pixels are
    // checked too. On a card 400 wide this scans columns 390 to 397. One dark pixel is enough,
    // because dashes leave gaps between them.
    for (int y = g.top(); y <= g.bottom(); ++y)
      for (int x = card->width() - 10; x < card->width() - 2; ++x)
        if (qGray(drawn.pixel(x, y)) < 160) inkAtTheEdge = true;
    EXPECT_TRUE(inkAtTheEdge) << "rule at y " << g.top();
  }
  // One dashed rule under the header and two double ones around the total. The count guards
  // against a loop that matched nothing and so checked nothing.
  EXPECT_EQ(rules, 3);
  test::saveShot(*card, "kot_card_wide_picture");
}

}  // namespace
}  // namespace tallimor
