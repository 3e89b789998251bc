// The wallet screen's list: the back end's 5,000 holders merged with the local
// wallet rows, then a search over 20,000 local customers.
#include "features/wallet/providers/wallet_lists.h"

#include <QJsonObject>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

// Phones repeat after 4,000: holder 4001 gets 9800000001, the same as holder 1, while ids and id
// numbers stay unique.
QList<WalletCustomer> backendHolders(int count) {
  QList<WalletCustomer> out;
  for (int i = 1; i <= count; ++i)
    out.append(WalletCustomer::fromJson(QJsonObject{{"id", i},
                                                    {"customer_id", i},
                                                    {"customer_name", QStringLiteral("Holder %1").arg(i)},
                                                    {"phone", QStringLiteral("98%1").arg(i % 4000, 8, 10, QLatin1Char('0'))},
                                                    {"id_no", QStringLiteral("R-%1").arg(i)},
                                                    {"balance_after", i % 900}}));
  return out;
}

// Every tenth row points 10,000 higher: row 10 has customer 10010 but still id number R-10. With
// 5,000 holders that customer id matches none of them, though the id number does. The other rows
// agree on both.
QList<QVariantMap> localWallets(int count) {
  QList<QVariantMap> out;
  for (int i = 1; i <= count; ++i)
    out.append({{"id", i}, {"customer_id", i + (i % 10 == 0 ? 10000 : 0)}, {"id_no", QStringLiteral("R-%1").arg(i)},
                {"balance_after", i % 700}});
  return out;
}

// Phones are unique here, as the number is not wrapped.
QList<QVariantMap> localCustomers(int count) {
  QList<QVariantMap> out;
  for (int i = 1; i <= count; ++i)
    out.append({{"id", i},
                {"full_name", QStringLiteral("Customer %1").arg(i)},
                {"mobile_number", QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'))},
                {"id_no", QStringLiteral("R-%1").arg(i)}});
  return out;
}

// The inputs are built once and stay const, so every iteration merges and searches the same rows
// and only those two calls are timed.
void BM_WalletMergeAndSearch(benchmark::State& state) {
  const QList<WalletCustomer> backend = backendHolders(5000);
  const QList<QVariantMap> wallets = localWallets(5000);
  const QList<QVariantMap> customers = localCustomers(20000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(wallet_lists::merge(backend, wallets));
    // Among 20,000 customers, "1234" occurs in the rows numbered 1234, 11234 and 12340 to 12349,
    // twelve in all.
    benchmark::DoNotOptimize(wallet_lists::searchLocal(customers, wallets, QStringLiteral("1234")));
  }
}
BENCHMARK(BM_WalletMergeAndSearch)->Unit(benchmark::kMillisecond);

// The two halves apart, to see which one a change moves.
void BM_WalletMergeOnly(benchmark::State& state) {
  // Same sizes as in the combined benchmark; keep them equal, or the halves no longer compare with
  // the whole.
  const QList<WalletCustomer> backend = backendHolders(5000);
  const QList<QVariantMap> wallets = localWallets(5000);
  for (auto _ : state) benchmark::DoNotOptimize(wallet_lists::merge(backend, wallets));
}
BENCHMARK(BM_WalletMergeOnly)->Unit(benchmark::kMillisecond);

void BM_WalletSearchOnly(benchmark::State& state) {
  // The search reads no back end holders, so that list is not built.
  const QList<QVariantMap> wallets = localWallets(5000);
  const QList<QVariantMap> customers = localCustomers(20000);
  for (auto _ : state)
    benchmark::DoNotOptimize(wallet_lists::searchLocal(customers, wallets, QStringLiteral("1234")));
}
BENCHMARK(BM_WalletSearchOnly)->Unit(benchmark::kMillisecond);

}  // namespace
