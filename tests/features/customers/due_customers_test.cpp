// Customers who owe money on credit bills: how bills from the order store and
// the credit bill records join into rows, the 0.01 tolerance on amounts, and
// a settlement reaching both stores, with and without the back end.
#include "features/credits/logic/credit_settle.h"
#include "features/customers/logic/due_customers.h"
#include "features/orders/models/bill_list_changes.h"

#include "core/network/api_client.h"
#include "core/network/sync_fixture.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/orders/providers/orders_provider.h"

#include <QJsonArray>
#include <QSet>
#include <QSignalSpy>
#include <functional>

namespace tallimor {
namespace {

using namespace due_customers;
using test::ScriptedResponse;

// Builds a credit bill with defaults the tests override. An empty phone leaves customerPhone unset
// rather than set to an empty string, though customerId still reads "Asha - ". The date is 1 May
// 2025 plus id days, so a higher id is a newer bill: id 4 falls on 5 May.
OrderModel order(qint64 id, const QString& number, double total, const QString& mode = "Credit",
                 const QString& phone = "9876543210", const QString& tags = {}) {
  OrderModel o;
  o.id = id;
  o.orderNumber = number;
  o.total = total;
  o.paymentMode = mode;
  if (!phone.isEmpty()) o.customerPhone = phone;
  o.customerName = "Asha";
  o.customerId = "Asha - " + phone;
  if (!tags.isEmpty()) o.specialInstructions = tags;
  o.createdAt = QDateTime(QDate(2025, 5, 1), QTime(10, 0)).addDays(id);
  return o;
}

// Builds a credit bill record. It leaves orderId at its default, so these records meet an order
// through the bill number unless a test sets orderId itself. The status is not set either; what is
// paid comes from settledAmount against totalAmount.
CreditSettlementModel credit(qint64 id, const QString& number, double total, double settled,
                             const QString& phone = "9876543210", const QString& name = "Asha") {
  CreditSettlementModel c;
  c.id = id;
  c.orderNumber = number;
  c.totalAmount = total;
  c.settledAmount = settled;
  c.customerPhone = phone;
  c.customerName = name;
  c.createdAt = QDateTime(QDate(2025, 4, 1), QTime(9, 0)).addDays(id);
  return c;
}

// Runs both steps in the order they depend on each other: orders and records are first joined into
// bills, then the bills are grouped into customer rows. Without a customer list, a row's name can
// come only from its bills.
QList<DueCustomerEntry> rows(const QList<OrderModel>& orders, const QList<CreditSettlementModel>& credits,
                             const QList<Customer>& customers = {}) {
  return groupBills(collectBills(orders, credits), customers);
}

// Six orders and two records must give four bills. B1 and B2 drop by status, with "returned" in
// lower case on purpose, and B3 drops as plain cash. B4 and B5 stay, the record for B6 merges into
// its order, and B9 stands alone after the orders' bills.
TEST(DueBills, WhichOrdersCountAndHowRecordsMergeIntoThem) {
  OrderModel cancelled = order(1, "B1", 100);
  cancelled.status = "Cancelled";
  OrderModel returned = order(2, "B2", 100);
  returned.status = "returned";
  OrderModel cash = order(3, "B3", 100, "Cash");
  // Paid by UPI, so the payment mode alone would leave this bill out. The SETTLED_FROM_CREDIT tag
  // is what marks it as a former credit bill and keeps it in the list as settled.
  const OrderModel settledElsewhere = order(4, "B4", 250, "UPI", "9876543210", "X | SETTLED_FROM_CREDIT:UPI");
  // The payment mode carries spaces and lower case to hold the rule that " credit " counts as
  // credit. The tag takes 100 off the total of 400, which gives the 300 expected below.
  const OrderModel partial = order(5, "B5", 400, " credit ", "9876543210", "PARTIAL_PAYMENT:₹100 via Cash");
  const auto bills = collectBills({cancelled, returned, cash, settledElsewhere, partial, order(6, "B6", 300)},
                                  {credit(70, "B6", 300, 120), credit(71, "B9", 80, 0)});
  ASSERT_EQ(bills.size(), 4);
  EXPECT_EQ(bills[0].billNo, "B4");
  EXPECT_TRUE(bills[0].isSettled);
  EXPECT_EQ(bills[1].billNo, "B5");
  EXPECT_EQ(bills[1].remainingDue, 300) << "a part payment tag without a record leaves only the rest due";
  EXPECT_EQ(bills[1].settledAmount, 100);
  EXPECT_EQ(bills[2].billNo, "B6");
  EXPECT_EQ(bills[2].creditSettlementId, 70) << "the record joins the order's bill";
  EXPECT_EQ(bills[2].orderId, 6);
  EXPECT_EQ(bills[2].settledAmount, 120);
  EXPECT_EQ(bills[2].remainingDue, 180);
  EXPECT_EQ(bills[3].billNo, "B9");
  EXPECT_EQ(bills[3].orderId, std::nullopt) << "a record without an order is a bill of its own";
}

// Bills and records without a number each stay their own bill; a record
// carrying a bill's id joins that bill whatever its number says.
TEST(DueBills, AnEmptyNumberNeverJoinsTwoBills) {
  OrderModel ravi = order(2, "", 300, "Credit", "9123456789");
  ravi.customerName = "Ravi";
  CreditSettlementModel joined = credit(70, "", 300, 100, "9123456789", "Ravi");
  // This id is the only link between the record and Ravi's bill, since both numbers are empty. The
  // bill then owes 300 - 100 = 200.
  joined.orderId = 2;
  // Two orders and two records, all with empty numbers, must give three bills. If an empty number
  // counted as a match, Asha's 500 and Ravi's 300 would fall into one bill and one customer would
  // owe the other's money.
  const auto bills = collectBills({order(1, "", 500), ravi}, {joined, credit(71, "", 80, 0, "9000000000", "Meena")});
  ASSERT_EQ(bills.size(), 3);
  EXPECT_EQ(bills[0].totalAmount, 500);
  EXPECT_EQ(bills[0].remainingDue, 500);
  EXPECT_EQ(bills[1].customerName, "Ravi");
  EXPECT_EQ(bills[1].creditSettlementId, 70);
  EXPECT_EQ(bills[1].remainingDue, 200);
  EXPECT_EQ(bills[2].creditSettlementId, 71);
  EXPECT_EQ(bills[2].orderId, std::nullopt);
  const auto grouped = groupBills(bills, {});
  ASSERT_EQ(grouped.size(), 3);
  EXPECT_EQ(grouped[0].name, "Asha");
  EXPECT_EQ(grouped[0].totalDue, 500);
  EXPECT_EQ(grouped[1].name, "Ravi");
  EXPECT_EQ(grouped[1].totalDue, 200);
}

TEST(DueBills, RemaindersWithinOneHundredthAreSettled) {
  // The field settled is the amount paid on the record, while settled_ is the flag expected on the
  // bill. Both the bill's remainder and the row's sum are listed, so a leftover within the
  // tolerance must vanish from both.
  struct Case {
    double total, settled;
    bool settled_;
    double remaining;
    double rowDue;
  } cases[] = {
      {500, 499.995, true, 0, 0},
      {500, 499.99, true, 0, 0},  // exactly 0.01 left: not due
      {500, 499.98, false, 0.02, 0.02},
      {500, 0, false, 500, 500},
      {0, 0, false, 0, 0},  // an empty record is not settled, yet owes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << " settled " << c.settled);
    // No order is passed, so the record alone has to produce the row and its bill.
    const auto r = rows({}, {credit(1, "B1", c.total, c.settled)});
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].bills[0].isSettled, c.settled_);
    // Compared with a small margin because 499.98 has no exact binary form, so 500 - 499.98 is not
    // exactly 0.02.
    EXPECT_NEAR(r[0].bills[0].remainingDue, c.remaining, 1e-9);
    EXPECT_NEAR(r[0].totalDue, c.rowDue, 1e-9);
    EXPECT_EQ(r[0].settledBills, c.settled_ ? 1 : 0);
  }
  // A record settled at the back end settles the order's bill for good.
  const auto r = rows({order(1, "B1", 500)}, {credit(9, "B1", 500, 500)});
  EXPECT_TRUE(r[0].bills[0].isSettled);
  EXPECT_EQ(r[0].totalDue, 0);
}

