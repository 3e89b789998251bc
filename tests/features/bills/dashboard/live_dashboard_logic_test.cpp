/*
 * Checks the functions that turn bills, bookings, products and held bills into the rows of a live
 * dashboard: kitchen tickets, the ready queue, the goal, sold-out names, deliveries, bookings and
 * counter tiles. The functions are given the day or moment to work with, so each test fixes its
 * own clock and the results do not hang on when it runs. The last test joins the sections that
 * read bills: it feeds a chain of changes to BillsPassing, which keeps only the bills that can
 * show, and compares the outcome with reading the full set. Its cases build on one another and
 * must run in the given order.
 */
#include "features/bills/dashboard/live_dashboard_logic.h"

#include "features/bills/board/daily_orders_category.h"
#include "features/orders/models/bill_list_changes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace tallimor {
namespace {

const QDate kToday(2026, 3, 10);
// dayOffset counts from kToday, so at(23, 0, 0, -1) is eleven in the evening of 9 March.
QDateTime at(int h, int m, int s = 0, int dayOffset = 0) { return QDateTime(kToday.addDays(dayOffset), QTime(h, m, s)); }

QString lines(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

// The number is the id filled up to four digits, so id 9 becomes ORD-0009. Without the last
// argument the order has no item text at all, which is not the same as an empty list.
OrderModel order(qint64 id, const QString& status, const QDateTime& created, std::optional<QString> items = {}) {
  OrderModel o;
  o.id = id;
  o.orderNumber = QStringLiteral("ORD-%1").arg(id, 4, 10, QLatin1Char('0'));
  o.status = status;
  o.createdAt = created;
  o.itemsJson = std::move(items);
  return o;
}

const QList<Category> kCategories{{1, QStringLiteral("Cakes")}, {2, QStringLiteral("Drinks")}};

// Calls without a memo, so each use works the tickets out afresh. The empty default selection lets
// all categories through.
QList<KitchenTicket> tickets(const QList<OrderModel>& orders, const QDateTime& now,
                             const QStringList& selection = {}) {
  return kitchenTickets(orders, selection, kCategories, now);
}

// Created yesterday, picked up today at the given time (absent: none given).
OrderModel pickupToday(const std::optional<QString>& time) {
  // Because the order was made yesterday, it can reach today's tickets only through this pick-up
  // date. Its creation time of 09:20 is also what the countdown uses when the line gives no usable
  // time.
  QJsonObject line{{"name", "Cake"}, {"quantity", 1}, {"pickupDate", "2026-03-10T00:00:00.000"}};
  if (time) line.insert("pickupTime", *time);
  return order(1, "Pending", at(9, 20, 0, -1), lines({line}));
}

TEST(KitchenTickets, MinutesSinceCreationWithoutPickupLine) {
  const QList<OrderModel> orders{order(1, "Pending", at(12, 0))};
  // The limit itself is not yet urgent: 10 minutes is still calm and 11 is urgent.
  for (auto [nowMin, label, urgent] : {std::tuple{11, "11 min", true}, std::tuple{10, "10 min", false}}) {
    const auto shown = tickets(orders, at(12, nowMin));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].timer, label);
    EXPECT_EQ(shown[0].urgent, urgent);
    EXPECT_EQ(shown[0].items, "");  // no lines: "Items..." on the tile
  }
}

// The tick keeps which orders are pending between ticks: an order finished or
// taken in since must show at once, though the new list is as long as the old
// one and may sit where the old one sat once it is let go.
TEST(KitchenTickets, AMemoFollowsEveryNewListOfOrders) {
  // One memo serves all the calls below, as it would from tick to tick; a new one for each call
  // could not show a stale answer.
  KitchenTicketsMemo memo;
  QList<OrderModel> list{order(1, "Pending", at(12, 0)), order(2, "Completed", at(12, 1))};
  ASSERT_EQ(kitchenTickets(list, {}, kCategories, at(12, 5), &memo).size(), 1);
  // The same list again, a second later: the same ticket, with its timer moved on.
  const auto again = kitchenTickets(list, {}, kCategories, at(12, 6), &memo);
  ASSERT_EQ(again.size(), 1);
  // The memo may keep which orders are pending but not the timer: from 12:00 to 12:06 is 6
  // minutes, worked out from the moment passed in.
  EXPECT_EQ(again[0].timer, "6 min");
  // Each round gives the two statuses and the ids that must show. "pending " with its space counts
  // as pending, and the last round leaves no ticket.
  for (const auto& [first, second, shown] :
       {std::tuple{"Completed", "Pending", QList<qint64>{2}}, std::tuple{"Pending", "pending ", QList<qint64>{1, 2}},
        std::tuple{"Completed", "Ready", QList<qint64>{}}}) {
    // Changed where it lies, as long as before: to a memo that kept only the
    // list's address it would pass for the list it saw.
    list[0].status = QString::fromLatin1(first);
    list[1].status = QString::fromLatin1(second);
    QList<qint64> ids;
    for (const KitchenTicket& t : kitchenTickets(list, {}, kCategories, at(12, 7), &memo)) ids << t.order.id;
    EXPECT_EQ(ids, shown) << first << " / " << second;
  }
}

