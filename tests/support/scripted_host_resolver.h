#pragma once

#include "core/platform/host_resolver.h"

#include <QHash>
#include <QTimer>

namespace tallimor::test {

// A host resolver that answers as scripted, after a delay, from the event loop.
class ScriptedHostResolver : public HostResolver {
 public:
  // Every later lookup answers these addresses (none: the host does not
  // resolve) after `delayMs`.
  void script(QList<QHostAddress> addresses, int delayMs = 0) {
    addresses_ = std::move(addresses);
    delayMs_ = delayMs;
  }
  void resolveTo(const QString& address, int delayMs = 0) { script({QHostAddress(address)}, delayMs); }
  void fail(int delayMs = 0) { script({}, delayMs); }

  int lookup(const QString& host, Done done) override {
    const int id = ++lastId_;
    hosts_.append(host);
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, done, addresses = addresses_] {
      pending_.remove(id);
      timer->deleteLater();
      done(addresses);
    });
    pending_.insert(id, timer);
    timer->start(delayMs_);
    return id;
  }

  void abort(int id) override {
    ++aborts_;
    if (QTimer* t = pending_.take(id)) t->deleteLater();
  }

  int lookups() const { return hosts_.size(); }
  QStringList hosts() const { return hosts_; }
  int aborts() const { return aborts_; }

  ~ScriptedHostResolver() override { qDeleteAll(pending_); }

 private:
  QList<QHostAddress> addresses_{QHostAddress(QStringLiteral("127.0.0.1"))};
  int delayMs_ = 0;
  int lastId_ = 0;
  int aborts_ = 0;
  QStringList hosts_;
  QHash<int, QTimer*> pending_;
};

}  // namespace tallimor::test
