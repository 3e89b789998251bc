// Greetings and due reminders: the numbers and links they go to, the
// templates, the marks that remember what was sent, and which cake orders
// count as upcoming.
#include "features/customers/logic/customer_messages.h"

#include "core/network/sync_fixture.h"
#include "core/platform/preferences_store.h"
#include "features/customers/models/customer.h"
#include "features/orders/providers/orders_provider.h"
#include "support/app_test.h"
#include "support/recording_url_launcher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallimor {
namespace {

using namespace customer_messages;

class ChatNumberTest : public test::AppTest {};

// A ten-digit number gets the shop's prefix without its plus sign, or 91 when none is chosen: with
// "+44" the number 9876543210 becomes 449876543210. Eleven or twelve digits pass as they are once
// other characters are dropped, and the five- and seven-digit rows give no chat number at all.
TEST_F(ChatNumberTest, ChatNumbersAreDigitsWithTheShopsPrefix) {
  struct Case {
    const char* stored;
    const char* prefix;  // the shop's "selected_phone_prefix"; empty: none chosen
    std::optional<QString> chat;
    // Built from the digits of the stored number alone, so a change of the shop's prefix leaves
    // earlier marks valid. The same phone stored with and without 91 therefore has two marks,
    // though both rows give one chat number.
    const char* dueMark;
  } cases[] = {
      {"9876543210", "", "919876543210", "due_9876543210"},
      {"+919876543210", "", "919876543210", "due_919876543210"},
      {"98765-43210", "", "919876543210", "due_9876543210"},
      {"98765 43210", "", "919876543210", "due_9876543210"},
      {"+91 98765/43210#x", "", "919876543210", "due_919876543210"},
      {"9876543210", "+44", "449876543210", "due_9876543210"},
      {"09876543210", "", "09876543210", "due_09876543210"},  // eleven digits: as typed
      {"12345", "", std::nullopt, "due_12345"},
      {"1234-567", "", std::nullopt, "due_1234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Set on every row, the empty value included, so the "+44" of one row cannot carry over into
    // the next.
    PreferencesStore::instance()->setString("selected_phone_prefix", c.prefix);
    EXPECT_EQ(chatNumber(c.stored), c.chat);
    EXPECT_EQ(dueMark(c.stored), c.dueMark);
    // The two marks treat separators differently: "98765-43210" gives cust_98765-43210 here, but
    // due_9876543210 above. Code that looks up a mark has to build it with the matching function.
    EXPECT_EQ(greetingMark(c.stored), QStringLiteral("cust_") + c.stored) << "the greeting mark keeps the number as stored";
  }
}

TEST(MessageNumbers, ChatLinkEncodesTheTextAsAUriComponent) {
  // The text mixes characters that would break the query with ones that may stay. A bare ampersand
  // would start a second parameter and a bare percent sign would read as an escape. The rupee sign
  // becomes its three UTF-8 bytes, %E2%82%B9, while ! ' ( ) * ~ - _ and the full stop are left
  // alone.
  const QUrl link = chatLink("919876543210", QString::fromUtf8("Hi Asha & co, 50% off: \u20B9120 (today!) it's *~-_."));
  EXPECT_EQ(link.toEncoded(),
            "https://wa.me/919876543210?text=Hi%20Asha%20%26%20co%2C%2050%25%20off%3A%20%E2%82%B9120%20(today!)%20"
            "it's%20*~-_.");
  EXPECT_EQ(link.host(), "wa.me");
  EXPECT_EQ(chatLink("91", "").toEncoded(), "https://wa.me/91?text=") << "an empty template sends an empty text";
}

TEST(MessageTemplates, PlaceholdersAreFilledEverywhereAndNothingElseChanges) {
  EXPECT_EQ(fillGreeting(defaultGreeting(), "Asha", QString("Happy 5th")), "hii Asha,")
      << "the default greeting has no {msg}";
  // An empty name becomes "Customer" and an absent cake text becomes the stock wishes. Both {msg}
  // places are filled, and a placeholder the greeting does not know, {other}, stays as written.
  EXPECT_EQ(fillGreeting("{customer_name}: {msg} {msg} {other}", "", std::nullopt),
            "Customer: Best wishes for your special occasion Best wishes for your special occasion {other}");
  EXPECT_EQ(fillGreeting("{msg}", "Asha", QString("{customer_name}")), "{customer_name}")
      << "the name goes in first, so a cake text is never read as a template";
  // The amount is written with two decimals, so 1234.5 reads 1234.50, and the currency sign stands
  // directly before it because the template puts it there.
  EXPECT_EQ(fillDue(defaultDueTemplate(), "Ravi", 3, QString::fromUtf8("\u20B9"), 1234.5),
            QString::fromUtf8("Dear Ravi, you have 3 pending credit bill(s) totaling \u20B91234.50. Kindly clear your due "
                              "payment at your earliest convenience. Thank you!"));
  EXPECT_EQ(fillDue("{customer_name}|{due_bills}|{currency}{due_amount}|{due_amount}", "", 0, "Rs", 99999.4),
            "Customer|0|Rs99999.40|99999.40") << "no grouping; the paise are kept";
}

class MessagePrefsTest : public test::AppTest {};

TEST_F(MessagePrefsTest, TemplatesFallBackOnlyWhenAbsentAndMarksOutliveARestart) {
  EXPECT_EQ(greetingTemplate(), defaultGreeting());
  EXPECT_EQ(dueTemplate(), defaultDueTemplate());
  // An empty string is stored on purpose: the getters must tell a template saved as empty from one
  // that was not saved, and only the latter takes the default.
  saveTemplates("", "Pay {due_amount}");
  EXPECT_EQ(greetingTemplate(), "") << "a stored empty template stays empty";
  EXPECT_EQ(dueTemplate(), "Pay {due_amount}");

  QSet<QString> marks = loadSentMarks();
  EXPECT_TRUE(marks.isEmpty());
  // The first mark is given twice among these three calls, yet the reload below expects two
  // entries, so marking again is harmless.
  markSent(marks, "cust_9876543210");
  markSent(marks, "due_9876543210");
  markSent(marks, "cust_9876543210");

  // A fresh store read from the same file, as the next run sees it.
  const QString file = prefs().filePath();
  // Replacing the instance with one opened from the same path shows that the marks and templates
  // reached the file. Reading through the old instance could pass on values held only in memory.
  PreferencesStore::setInstance(PreferencesStore::open(file));
  EXPECT_EQ(loadSentMarks(), QSet<QString>({"cust_9876543210", "due_9876543210"}));
  EXPECT_EQ(greetingTemplate(), "");
}

// Only the customer text and the lines are set, the two fields these tests vary. The lines go in
// as compact JSON text, since an order keeps its items as a string.
OrderModel cakeOrder(const QString& customer, const QJsonArray& lines) {
  OrderModel o;
  o.customerId = customer;
  o.itemsJson = QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
  return o;
}

// A null string leaves its key out, while an empty one is written as "". So line("", QString()) is
// a line with an empty cake text and no pickupDate key at all, and the tests below use both forms.
QJsonObject line(const QString& text, const QString& pickup) {
  QJsonObject l{{"name", "Cake"}};
  if (!text.isNull()) l.insert("customText", text);
  if (!pickup.isNull()) l.insert("pickupDate", pickup);
  return l;
}

TEST(CakeCustomers, NamesPhonesAndPickUpsComeFromTheBill) {
  // The day is passed to the function instead of read from the clock, so the rows keep their place
  // before or after it. Pick-ups are compared by date: 06:00 on 30 May still counts on that day,
  // 18:00 on 29 May does not.
  const QDate today(2025, 5, 30);
  struct Case {
    const char* label;
    QString customer;
    QJsonArray lines;
    QString phone;  // empty: no cake customer
    QString name;
    QDateTime pickup;
  } cases[] = {
      {"name, dash, ten digits", "Asha - 9876543210", {line("Happy", "2025-05-31T16:00:00")}, "9876543210", "Asha",
       QDateTime(QDate(2025, 5, 31), QTime(16, 0))},
      {"walk-in with a number", "Walk-in | 9876543210", {line("Hi", "2025-05-31T10:00:00")}, "9876543210",
       "Dear Customer", QDateTime(QDate(2025, 5, 31), QTime(10, 0))},
      {"walk-in alone", "Walk-in", {line("Hi", "2025-05-31T10:00:00")}, "", "", {}},
      {"twelve digits", "Ravi 919876543210", {line("Hi", "2025-06-02T10:00:00")}, "9198765432", "Ravi 10",
       QDateTime(QDate(2025, 6, 2), QTime(10, 0))},
      {"earlier today still counts", "CUSTOMER 9876500000", {line("x", "2025-05-30T06:00:00")}, "9876500000",
       "Dear Customer", QDateTime(today, QTime(6, 0))},
      {"yesterday does not", "Asha 9876500001", {line("x", "2025-05-29T18:00:00")}, "", "", {}},
      {"date of the line with the text", "B 9876500002",
       {line("", "2025-06-01T10:00:00"), line("Joy", "2025-06-03T10:00:00")}, "9876500002", "B",
       QDateTime(QDate(2025, 6, 3), QTime(10, 0))},
      {"text without a date keeps the earlier date", "C 9876500003",
       {line("", "2025-06-01T10:00:00"), line("Joy", QString())}, "9876500003", "C",
       QDateTime(QDate(2025, 6, 1), QTime(10, 0))},
      {"unreadable date leaves the earlier one", "D 9876500004",
       {line("", "2025-06-01T10:00:00"), line("", "next tuesday")}, "9876500004", "D",
       QDateTime(QDate(2025, 6, 1), QTime(10, 0))},
      {"no date at all", "E 9876500005", {line("Joy", QString())}, "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each order goes in alone, so a row can expect one customer or none. Where several lines
    // carry dates, the line with the cake text decides, and a missing or unreadable date on a
    // later line leaves the earlier date standing.
    const auto got = extractCakeCustomers({cakeOrder(c.customer, c.lines)}, today);
    if (c.phone.isEmpty()) {
      EXPECT_TRUE(got.isEmpty());
      continue;
    }
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].phone, c.phone);
    EXPECT_EQ(got[0].name, c.name);
    EXPECT_EQ(*got[0].pickup, c.pickup);
  }
  // Items that cannot be parsed give no customer instead of an error, so one damaged order cannot
  // stop the reminders of the others.
  OrderModel broken = cakeOrder("F 9876500006", {});
  broken.itemsJson = "{not json";
  EXPECT_TRUE(extractCakeCustomers({broken}, today).isEmpty());
}

TEST(CakeCustomers, OnePerPhoneAtItsEarliestPickUpInDateOrder) {
  const QDate today(2025, 5, 30);
  // The first phone has pick-ups on 6 June and 31 May, the second on 1 June. Keeping the earliest
  // per phone and then sorting puts the 31 May entry first, although its order was given last.
  const auto got = extractCakeCustomers({cakeOrder("Asha 9876543210", {line("a", "2025-06-06T10:00:00")}),
                                         cakeOrder("Ravi 9123456780", {line("b", "2025-06-01T12:00:00")}),
                                         cakeOrder("Asha 9876543210", {line("c", "2025-05-31T09:00:00")})},
                                        today);
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0].phone, "9876543210");
  EXPECT_EQ(got[0].pickup->date(), QDate(2025, 5, 31));
  EXPECT_EQ(got[1].phone, "9123456780");
  EXPECT_EQ(cakePhonesOn(got, QDate(2025, 5, 31)), QSet<QString>({"9876543210"}));
  EXPECT_TRUE(cakePhonesOn(got, QDate(2025, 6, 6)).isEmpty()) << "the later pick-up of the same phone is not marked";
}