// Without a credit bill record, the bill's part-payment tags are what has been
// paid: the tab must owe what the credit book and the Today page owe.
TEST(DueBills, PartPaymentTagsWithoutARecordLeaveOnlyTheRestDue) {
  // The expectations describe one bill of 400 whose tags and records vary. The remaining amount is
  // the bill's own figure, which can differ from what the row owes: in the last case the bill is
  // settled by its tag yet still shows 400 remaining, with nothing counted as paid.
  struct Case {
    const char* label;
    QString tags;
    QList<CreditSettlementModel> records;
    double settled;
    double remaining;
    bool isSettled;
  } cases[] = {
      {"one part payment", "PHONE:1 | PARTIAL_PAYMENT:₹150 via Cash on 2025-05-29 10:00:00 (Remaining: ₹250)", {},
       150, 250, false},
      {"an older tag without the rupee sign", "PARTIAL_PAYMENT:150.5", {}, 150.5, 249.5, false},
      // Two payments as the order store writes them, leaving 0.005 owed.
      {"parts within 0.01 of the total",
       "PARTIAL_PAYMENT:₹240 via Cash on 2025-05-29 10:00:00 (Remaining: ₹160) | "
       "PARTIAL_PAYMENT:₹159.995 via UPI on 2025-05-30 09:00:00 (Remaining: ₹0)",
       {}, 399.995, 0, true},
      {"parts 0.02 short of the total", "PARTIAL_PAYMENT:₹399.98 via Cash", {}, 399.98, 0.02, false},
      {"a record overrides the tags", "PARTIAL_PAYMENT:₹150 via Cash", {credit(7, "B1", 400, 50)}, 50, 350, false},
      {"settled tag after parts", "PARTIAL_PAYMENT:₹150 via Cash | SETTLED_FROM_CREDIT:UPI", {}, 0, 400, true},
  };
  // The sums come from adding up the part payment tags: 240 + 159.995 = 399.995 leaves 0.005,
  // which is within the tolerance, so that bill is settled with 0 remaining. With 399.98 paid,
  // 0.02 is left and the bill stays due.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto r = rows({order(1, "B1", 400, "Credit", "9876543210", c.tags)}, c.records);
    ASSERT_EQ(r.size(), 1);
    ASSERT_EQ(r[0].bills.size(), 1);
    const DueBill& b = r[0].bills[0];
    EXPECT_NEAR(b.settledAmount, c.settled, 1e-9);
    EXPECT_NEAR(b.remainingDue, c.remaining, 1e-9);
    EXPECT_EQ(b.isSettled, c.isSettled);
    // A settled bill adds nothing to the row, whatever its remainingDue says. Code that sums bills
    // has to look at isSettled first, or the bill with the settled tag would add 400 here.
    EXPECT_NEAR(r[0].totalDue, c.isSettled ? 0 : c.remaining, 1e-9);
    EXPECT_EQ(r[0].dueBills, c.isSettled ? 0 : 1);
    // The settle dialog starts from what is left, not from the whole total.
    if (!c.isSettled) EXPECT_NEAR(Payment::against(b.settledAmount, b.totalAmount).remaining, c.remaining, 1e-9);
  }
}

