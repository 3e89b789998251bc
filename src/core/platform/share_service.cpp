/*
 * Holds the process's share service, starting with a built-in one whose every share fails with
 * ShareFailed.
 */
#include "core/platform/share_service.h"

namespace tallimor {
namespace {
std::shared_ptr<ShareService>& current() {
  static std::shared_ptr<ShareService> s = std::make_shared<ShareService>();
  return s;
}
}  // namespace

QCoro::Task<ShareService::Outcome> ShareService::share(ShareRequest) {
  throw ShareFailed("Sharing is not available on this system");
  // Never reached, but co_return makes this a coroutine: the exception is kept in the task and
  // thrown at co_await.
  co_return Outcome::Dismissed;
}

ShareService& ShareService::instance() { return *current(); }

void ShareService::setInstance(std::shared_ptr<ShareService> service) {
  current() = service ? std::move(service) : std::make_shared<ShareService>();
}

}  // namespace tallimor
