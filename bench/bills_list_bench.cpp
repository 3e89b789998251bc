// The bills history's list of one day, assembled afresh as on every rebuild
// and keystroke: 100,000 orders a minute apart (newest first, as the store
// keeps them), one in ten on credit, 5,000 credit settlements and 5,000
// credit payments spread over the same weeks.
#include "features/bills/logic/bills_list.h"

#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

struct History {
  QList<OrderModel> orders;
  QList<CreditPaymentTransactionModel> payments;
  QList<CreditSettlementModel> settlements;
  QDate day;
};

const History& history() {
  // Built once, on the first call, and then shared by the three benchmarks. run() asks for it
  // before its loop, so building it is not timed.
  static const History h = [] {
    History h;
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    // Counting down puts the newest order first. The settlements and payments below are appended
    // oldest first.
    for (int i = 99999; i >= 0; --i) {
      OrderModel o;
      o.id = i + 1;
      o.orderNumber = QStringLiteral("INV-%1").arg(i);
      o.customerId = QStringLiteral("Customer %1").arg(i % 3000);
      o.paymentMode = i % 10 == 0 ? QStringLiteral("Credit") : (i % 3 ? QStringLiteral("Cash") : QStringLiteral("UPI"));
      o.specialInstructions = i % 7 == 0 ? QStringLiteral("ADVANCE:50|PHONE:98450") : QStringLiteral("PHONE:98450");
      o.itemsSummary = QStringLiteral("2x Masala Dosa, 1x Filter Coffee");
      o.total = o.subtotal = 100 + i % 50;
      o.tokenNumber = QString::number(i % 200);
      o.createdAt = start.addSecs(60LL * i);
      h.orders << o;
    }
    for (int i = 0; i < 5000; ++i) {
      CreditSettlementModel s;
      s.id = i + 1;
      // Multiples of 20 land on credit orders, since those are the multiples of 10. The payments
      // take the ones between (10, 30, 50), so no order has both a settlement and a payment.
      s.orderNumber = QStringLiteral("INV-%1").arg(i * 20);
      s.customerName = QStringLiteral("Customer %1").arg(i % 3000);
      s.totalAmount = 120;
      // Odd entries are settled in full; even ones have 20 of 120 paid and stay pending.
      s.settledAmount = i % 2 ? 120 : 20;
      s.status = i % 2 ? QStringLiteral("Settled") : QStringLiteral("Pending");
      // 1,200 seconds is 20 orders at a minute each, so a settlement is created at the very time
      // of its order: i = 3 gives INV-60, one hour after the start.
      s.createdAt = start.addSecs(1200LL * i);
      s.settledAt = s.createdAt.addDays(2);
      h.settlements << s;

      CreditPaymentTransactionModel p;
      p.id = i + 1;
      p.orderNumber = QStringLiteral("INV-%1").arg(i * 20 + 10);
      p.customerName = QStringLiteral("Customer %1").arg(i % 3000);
      p.amountPaid = 50;
      p.remainingBalance = i % 2 ? 0 : 70;
      p.paymentDate = p.createdAt = start.addSecs(1200LL * i + 86400);
      h.payments << p;
    }
    // This day holds orders 41,760 to 43,199, which is 1,440 of the 100,000, with older and newer
    // ones on both sides to be passed over.
    h.day = QDate(2026, 1, 30);
    return h;
  }();
  return h;
}

void run(benchmark::State& state, const QString& filter, const QString& sort, const QString& search) {
  const History& h = history();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto list = bills::assembleBillsList(h.orders, h.payments, h.settlements, {h.day, filter, sort, search});
    rows = list.rows.size();
    benchmark::DoNotOptimize(list);
  }
  // Reports the row count of the last round; the input is the same in each, so it shows how long a
  // list the time stands for.
  state.counters["rows"] = double(rows);
}

void BM_BillsListDayByTime(benchmark::State& state) { run(state, "All", "Time", {}); }
void BM_BillsListDayByAmountSearching(benchmark::State& state) { run(state, "All", "High to Low", "Customer 1"); }
void BM_BillsListAdvanceView(benchmark::State& state) { run(state, "Advance", "Invoice Number", {}); }

}  // namespace

BENCHMARK(BM_BillsListDayByTime)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillsListDayByAmountSearching)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BillsListAdvanceView)->Unit(benchmark::kMillisecond);
