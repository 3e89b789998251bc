// The customers screen's due tab and birthday calendar, worked out afresh on
// every rebuild from the whole order list: 100,000 orders (one in ten on
// credit, one in five with a cake pick-up), 5,000 credit bill records and
// 3,000 customers to take names from.
#include "features/customers/logic/customer_messages.h"
#include "features/customers/logic/due_customers.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tallimor;

namespace {

// The three lists are tied together by order number and phone, so a change to one numbering has to
// be made in the others.
struct Shop {
  QList<OrderModel> orders;
  QList<CreditSettlementModel> credits;
  QList<Customer> customers;
};

// Repeats every 3,000, so orders 5 and 3005 both get 9800000005.
QString phone(int i) { return QStringLiteral("98%1").arg(i % 3000, 8, 10, QLatin1Char('0')); }

// Built on the first call and then shared read-only by both benchmarks.
const Shop& shop() {
  static const Shop s = [] {
    Shop s;
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    // Counts down so the newest order comes first, since createdAt grows with i.
    for (int i = 99999; i >= 0; --i) {
      OrderModel o;
      o.id = i + 1;
      o.orderNumber = QStringLiteral("INV-%1").arg(i);
      o.customerId = QStringLiteral("Customer %1 - ").arg(i % 3000) + phone(i);
      o.customerPhone = phone(i);
      o.paymentMode = i % 10 == 0 ? QStringLiteral("Credit") : QStringLiteral("Cash");
      o.total = 100 + i % 50;
      o.createdAt = start.addSecs(60LL * i);
      if (i % 5 == 0) {
        // i is a multiple of 5 here, so pick-ups fall on 18 dates, 60 to 145 days after the start.
        const QJsonArray lines{QJsonObject{{"customText", "Happy Birthday"},
                                           {"pickupDate", start.addDays(60 + i % 90).toString(Qt::ISODate)}}};
        o.itemsJson = QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact));
      }
      s.orders << o;
    }
    for (int i = 0; i < 5000; ++i) {
      CreditSettlementModel c;
      c.id = i + 1;
      // Multiples of 20 are all credit orders, so every second credit order has a record and the
      // rest have none.
      c.orderNumber = QStringLiteral("INV-%1").arg(i * 20);
      c.totalAmount = 120;
      // One record in three is fully paid; the others leave 80 of 120 owing.
      c.settledAmount = i % 3 == 0 ? 120 : 40;
      c.customerPhone = phone(i * 20);
      c.createdAt = start.addSecs(60LL * i * 20);
      s.credits << c;
    }
    for (int i = 0; i < 3000; ++i) {
      Customer c;
      c.id = i + 1;
      // Orders and bills hold the number without +91, so the two forms are not equal as strings.
      c.mobileNumber = QStringLiteral("+91") + phone(i);
      c.fullName = QStringLiteral("Customer %1").arg(i);
      s.customers << c;
    }
    return s;
  }();
  return s;
}

void BM_DueRows(benchmark::State& state) {
  // Fetched before the loop to keep building the data out of the timing.
  const Shop& s = shop();
  for (auto _ : state) {
    auto rows = due_customers::filterRows(
        due_customers::groupBills(due_customers::collectBills(s.orders, s.credits), s.customers), "", false);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_DueRows)->Unit(benchmark::kMillisecond);

void BM_CakeCustomers(benchmark::State& state) {
  const Shop& s = shop();
  for (auto _ : state) {
    // The date given lies before every pick-up, the earliest being 2 March.
    auto cakes = customer_messages::extractCakeCustomers(s.orders, QDate(2026, 2, 1));
    benchmark::DoNotOptimize(cakes);
  }
}
BENCHMARK(BM_CakeCustomers)->Unit(benchmark::kMillisecond);

}  // namespace
