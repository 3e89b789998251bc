/*
 * Numbers each request; the first caller loops over the body while later ones wait until a run
 * covering their number completes.
 */
#include "core/state/coalesced_reload.h"
#include "core/utils/signal_or_gone.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace tallimor {

QCoro::Task<void> CoalescedReload::run() {
  QPointer<CoalescedReload> self(this);
  const quint64 ticket = ++requested_;
  if (running_) {
    while (self && completed_ < ticket) co_await signalOrGone(this, &CoalescedReload::ran);
    co_return;
  }
  running_ = true;
  while (self && completed_ < requested_) {
    // Taken before the body starts: a call arriving during the await raises `requested_` past it
    // and so gets another run.
    const quint64 covers = requested_;
    co_await body_();
    if (!self) co_return;
    completed_ = covers;
    emit ran();
  }
  if (self) running_ = false;
}

}  // namespace tallimor
