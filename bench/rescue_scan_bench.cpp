// The rescue of bills from a damaged preferences text whose objects nest very
// deep (a file mangled into a long run of "{"): the scan must stay linear in
// the text's length, so doubling the depth should roughly double the time.
#include "core/services/offline_vault_service.h"

#include <QString>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

// `depth` nested objects around one bill, closed again.
QString nestedText(int depth) {
  QString text;
  text.reserve(depth * 7 + 128);
  for (int i = 0; i < depth; ++i) text += QStringLiteral("{\"k\": ");
  text += QStringLiteral(R"({"order_number": "INV-1", "total": 12.5, "status": "Pending"})");
  for (int i = 0; i < depth; ++i) text += QLatin1Char('}');
  return text;
}

}  // namespace

static void BM_RescueFromDeepNesting(benchmark::State& state) {
  const QString text = nestedText(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto found = OfflineVaultService::rescueOrdersFromCorruptedText(text);
    if (found.size() != 1) state.SkipWithError("the bill was not found");
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_RescueFromDeepNesting)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
