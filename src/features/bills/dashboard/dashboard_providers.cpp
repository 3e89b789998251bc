#include "features/bills/dashboard/dashboard_providers.h"

#include "core/utils/global_args.h"
#include "features/party_hall/data/party_hall_service.h"

#include <QPointer>
#include <exception>

namespace tallimor {

PartyHallBookingsNotifier::PartyHallBookingsNotifier(Fetch fetch, int pollMs)
    : fetch_(std::move(fetch)), pollMs_(pollMs) {
  if (!fetch_) {
    fetch_ = []() -> QCoro::Task<QList<QJsonObject>> {
      PartyHallService service;
      co_return co_await service.getAllBookings();
    };
  }
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { fetchOnce(generation_); });
}

void PartyHallBookingsNotifier::listen() {
  if (listeners_++ == 0) fetchOnce(++generation_);
}

void PartyHallBookingsNotifier::unlisten() {
  if (listeners_ == 0) return;
  if (--listeners_ == 0) {
    // A fetch still under way finds another generation and stops there.
    ++generation_;
    timer_.stop();
  }
}

QCoro::Task<void> PartyHallBookingsNotifier::fetchOnce(int generation) {
  QPointer<PartyHallBookingsNotifier> self(this);
  std::optional<QList<QJsonObject>> list;
  try {
    list = co_await fetch_();
  } catch (const std::exception&) {
    // The service already fell back to its cache; nothing better to show.
  }
  if (!self || generation != generation_) co_return;
  if (list) setState(BookingsState::data(*list));
  timer_.start(pollMs_);
}

const Provider<PartyHallBookingsNotifier> partyHallBookingsProvider(
    QStringLiteral("partyHallBookingsProvider"),
    [](ProviderContainer&) { return std::make_shared<PartyHallBookingsNotifier>(); });

// Made on first read, after start-up has stored the arguments.
const Provider<StateNotifier<bool>> dashboardFullscreenProvider(
    QStringLiteral("dashboardFullscreenProvider"),
    [](ProviderContainer&) { return std::make_shared<StateNotifier<bool>>(isDashboardProcess()); });

}  // namespace tallimor
