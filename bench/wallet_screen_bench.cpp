// The wallet screen with 20,000 holders, offscreen, and the search over this
// device's 20,000 customers when the back end does not answer:
// - opening the screen, shown and painted;
// - one keystroke in the filter, the table redrawn;
// - the holders list published again unchanged (a refresh);
// - the local search of one typed text.
#include "quiet_shop.h"
#include "features/wallet/providers/wallet_provider.h"
#include "features/wallet/screens/wallet_screen.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

constexpr int kHolders = 20000;
constexpr int kLocalCustomers = 20000;

const QList<WalletCustomer>& holders() {
  static const QList<WalletCustomer> list = [] {
    QList<WalletCustomer> out;
    out.reserve(kHolders);
    for (int i = 1; i <= kHolders; ++i) {
      WalletCustomer w;
      w.id = i;
      w.customerId = i;
      w.idNo = QStringLiteral("R-%1").arg(i);
      w.customerName = QStringLiteral("Holder %1").arg(i);
      w.customerPhone = QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'));
      w.availableBalance = i % 900;
      w.totalRecharged = i % 1200;
      if (i % 3) {
        w.lastTransactionAmount = 40;
        w.lastTransactionType = QStringLiteral("PURCHASE");
        w.lastTransactionAt = QStringLiteral("2025-05-29T14:05:00");
      }
      out << w;
    }
    return out;
  }();
  return list;
}

struct WalletShop : bench::QuietShop {
  WalletShop() { ref.read(walletProvider).setState(AsyncValue<QList<WalletCustomer>>::data(holders())); }
};

WalletScreen* openWallets(WalletShop& shop) { return bench::shown(new WalletScreen(shop.ref, shop.nav), 1100, 760); }

void BM_WalletScreenOpen(benchmark::State& state) {
  WalletShop shop;
  bench::timeOpening(
      state, [&] { return openWallets(shop); },
      [](QWidget* s) { return static_cast<WalletScreen*>(s)->shownHolders().size() == kHolders; });
}

void BM_WalletScreenFilterKeystroke(benchmark::State& state) {
  WalletShop shop;
  WalletScreen* s = openWallets(shop);
  bench::timeKeystrokes(state, s->searchField(), QStringLiteral("holder 1234"));
  delete s;
}

// The same holders published again, as a refresh that changes nothing does.
void BM_WalletScreenSameListAgain(benchmark::State& state) {
  WalletShop shop;
  WalletScreen* s = openWallets(shop);
  for (auto _ : state) {
    QList<WalletCustomer> copy = holders();
    copy.detach();
    shop.ref.read(walletProvider).setState(AsyncValue<QList<WalletCustomer>>::data(copy));
    QApplication::processEvents();
  }
  delete s;
}

void BM_WalletLocalSearch(benchmark::State& state) {
  WalletShop shop;
  QList<QVariantMap> rows;
  QList<QVariantMap> wallets;
  for (int i = 1; i <= kLocalCustomers; ++i) {
    rows << QVariantMap{{"id", i},
                        {"full_name", QStringLiteral("Customer %1").arg(i)},
                        {"mobile_number", QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'))},
                        {"id_no", i % 4 == 0 ? QStringLiteral("R-%1").arg(i) : QString()},
                        {"created_at", QStringLiteral("2025-01-01 10:00:00")}};
    if (i % 4 == 0) wallets << QVariantMap{{"id", i}, {"customer_id", i}, {"id_no", QStringLiteral("R-%1").arg(i)}};
  }
  QCoro::waitFor(DatabaseHelper::instance().replaceAllCustomers(rows));
  QCoro::waitFor(DatabaseHelper::instance().saveWallets(wallets));
  WalletNotifier& store = shop.ref.read(walletProvider);
  for (auto _ : state) {
    // "1234" matches a phone in ten and more: the list stops at the first matches.
    const QList<QJsonObject> hits = QCoro::waitFor(store.searchLocalCustomers(QStringLiteral("1234")));
    benchmark::DoNotOptimize(hits);
    if (hits.isEmpty()) state.SkipWithError("no hits");
  }
}

}  // namespace

BENCHMARK(BM_WalletScreenOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalletScreenFilterKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalletScreenSameListAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalletLocalSearch)->Unit(benchmark::kMillisecond);