TEST(KitchenTickets, CountdownToPickupTime) {
  struct Case {
    std::optional<QString> time;
    QDateTime now;
    QString label;
    bool urgent;
  };
  // From 15:45:10 to 16:30:00 is 44 minutes and 50 seconds, shown as 00:44:50. With 25 minutes
  // left a ticket is urgent, with exactly 30 it is not yet, and past the time the label turns
  // negative and stays urgent. A time that cannot be read, such as "soon", is treated like a
  // missing one: 09:20 less 09:00 leaves 20 minutes.
  const Case cases[] = {
      {"4:30 PM", at(15, 45, 10), "00:44:50", false},
      {"4:30 PM", at(16, 5), "00:25:00", true},
      {"4:30 PM", at(16, 31), "-00:01:00", true},
      {"16:30", at(15, 45, 10), "00:44:50", false},
      {"16:30", at(16, 31), "-00:01:00", true},
      // No time: the creation time's hour and minute (09:20) on the pickup day.
      {std::nullopt, at(8, 0), "01:20:00", false},
      {"soon", at(9, 0), "00:20:00", true},
      // Hours are not folded into days.
      {"11:59 PM", at(0, 0), "23:59:00", false},
      // Midnight and noon on the twelve-hour clock.
      {"12:05 AM", at(0, 0), "00:05:00", true},
      {"12:30 PM", at(12, 0), "00:30:00", false},
      {"9:05 AM", at(9, 0), "00:05:00", true},
      {"09:05", at(9, 0), "00:05:00", true},
  };
  for (const Case& c : cases) {
    const auto shown = tickets({pickupToday(c.time)}, c.now);
    ASSERT_EQ(shown.size(), 1) << c.time.value_or("none").toStdString();
    EXPECT_EQ(shown[0].timer, c.label) << c.time.value_or("none").toStdString();
    EXPECT_EQ(shown[0].urgent, c.urgent) << c.label.toStdString();
  }
}

TEST(KitchenTickets, DayComesFromTheFirstPickupLineOnly) {
  // The first line with a pick-up date decides for the whole order, so B being due today does not
  // bring this order forward.
  const QJsonArray tomorrowThenToday{
      QJsonObject{{"name", "A"}, {"pickupDate", "2026-03-11T00:00:00.000"}},
      QJsonObject{{"name", "B"}, {"pickupDate", "2026-03-10T00:00:00.000"}},
  };
  // A null date is no pick-up date: line A is passed over and B decides.
  const QJsonArray noPickupThenToday{
      QJsonObject{{"name", "A"}, {"pickupDate", QJsonValue::Null}},
      QJsonObject{{"name", "B"}, {"pickupDate", "2026-03-10T00:00:00.000"}},
  };
  // This date is present but unreadable. It does not fall back to the creation day, so the order
  // stays out although it was made today.
  const QJsonArray unreadableDate{QJsonObject{{"name", "A"}, {"pickupDate", "someday"}}};
  const QList<OrderModel> orders{
      order(1, "Pending", at(8, 0), lines(tomorrowThenToday)),           // today, for tomorrow: not yet
      order(2, "Pending", at(8, 0, 0, -1), lines(noPickupThenToday)),    // yesterday, picked up today
      order(3, "Pending", at(8, 0), lines(unreadableDate)),              // unreadable pickup: out
      order(4, " pending ", at(7, 0), QStringLiteral("not json")),       // today by creation
      order(5, "Completed", at(7, 30)),                                  // not pending
      order(6, "Pending", at(23, 0, 0, -1)),                             // yesterday
  };
  // Six orders go in and only ids 2 and 4 are due on 10 March. Order 4 has item text that is no
  // JSON, which counts as having no pick-up line, so its creation day decides.
  const auto shown = tickets(orders, at(12, 0));
  ASSERT_EQ(shown.size(), 2);
  // Oldest first, whatever the list's order; a pickup without a time takes
  // the creation time's 08:00, overdue by four hours.
  EXPECT_EQ(shown[0].order.id, 2);
  EXPECT_EQ(shown[0].timer, "-04:00:00");
  EXPECT_EQ(shown[1].order.id, 4);
  // From 07:00 to 12:00 is 300 minutes; the waiting time is not turned into hours.
  EXPECT_EQ(shown[1].timer, "300 min");
}

