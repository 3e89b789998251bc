#pragma once

#include <QCoro/QCoroTask>
#include <utility>

namespace tallimor::test {

// Runs a task to completion on a real event loop and returns its result.
template <typename T>
T runTask(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

inline void runTask(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

// Spins the event loop until `done` answers true or `timeoutMs` passes.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace tallimor::test
