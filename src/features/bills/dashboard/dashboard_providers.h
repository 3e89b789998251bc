#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QTimer>
#include <functional>

namespace tallimor {

using BookingsState = AsyncValue<QList<QJsonObject>>;

// Every hall booking, fetched when the first screen listens and again every
// 15 seconds while any does. A fetch that throws publishes nothing; the loop
// goes on.
class PartyHallBookingsNotifier : public StateNotifier<BookingsState> {
 public:
  using Fetch = std::function<QCoro::Task<QList<QJsonObject>>()>;
  static constexpr int kPollMs = 15'000;

  // Without `fetch`, the party-hall service's getAllBookings().
  explicit PartyHallBookingsNotifier(Fetch fetch = {}, int pollMs = kPollMs);

  void listen();
  void unlisten();
  bool isPolling() const { return listeners_ > 0; }

 private:
  QCoro::Task<void> fetchOnce(int generation);

  Fetch fetch_;
  int pollMs_;
  QTimer timer_;
  int listeners_ = 0;
  int generation_ = 0;
};

extern const Provider<PartyHallBookingsNotifier> partyHallBookingsProvider;

// Whether the dashboard's full-screen button shows "leave full screen"; true at
// start in the instance started with "--dashboard".
extern const Provider<StateNotifier<bool>> dashboardFullscreenProvider;

}  // namespace tallimor
