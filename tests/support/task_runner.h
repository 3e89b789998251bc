#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <utility>

namespace tallimor::test {

namespace detail {

// QCoro::waitFor never returns when the task throws (the exception is lost
// inside its helper coroutine), so the task is awaited here and its
// exception kept to be rethrown by runTask.
template <typename T>
QCoro::Task<T> catching(QCoro::Task<T> task, std::exception_ptr* error) {
  try {
    co_return co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  co_return T{};
}

inline QCoro::Task<void> catching(QCoro::Task<void> task, std::exception_ptr* error) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
}

}  // namespace detail

// Runs a task to completion on a real event loop and returns its result; an
// exception of the task is rethrown here.
template <typename T>
T runTask(QCoro::Task<T>&& task) {
  std::exception_ptr error;
  T result = QCoro::waitFor(detail::catching(std::move(task), &error));
  if (error) std::rethrow_exception(error);
  return result;
}

inline void runTask(QCoro::Task<void>&& task) {
  std::exception_ptr error;
  QCoro::waitFor(detail::catching(std::move(task), &error));
  if (error) std::rethrow_exception(error);
}

// Spins the event loop until `done` answers true or `timeoutMs` passes.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace tallimor::test