TEST(KitchenTickets, LabelsAndCustomer) {
  struct Case {
    std::optional<QString> token;
    QString number;
    QString label;
  };
  // A token wins, trimmed and with a single "#". If it is blank or missing, the part of the order
  // number after the last dash is used, so INV-2026-000123 becomes #000123.
  const Case cases[] = {
      {"42", "ORD-0001", "#42"},         {" #7 ", "ORD-0001", "#7"},      {"  ", "ORD-0012", "#0012"},
      {std::nullopt, "ONL-7F3K9Q", "#7F3K9Q"}, {std::nullopt, "INV-2026-000123", "#000123"},
  };
  for (const Case& c : cases) {
    OrderModel o = order(1, "Pending", at(8, 0));
    o.tokenNumber = c.token;
    o.orderNumber = c.number;
    EXPECT_EQ(kitchenTicketLabel(o), c.label) << c.number.toStdString();
  }
  OrderModel o = order(1, "Pending", at(8, 0));
  // An ORD number loses its prefix in the ready queue too, but the INV number below is shown in
  // full there, although the kitchen label of that same order is #000123.
  o.orderNumber = "ORD-0045";
  EXPECT_EQ(readyTicketLabel(o), "#0045");
  o.orderNumber = "INV-2026-000123";  // the ready queue never shortens
  EXPECT_EQ(readyTicketLabel(o), "INV-2026-000123");

  for (auto [name, shown] : {std::pair{"Walk-in Customer", ""}, std::pair{"Walk-in", ""}, std::pair{" Asha ", "Asha"}}) {
    OrderModel named = order(1, "Pending", at(11, 0));
    named.customerName = QString::fromUtf8(name);
    EXPECT_EQ(tickets({named}, at(12, 0))[0].customer, shown);
  }
}

TEST(KitchenTickets, CategorySelectionPicksOrdersAndLines) {
  QJsonArray mixed{QJsonObject{{"name", "Truffle"}, {"quantity", 1}, {"category", "Cakes"}}};
  // With the cake this makes five lines, two more than a ticket prints, and four of them fall
  // outside a "Cakes" selection.
  for (int i = 1; i <= 4; ++i) mixed.append(QJsonObject{{"name", QStringLiteral("Cola %1").arg(i)}, {"quantity", 2}, {"category", "Drinks"}});
  // Gives the category as the id "2" in text, which stands for Drinks in kCategories.
  const QJsonArray drinksOnly{QJsonObject{{"name", "Tea"}, {"quantity", 1}, {"category", "2"}}};
  const QList<OrderModel> orders{order(1, "Pending", at(8, 0), lines(mixed)),
                                 order(2, "Pending", at(9, 0), lines(drinksOnly))};

  // The selection works twice: order 2 has no cake and gets no ticket, and order 1 keeps its
  // ticket but lists only its cake line.
  const auto cakes = tickets(orders, at(12, 0), {"Cakes"});
  ASSERT_EQ(cakes.size(), 1);
  EXPECT_EQ(cakes[0].items, "1x Truffle");

  const auto all = tickets(orders, at(12, 0), {category_selection::kAll});
  ASSERT_EQ(all.size(), 2);
  // Three lines are printed and the rest are counted: five less three leaves "+ 2 more...".
  EXPECT_EQ(all[0].items, "1x Truffle\n2x Cola 1\n2x Cola 2\n+ 2 more...");
  EXPECT_EQ(all[1].items, "1x Tea");
}

