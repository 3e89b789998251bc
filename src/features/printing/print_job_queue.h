#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

namespace tallimor {

class ProviderContainer;
struct PrinterState;

// Where a job came from decides who holds it when it fails: a relayed job is
// kept with the printer's failed jobs; a back-end job stays on the back end;
// a print-server job is held by the installation that sent it; a screen's
// job is kept like a relayed one, and its person is told at once; a kept job
// sent again is already on the printer's list, which its retry updates.
enum class PrintJobOrigin { relayed, backEnd, printServer, screen, kept };

enum class PrintJobResult {
  printed,
  failed,     // not sent: the printer took none of it
  uncertain,  // failed after part of it went out: the printer may have printed it
  timedOut,   // never sent: the printer stayed busy past the bound
  withdrawn,  // never sent: its sender gave up on it while it waited
};

// A job's result with why it did not print, in the words a person acts on.
struct PrintJobAnswer {
  PrintJobResult result = PrintJobResult::failed;
  QString reason;            // empty when printed
  bool printerBusy = false;  // turned away while the printer printed another job: nothing went out
};

// How long a job may wait for its printer, and whether it is still wanted.
struct PrintJobWait {
  // Not an aggregate: GCC 12 destroys an aggregate temporary of a co_await's
  // statement twice, and callers pass this one as a default argument there.
  PrintJobWait() {}
  int boundMs = -1;                   // -1: the queue's bound; a shorter one wins
  std::function<bool()> stillWanted;  // asked while the job waits; false drops it unsent
  QString jobId;                      // the printer's kept-job id when it is kept
};

struct WaitingPrintJob {
  qint64 id = 0;
  QString label;
  QString lane;
  PrintJobOrigin origin = PrintJobOrigin::relayed;
  bool operator==(const WaitingPrintJob&) const = default;
};

struct PrintJobQueueState {
  QList<WaitingPrintJob> waiting;  // oldest first, the one printing included
};

struct PrintJobQueueSettings {
  // How long a job may wait for its turn and for a busy printer. Once its
  // bytes go out the transport decides: a bound that ended mid-send would
  // call a job failed that the printer goes on to print.
  int sendBoundMs = 30000;
  int busyPollMs = 20;  // how often a waiting job looks again
};

// Unattended jobs wait here, one lane per printer, one job at a time in each,
// so two jobs arriving together never interleave their bytes; a dead printer
// holds up only its own lane. A job that cannot start within the bound is
// withdrawn unsent; one that started ends when the transport says so.
class PrintJobQueue : public StateNotifier<PrintJobQueueState> {
  Q_OBJECT
 public:
  explicit PrintJobQueue(ProviderContainer& ref, PrintJobQueueSettings settings = {});

  // The job joins its printer's lane at once (calls keep their order even
  // when nobody awaits them) and completes with its outcome.
  QCoro::Task<PrintJobResult> print(QByteArray bytes, QString label, PrintJobOrigin origin, PrintJobWait wait = {});
  // The same, answering why a job that did not print did not.
  QCoro::Task<PrintJobAnswer> send(QByteArray bytes, QString label, PrintJobOrigin origin, PrintJobWait wait = {});

  // A print a person asked for on a screen: it waits its turn behind an
  // unattended job instead of being turned away while the printer is busy.
  QCoro::Task<bool> printFromScreen(QByteArray bytes, QString label);

  // "kind:address" of the printer the state points at.
  static QString laneOf(const PrinterState& printer);

 private:
  struct Lane {
    QList<qint64> jobs;
    bool sending = false;
  };
  void withdraw(const QString& lane, qint64 id);
  std::chrono::milliseconds pollOf(const QDeadlineTimer& deadline) const;

  ProviderContainer& ref_;
  PrintJobQueueSettings settings_;
  QHash<QString, Lane> lanes_;
  qint64 nextId_ = 1;
};

extern const Provider<PrintJobQueue> printJobQueueProvider;

}  // namespace tallimor
