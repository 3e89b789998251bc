#pragma once

#include "core/state/provider.h"

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace tallimor {

// Name lookup of a host. The system one asks the resolver of the operating
// system; tests put a scripted one in its place.
class HostResolver {
 public:
  using Done = std::function<void(const QList<QHostAddress>& addresses)>;

  virtual ~HostResolver() = default;

  // Starts a lookup and answers its id. `done` is called once, later, from the
  // event loop, with the addresses found (none on an error).
  virtual int lookup(const QString& host, Done done) = 0;
  // Abandons a lookup: its `done` is never called.
  virtual void abort(int id) = 0;
};

// QHostInfo's lookup.
class SystemHostResolver : public HostResolver {
 public:
  int lookup(const QString& host, Done done) override;
  void abort(int id) override;
};

// True when `host` resolved within `timeoutMs` to at least one address whose
// first address has a non-empty form. An error, no address or the time-out
// answer false; a lookup still running at the time-out is abandoned.
QCoro::Task<bool> hostResolves(std::shared_ptr<HostResolver> resolver, QString host, int timeoutMs);

inline const Provider<HostResolver> hostResolverProvider{
    QStringLiteral("hostResolverProvider"),
    [](ProviderContainer&) -> std::shared_ptr<HostResolver> { return std::make_shared<SystemHostResolver>(); }};

}  // namespace tallimor
