#pragma once

#include "core/state/provider.h"

#include <QObject>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <any>
#include <memory>
#include <vector>

namespace tallimor {

// Holds the live instance of each provider that was read. Screens get the
// container, read what they need and watch notifiers through their changed().
//
// invalidate() discards an instance (logout uses it so state holders load
// afresh); the next read builds a new one and `invalidated` tells watchers to
// re-read. Overrides swap a provider's recipe, which is how tests put a fake in.
class ProviderContainer : public QObject {
  Q_OBJECT
 public:
  explicit ProviderContainer(QObject* parent = nullptr) : QObject(parent) {}
  ~ProviderContainer() override { disposeAll(); }

  template <typename T>
  T& read(const Provider<T>& provider) {
    return *readShared(provider);
  }

  template <typename T>
  std::shared_ptr<T> readShared(const Provider<T>& provider) {
    const ProviderBase* key = &provider;
    for (auto& e : entries_) {
      if (e.provider == key) return std::any_cast<std::shared_ptr<T>>(e.instance);
    }
    std::shared_ptr<T> made;
    auto ov = overrides_.find(key);
    if (ov != overrides_.end()) {
      made = std::any_cast<typename Provider<T>::Factory>(ov.value())(*this);
    } else {
      made = provider.factory()(*this);
    }
    entries_.push_back({key, made});
    return made;
  }

  template <typename T>
  bool exists(const Provider<T>& provider) const {
    for (const auto& e : entries_) {
      if (e.provider == &provider) return true;
    }
    return false;
  }

  void invalidate(const ProviderBase& provider) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->provider == &provider) {
        std::any doomed = std::move(it->instance);
        entries_.erase(it);
        doomed.reset();
        emit invalidated(provider.name());
        return;
      }
    }
  }

  // Discards every instance whose provider name `keep` does not hold, the
  // latest built first (later ones may depend on earlier ones). Instances that
  // watchers rebuild meanwhile are fresh and stay.
  void invalidateAllExcept(const QSet<QString>& keep) {
    std::vector<const ProviderBase*> doomed;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
      if (!keep.contains(it->provider->name())) doomed.push_back(it->provider);
    for (const ProviderBase* p : doomed) invalidate(*p);
  }

  // The names of the providers that have a live instance.
  QStringList liveNames() const {
    QStringList names;
    for (const auto& e : entries_) names << e.provider->name();
    return names;
  }

  // Replaces the recipe of `provider` in this container. Must come before the
  // first read of that provider.
  template <typename T>
  void overrideWith(const Provider<T>& provider, typename Provider<T>::Factory factory) {
    overrides_.insert(&provider, std::any(std::move(factory)));
  }

  template <typename T>
  void overrideWithValue(const Provider<T>& provider, std::shared_ptr<T> value) {
    overrideWith(provider, [value](ProviderContainer&) { return value; });
  }

 signals:
  void invalidated(const QString& providerName);

 private:
  struct Entry {
    const ProviderBase* provider;
    std::any instance;
  };

  // Later instances may depend on earlier ones, so they go first.
  void disposeAll() {
    while (!entries_.empty()) {
      std::any doomed = std::move(entries_.back().instance);
      entries_.pop_back();
      doomed.reset();
    }
  }

  std::vector<Entry> entries_;
  QHash<const ProviderBase*, std::any> overrides_;
};

}  // namespace tallimor