TEST(ReadyQueue, StatusDayFilterAndLimit) {
  const QJsonArray pickupToday{QJsonObject{{"name", "Cake"}, {"pickupDate", "2026-03-10T00:00:00.000"}}};
  // "Ready ", "finished" and "Completed" all count as ready, whatever the outer spaces or
  // capitals. The day then decides: order 2 comes in through its pick-up date, while order 5 has
  // unreadable lines and is left with yesterday.
  QList<OrderModel> orders{
      order(1, "Ready ", at(8, 0)),
      order(2, "finished", at(8, 0, 0, -1), lines(pickupToday)),  // yesterday, picked up today
      order(3, "Completed", at(8, 0, 0, -1)),                     // yesterday
      order(4, "Pending", at(8, 0)),
      order(5, "Completed", at(8, 0, 0, -1), QStringLiteral("[")),  // unreadable: creation day only
  };
  orders[0].tokenNumber = "12";
  const auto ready = readyQueue(orders, {}, kCategories, kToday);
  ASSERT_EQ(ready.size(), 2);
  EXPECT_EQ(readyTicketLabel(ready[0]), "#12");
  EXPECT_EQ(ready[1].id, 2);

  QList<OrderModel> many;
  // One more than the queue holds. The bill left out is number 13, the last in the list and the
  // newest.
  for (int i = 1; i <= 13; ++i) many << order(i, "Completed", at(8, i));
  const auto shown = readyQueue(many, {}, kCategories, kToday);
  ASSERT_EQ(shown.size(), 12);
  EXPECT_EQ(shown.last().id, 12);
}

TEST(DashboardGoal, SumsTodaysBillsButCancelledKindsInCents) {
  // Each bill made here has id 1, so the sum has to go by the entries of the list and must not
  // drop bills that share an id.
  auto withTotal = [](double total, const QString& status, int dayOffset = 0) {
    OrderModel o = order(1, status, at(8, 0, 0, dayOffset));
    o.total = total;
    return o;
  };
  // A sum of 4000 gives 40, so one percent is 100. Parts of a percent are cut off: 4000 and 567.80
  // make 4567.80, which is 45 and not 46. The result is held between 0 and 100.
  const struct {
    const char* name;
    QList<OrderModel> orders;
    int percent;
  } cases[] = {
      {"an earlier day is not today's", {withTotal(4000, "Completed"), withTotal(5678, "Pending", -3)}, 40},
      {"today's open bills count", {withTotal(4000, "Completed"), withTotal(567.80, "Pending")}, 45},
      {"above the goal stops at 100", {withTotal(12345, "Completed")}, 100},
      {"cancelled kinds do not count",
       {withTotal(1000, "Completed"), withTotal(5000, "Cancelled"), withTotal(5000, "DELETED"),
        withTotal(5000, "returned")},
       10},
      {"a thousand dimes are exactly one percent", [&] {
         // Adding 0.10 a thousand times in floating point ends just below 100, and cutting that
         // off would give 0 percent. Counted in cents it is 1000 times 10, exactly 10000, which is
         // 1 percent.
         QList<OrderModel> dimes;
         for (int i = 0; i < 1000; ++i) dimes << withTotal(0.10, "Completed");
         return dimes;
       }(), 1},
      {"below nothing is 0", {withTotal(-50, "Completed")}, 0},
      {"no bills", {}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(goalPercent(c.orders, kToday), c.percent) << c.name;
}

TEST(DashboardSoldOut, OnlyTrackedStockAtMostFive) {
  QList<Product> products;
  auto product = [](const QString& name, qint64 stock, bool tracked) {
    Product p;
    p.name = name;
    p.stockAvailable = stock;
    p.autoUpdateStock = tracked;
    return p;
  };
  // Neither of these may appear: the first has no stock but is not tracked, and the second still
  // has one left.
  products << product("Untracked", 0, false) << product("In stock", 1, true);
  // Six products are out, one more than the list takes. The second has a stock of -3, so below
  // zero must count as sold out as well.
  for (int i = 1; i <= 6; ++i) products << product(QStringLiteral("Out %1").arg(i), i == 2 ? -3 : 0, true);
  EXPECT_EQ(soldOutNames(products), QStringList({"Out 1", "Out 2", "Out 3", "Out 4", "Out 5"}));
}

TEST(DashboardDeliveries, RowsFromTimedOrAdvanceOrders) {
  // This order gets its row from its delivery time. Its instructions name a customer twice, and
  // the later name, Ravi Kumar, is the one shown, without the space before the "|".
  OrderModel timed = order(1, "Pending", at(8, 0), lines({QJsonObject{{"name", "Rose Cake"}}}));
  timed.deliveryTime = "6:00 PM";
  timed.specialInstructions = "Customer: Old | x|Customer: Ravi Kumar |PHONE:1";
  // Has no delivery time and an empty item list; it gets a row because it was sold on credit and
  // its balance is still open.
  OrderModel credit = order(2, "Completed", at(8, 0), QStringLiteral("[]"));
  credit.paymentMode = "Credit";
  OrderModel cleared = credit;
  // Copied from the credit order, so this mark alone is what keeps it out of the rows.
  cleared.id = 3;
  cleared.specialInstructions = "BALANCE_CLEARED";
  OrderModel plain = order(4, "Completed", at(8, 0));
  // An empty delivery time counts as none, so this order has no reason to be listed.
  plain.deliveryTime = "";
  QList<OrderModel> orders{timed, credit, cleared, plain};
  const auto rows = deliveryRows(orders, at(16, 5));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].time, "6:00 PM");
  EXPECT_EQ(rows[0].item, "Rose Cake");
  EXPECT_EQ(rows[0].customer, "Ravi Kumar");
  // The credit order has no time of its own, so its row shows one hour after now: 16:05 becomes
  // 05:05 PM, with a leading zero. A stored time such as "6:00 PM" is shown as written.
  EXPECT_EQ(rows[1].time, "05:05 PM");
  EXPECT_EQ(rows[1].item, "Cake Order");
  EXPECT_EQ(rows[1].customer, "Customer");
  for (const DeliveryRow& r : rows) EXPECT_NE(r.time, "");

  QList<OrderModel> five;
  // Five equal orders give four rows, so the list is cut at four and copies with the same id are
  // not merged.
  for (int i = 0; i < 5; ++i) five << timed;
  EXPECT_EQ(deliveryRows(five, at(16, 5)).size(), 4);
}