// Five orders and three records make eight bills, of which six reach a row. B3 and C3 drop because
// they have neither a phone nor a usable name, while C1 and C2 share the "Customer" row. The rows
// keep the order in which their first bill appears: Asha's 10 stands before Asha's 20.
TEST(DueBills, GroupsByPhoneDigitsElseByNameAndNamesFromTheCustomerList) {
  OrderModel tagged = order(1, "B1", 100, "Credit", "");
  // The order has no phone field set, so the number has to be read out of the tag, including the
  // space after the colon. Its digits then match the known customer's "+91 91234 56780" and give
  // the row the name Meera Iyer.
  tagged.specialInstructions = "TABLE:2 | PHONE: 9123456780 | ADVANCE:0";
  OrderModel noPhone = order(2, "B2", 50, "Credit", "");
  noPhone.customerName = "Ravi";
  OrderModel nobody = order(3, "B3", 70, "Credit", "");
  nobody.customerName = "";
  // The helper would leave "Asha - " here. Replacing it takes away the last hint of a name, so the
  // bill has nothing to be grouped by.
  nobody.customerId = "Walk-in";
  Customer known;
  known.mobileNumber = "+91 91234 56780";
  known.fullName = "Meera Iyer";
  const auto r = rows({tagged, noPhone, nobody, order(4, "B4", 10, "Credit", "919876543210"),
                       order(5, "B5", 20, "Credit", "9876543210")},
                      {credit(8, "C1", 60, 0, "", "Walk-in Customer"), credit(9, "C2", 40, 0, "", "Walk-in Customer"),
                       credit(10, "C3", 5, 0, "", "unknown")},
                      {known});
  QStringList names;
  // Joins name, phone and bill count into one string, so a single comparison checks the grouping,
  // the naming and the row order together. An empty middle part, as in "Ravi//1", means the row
  // was grouped by name.
  for (const auto& e : r) names << e.name + "/" + e.phone + "/" + QString::number(e.totalBills);
  EXPECT_EQ(names, QStringList({"Meera Iyer/9123456780/1", "Ravi//1", "Asha/919876543210/1", "Asha/9876543210/1",
                                "Customer//2"}))
      << "the PHONE: tag groups, a number with and without 91 gives two rows, nameless bills drop";
}

// A row takes its name from the first listed customer whose number is the
// bill's, with or without a country prefix, however long the list. A shorter
// tail of a number names nobody: it would give a due bill a stranger's name.
TEST(DueBills, TheNameIsTheFirstListedCustomerWhoseNumberIsTheBills) {
  struct Case {
    const char* label;
    QStringList stored;  // "name=number", in list order
    QString billPhone;
    QString name;
    // Stands last so that most cases can leave it out and fall back on "Asha". The two cases that
    // set it have no usable name, and their row is then called after the number, as "Customer
    // (123)".
    QString billName = "Asha";
  };
  const QList<Case> cases{
      {"the stored number carries the country code", {"Meera=+91 91234 56780"}, "9123456780", "Meera"},
      {"the bill's number carries it", {"Meera=91234-56780"}, "+91 9123456780", "Meera"},
      {"equal", {"Meera=9123456780"}, "9123456780", "Meera"},
      {"both ways match: the first listed wins", {"Long=919123456780", "Short=9123456780"}, "9123456780", "Long"},
      {"listed the other way round", {"Short=9123456780", "Long=919123456780"}, "9123456780", "Short"},
      {"a stored tail names nobody: the exact number wins",
       {"Other=1111111111", "Ends=56780", "Exact=9123456780"}, "9123456780", "Exact"},
      {"a stored tail alone names nobody", {"Ends=0123"}, "9876500123", "Asha"},
      {"a short bill number is no customer's", {"Stranger=9876500123"}, "123", "Customer (123)", ""},
      {"a placeholder is no name", {"Stranger=9876500123"}, "123", "Customer (123)", "Walk-in Customer"},
      {"no number matches: the bill's own name", {"Ravi=9123456781", "Nobody="}, "9123456780", "Asha"},
  };
  for (const Case& c : cases) {
    QList<Customer> list;
    for (const QString& entry : c.stored) {
      Customer k;
      // The text before the first "=" is the name and all that follows is the number. "Nobody="
      // therefore gives a customer with an empty number, which must not match any bill.
      k.fullName = entry.section('=', 0, 0);
      k.mobileNumber = entry.section('=', 1);
      list << k;
    }
    // Thousands of others before them must not change the answer.
    QList<Customer> crowd;
    for (int i = 0; i < 3000; ++i) {
      Customer k;
      k.fullName = QString("C%1").arg(i);
      // Pads the counter to eight digits, giving 7000000000 to 7000002999. None equals a bill's
      // number in the cases, but 7000000123 ends in 123, so the crowd also tempts a lookup that
      // would accept a short tail.
      k.mobileNumber = QString("70%1").arg(i, 8, 10, QChar('0'));
      crowd << k;
    }
    OrderModel bill = order(1, "B1", 100, "Credit", c.billPhone);
    bill.customerName = c.billName;
    // The id is overwritten along with the name, since the helper's "Asha - " prefix would
    // otherwise leave a name on bills that are meant to have none.
    bill.customerId = c.billName;
    // The crowd goes first, so a lookup that stops early or reads only part of the list would miss
    // the customers of the case.
    const auto r = rows({bill}, {}, crowd + list);
    ASSERT_EQ(r.size(), 1) << c.label;
    EXPECT_EQ(r[0].name, c.name) << c.label;
  }
}

