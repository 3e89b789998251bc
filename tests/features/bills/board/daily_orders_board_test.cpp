/*
 * Builds orders, asks the board functions for the lines of one day, and checks what comes back.
 * boardLinesOfDay turns orders into one entry per item line, and the counts, filters, card texts
 * and receipt arguments are made from those entries or from the order behind them. Most orders
 * here go through OrderModel::fromJson, so the tests cover the parsing of dates and item text as
 * well. The cache test carries one order list through a chain of changes and holds each kept
 * result against an uncached read, so its steps depend on their order.
 */
#include "features/bills/board/daily_orders_board.h"

#include "support/log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Orders built without a creation time fall on k13, and the pick-up dates in these tests mostly
// name k14, so the day a line lands on tells which of the two dates decided.
const QDate k13(2026, 3, 13);
const QDate k14(2026, 3, 14);

QString linesText(const QJsonArray& lines) {
  return QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
}

// Goes through the JSON form instead of setting fields, so a test sees what a parsed order holds.
// Every order gets a total of 450 unless extra replaces it.
OrderModel order(qint64 id, const QString& number, const QString& status, const QJsonArray& lines,
                 const QString& createdAt = "2026-03-13 09:30:00", QJsonObject extra = {}) {
  QJsonObject m{{"id", id}, {"order_number", number}, {"status", status}, {"created_at", createdAt}, {"total", 450}};
  // An empty array leaves the key out, which makes an order without item text, not one with an
  // empty list "[]".
  if (!lines.isEmpty()) m.insert("items_json", linesText(lines));
  // These go in last, so a key given in extra replaces the default of the same name.
  for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
  return OrderModel::fromJson(m);
}

// Keeps the order of the lines, so a comparison with an expected list also checks the sorting, not
// only which lines are there.
QStringList names(const QList<DailyOrderItem>& lines) {
  QStringList out;
  for (const DailyOrderItem& l : lines) out.append(l.order.orderNumber + "/" + l.item.name);
  return out;
}

// With no selection and no catalogue the category filter lets every line through, which leaves the
// day and the order itself to decide.
QList<DailyOrderItem> dayOf(const QList<OrderModel>& orders, const QDate& day) {
  return boardLinesOfDay(orders, day, {}, {});
}

TEST(DailyOrdersBoardTest, LinesBelongToTheirPickupDayElseTheCreationDay) {
  // One order spread over two days: Cake goes to its pick-up day, the 14th, while Candles has no
  // pick-up date and falls back to the creation day, the 13th.
  const QJsonArray split{QJsonObject{{"name", "Cake"}, {"pickupDate", "2026-03-14T00:00:00.000"}},
                         QJsonObject{{"name", "Candles"}}};
  // INV-4, INV-5 and INV-6 must appear on neither day because of their status, even INV-5 with its
  // pick-up date, and a status is compared without its outer spaces or capitals. ONL-9 is pending
  // too but stays out by its number. The prefix test minds capitals, so onl-3 is shown.
  const QList<OrderModel> orders{
      order(1, "INV-1", "Pending", split),
      order(2, "ONL-9", "Pending", QJsonArray{QJsonObject{{"name", "Online"}}}),
      order(3, "onl-3", "Pending", QJsonArray{QJsonObject{{"name", "Lower case"}}}),
      order(4, "INV-4", " ACCEPTED ", QJsonArray{QJsonObject{{"name", "Accepted"}}}),
      order(5, "INV-5", "Hold", QJsonArray{QJsonObject{{"name", "Held"}, {"pickupDate", "2026-03-14"}}}),
      order(6, "INV-6", "pending_acceptance", {}),
      order(7, "INV-7", "Pending", {}),  // no lines, no summary
      // A pick-up date written in UTC keeps its written day.
      order(8, "INV-8", "Pending", QJsonArray{QJsonObject{{"name", "Late"}, {"pickupDate", "2026-03-14T23:30:00Z"}}}),
  };
  EXPECT_EQ(names(dayOf(orders, k13)), (QStringList{"INV-1/Candles", "onl-3/Lower case", "INV-7/Order"}));
  EXPECT_EQ(names(dayOf(orders, k14)), (QStringList{"INV-1/Cake", "INV-8/Late"}));

  // INV-7 comes last on the 13th. Its single made-up line stands for the whole order, so the price
  // is the order's total of 450 with a quantity of 1.
  const DailyOrderItem placeholder = dayOf(orders, k13).last();
  EXPECT_EQ(placeholder.item.id, "0");
  EXPECT_DOUBLE_EQ(placeholder.item.price, 450);
  EXPECT_EQ(placeholder.item.quantity, 1);
  EXPECT_FALSE(placeholder.item.isTaxInclusive);

  // A line-less order shows through its summary, which the category filter reads.
  const QList<Category> catalogue{{1, "Cakes", 0, std::nullopt}, {2, "Snacks", 0, std::nullopt}};
  // The extra object adds only the summary. The order has no item text, so the summary becomes the
  // name of its one line.
  const QList<OrderModel> summarised{order(9, "INV-9", "Pending", {}, "2026-03-13 10:00:00", {{"items_summary", "2 x Cupcakes"}})};
  // "Cakes" is found inside "Cupcakes" whatever the capitals, while "Snacks" occurs nowhere in the
  // summary and the line is dropped.
  EXPECT_EQ(names(boardLinesOfDay(summarised, k13, {"Cakes"}, catalogue)), QStringList{"INV-9/2 x Cupcakes"});
  EXPECT_TRUE(boardLinesOfDay(summarised, k13, {"Snacks"}, catalogue).isEmpty());
}