TEST(DashboardBookings, TodayOnlyWithInvoiceOfTheCustomer) {
  // Only the two bookings dated 10 March give rows. One of them has nothing but its date and must
  // still show, with "N/A" for the time, "Customer" for the name and an empty phone.
  const QList<QJsonObject> bookings{
      QJsonObject{{"booking_date", "2026-03-10"}, {"customer_name", "Asha"}, {"start_time", "18:00:00"},
                  {"customer_phone", "98765"}},
      QJsonObject{{"booking_date", "2026-03-11"}, {"customer_name", "Tomorrow"}},
      QJsonObject{{"booking_date", "2026-03-10"}},
      QJsonObject{{"customer_name", "Undated"}},
  };
  // Belongs to the same customer and comes first in the list, but has no party hall text, so it
  // must not be taken for the booking's invoice.
  OrderModel plain = order(7, "Completed", at(8, 0));
  plain.customerId = "asha";
  OrderModel hall = order(9, "Completed", at(8, 0));
  // The booking's customer name is compared with this id without regard to capitals: "ASHA"
  // matches "Asha".
  hall.customerId = "ASHA";
  hall.specialInstructions = "PARTY_HALL_TEXT:Hall A";
  const auto rows = bookingRows(bookings, {plain, hall}, kToday);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].time, "6:00 PM");  // as the booking lists show it
  EXPECT_EQ(rows[0].customer, "Asha - invoice(ORD-0009)");
  EXPECT_EQ(rows[0].phone, "98765");
  EXPECT_EQ(rows[1].time, "N/A");
  EXPECT_EQ(rows[1].customer, "Customer");
  EXPECT_EQ(rows[1].phone, "");
  // Without the order list, no invoice.
  EXPECT_EQ(bookingRows(bookings, {}, kToday)[0].customer, "Asha");
}