// The first number has two due bills of 100 and 50, the second has one of 900. The first still
// leads, because the count of due bills is compared before the amount. The third number has only a
// settled bill and is kept to show what pending-only removes.
TEST(DueBills, FilterAndOrder) {
  const QList<DueCustomerEntry> all =
      rows({order(1, "B1", 100, "Credit", "9000000001"), order(2, "B2", 900, "Credit", "9000000002"),
            order(3, "B3", 50, "Credit", "9000000001"),
            order(4, "B4", 70, "UPI", "9000000003", "SETTLED_FROM_CREDIT:UPI")},
           {});
  const auto phones = [](const QList<DueCustomerEntry>& list) {
    QStringList out;
    for (const auto& e : list) out << e.phone;
    return out;
  };
  EXPECT_EQ(phones(filterRows(all, "", false)), QStringList({"9000000001", "9000000002", "9000000003"}))
      << "most due bills first, then most due";
  EXPECT_EQ(phones(filterRows(all, "", true)), QStringList({"9000000001", "9000000002"}))
      << "only settled bills: gone with pending-only";
  EXPECT_EQ(phones(filterRows(all, "0002", false)), QStringList({"9000000002"}));
  // The search ignores case and finds all three rows by name; pending-only then takes away the
  // settled one, leaving two.
  EXPECT_EQ(phones(filterRows(all, "asha", true)).size(), 2);
  EXPECT_EQ(money("Rs", 1234.5), "Rs1234.50") << "the paise stay";
}

// The due tab reads only the bills that can be due, followed from one
// publish of the store to the next; after each change its rows are those a
// reading of every bill (the store's and the kept ones it lacks) makes.
TEST(DueBills, RowsFromTheFollowedBillsAreThoseOfEveryBillAfterEachChange) {
  QList<OrderModel> store;
  // Ids run from 200 down to 141, newest first, and seven phone numbers take turns. One bill in
  // four is credit, so the filter has plenty to leave out and the customers still have several
  // bills.
  for (int i = 0; i < 60; ++i)
    store << order(200 - i, QStringLiteral("B%1").arg(200 - i), 100 + i, i % 4 == 0 ? "Credit" : "Cash",
                   QStringLiteral("98765000%1").arg(i % 7, 2, 10, QLatin1Char('0')));
  QList<OrderModel> kept{order(7, "K7", 300, "Credit", "9876500011")};
  const QList<CreditSettlementModel> credits{credit(1, "B200", 100, 40), credit(2, "K7", 300, 300)};
  const QList<Customer> customers{Customer{.id = 1, .mobileNumber = "9876500003", .fullName = "Ravi"}};
  // Builds the expected rows the slow way, from the unfiltered lists. A kept bill is added only
  // when the store has no bill with its id, so the store's version wins and no bill is counted
  // twice.
  const auto whole = [&](const QList<OrderModel>& st, const QList<OrderModel>& kp) {
    QSet<qint64> held;
    for (const OrderModel& o : st) held.insert(o.id);
    QList<OrderModel> all = st;
    for (const OrderModel& o : kp)
      if (!held.contains(o.id)) all << o;
    return rows(all, credits, customers);
  };
  // The first follow reads everything and sets the starting point; later calls are given the next
  // lists and must arrive at the same bills. bills() is read after follow, as it reflects the last
  // lists passed in.
  BillsPassing followed(mayBeDue);
  followed.follow(store, kept);
  ASSERT_EQ(rows(followed.bills(), credits, customers), whole(store, kept));

  // The changes pile up, so their order matters. The first two cases each prepend a bill, which
  // moves the original ones down by two: s[2] is then B200, s[6] is B196 and s[10] is B192, all
  // credit, while s[4] and s[5] are the cash bills B198 and B197. Moving or adding a case that
  // shifts the list changes which bills the later cases touch.
  const struct {
    const char* name;
    std::function<void(QList<OrderModel>&, QList<OrderModel>&)> change;
  } cases[] = {
      {"a new credit bill", [](auto& s, auto&) { s.prepend(order(500, "B500", 80, "Credit", "9876500001")); }},
      {"a new cash bill", [](auto& s, auto&) { s.prepend(order(501, "B501", 80, "Cash")); }},
      {"a credit bill's total edited", [](auto& s, auto&) { s[2].total = 999.5; }},
      {"a part payment tagged", [](auto& s, auto&) { s[2].specialInstructions = "PARTIAL_PAYMENT:UPI:100.00"; }},
      {"a credit bill cancelled", [](auto& s, auto&) { s[6].status = "Cancelled"; }},
      {"a credit bill deleted", [](auto& s, auto&) { s.removeAt(10); }},
      {"a cash bill turned credit", [](auto& s, auto&) { s[4].paymentMode = "Credit"; }},
      {"a bill settled from credit", [](auto& s, auto&) { s[5].specialInstructions = "SETTLED_FROM_CREDIT:UPI"; }},
      {"a credit bill delivered under a new id and number",
       [](auto& s, auto&) {
         s[0].id = 9500;
         s[0].orderNumber = "B-9500";
       }},
      {"a kept credit bill of another day", [](auto&, auto& k) { k << order(8, "K8", 45, "Credit", "9876500004"); }},
      {"the store takes a kept bill back, paid", [](auto& s, auto& k) {
         // The kept list still holds this bill while the store now has it too, under the same id.
         // The store's settled copy has to replace the kept one, or the customer would go on owing
         // 300.
         OrderModel paid = k.first();
         paid.specialInstructions = "SETTLED_FROM_CREDIT:Cash";
         s.prepend(paid);
       }},
  };
  for (const auto& c : cases) {
    QList<OrderModel> next = store;
    // QList copies share their data until one is written to. Detaching gives the new list its own
    // buffer even in the case that changes just the kept bills.
    next.detach();
    QList<OrderModel> nextKept = kept;
    c.change(next, nextKept);
    followed.follow(next, nextKept);
    EXPECT_EQ(rows(followed.bills(), credits, customers), whole(next, nextKept)) << c.name;
    // The changed lists become the start of the next case, matching what followed has already
    // taken in.
    store = next;
    kept = nextKept;
  }
}

