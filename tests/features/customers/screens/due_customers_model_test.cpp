// The DUE CUSTOMER tab's model kept up to date row by row: after each change
// of the grouped rows it lists what a fresh model would, in the tab's order,
// with its filter agreeing; a change of a few customers touches their rows
// only, never resetting the list under the view.
#include "features/customers/screens/due_customers_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <functional>

namespace tallimor {
namespace {

using due_customers::DueBill;
using due_customers::DueCustomerEntry;

// The key depends on n alone, so calls with the same n name the same customer whatever the
// figures. For example, entry(7, 3, 200) gets key 9876500007, three due bills, one settled and
// four in total, though its list holds a single bill, B7.
DueCustomerEntry entry(int n, int dueBills, double totalDue) {
  DueCustomerEntry e;
  e.key = QStringLiteral("98765%1").arg(n, 5, 10, QLatin1Char('0'));
  e.phone = e.key;
  e.name = QStringLiteral("Customer %1").arg(n);
  e.totalBills = dueBills + n % 2;
  e.dueBills = dueBills;
  e.settledBills = n % 2;
  e.totalDue = totalDue;
  DueBill b;
  b.billNo = QStringLiteral("B%1").arg(n);
  b.customerPhone = e.phone;
  e.bills << b;
  return e;
}

QList<DueCustomerEntry> shown(const DueCustomersModel& m) {
  QList<DueCustomerEntry> out;
  for (int r = 0; r < m.rowCount(); ++r) out << m.entry(r);
  return out;
}

// Filter rows are numbered apart from the model's, so each is mapped back to its source row before
// entry() reads it.
QStringList keysThrough(const QSortFilterProxyModel& f, const DueCustomersModel& m) {
  QStringList out;
  for (int r = 0; r < f.rowCount(); ++r) out << m.entry(f.mapToSource(f.index(r, 0)).row()).key;
  return out;
}

QStringList keysOf(const QList<DueCustomerEntry>& rows) {
  QStringList out;
  for (const DueCustomerEntry& e : rows) out << e.key;
  return out;
}

TEST(DueCustomersModelTest, EachChangeOfTheRowsLeavesWhatAFreshModelWouldShowAndResetsOnlyForAWholeNewList) {
  QList<DueCustomerEntry> rows;
  // Customers 20 apart share both figures: 1 and 21 each have one due bill and a total of 100, so
  // the order has ties to settle.
  for (int n = 0; n < 40; ++n) rows << entry(n, n % 4, 100.0 * (n % 5));
  DueCustomersModel model;
  DueCustomersFilter filter;
  filter.setSourceModel(&model);
  filter.setQuery("customer 1");
  filter.setPendingOnly(true);
  // Both testers attach before the first fill, so they check that one too; Fatal stops the run at
  // the first inconsistent signal.
  QAbstractItemModelTester checkModel(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester checkFilter(&filter, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setRows(rows);
  // Created after the first fill, so that fill is not counted.
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

  // Looks up by key because earlier cases move rows, and returns a reference so a case edits the
  // list in place. The customer must still be there: the result of find_if is dereferenced
  // unchecked.
  const auto at = [](QList<DueCustomerEntry>& r, int n) -> DueCustomerEntry& {
    return *std::find_if(r.begin(), r.end(), [&](const DueCustomerEntry& e) { return e.key == entry(n, 0, 0).key; });
  };
  // The cases build on each other: each changes the rows the previous one left, so their order
  // matters.
  const struct {
    const char* name;
    std::function<void(QList<DueCustomerEntry>&)> change;
    bool reset;
  } cases[] = {
      {"nothing changed", [](auto&) {}, false},
      {"a bill renamed: the row stays where it is", [&](auto& r) { at(r, 7).bills[0].billNo = "S-7"; }, false},
      {"a customer renamed", [&](auto& r) { at(r, 13).name = "Ravi"; }, false},
      {"a new bill due: the row climbs", [&](auto& r) {
         // Customer 12 starts with no due bills and a total of 200.
         at(r, 12).dueBills = 9;
         at(r, 12).totalDue = 900;
       }, false},
      {"a customer's last due bill settled: the row sinks", [&](auto& r) {
         at(r, 11).dueBills = 0;
         at(r, 11).totalDue = 0;
       }, false},
      {"a new customer", [](auto& r) { r.prepend(entry(100, 2, 150)); }, false},
      {"a new customer at the end of the collection", [](auto& r) { r << entry(101, 0, 0); }, false},
      {"a customer's only bills gone", [&](auto& r) { r.removeIf([](const auto& e) { return e.key.endsWith("00015"); }); },
       false},
      {"a customer's bills moved to another", [&](auto& r) {
         // Customer 10 is read before being removed, since at() could not find it afterwards.
         // Customer 14 goes from two due bills to four.
         at(r, 14).bills << at(r, 10).bills;
         at(r, 14).dueBills += at(r, 10).dueBills;
         at(r, 14).totalDue += at(r, 10).totalDue;
         r.removeIf([](const auto& e) { return e.key.endsWith("00010"); });
       }, false},
      {"two customers tied on the figures trade places", [](auto& r) { std::swap(r[1], r[5]); }, false},
      {"the collection in another order", [](auto& r) { std::reverse(r.begin(), r.end()); }, false},
      {"every customer gone", [](auto& r) { r.clear(); }, false},
      {"a whole new list", [&](auto& r) {
         // The case before emptied the list, so these 40 rows arrive in an empty model.
         for (int n = 0; n < 40; ++n) r << entry(n, n % 3, 50.0 * (n % 4));
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(rows);
    // Clearing here makes the count below belong to this case alone.
    resets.clear();
    model.setRows(rows);
    // Computed from the rows alone, so nothing the model kept from earlier cases can reach the
    // expected list.
    const QList<DueCustomerEntry> fresh = due_customers::filterRows(rows, {}, false);
    EXPECT_EQ(shown(model), fresh);
    EXPECT_EQ(keysThrough(filter, model), keysOf(due_customers::filterRows(rows, "customer 1", true)));
    EXPECT_EQ(resets.size(), c.reset ? 1 : 0);
  }
}

}  // namespace
}  // namespace tallimor