TEST(DashboardCounter, AgeLatenessAndItems) {
  auto bill = [](int minutesAgo, int lineCount) {
    HoldOrder h;
    h.customerName = "Table 4";
    // Counts back from noon, the moment handed to counterTiles below, so the age comes out as
    // exactly minutesAgo.
    h.createdAt = at(12, 0).addSecs(-60 * minutesAgo);
    h.totalAmount = 249.5;
    for (int i = 1; i <= lineCount; ++i) {
      CartItem c;
      c.name = QStringLiteral("Item %1").arg(i);
      c.quantity = i;
      h.items << c;
    }
    return h;
  };
  // The same limit as in the kitchen: a bill 10 minutes old is not late and one of 11 minutes is.
  const auto tiles = counterTiles({bill(10, 1), bill(11, 5)}, at(12, 0));
  ASSERT_EQ(tiles.size(), 2);
  EXPECT_FALSE(tiles[0].late);
  EXPECT_EQ(tiles[0].ageMinutes, 10);
  EXPECT_EQ(tiles[0].lineCount, 1);
  EXPECT_EQ(tiles[0].items, "1x Item 1");
  EXPECT_TRUE(tiles[1].late);
  // Item i has quantity i, so the text also shows that the first three of the five lines are
  // taken, in their order.
  EXPECT_EQ(tiles[1].items, "1x Item 1\n2x Item 2\n3x Item 3\n+ 2 more...");
  // A held bill's amount keeps its paise: ₹249.50 is not ₹250.
  EXPECT_EQ(tiles[1].amount, QStringLiteral("₹249.50"));
}

// Every section that counts bills, as a person reads it.
QStringList sections(const QList<OrderModel>& bills, const QDateTime& now) {
  QStringList out;
  for (const KitchenTicket& t : kitchenTickets(bills, {}, kCategories, now))
    out << QStringLiteral("kitchen %1 %2").arg(t.label, t.timer);
  for (const OrderModel& o : readyQueue(bills, {}, kCategories, now.date())) out << "ready " + readyTicketLabel(o);
  out << QStringLiteral("goal %1").arg(goalPercent(bills, now.date()));
  for (const DeliveryRow& r : deliveryRows(bills, now)) out << "delivery " + r.time + " " + r.item + " " + r.customer;
  // The booking is dated with the day of now, so it stays today's booking after the clock passes
  // midnight and the hall line goes on testing which invoice is found.
  const QList<QJsonObject> bookings{QJsonObject{{"booking_date", now.date().toString(Qt::ISODate)},
                                                {"customer_name", "Asha"}, {"start_time", "18:00:00"}}};
  for (const BookingRow& r : bookingRows(bookings, bills, now.date())) out << "hall " + r.customer;
  return out;
}

// The one set as a view reading every bill sees it: the store's, then the
// kept ones it lacks.
QList<OrderModel> wholeSet(const QList<OrderModel>& store, const QList<OrderModel>& kept) {
  // A kept bill whose id the store has is left out, so the store's copy wins and the bill is not
  // counted twice.
  QSet<qint64> held;
  for (const OrderModel& o : store) held.insert(o.id);
  QList<OrderModel> out = store;
  for (const OrderModel& o : kept)
    if (!held.contains(o.id)) out << o;
  return out;
}