// A board keeps what it read of each order between redraws, and the day's
// lines between publishes: whatever the store does next, it must show what a
// fresh read of the store shows, and a publish that changes orders in place
// names exactly the lines of those orders.
TEST(DailyOrdersBoardTest, ACachedReadShowsWhatAFreshReadShows) {
  // Status and customer name are part of the text because a kept line could have the right name
  // and still carry an old copy of its order. names() would not notice that.
  const auto seen = [](const QList<DailyOrderItem>& lines) {
    QStringList out;
    for (const DailyOrderItem& l : lines)
      out.append(l.order.orderNumber + "/" + l.item.name + "/" + l.order.status + "/" +
                 l.order.customerName.value_or("-"));
    return out;
  };
  // Only the second line has a category, so choosing "Snacks" keeps one line of the two and shifts
  // the line numbers that a change reports.
  const auto twoLines = [](const QString& first, const QString& second) {
    return QJsonArray{QJsonObject{{"name", first}}, QJsonObject{{"name", second}, {"category", "Snacks"}}};
  };
  // On the 13th this gives three lines at first: 0 is Cake, 1 is Tart and 2 is Roll. INV-2 waits
  // for the 14th and INV-4 was made on the 12th, so changes to those two leave the 13th alone
  // until they move onto it.
  QList<OrderModel> orders{
      order(1, "INV-1", "Pending", QJsonArray{QJsonObject{{"name", "Cake"}}}),
      order(2, "INV-2", "Pending",
            QJsonArray{QJsonObject{{"name", "Candles"}, {"pickupDate", "2026-03-14T00:00:00.000"}}}),
      order(3, "INV-3", "Pending", twoLines("Tart", "Roll")),
      order(4, "INV-4", "Pending", QJsonArray{QJsonObject{{"name", "Other day"}}}, "2026-03-12 09:00:00"),
  };
  const QList<Category> catalogue{{1, "Cakes", 0, std::nullopt}, {2, "Snacks", 0, std::nullopt}};
  // Each change works on the list the step before it left behind, so moving or removing a step
  // alters what the later indexes point at.
  struct Step {
    const char* what;
    QDate day;
    QStringList selection;
    std::function<void(QList<OrderModel>&)> change;
    QList<int> inPlace;  // the lines named as changed in place; -1: the day assembled whole
  };
  const QList<Step> steps{
      {"first read", k13, {}, [](QList<OrderModel>&) {}, {-1}},
      {"the same list again", k13, {}, [](QList<OrderModel>&) {}, {}},
      {"a status changes", k13, {}, [](QList<OrderModel>& o) { o[0].status = "Completed"; }, {0}},
      {"an order of two lines changes", k13, {}, [](QList<OrderModel>& o) { o[2].customerName = "Asha"; }, {1, 2}},
      {"two orders change", k13, {},
       [](QList<OrderModel>& o) {
         o[0].status = "Cancelled";
         o[2].status = "Ready";
       },
       {0, 1, 2}},
      {"an order of another day changes", k13, {}, [](QList<OrderModel>& o) { o[3].status = "Completed"; }, {}},
      {"an order moves onto the day", k13, {},
       [](QList<OrderModel>& o) { o[3].createdAt = QDateTime(k13, QTime(7, 0)); }, {-1}},
      {"lines rewritten", k13, {},
       [](QList<OrderModel>& o) { o[0].itemsJson = linesText(QJsonArray{QJsonObject{{"name", "Pie"}}}); }, {-1}},
      {"a line goes", k13, {},
       [&](QList<OrderModel>& o) { o[2].itemsJson = linesText(QJsonArray{QJsonObject{{"name", "Tart"}}}); }, {-1}},
      {"lines gone", k13, {}, [](QList<OrderModel>& o) { o[0].itemsJson = std::nullopt; }, {-1}},
      {"an order comes", k13, {},
       [&](QList<OrderModel>& o) { o.prepend(order(5, "INV-5", "Pending", twoLines("Bun", "Cola"))); }, {-1}},
      {"an order goes", k13, {}, [](QList<OrderModel>& o) { o.removeAt(1); }, {-1}},
      {"another category choice", k13, {"Snacks"}, [](QList<OrderModel>&) {}, {-1}},
      {"a status changes under the choice", k13, {"Snacks"}, [](QList<OrderModel>& o) { o[0].status = "Ready"; },
       {0}},
      {"another day", k14, {"Snacks"}, [](QList<OrderModel>&) {}, {-1}},
      {"a pick-up moved onto the first day", k13, {},
       [](QList<OrderModel>& o) {
         // o[1] is INV-2 by now: INV-5 was put in front and INV-1 was removed. The next step gives
         // this same place to a new order with id 1, the id INV-1 had, so anything still kept
         // under that id must not be shown for INV-9.
         o[1].itemsJson = linesText(QJsonArray{QJsonObject{{"name", "Candles"}, {"pickupDate", "2026-03-13T00:00:00.000"}}});
       },
       {-1}},
      {"an id taken by another order", k13, {},
       [](QList<OrderModel>& o) { o[1] = order(1, "INV-9", "Pending", QJsonArray{QJsonObject{{"name", "Roll"}}}); },
       {-1}},
      {"the store emptied", k13, {}, [](QList<OrderModel>& o) { o.clear(); }, {-1}},
  };
  // These live outside the loop so that they carry what they kept from step to step. Made anew
  // inside it, each read would be a first read and would prove nothing about stale data.
  BoardLineCache cache;
  BoardDayLines day;
  // The same orders read as the store's and, after them, kept bills it lacks.
  BoardDayLines split;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(orders);
    // The call without a cache is the yardstick: it has nothing kept that could be out of date.
    const QStringList fresh = seen(boardLinesOfDay(orders, step.day, step.selection, catalogue));
    EXPECT_EQ(seen(boardLinesOfDay(orders, step.day, step.selection, catalogue, &cache)), fresh);
    const BoardDayLines::Change change = day.follow(orders, step.day, step.selection, catalogue);
    EXPECT_EQ(seen(day.lines()), fresh);
    // Four orders are cut into two and two, five into two and three, and the emptied list into two
    // empty parts. The parts joined give the same orders in the same sequence, so lines and
    // reported changes must equal those of the undivided list.
    const qsizetype half = orders.size() / 2;
    const BoardDayLines::Change parts =
        split.follow(orders.mid(0, half), orders.mid(half), step.day, step.selection, catalogue);
    EXPECT_EQ(seen(split.lines()), fresh);
    EXPECT_EQ(parts.whole, change.whole);
    EXPECT_EQ(parts.lines, change.lines);
    // For a day assembled whole the table gives no line numbers; change.lines is then only
    // compared with what the split read reported.
    if (step.inPlace == QList<int>{-1}) {
      EXPECT_TRUE(change.whole);
    } else {
      // An empty list here means the step changed nothing on the shown day, so no card needs
      // drawing again.
      EXPECT_FALSE(change.whole);
      EXPECT_EQ(change.lines, step.inPlace);
    }
  }
}

