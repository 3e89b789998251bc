// Splitting the relay's NDJSON stream: 10 MiB of event lines arriving in
// 1 KiB chunks, as a busy relay would deliver them.
#include "features/printing/print_relay_listener.h"

#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

QByteArray stream() {
  QByteArray out;
  int n = 0;
  while (out.size() < (10 << 20)) {
    out += R"({"id":"ev)" + QByteArray::number(n++) +
           R"(","event":"message","attachment":{"url":"https://relay.example/file/abcdef0123456789"}})" "\n";
  }
  return out;
}

void BM_SplitTenMiBInOneKiBChunks(benchmark::State& state) {
  const QByteArray bytes = stream();
  qint64 lines = 0;
  for (auto _ : state) {
    NdjsonSplitter splitter;
    for (qsizetype at = 0; at < bytes.size(); at += 1024)
      splitter.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(1024, bytes.size() - at)),
                    [&lines](QByteArrayView line) { lines += line.size() > 0; });
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SplitTenMiBInOneKiBChunks)->Unit(benchmark::kMillisecond);

}  // namespace
