#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace tallimor::test {

// Runs a task to completion on a real event loop and returns its result.
// An exception the task throws is thrown again here (QCoro::waitFor alone
// would leave its event loop running forever).
template <typename T>
T runTask(QCoro::Task<T>&& task) {
  std::optional<T> result;
  std::exception_ptr error;
  auto capture = [](QCoro::Task<T> inner, std::optional<T>& out, std::exception_ptr& failed) -> QCoro::Task<void> {
    try {
      out.emplace(co_await std::move(inner));
    } catch (...) {
      failed = std::current_exception();
    }
  };
  QCoro::waitFor(capture(std::move(task), result, error));
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void runTask(QCoro::Task<void>&& task) {
  std::exception_ptr error;
  auto capture = [](QCoro::Task<void> inner, std::exception_ptr& failed) -> QCoro::Task<void> {
    try {
      co_await std::move(inner);
    } catch (...) {
      failed = std::current_exception();
    }
  };
  QCoro::waitFor(capture(std::move(task), error));
  if (error) std::rethrow_exception(error);
}

// Spins the event loop until `done` answers true or `timeoutMs` passes. The
// default is generous: a loaded two-core machine runs a step several times
// slower, and the bound only costs time in a run that fails anyway.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 15000);

}  // namespace tallimor::test