TEST(DailyOrdersBoardTest, CountsAndStatusChips) {
  const QJsonArray three{QJsonObject{{"name", "A"}}, QJsonObject{{"name", "B"}}, QJsonObject{{"name", "C"}}};
  const QJsonArray one{QJsonObject{{"name", "D"}}};
  // Makes a single order with three lines, so a count by lines would give 3 where a count by
  // orders gives 1.
  auto countsFor = [&](const QString& status) { return countBoardLines(dayOf({order(1, "INV-1", status, three)}, k13)); };
  // One bill of three lines: three cards, one order.
  EXPECT_EQ(countsFor("Pending").total, 1);
  EXPECT_EQ(countsFor("Pending").listed, 1);
  EXPECT_EQ(countsFor("Pending").pending, 1);
  // The stored word "Completed" is counted under finished, just as " Ready" is further down.
  EXPECT_EQ(countsFor("Completed").finished, 1);
  EXPECT_EQ(countsFor("Completed").pending, 0);

  // The statuses differ in capitals and outer spaces on purpose: each must still reach its own
  // group, as "pending " does when it counts as pending.
  const QList<DailyOrderItem> day = dayOf({order(1, "INV-1", "returned", one), order(2, "INV-2", " Ready", one),
                                           order(3, "INV-3", "CANCELLED", one), order(4, "INV-4", "pending ", one)},
                                          k13);
  const BoardCounts c = countBoardLines(day);
  // The returned bill stays listed but is no order of the day.
  EXPECT_EQ(c.listed, 4);
  // Four bills are listed and the returned one is taken off, leaving 3, which is also the sum of
  // one finished, one pending and one cancelled.
  EXPECT_EQ(c.total, 3);
  EXPECT_EQ(c.finished, 1);
  EXPECT_EQ(c.pending, 1);
  EXPECT_EQ(c.cancelled, 1);
  // The chip's name is a state, not a stored status: "Finished" finds the bill saved as " Ready".
  EXPECT_EQ(names(filterBoardLines(day, "Finished")), QStringList{"INV-2/D"});
  EXPECT_EQ(names(filterBoardLines(day, "Pending")), QStringList{"INV-4/D"});
  EXPECT_EQ(names(filterBoardLines(day, "Cancelled")), QStringList{"INV-3/D"});
  EXPECT_EQ(filterBoardLines(day, "All").size(), 4);
  // A returned bill's card offers "Pending" as its state.
  EXPECT_EQ(boardStatus(day.first().order), BoardStatus::Pending);
  // "Ready" and "Completed" both read as finished, but only "Completed" is written back, so saving
  // the state of a ready order does not give its old word again.
  EXPECT_EQ(storedStatusFor(BoardStatus::Finished), "Completed");
}

