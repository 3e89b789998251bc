/*
 * Turns a callback-based name lookup into an awaitable yes or no with a time limit. hostResolves
 * starts the lookup and a single-shot timer, then suspends until one of them calls finish on a
 * shared wait object; the first call decides the answer. The callbacks hold that object weakly, so
 * an answer arriving after the coroutine has ended is dropped.
 */
#include "core/platform/host_resolver.h"

#include <QCoro/QCoroSignal>
#include <QHostInfo>
#include <QObject>
#include <QTimer>

namespace tallimor {
namespace {

// Whichever of the answer and the time-out comes first ends the wait.
class LookupWait : public QObject {
  Q_OBJECT
 public:
  bool done = false;
  bool reachable = false;
  bool timedOut = false;

  void finish(bool ok, bool late = false) {
    if (done) return;
    done = true;
    reachable = ok;
    timedOut = late;
    emit finished();
  }

 signals:
  void finished();
};

}  // namespace

int SystemHostResolver::lookup(const QString& host, Done done) {
  return QHostInfo::lookupHost(host, [done = std::move(done)](const QHostInfo& info) {
    done(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
  });
}

void SystemHostResolver::abort(int id) { QHostInfo::abortHostLookup(id); }

QCoro::Task<bool> hostResolves(std::shared_ptr<HostResolver> resolver, QString host, int timeoutMs) {
  auto wait = std::make_shared<LookupWait>();
  std::weak_ptr<LookupWait> weak = wait;
  QTimer timer;
  timer.setSingleShot(true);
  int id = -1;
  if (host.isEmpty()) {
    wait->finish(false);
  } else {
    id = resolver->lookup(host, [weak](const QList<QHostAddress>& addresses) {
      if (auto w = weak.lock()) w->finish(!addresses.isEmpty() && !addresses.first().toString().isEmpty());
    });
    QObject::connect(&timer, &QTimer::timeout, wait.get(), [weak] {
      if (auto w = weak.lock()) w->finish(false, true);
    });
    timer.start(timeoutMs);
  }
  // An empty host has already finished here, and its signal has gone by: awaiting it now would
  // never resume.
  if (!wait->done) co_await qCoro(wait.get(), &LookupWait::finished);
  timer.stop();
  // Only the timer sets timedOut, and it starts after the lookup, so id is never the initial -1
  // here.
  if (wait->timedOut) resolver->abort(id);
  co_return wait->reachable;
}

}  // namespace tallimor

#include "host_resolver.moc"
