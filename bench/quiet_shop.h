#pragma once

#include "bench_folder.h"
#include "silent_back_end.h"
#include "core/state/provider_container.h"
#include "core/widgets/navigator.h"

#include <QApplication>
#include <QLineEdit>
#include <memory>
#include <benchmark/benchmark.h>

namespace tallimor::bench {

// A fresh folder and a container whose stores only hold what the benchmark
// sets: the back end takes their fetches and never answers.
struct QuietShop {
  Folder folder;
  SilentBackEnd backEnd;
  std::unique_ptr<ProviderContainer> container = [this] {
    qputenv("TALLIMOR_API_BASE", backEnd.url());
    return std::make_unique<ProviderContainer>();
  }();
  ProviderContainer& ref = *container;
  Navigator nav;
};

// Times `open()` making a screen shown and painted; `shown(screen)` says
// whether it shows what it should, outside the timing.
template <typename Open, typename Shown>
void timeOpening(benchmark::State& state, Open open, Shown shown) {
  for (auto _ : state) {
    QWidget* screen = open();
    QApplication::processEvents();
    state.PauseTiming();
    const bool ok = shown(screen);
    delete screen;
    QApplication::processEvents();
    if (!ok) {
      state.SkipWithError("the screen does not show its rows");
      break;
    }
    state.ResumeTiming();
  }
}

// Times typing `word` into `field` a key at a time, then clearing it again.
inline void timeKeystrokes(benchmark::State& state, QLineEdit* field, const QString& word) {
  int at = 0;
  for (auto _ : state) {
    at = (at + 1) % (word.size() + 1);
    field->setText(word.left(at));
    QApplication::processEvents();
  }
}

}  // namespace tallimor::bench