TEST(DailyOrdersBoardTest, CardTexts) {
  struct TokenCase {
    std::optional<QString> token;
    int position;
    QString shown;
  };
  // A token is trimmed and gets one "#" even if it brought its own. A missing or blank token gives
  // way to the card's position, so two spaces at position 2 show "#2".
  for (const TokenCase& t : QList<TokenCase>{{QString(" 12 "), 1, "#12"}, {QString("#7"), 1, "#7"},
                                             {std::nullopt, 3, "#3"}, {QString("  "), 2, "#2"}}) {
    OrderModel o;
    o.tokenNumber = t.token;
    EXPECT_EQ(boardToken(o, t.position), t.shown);
  }

  struct MessageCase {
    std::optional<QString> custom;
    std::optional<QString> instructions;
    QString shown;
  };
  // Custom text on the line wins over the order's instructions. Otherwise the instructions are
  // split at "|": known tags such as PHONE get a label, ADVANCE and PARTY_HALL_TEXT are left out,
  // and plain text stays. In the Ravi case the bare number is dropped because the PHONE tag
  // already shows it.
  const QList<MessageCase> messages{
      {std::nullopt, QString("PHONE:9876543210|DELIVERY_ADDRESS:12 Lake Rd|ADVANCE:200.0"),
       "Phone: 9876543210 · Address: 12 Lake Rd"},
      {std::nullopt, QString("ADVANCE:100|PARTY_HALL_TEXT:Hall A, 6 pm|Customer: Asha"), "Customer: Asha"},
      {std::nullopt, QString("Customer: Ravi | 9876543210 |PHONE:9876543210"), "Customer: Ravi · Phone: 9876543210"},
      // A settled credit bill: the settlement in words, the program's own tags unseen.
      {std::nullopt, QString("Customer: Ravi | SETTLED_FROM_CREDIT:Cash | SETTLED_AT:2026-03-10 14:05:00 | ORIG_TOT:900"),
       "Customer: Ravi · Credit settled in Cash on 10 Mar 2026, 02:05 PM"},
      {QString("Happy Birthday Mia"), QString("PHONE:1"), "Happy Birthday Mia"},
      {std::nullopt, std::nullopt, ""},
  };
  for (const MessageCase& m : messages) {
    DailyOrderItem line;
    line.item.customText = m.custom;
    line.order.specialInstructions = m.instructions;
    EXPECT_EQ(boardMessageText(line), m.shown) << m.instructions.value_or("-").toStdString();
  }

  OrderModel hall;
  // When the tag occurs twice the later one counts, and the spaces around the tag and its text are
  // cut off.
  hall.specialInstructions = "PARTY_HALL_TEXT:Old|PHONE:1| PARTY_HALL_TEXT:Hall B, 7 pm ";
  EXPECT_EQ(boardPartyHallText(hall), "Hall B, 7 pm");

  DailyOrderItem when;
  when.order.createdAt = QDateTime(k13, QTime(15, 5));
  EXPECT_EQ(boardDateText(when), "13 Mar 2026");
  EXPECT_EQ(boardTimeText(when), "3:05 PM");
  // From here the line's own pick-up date and time replace the order's. The midnight in pickupDate
  // is not shown as a time; the pickupTime text is shown as it was written.
  when.item.pickupDate = QDateTime(k14, QTime(0, 0));
  when.item.pickupTime = "10:30 AM";
  EXPECT_EQ(boardDateText(when), "14 Mar 2026");
  EXPECT_EQ(boardTimeText(when), "10:30 AM");

  // Without a pick-up time, the order's own time in twelve hours with AM or PM.
  for (const auto& [at, shown] : QList<std::pair<QTime, QString>>{
           {QTime(0, 5), "12:05 AM"}, {QTime(12, 0), "12:00 PM"}, {QTime(13, 0), "1:00 PM"}}) {
    DailyOrderItem made;
    made.order.createdAt = QDateTime(k13, at);
    EXPECT_EQ(boardTimeText(made), shown) << shown.toStdString();
  }
}