// What a shop's day does to the due rows, one change after another: the rows
// followed from each collection to the next are those a grouping of every
// bill makes, and a collection that changes no customer's bills changes none.
struct DueDay {
  QList<OrderModel> orders;
  QList<CreditSettlementModel> credits;
  QList<Customer> customers;
};

// Applied in this order to one day, each on top of the last. The three prepended bills move the
// original ones down by three, so orders[4] is B199, orders[8] is B195 and orders[13] is B190. A
// new entry that adds or removes bills shifts the targets of those after it.
const struct {
  const char* name;
  std::function<void(DueDay&)> change;
} kDueChanges[] = {
    {"nothing changed", [](DueDay&) {}},
    {"a new credit bill of a known customer", [](DueDay& d) { d.orders.prepend(order(500, "B500", 80, "Credit", "9876500001")); }},
    {"a new credit bill of a new customer", [](DueDay& d) { d.orders.prepend(order(501, "B501", 70, "Credit", "9111100000")); }},
    {"a new cash bill", [](DueDay& d) { d.orders.prepend(order(502, "B502", 60, "Cash", "9876500002")); }},
    {"a bill renamed by its delivery",
     [](DueDay& d) {
       // B199 is the bill that the first credit record points to by number. Once it is renamed the
       // two no longer meet, so the record becomes a bill of its own and the row's count and sum
       // change. The later change to 70 paid leaves 101 - 70 = 31 on that record.
       d.orders[4].id = 9504;
       d.orders[4].orderNumber = "S-9504";
     }},
    {"a bill part paid", [](DueDay& d) { d.orders[8].specialInstructions = "PARTIAL_PAYMENT:UPI:30.00"; }},
    {"a credit record paid", [](DueDay& d) { d.credits[0].settledAmount = 70; }},
    {"a bill cancelled", [](DueDay& d) { d.orders[13].status = "Cancelled"; }},
    {"a customer renamed in the list", [](DueDay& d) { d.customers[0].fullName = "Ravi Kumar"; }},
    {"a customer added to the list", [](DueDay& d) {
       // No bill changes here, yet the row for this number must change its name from Asha to
       // Meera. Following the bills alone would leave the old name standing.
       d.customers << Customer{.id = 2, .mobileNumber = "9876500002", .fullName = "Meera"};
     }},
    {"a customer's bills moved to another customer",
     [](DueDay& d) {
       // One row has to disappear and another has to take over its bills, so two customers are
       // affected by one change.
       for (OrderModel& o : d.orders)
         if (o.customerPhone == "9876500005") o.customerPhone = "9876500006";
     }},
    {"a customer's last due bill settled",
     [](DueDay& d) {
       // The bills stay in the list as settled ones, so the customer keeps a row that owes
       // nothing. That differs from the deletion below, where the row itself has to go.
       for (OrderModel& o : d.orders)
         if (o.customerPhone == "9876500004" && o.paymentMode == "Credit")
           o.specialInstructions = "SETTLED_FROM_CREDIT:Cash";
     }},
    {"a customer's only bills deleted", [](DueDay& d) {
       d.orders.removeIf([](const OrderModel& o) { return o.customerPhone == "9876500003"; });
     }},
    {"a bill without a date", [](DueDay& d) { d.orders[16].createdAt = QDateTime(); }},
    {"the store's list in another order", [](DueDay& d) { std::reverse(d.orders.begin(), d.orders.end()); }},
};

TEST(DueBills, RowsFollowedFromOneCollectionToTheNextAreThoseOfAWholeGrouping) {
  DueDay day;
  for (int i = 0; i < 60; ++i)
    day.orders << order(200 - i, QStringLiteral("B%1").arg(200 - i), 100 + i, i % 3 == 0 ? "Cash" : "Credit",
                        QStringLiteral("98765000%1").arg(i % 7, 2, 10, QLatin1Char('0')));
  // The first record joins B199 and leaves 101 - 20 = 81 due. The second has no phone and no
  // order, so it forms a row grouped by the name Gopal and covers that kind of row in the changes
  // that follow.
  day.credits << credit(1, "B199", 101, 20, "9876500001") << credit(2, "C2", 300, 0, "", "Gopal");
  day.customers << Customer{.id = 1, .mobileNumber = "9876500003", .fullName = "Ravi"};
  DueGrouping followed;
  // The first call goes from no rows to some, so it must report a change.
  ASSERT_TRUE(followed.follow(collectBills(day.orders, day.credits), day.customers));
  ASSERT_EQ(followed.rows(), groupBills(collectBills(day.orders, day.credits), day.customers));
  for (const auto& c : kDueChanges) {
    SCOPED_TRACE(c.name);
    // Taken before the change, because the answer of follow is checked against whether the rows
    // really differ from these.
    const QList<DueCustomerEntry> before = followed.rows();
    c.change(day);
    const QList<DueCustomerEntry> whole = groupBills(collectBills(day.orders, day.credits), day.customers);
    // The return value must be exact in both directions: false when nothing changed or when just a
    // cash bill came in, and true when a row's content or place differs. A wrong false would leave
    // a caller showing old rows.
    EXPECT_EQ(followed.follow(collectBills(day.orders, day.credits), day.customers), whole != before);
    EXPECT_EQ(followed.rows(), whole);
  }
}

