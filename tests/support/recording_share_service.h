#pragma once

#include "core/platform/share_service.h"

#include <QCoro/QCoroTimer>
#include <QList>
#include <chrono>

namespace tallimor::test {

// Keeps every share it is asked for instead of showing a share sheet. The
// first `failures` shares throw; `outcome` answers the rest, after `delayMs`
// (a share sheet the person takes a while over).
class RecordingShareService : public ShareService {
 public:
  QList<ShareRequest> requests;
  int failures = 0;
  Outcome outcome = Outcome::Shared;
  int delayMs = 0;

  QCoro::Task<Outcome> share(ShareRequest request) override {
    requests << request;
    if (delayMs > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    if (failures > 0) {
      --failures;
      throw ShareFailed("share sheet unavailable");
    }
    co_return outcome;
  }
};

}  // namespace tallimor::test