TEST(DailyOrdersBoardTest, LinesAreReadLeniently) {
  // Written as raw text because the values have the wrong types on purpose: numbers in quotes, a
  // number for a category, and a plain string in the place of the third line.
  const QString text = R"([
    {"product_id":7,"id":"x","name":"Cake","price":"450.5","mrp":"n/a","quantity":2.5,"category":3,
     "designingCharge":"?","isTaxInclusive":"true","taxPercentage":"5","voiceNoteUrl":"",
     "selectedModifier":"Eggless","itemOffer":10},
    {"id":"y","name":"Tea","quantity":"3","isTaxInclusive":"yes"},
    "not a map",
    {"name":"Never read"}])";
  OrderModel o;
  o.itemsJson = text;
  // Must exist before the read below, or the logged error would pass unseen.
  test::LogCapture log;
  const QList<CartItem> items = reconstructItems(o);
  ASSERT_EQ(items.size(), 2);  // lines before the broken element stay
  EXPECT_TRUE(log.contains("Error parsing itemsJson: "));
  // product_id is taken before id, and the number 7 becomes the text "7". The second line has no
  // product_id and keeps its id "y".
  EXPECT_EQ(items[0].id, "7");
  EXPECT_DOUBLE_EQ(items[0].price, 450.5);
  // An mrp that is there but unreadable gives no value, while the second line, which has no mrp
  // key, gets 0.0. The two cases must stay apart.
  EXPECT_FALSE(items[0].mrp.has_value());
  // A fractional quantity is not cut down, as 2.5 would then give 2; it falls back to 1. The
  // quoted "3" of the second line is read as 3.
  EXPECT_EQ(items[0].quantity, 1);
  EXPECT_EQ(items[0].category, "3");
  EXPECT_FALSE(items[0].designingCharge.has_value());
  // The text "true" counts as true, but "yes" on the second line does not.
  EXPECT_TRUE(items[0].isTaxInclusive);
  EXPECT_DOUBLE_EQ(items[0].taxPercentage, 5);
  EXPECT_EQ(items[0].voiceNoteUrl, "");
  // Text for the modifier and a number for the offer both read as absent, and the rest of the line
  // is kept.
  EXPECT_FALSE(items[0].selectedModifier.has_value());
  EXPECT_FALSE(items[0].itemOffer.has_value());
  EXPECT_EQ(items[1].id, "y");
  EXPECT_EQ(items[1].quantity, 3);
  EXPECT_EQ(items[1].mrp, 0.0);
  EXPECT_FALSE(items[1].isTaxInclusive);

  // The empty text and "[oops" do not parse, while "{}" and "12" are valid JSON but no list. Each
  // must give no items at all.
  for (const char* notLines : {"", "{}", "12", "[oops"}) {
    o.itemsJson = QString(notLines);
    EXPECT_TRUE(reconstructItems(o).isEmpty()) << notLines;
  }
}

