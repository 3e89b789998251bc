#pragma once

#include "core/platform/share_service.h"

#include <QCoro/QCoroTimer>
#include <QList>
#include <chrono>
#include <memory>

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

  ~RecordingShareService() override { *alive_ = false; }

  QCoro::Task<Outcome> share(ShareRequest request) override {
    requests << request;
    if (delayMs > 0) {
      // A share still open when its test ended must not touch this double,
      // gone with the test, when a later test's event loop ends its wait.
      const std::shared_ptr<bool> alive = alive_;
      co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
      if (!*alive) co_return Outcome::Dismissed;
    }
    if (failures > 0) {
      --failures;
      throw ShareFailed("share sheet unavailable");
    }
    co_return outcome;
  }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tallimor::test