// The rows brought up to date by the bills the store changed where they
// stand, as a sync pass renames them: after each change they are those a
// grouping of every bill makes, whether the change could go by place or had
// to be read whole; the changes a pass makes go by place.
TEST(DueBills, RowsBroughtUpToDateByTheChangedBillsAloneAreThoseOfAWholeGrouping) {
  // Ids run from 200 down to 161 and each fourth bill is cash, starting at position 3. The cases
  // below name positions in this list, and since none of them adds or removes a bill, those
  // positions hold throughout.
  QList<OrderModel> store;
  for (int i = 0; i < 40; ++i)
    store << order(200 - i, QStringLiteral("B%1").arg(200 - i), 100 + i, i % 4 == 3 ? "Cash" : "Credit",
                   QStringLiteral("98765000%1").arg(i % 7, 2, 10, QLatin1Char('0')));
  store[20].orderNumber = store[21].orderNumber;  // two bills under one number: the later one shows
  QList<CreditSettlementModel> credits{credit(1, "B200", 100, 40), credit(2, "C2", 300, 0, "", "Gopal"),
                                       credit(3, "S-77", 90, 0, "9876500002")};
  credits[2].orderId = 7700;  // waits for a bill the back end knows by that id
  const QList<Customer> customers{Customer{.id = 1, .mobileNumber = "9876500003", .fullName = "Ravi"}};
  const QList<OrderModel> kept{order(7, "K7", 300, "Credit", "9876500011")};
  BillsPassing passing(mayBeDue, BillsPassing::Keeps::Nothing);
  // Three stages feed each other: passing narrows the store to bills that may be due, collection
  // joins the credit records to them, and grouping makes the rows. Each one reads the list of the
  // stage before it, so they must be brought up to date in that order.
  DueCollection collection;
  DueGrouping grouping;
  passing.follow(store, kept);
  collection.collect(passing.bills(), credits);
  grouping.follow(collection.bills(), customers);

  // Captures its arguments by value, because the returned function is stored in the table and runs
  // long after this call has ended.
  const auto rename = [](qsizetype at, qint64 id, QString number) {
    return [=](QList<OrderModel>& s) {
      s[at].id = id;
      s[at].orderNumber = number;
    };
  };
  // The field at lists the store positions the change touches, and byPlace says whether all three
  // stages can take it without a full reading. A rename can when nothing else hangs on the old or
  // new id and number. It cannot when a record, a kept bill or a second bill shares one of them:
  // B190, for instance, is already the number at position 10.
  const struct {
    const char* name;
    QList<qsizetype> at;
    std::function<void(QList<OrderModel>&)> change;
    bool byPlace;
  } cases[] = {
      {"a bill delivered under a new id and number", {4}, rename(4, 9504, "S-9504"), true},
      {"three bills of one customer delivered together",
       {2, 9, 16},
       [&](QList<OrderModel>& s) {
         // Positions 2, 9 and 16 lie seven apart, so they carry the same phone number, 9876500002.
         // One row is thus touched three times in a single update.
         rename(2, 9602, "S-9602")(s);
         rename(9, 9609, "S-9609")(s);
         rename(16, 9616, "S-9616")(s);
       },
       true},
      {"a bill part paid", {8}, [](auto& s) { s[8].specialInstructions = "PARTIAL_PAYMENT:UPI:30.00"; }, true},
      {"a cash bill left alone renamed", {3}, rename(3, 9703, "S-9703"), true},
      {"a bill a credit record joins renamed", {0}, rename(0, 9800, "S-9800"), false},
      {"a bill renamed to the number a credit record carries", {5}, rename(5, 9805, "C2"), false},
      {"a bill given the id a credit record waits for", {6}, rename(6, 7700, "S-7700"), false},
      {"a bill renamed to another bill's number", {9}, rename(9, 9809, "B190"), false},
      {"one of two bills under one number renamed", {21}, rename(21, 9821, "S-9821"), false},
      {"a bill given a kept bill's id", {10}, rename(10, 7, "S-K7"), false},
      {"a bill cancelled", {17}, [](auto& s) { s[17].status = "Cancelled"; }, false},
      {"a cash bill turned credit", {15}, [](auto& s) { s[15].paymentMode = "Credit"; }, false},
      {"a bill moved to another customer", {12}, [](auto& s) { s[12].customerPhone = "9111100000"; }, false},
      {"a bill without a date", {13}, [](auto& s) { s[13].createdAt = QDateTime(); }, false},
      {"a bill delivered after a bill lost its date", {18}, rename(18, 9918, "S-9918"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Changes the list in place and keeps the result for the next case. That is why a plain rename
    // near the end is expected to need a full reading: the bill that lost its date is still in the
    // list.
    c.change(store);
    // Stays empty as soon as one stage declines, so having a value means that all three stages
    // updated by place.
    std::optional<QList<qsizetype>> rowsAt;
    if (const auto changed = passing.followAt(store, kept, c.at)) {
      QList<DueCollection::Changed> orders;
      // Hands on the position and the bill as it was before, since the old id and number are
      // needed to tell whether a record or another bill was tied to them.
      for (const BillsPassing::Replaced& r : *changed) orders.append({r.at, r.before});
      if (const auto dueAt = collection.collectAt(passing.bills(), orders))
        rowsAt = grouping.followAt(collection.bills(), *dueAt, customers);
    }
    // A refusal can come from a later stage after passing has already moved on, so all three are
    // read again from the start. Repeating just the stage that declined could leave it working
    // from a list that does not match the others.
    if (!rowsAt) {
      passing.follow(store, kept);
      collection.collect(passing.bills(), credits);
      grouping.follow(collection.bills(), customers);
    }
    // Checked apart from the rows, because a needless full reading would still give the right rows
    // and go unnoticed.
    EXPECT_EQ(rowsAt.has_value(), c.byPlace);
    EXPECT_EQ(collection.bills(), collectBills(passing.bills(), credits));
    // Every bill: the store's, then the kept ones it does not hold.
    QList<OrderModel> all = store;
    // The expected rows are made from unfiltered bills, cash ones included. This also proves that
    // mayBeDue has not dropped a bill that belongs in a row.
    for (const OrderModel& k : kept)
      if (std::none_of(store.begin(), store.end(), [&k](const OrderModel& o) { return o.id == k.id; })) all << k;
    EXPECT_EQ(grouping.rows(), rows(all, credits, customers));
  }
}

// Of a remainder of 99.5, paying 99.51 is still valid and full with a balance of 0, while 99.52 is
// too much. Paying 99.49 is full although 0.01 is left as balance, so full() decides whether a
// bill is settled, not a balance of zero.
TEST(DuePayment, AmountsWithinOneHundredthOfTheRemainderSettleInFull) {
  struct Case {
    double settled, total, amount;
    bool valid, full;
    double balance;
  } cases[] = {
      {0, 99.5, 99.5, true, true, 0},
      {0, 99.5, 99.51, true, true, 0},
      {0, 99.5, 99.52, false, false, 0},
      {0, 99.5, 99.49, true, true, 0.01},
      {0, 99.5, 50, true, false, 49.5},
      {0, 99.5, 0, false, false, 99.5},
      {100, 100, 0.02, false, false, 0},  // nothing left: no amount above 0.01 goes through
      {100, 100, 0.01, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.total << "-" << c.settled << " pay " << c.amount);
    // The amount already paid comes first and the total second. The payment starts out with the
    // whole remainder as its amount, which the next line replaces with the case's own.
    Payment p = Payment::against(c.settled, c.total);
    p.amount = c.amount;
    EXPECT_EQ(p.valid(), c.valid);
    EXPECT_EQ(p.full(), c.full);
    EXPECT_NEAR(p.balance(), c.balance, 1e-9);
  }
  // A remainder of 99 offers no half while 100 does, so the result has to be checked for a value
  // before use. For 301 the half is 150.5, which becomes 151.
  EXPECT_EQ(Payment::against(0, 99).half(), std::nullopt);
  EXPECT_EQ(Payment::against(0, 100).half(), 50);
  EXPECT_EQ(Payment::against(0, 301).half(), 151) << "halves round away from zero";
  EXPECT_EQ(Payment::against(0, 99.5).amount, 99.5) << "the first amount is the exact remainder";
}

// The order as the back end sends it: snake case keys, a date with a space in it and no tags. A
// tag found on it later in a test must therefore have been written by the settlement.
QJsonObject serverOrder(qint64 id, const QString& number, double total) {
  return {{"id", id},
          {"order_number", number},
          {"total", total},
          {"payment_mode", "Credit"},
          {"customer_phone", "9876543210"},
          {"customer_name", "Asha"},
          {"status", "Completed"},
          {"created_at", "2025-05-29 10:00:00"}};
}

// The status depends just on whether something was paid, so 500 of 500 reads "Partially Paid" like
// 100 of 500. The amounts, not this text, tell whether the record is settled.
QJsonObject serverCredit(qint64 id, qint64 orderId, const QString& number, double total, double settled) {
  return {{"id", id},         {"order_id", orderId},       {"order_number", number},
          {"total_amount", total}, {"settled_amount", settled}, {"status", settled > 0 ? "Partially Paid" : "Pending"},
          {"customer_phone", "9876543210"}, {"customer_name", "Asha"}, {"created_at", "2025-05-29 10:00:00"}};
}

// Settlements go through the same providers the app reads, so the tests can look at both sides:
// the requests the back end received and the bills and records held locally afterwards.
class DueSettlementTest : public test::SyncTest {
 protected:
  OrdersNotifier& orders() { return ref->read(ordersProvider); }
  CreditSettlementsNotifier& credits() { return ref->read(creditSettlementsProvider); }
  // The answers must be in place before the two loads run, as the loads ask for them at once.
  // Orders are then awaited by count, so a test does not settle a bill against a list that is
  // still empty.
  void serve(const QJsonArray& orderList, const QJsonArray& creditList) {
    backend().on("GET", "/api/orders", ScriptedResponse::json(orderList));
    backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(creditList));
    backend().on("GET", "/api/credit-payment-transactions", ScriptedResponse::json(QJsonArray{}));
    test::runTask(orders().fetchOrders());
    test::runTask(credits().loadCreditSettlements());
    ASSERT_TRUE(test::waitUntil(
        [&] { return orders().state().hasData() && orders().state().value().size() == orderList.size(); }));
  }
  QString tagsOf(qint64 id) {
    // A settlement the back end took has the bills read again.
    EXPECT_TRUE(test::waitUntil([&] { return !orders().isFetching() && orders().state().hasData(); }));
    for (const OrderModel& o : orders().state().value())
      if (o.id == id) return o.specialInstructions.value_or(QString());
    return "<none>";
  }
  // Joins the current state of both stores afresh on each call, so it can be compared before and
  // after a settlement. With no rows, value(0) gives an empty entry instead of reading past the
  // end.
  DueCustomerEntry row() {
    const auto r = groupBills(collectBills(orders().state().value(), credits().currentList()), {});
    return r.value(0);
  }
};

TEST_F(DueSettlementTest, AFullSettlementIsTakenByTheOpenCreditRecordAlone) {
  serve({serverOrder(9, "B9", 500)}, {serverCredit(70, 9, "B9", 500, 0)});
  backend().on("PUT", "/api/orders/9", ScriptedResponse::json(QJsonObject{}));
  backend().on("PUT", "/api/credit-settlements/70/settle", ScriptedResponse::json(QJsonObject{{"status", "ok"}}));
  const DueBill bill = row().bills.value(0);
  ASSERT_EQ(bill.creditSettlementId, 70);
  // The back end answers the reload with the record settled.
  backend().on("GET", "/api/credit-settlements", ScriptedResponse::json(QJsonArray{serverCredit(70, 9, "B9", 500, 500)}));

  // Pays 499.995 of 500, which is within 0.01 of the remainder and so counts as the full amount.
  // The bill carries both its order id and its credit id, and the record's id has to decide where
  // the payment goes.
  const DeliveryAnswer answer =
      test::runTask(settleBill(*ref, {bill.billNo, bill.orderId, bill.creditSettlementId, {}}, 499.995, "Google Pay"));

  EXPECT_EQ(answer.kind, DeliveryAnswer::Kind::Recorded);
  EXPECT_FALSE(tagsOf(9).contains("SETTLED_FROM_CREDIT:")) << tagsOf(9).toStdString();
  // The order has an answer scripted above, so a request to it would succeed quietly. This check
  // is what shows that the payment was not written to the order as well.
  EXPECT_TRUE(backend().requestsTo("PUT", "/api/orders/9").isEmpty());
  const QJsonObject body = backend().requestsTo("PUT", "/api/credit-settlements/70/settle").value(0).json().toObject();
  EXPECT_EQ(body.value("payment_mode"), "Google Pay");
  EXPECT_EQ(body.value("order_number"), "B9");
  // The amount is sent as it was entered, not rounded up to the 500 that it settles.
  EXPECT_NEAR(body.value("paying_amount").toDouble(), 499.995, 1e-9);
  const DueCustomerEntry after = row();
  EXPECT_EQ(after.settledBills, 1);
  EXPECT_EQ(after.totalDue, 0);
}

TEST_F(DueSettlementTest, WithoutTheBackEndTheRecordHoldsThePartialPayment) {
  // The record starts with 100 paid. The payment of 150 brings it to 250, which leaves 250 of the
  // 500 due, so the two equal figures below are the paid part and the rest.
  serve({serverOrder(9, "B9", 500)}, {serverCredit(70, 9, "B9", 500, 100)});
  backend().on("PUT", "/api/orders/9", ScriptedResponse::dropped());
  backend().on("PUT", "/api/credit-settlements/70/settle", ScriptedResponse::dropped());
  ref->read(apiClientProvider).setTimeouts(2000, 500);
  // The bill as the details sheet hands it on: no credit id, only the order and the number.
  EXPECT_EQ(test::runTask(settleBill(*ref, {"B9", 9, std::nullopt, {}}, 150, "Cash")).kind,
            DeliveryAnswer::Kind::Queued);

  EXPECT_FALSE(tagsOf(9).contains("PARTIAL_PAYMENT:")) << tagsOf(9).toStdString();
  // The back end gave no answer, so this amount can only come from the local record. The payment
  // shows up at once while its delivery waits in the queue.
  const CreditSettlementModel held = credits().currentList().value(0);
  EXPECT_EQ(held.settledAmount, 250);
  EXPECT_EQ(held.status, "Partially Paid");
  const DueCustomerEntry after = row();
  EXPECT_EQ(after.dueBills, 1);
  EXPECT_EQ(after.totalDue, 250);
}

TEST_F(DueSettlementTest, ABillKnownOnlyByItsNumberSettlesWhatMatches) {
  // Record 72 names order 44 while the order served has id 9, so the number B9 is the only thing
  // they share. Record 71 has no order behind it and covers a bill that exists in the credit
  // records alone.
  serve({serverOrder(9, "B9", 300)}, {serverCredit(71, 0, "B7", 80, 0), serverCredit(72, 44, "B9", 300, 0)});
  backend().on("PUT", "/api/orders/9", ScriptedResponse::json(QJsonObject{}));
  backend().on("PUT", "/api/credit-settlements/72/settle", ScriptedResponse::json(QJsonObject{}));
  backend().on("PUT", "/api/credit-settlements/71/settle", ScriptedResponse::json(QJsonObject{}));

  test::runTask(settleBill(*ref, {"B9", std::nullopt, std::nullopt, {}}, 300, "UPI"));
  EXPECT_FALSE(tagsOf(9).contains("SETTLED_FROM_CREDIT:")) << "the open record alone takes it";
  EXPECT_EQ(backend().requestsTo("PUT", "/api/credit-settlements/72/settle").size(), 1);

  // Forgets the requests of the first settlement, so the counts below belong to B7 alone.
  backend().clearRequests();
  test::runTask(settleBill(*ref, {"B7", std::nullopt, std::nullopt, {}}, 80, "Card"));
  EXPECT_TRUE(backend().requestsTo("PUT", "/api/orders/9").isEmpty()) << "no order carries B7";
  EXPECT_EQ(backend().requestsTo("PUT", "/api/credit-settlements/71/settle").size(), 1);
}

}  // namespace
}  // namespace tallimor