TEST(DailyOrdersBoardTest, ReceiptOfACardCarriesTheWholeOrder) {
  // The two lines belong to different days of the board, yet the receipt has to hold both, since
  // it is made from the order and not from a card's line.
  const QJsonArray lines{QJsonObject{{"name", "Cake"}, {"quantity", 1.5}, {"pickupDate", "2026-03-14T00:00:00"}},
                         QJsonObject{{"name", "Candles"}, {"quantity", 2}}};
  OrderModel o = order(42, "INV-42", "Pending", lines, "2026-03-13 09:30:00",
                       {{"subtotal", 430}, {"special_instructions", "ADVANCE:100|PARTY_HALL_TEXT:Hall A|ADVANCE:150.5"},
                        {"customer_name", "Asha"}, {"customer_phone", "9876543210"}, {"split_upi_amount", 50}});
  ReceiptArgs a = boardReceiptArgs(o);
  ASSERT_EQ(a.items.size(), 2);
  EXPECT_EQ(a.items[0].quantity, 1);
  EXPECT_DOUBLE_EQ(a.subtotal, 430);
  EXPECT_DOUBLE_EQ(a.grandTotal, 450);
  // The order names no cash received and no payment mode, so the receipt takes the full total of
  // 450 and "Cash".
  EXPECT_DOUBLE_EQ(a.cashReceived, 450);
  EXPECT_EQ(a.paymentMode, "Cash");
  EXPECT_DOUBLE_EQ(a.upiAmount, 50);
  EXPECT_EQ(a.customerPhone, "9876543210");
  EXPECT_EQ(a.customerName, "Asha");
  EXPECT_EQ(a.orderId, 42);
  // Of the two ADVANCE tags the later one, 150.5, counts; they are not added up.
  EXPECT_EQ(a.advancePaid, 150.5);
  EXPECT_TRUE(a.isFromHistory);
  EXPECT_EQ(a.partyHallText, "Hall A");

  // Values set on the order itself go before those worked out: 80 replaces the tag's 150.5, and
  // 500 replaces the total as cash received.
  o.advancePayment = 80;
  o.cashReceived = 500;
  a = boardReceiptArgs(o);
  EXPECT_EQ(a.advancePaid, 80);
  EXPECT_DOUBLE_EQ(a.cashReceived, 500);
  // The field has to be emptied first, or its 80 would win again and the tag would not be looked
  // at. An unreadable amount then gives no advance, which is not the same as an advance of 0.
  o.advancePayment.reset();
  o.specialInstructions = "ADVANCE:abc";
  EXPECT_FALSE(boardReceiptArgs(o).advancePaid.has_value());
}

}  // namespace
}  // namespace tallimor
