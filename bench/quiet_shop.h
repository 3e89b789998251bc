#pragma once

#include "bench_folder.h"
#include "silent_back_end.h"
#include "core/state/provider_container.h"
#include "core/widgets/navigator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <QLineEdit>
#include <memory>
#include <type_traits>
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

// `screen` at the given size, shown and painted.
template <typename Screen>
Screen* shown(Screen* screen, int width, int height) {
  screen->resize(width, height);
  screen->show();
  QApplication::processEvents();
  return screen;
}

// Turns the event loop until `ready()`, for a screen whose figures are read
// on another thread, and answers the longest one turn of the loop held the
// till's thread meanwhile (ms): what a person would feel as the screen
// standing still. -1 when the figures did not come within a minute.
template <typename Ready>
double settle(Ready ready) {
  QElapsedTimer waited;
  waited.start();
  double longest = 0;
  while (!ready()) {
    if (waited.elapsed() > 60000) return -1;
    QElapsedTimer turn;
    turn.start();
    QApplication::processEvents();
    longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    // Idle between turns; the read goes on beside.
    QThread::msleep(1);
  }
  return longest;
}

// Nothing to put back between rounds.
struct NoRefill {
  void operator()() const {}
};

// A screen that is not asked what it shows.
struct AnyRows {
  bool operator()(QWidget*) const { return true; }
};

// Times `open()` making a screen shown and painted. Outside the timing,
// `shows(screen)` says whether it shows what it should, and once the screen
// is closed `refill()` puts back what the stores lost meanwhile.
template <typename Open, typename Shows = AnyRows, typename Refill = NoRefill>
void timeOpening(benchmark::State& state, Open open, Shows shows = {}, Refill refill = {}) {
  for (auto _ : state) {
    QWidget* screen = open();
    QApplication::processEvents();
    state.PauseTiming();
    const bool ok = shows(screen);
    delete screen;
    QApplication::processEvents();
    if (!ok) {
      state.SkipWithError("the screen does not show its rows");
      break;
    }
    refill();
    state.ResumeTiming();
  }
}

// Times typing `word` into `field` a key at a time, then clearing it again;
// `refill()` puts back, outside the timing, what the stores lost before each key.
template <typename Refill = NoRefill>
void timeKeystrokes(benchmark::State& state, QLineEdit* field, const QString& word, Refill refill = {}) {
  int at = 0;
  for (auto _ : state) {
    if constexpr (!std::is_same_v<Refill, NoRefill>) {
      state.PauseTiming();
      refill();
      state.ResumeTiming();
    }
    at = (at + 1) % (word.size() + 1);
    field->setText(word.left(at));
    QApplication::processEvents();
  }
}

}  // namespace tallimor::bench
