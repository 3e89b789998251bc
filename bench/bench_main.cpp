// One main for every benchmark program: an offscreen application (some
// benchmarks show windows) and no info lines, so logging is not what is timed.
#include "app/feature_hooks.h"
#include "core/platform/memory_tuning.h"

#include <QApplication>
#include <QLoggingCategory>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Google Benchmark's CSV reporter takes its counter columns from the first
// benchmark it reports and aborts when a later one brings a counter of its
// own. This one holds the runs until the end and reports them together: the
// header names every counter, and a run without one leaves its cell empty.
class WholeCsvReporter : public benchmark::CSVReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override { runs_.insert(runs_.end(), runs.begin(), runs.end()); }
  void Finalize() override {
    if (!runs_.empty()) CSVReporter::ReportRuns(runs_);
    CSVReporter::Finalize();
  }

 private:
  std::vector<Run> runs_;
};

bool given(int argc, char** argv, const char* flag, bool prefixOnly = false) {
  for (int i = 1; i < argc; ++i)
    if (prefixOnly ? std::strncmp(argv[i], flag, std::strlen(flag)) == 0 : std::strcmp(argv[i], flag) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program itself runs.
  tallimor::keepLargeBlocksOnTheHeap();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tallimor::installFeatureHooks();
  QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
  const bool csvShown = given(argc, argv, "--benchmark_format=csv");
  const bool csvFile = given(argc, argv, "--benchmark_out_format=csv") && given(argc, argv, "--benchmark_out=", true);
  benchmark::Initialize(&argc, argv);
  WholeCsvReporter shown;
  WholeCsvReporter file;
  benchmark::RunSpecifiedBenchmarks(csvShown ? &shown : nullptr, csvFile ? &file : nullptr);
  benchmark::Shutdown();
  return 0;
}
