#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace tallimor {

// Loading, data, or an error with its message (and trace when there is one).
// A reload keeps the previous data visible: `valueOrNull` still answers while
// the state is loading again.
template <typename T>
class AsyncValue {
 public:
  enum class Kind { Loading, Data, Error };

  static AsyncValue loading() { return AsyncValue(Kind::Loading); }
  static AsyncValue data(T value) {
    AsyncValue v(Kind::Data);
    v.value_ = std::move(value);
    return v;
  }
  static AsyncValue error(QString message, QString trace = {}) {
    AsyncValue v(Kind::Error);
    v.error_ = std::move(message);
    v.trace_ = std::move(trace);
    return v;
  }
  // Loading again, keeping what was shown before.
  AsyncValue toLoading() const {
    AsyncValue v(Kind::Loading);
    v.value_ = value_;
    return v;
  }

  AsyncValue() : kind_(Kind::Loading) {}

  Kind kind() const { return kind_; }
  bool isLoading() const { return kind_ == Kind::Loading; }
  bool hasData() const { return kind_ == Kind::Data; }
  bool hasError() const { return kind_ == Kind::Error; }
  const std::optional<T>& valueOrNull() const { return value_; }
  const T& value() const { return *value_; }
  const QString& errorMessage() const { return error_; }
  const QString& trace() const { return trace_; }

  // Calls exactly one of the three, like a screen choosing what to show.
  template <typename R, typename OnData, typename OnLoading, typename OnError>
  R when(OnData onData, OnLoading onLoading, OnError onError) const {
    switch (kind_) {
      case Kind::Data: return onData(*value_);
      case Kind::Error: return onError(error_);
      case Kind::Loading: break;
    }
    return onLoading();
  }

 private:
  explicit AsyncValue(Kind k) : kind_(k) {}
  Kind kind_;
  std::optional<T> value_;
  QString error_;
  QString trace_;
};

}  // namespace tallimor
