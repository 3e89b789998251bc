#pragma once

#include <QObject>
#include <utility>

namespace tallimor {

// The signal half of every notifier; templates cannot carry Q_OBJECT.
class StateNotifierBase : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  // Emitted after every setState; watchers re-read state().
  void changed();
};

// Holds one immutable value and replaces it whole on every change.
template <typename S>
class StateNotifier : public StateNotifierBase {
 public:
  explicit StateNotifier(S initial = S{}, QObject* parent = nullptr)
      : StateNotifierBase(parent), state_(std::move(initial)) {}

  const S& state() const { return state_; }

  void setState(S next) {
    state_ = std::move(next);
    emit changed();
  }

 protected:
  // The value itself, for a next value built from it and set at once (nothing
  // may read the state in between): a list nobody else holds then changes in
  // place instead of being copied whole.
  S takeState() { return std::exchange(state_, S{}); }

 private:
  S state_;
};

}  // namespace tallimor