TEST(CakeCustomers, CakeTextFromNotesAndLines) {
  // The marker has to open the notes, and the text after it is trimmed. A marker with nothing
  // behind it gives an empty text, which differs from the absent value given when the marker
  // stands later in the notes.
  EXPECT_EQ(cakeMessageFromNotes("Cake Msg:  Happy 5th  "), QString("Happy 5th"));
  EXPECT_EQ(cakeMessageFromNotes("Cake Msg: "), QString(""));
  EXPECT_EQ(cakeMessageFromNotes("likes chocolate. Cake Msg: x"), std::nullopt);
  // The first line has an empty cake text and is passed over, so "Joy" is the first text found and
  // "Later" is not reached.
  const QString lines = QString::fromUtf8(
      QJsonDocument(QJsonArray{line("", QString()), line("Joy", QString()), line("Later", QString())}).toJson());
  EXPECT_EQ(firstCakeText(lines), QString("Joy"));
  EXPECT_EQ(firstCakeText("[]"), std::nullopt);
}

class GreetingTest : public test::SyncTest {};

TEST_F(GreetingTest, TheNewestOrderOfTheCustomerGivesTheCakeTextAndAFailedLaunchIsNoSend) {
  const auto lines = [](const QString& text) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray{QJsonObject{{"customText", text}, {"pickupDate", "2025-06-01T10:00:00"}}})
            .toJson(QJsonDocument::Compact));
  };
  const auto serverOrder = [&](qint64 id, const QString& customer, const QString& text, const QString& at) {
    return QJsonObject{{"id", id},        {"order_number", QString::number(id)}, {"customer_id", customer},
                       {"total", 500},    {"status", "Completed"},               {"items_json", lines(text)},
                       {"created_at", at}};
  };
  // The newest order of the first customer stands after the older one, so taking the first match
  // would send "Older". The second customer's order has an empty cake text, which lets the notes
  // supply the words further down.
  backend().on("GET", "/api/orders",
               test::ScriptedResponse::json(QJsonArray{serverOrder(1, "Asha - 9876543210", "Older", "2025-05-20 10:00:00"),
                                                       serverOrder(2, "Ravi - 9123456780", "", "2025-05-28 10:00:00"),
                                                       serverOrder(3, "Asha - 9876543210", "Newest", "2025-05-29 10:00:00")}));
  test::runTask(ref->read(ordersProvider).fetchOrders());
  // The sends below need the orders in the provider's state, so the test waits until all three are
  // there.
  ASSERT_TRUE(test::waitUntil([&] {
    const auto& s = ref->read(ordersProvider).state();
    return s.hasData() && s.value().size() == 3;
  }));
  auto launcher = std::make_shared<test::RecordingUrlLauncher>();
  UrlLauncher::setInstance(launcher);
  // With a template of {msg} alone, the link's text is exactly the cake text that was chosen,
  // which makes the comparisons below exact.
  prefs().setString(kGreetingKey, "{msg}");
  const auto send = [&](const QString& phone, const QString& notes) {
    Customer c;
    c.mobileNumber = phone;
    c.notes = notes;
    const bool opened = test::runTask(sendGreeting(*ref, c));
    return std::pair{opened, QUrl::fromPercentEncoding(launcher->opened.last().query().toUtf8())};
  };
  EXPECT_EQ(send("9876543210", ""), std::pair(true, QString("text=Newest")));
  EXPECT_EQ(send("9876543210", "Cake Msg: From notes"), std::pair(true, QString("text=Newest")))
      << "the newest order of the customer replaces the notes' text";
  EXPECT_EQ(send("9123456780", "Cake Msg: From notes"), std::pair(true, QString("text=From notes")))
      << "with a text known, older orders are not searched";
  EXPECT_EQ(send("9000000000", ""), std::pair(true, QString("text=Best wishes for your special occasion")));
  // From here the launcher reports failure, and the greeting has to pass that on: a caller must
  // not count a chat that did not open as sent.
  launcher->answer = false;
  EXPECT_FALSE(send("9876543210", "").first);
  // The launcher is set for the whole process, so the recorder is taken out before later tests
  // run.
  UrlLauncher::setInstance(nullptr);
}

}  // namespace
}  // namespace tallimor