// The dashboard reads only the bills that can show today, followed from one
// publish of the store to the next: after each change its sections are what
// a reading of every bill shows, the day turning included.
TEST(DashboardBills, SectionsFromTheFollowedBillsAreThoseOfEveryBillAfterEachChange) {
  const QJsonArray pickupToday{QJsonObject{{"name", "Cake"}, {"pickupDate", "2026-03-10T00:00:00.000"}}};
  // Due on the 11th at nine, so the order that carries these lines shows up in the kitchen only
  // once the day has turned.
  const QJsonArray pickupTomorrow{QJsonObject{{"name", "Cake"}, {"pickupDate", "2026-03-11T00:00:00.000"},
                                              {"pickupTime", "9:00 AM"}}};
  auto priced = [](OrderModel o, double total) {
    o.total = total;
    return o;
  };
  // The first four bills show on 10 March by creation or pick-up. Order 5 waits for the next day,
  // and orders 6 to 8 are older bills that can show only for the reasons set just below.
  QList<OrderModel> store{
      priced(order(1, "Pending", at(11, 0)), 400),
      priced(order(2, "Completed", at(10, 0)), 250),
      priced(order(3, "Ready", at(9, 0)), 120),
      order(4, "Completed", at(8, 0, 0, -1), lines(pickupToday)),
      order(5, "Pending", at(8, 0, 0, -1), lines(pickupTomorrow)),
      priced(order(6, "Completed", at(8, 0, 0, -1)), 700),
      order(7, "Completed", at(8, 0, 0, -2)),
      order(8, "Completed", at(8, 0, 0, -7)),
  };
  store[5].paymentMode = "Credit";   // owes its balance
  // Order 7 is two days old and belongs on the dashboard for this delivery time alone.
  store[6].deliveryTime = "6:00 PM";
  // Order 8 is a week old, but its customer and hall text make it the invoice of the booking in
  // sections().
  store[7].customerId = "Asha";
  store[7].specialInstructions = "PARTY_HALL_TEXT:Hall A";
  // Forty finished bills from three to 42 days back that no section shows. They make the size
  // check at the end mean something, and three of them are changed by the cases.
  for (int i = 0; i < 40; ++i) store << order(100 + i, "Completed", at(12, 0, 0, -3 - i));
  QList<OrderModel> kept;
  QDateTime now = at(12, 0);

  // The test for which bills are kept holds the day it was built with, so it has to be replaced
  // when the day changes.
  BillsPassing followed(ShownOnDashboard(now.date()));
  followed.follow(store, kept);
  // Stops here if the first read already differs, since the cases below would then say nothing
  // about following changes.
  ASSERT_EQ(sections(followed.bills(), now), sections(wholeSet(store, kept), now));

  // The changes pile up, and so the indexes shift. After the first case s[0] is order 300, which
  // makes s[2] order 2 and s[1] order 1, and removeAt(3) takes order 3. From then on s[20], s[21]
  // and s[22] are old filler bills. The kept bill stays in the kept list when the store takes it
  // back, so it must then be shown once and not twice.
  const struct {
    const char* name;
    std::function<void(QList<OrderModel>&, QList<OrderModel>&, QDateTime&)> change;
  } cases[] = {
      {"a new bill today", [&](auto& s, auto&, auto&) { s.prepend(priced(order(300, "Pending", at(11, 30)), 999)); }},
      {"an edit of today's bill", [](auto& s, auto&, auto&) { s[2].total = 3000; }},
      {"a cancel", [](auto& s, auto&, auto&) { s[1].status = "Cancelled"; }},
      {"a delete", [](auto& s, auto&, auto&) { s.removeAt(3); }},
      {"a bill of another day finished", [](auto& s, auto&, auto&) { s[20].status = "Ready"; }},
      {"a bill of another day to be picked up today",
       [&](auto& s, auto&, auto&) { s[21].itemsJson = lines(pickupToday); }},
      {"a bill of another day to be delivered", [](auto& s, auto&, auto&) { s[22].deliveryTime = "7:15 PM"; }},
      {"a bill kept for today that the store lacks",
       [&](auto&, auto& k, auto&) { k << priced(order(400, "Ready", at(8, 30)), 2500); }},
      {"the store takes the kept bill back", [](auto& s, auto& k, auto&) { s.prepend(k.first()); }},
      {"the day turns at midnight",
       [](auto& s, auto&, auto& n) {
         // Moves the clock to 11 March, 00:00:30, and the new order was made twenty seconds before
         // that.
         n = at(0, 0, 30, 1);
         s.prepend(order(500, "Pending", at(0, 0, 10, 1)));
       }},
  };
  for (const auto& c : cases) {
    QList<OrderModel> next = store;
    // Gives next its own storage at once, also for a case that changes only the kept bills, so
    // that follow() gets a separate list each time.
    next.detach();
    QList<OrderModel> nextKept = kept;
    const QDate day = now.date();
    c.change(next, nextKept, now);
    // Must come before follow(): with a new day, bills that did not change can start or stop
    // showing. Order 5, to be picked up on the 11th, comes into the kitchen at midnight without
    // any edit.
    if (now.date() != day) followed.retestAll(ShownOnDashboard(now.date()));
    followed.follow(next, nextKept);
    EXPECT_EQ(sections(followed.bills(), now), sections(wholeSet(next, nextKept), now)) << c.name;
    // Carries the changed lists into the next case; without this each case would start again from
    // the first store.
    store = next;
    kept = nextKept;
  }
  // The sections read a few bills, not the store's every bill.
  EXPECT_LT(followed.bills().size(), 8);
}

}  // namespace
}  // namespace tallimor
