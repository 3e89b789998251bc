// The day's expense table over 20,000 expenses of one day, offscreen: opening
// it with its rows shown and painted, and one typed search letter with the
// table redrawn.
#include "features/expenses/providers/expenses_provider.h"
#include "features/expenses/screens/expense_bills_screen.h"
#include "quiet_shop.h"

using namespace tallimor;

namespace {

const QDateTime kDay(QDate(2026, 3, 5), QTime(9, 0));

QList<ExpenseModel> expenses(int count) {
  static const char* const modes[] = {"Cash", "UPI", "Credit"};
  QList<ExpenseModel> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i)
    out.append(ExpenseModel(QLatin1String(modes[i % 3]), kDay.addSecs(i % 36000), QStringLiteral("e-%1").arg(i),
                            QStringLiteral("Item %1").arg(i), QStringLiteral("Supplier %1").arg(i % 50),
                            10 + (i % 997) + (i % 4) * 0.25));
  return out;
}

struct ExpenseShop : bench::QuietShop {
  ExpenseShop() { refill(); }
  // The store's first load may fail after it was filled, and fall back to an
  // empty cache: it is filled again.
  void refill() {
    static const QList<ExpenseModel> all = expenses(20000);
    QApplication::processEvents();
    if (ref.read(expensesProvider).state().size() != all.size()) ref.read(expensesProvider).setState(all);
  }
};

ExpenseBillsScreen* openDay(ExpenseShop& shop) {
  return bench::shown(new ExpenseBillsScreen(shop.ref, shop.nav, kDay), 480, 900);
}

void BM_ExpenseBillsOpen(benchmark::State& state) {
  ExpenseShop shop;
  const auto rows = [&](QWidget* s) {
    state.counters["rows"] = double(static_cast<ExpenseBillsScreen*>(s)->shownRows().size());
    return true;
  };
  bench::timeOpening(state, [&] { return openDay(shop); }, rows, [&] { shop.refill(); });
}
BENCHMARK(BM_ExpenseBillsOpen)->Unit(benchmark::kMillisecond);

// Typing "item 12" a key at a time, then clearing it again.
void BM_ExpenseBillsSearchKeystroke(benchmark::State& state) {
  ExpenseShop shop;
  ExpenseBillsScreen* s = openDay(shop);
  bench::timeKeystrokes(state, s->searchField(), QStringLiteral("item 12"), [&] { shop.refill(); });
  s->searchField()->clear();
  state.counters["rows"] = double(s->shownRows().size());
  delete s;
}
BENCHMARK(BM_ExpenseBillsSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace
