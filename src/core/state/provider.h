#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace tallimor {

class ProviderContainer;

// A named, process-wide recipe. A ProviderContainer turns it into one instance
// on first read and keeps it until invalidated.
class ProviderBase {
 public:
  explicit ProviderBase(QString name) : name_(std::move(name)) {}
  virtual ~ProviderBase() = default;
  ProviderBase(const ProviderBase&) = delete;
  ProviderBase& operator=(const ProviderBase&) = delete;
  const QString& name() const { return name_; }

 private:
  QString name_;
};

template <typename T>
class Provider : public ProviderBase {
 public:
  using Factory = std::function<std::shared_ptr<T>(ProviderContainer&)>;

  Provider(QString name, Factory factory) : ProviderBase(std::move(name)), factory_(std::move(factory)) {}

  const Factory& factory() const { return factory_; }

 private:
  Factory factory_;
};

}  // namespace tallimor
