/*
 * Each job goes through send(), which gives it an id, appends that id to the lane of the current
 * printer and publishes it in the waiting list. The job then polls twice under one deadline, first
 * until it heads its lane, then until the printer is idle, and only then hands over its bytes.
 * lanes_ decides the order, while the published state mirrors it for observers; withdraw() removes
 * a job from both, however it ended. print() and printFromScreen() narrow the answer that send()
 * gives.
 */
#include "features/printing/print_job_queue.h"

#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "features/settings/providers/printer_provider.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QPointer>
#include <algorithm>
#include <chrono>

namespace tallimor {

namespace {

// Waits are short polls: several jobs wait at once, and a poll cannot be
// woken after its waiter has gone.
std::chrono::milliseconds remainingOf(const QDeadlineTimer& d) {
  // At least 1 ms, since an expired deadline has 0 left and a sleep of zero would make the poll
  // spin.
  return std::chrono::milliseconds(std::max<qint64>(1, d.remainingTime()));
}

// Relayed jobs have no other holder, so the printer keeps them when they
// fail; a back-end job that may have printed is acknowledged (never printed
// again unasked) and so kept here; a print-server job is held by its sender.
KeepWhen keepRuleOf(PrintJobOrigin origin) {
  switch (origin) {
    case PrintJobOrigin::relayed:
    case PrintJobOrigin::screen: return KeepWhen::anyFailure;
    case PrintJobOrigin::backEnd: return KeepWhen::uncertain;
    case PrintJobOrigin::printServer:
    case PrintJobOrigin::kept: return KeepWhen::never;
  }
  return KeepWhen::anyFailure;
}

const QString kTimedOut = QStringLiteral("The printer stayed busy with other jobs; this one was not sent. Try again.");
const QString kWithdrawn = QStringLiteral("Not sent: it was no longer wanted while it waited for the printer.");

// A busy printer counts as failed here; send() keeps the difference in printerBusy.
PrintJobResult resultOf(PrintOutcome o) {
  switch (o) {
    case PrintOutcome::printed: return PrintJobResult::printed;
    case PrintOutcome::uncertain: return PrintJobResult::uncertain;
    case PrintOutcome::notSent:
    case PrintOutcome::busy: return PrintJobResult::failed;
  }
  return PrintJobResult::failed;
}

}  // namespace

std::chrono::milliseconds PrintJobQueue::pollOf(const QDeadlineTimer& deadline) const {
  // With 7 ms left and a poll of 20 ms this sleeps 7 ms, so a job does not overrun its bound by a
  // whole poll.
  return std::min(std::chrono::milliseconds(settings_.busyPollMs), remainingOf(deadline));
}

PrintJobQueue::PrintJobQueue(ProviderContainer& ref, PrintJobQueueSettings settings)
    : StateNotifier<PrintJobQueueState>(PrintJobQueueState{}), ref_(ref), settings_(settings) {}

// The kind prefix keeps equal addresses of different connection types in separate lanes. A device
// without an address goes by its name; with no device, USB jobs all share the lane "usb:".
QString PrintJobQueue::laneOf(const PrinterState& p) {
  const QString device = p.connectedDevice ? p.connectedDevice->address.value_or(p.connectedDevice->name) : QString();
  switch (p.connectionType) {
    case AppPrinterType::usb: return QStringLiteral("usb:") + device;
    case AppPrinterType::bluetooth: return QStringLiteral("bluetooth:") + device;
    case AppPrinterType::network: return QStringLiteral("network:") + p.ipAddress;
    case AppPrinterType::remote: return QStringLiteral("remote:") + p.ipAddress;
  }
  return {};
}

// Also the normal end of a printed job. A lane marked as sending is not erased, so a job that
// claimed it must clear the flag first.
void PrintJobQueue::withdraw(const QString& lane, qint64 id) {
  auto it = lanes_.find(lane);
  if (it != lanes_.end()) {
    it->jobs.removeAll(id);
    if (it->jobs.isEmpty() && !it->sending) lanes_.erase(it);
  }
  PrintJobQueueState next = state();
  next.waiting.erase(std::remove_if(next.waiting.begin(), next.waiting.end(),
                                    [id](const WaitingPrintJob& j) { return j.id == id; }),
                     next.waiting.end());
  setState(std::move(next));
}

QCoro::Task<PrintJobAnswer> PrintJobQueue::send(QByteArray bytes, QString label, PrintJobOrigin origin,
                                                PrintJobWait wait) {
  // The queue may be destroyed during any co_await below, so self is checked after each one before
  // a member is touched.
  QPointer<PrintJobQueue> self(this);
  std::shared_ptr<PrinterNotifier> printer = ref_.readShared(printerProvider);
  const QString lane = laneOf(printer->state());
  const qint64 id = nextId_++;
  // Joined before the first co_await, so the order of calls is the order in the lane.
  lanes_[lane].jobs.append(id);
  {
    PrintJobQueueState next = state();
    next.waiting.append(WaitingPrintJob{id, label, lane, origin});
    setState(std::move(next));
  }
  // With a queue bound of 30000, a wait of 6000 stays 6000 and one of 45000 becomes 30000. A bound
  // of 0 still prints if lane and printer are free, as both are checked before the deadline.
  const int boundMs = wait.boundMs >= 0 ? std::min(wait.boundMs, settings_.sendBoundMs) : settings_.sendBoundMs;
  const QDeadlineTimer deadline(boundMs);
  const auto unwanted = [&wait] { return wait.stillWanted && !wait.stillWanted(); };

  // Our turn in the lane.
  for (;;) {
    // Looked up anew on each pass: other jobs may add or erase lanes during the sleep, which would
    // invalidate a kept reference.
    const Lane& l = lanes_[lane];
    if (!l.sending && !l.jobs.isEmpty() && l.jobs.first() == id) break;
    if (unwanted()) {
      TLOG(lcPrint) << "Print job dropped unsent, its sender left: " << label;
      withdraw(lane, id);
      co_return PrintJobAnswer{PrintJobResult::withdrawn, kWithdrawn};
    }
    if (deadline.hasExpired()) {
      TLOG(lcPrint) << "Print job not sent in time: " << label;
      withdraw(lane, id);
      co_return PrintJobAnswer{PrintJobResult::timedOut, kTimedOut};
    }
    co_await QCoro::sleepFor(pollOf(deadline));
    if (!self) co_return PrintJobAnswer{};
  }
  // Nothing suspends between winning the turn and this claim, so no other job can slip in.
  lanes_[lane].sending = true;

  // A print from a screen may hold the printer; wait for it rather than be
  // refused with "Already printing".
  while (printer->isBusy() || unwanted()) {
    // Asked even when the printer is idle, so a job whose sender has gone is dropped right before
    // sending.
    if (unwanted()) {
      TLOG(lcPrint) << "Print job dropped unsent, its sender left: " << label;
      lanes_[lane].sending = false;
      withdraw(lane, id);
      co_return PrintJobAnswer{PrintJobResult::withdrawn, kWithdrawn};
    }
    if (deadline.hasExpired()) {
      TLOG(lcPrint) << "Print job not sent in time, the printer stayed busy: " << label;
      lanes_[lane].sending = false;
      withdraw(lane, id);
      co_return PrintJobAnswer{PrintJobResult::timedOut, kTimedOut};
    }
    // The lane stays claimed meanwhile and the deadline runs on: 4 s spent queueing out of 6
    // leaves 2 s here.
    co_await QCoro::sleepFor(pollOf(deadline));
    if (!self) co_return PrintJobAnswer{};
  }

  // From here the transport's own time-outs end the job, never the bound.
  const PrintJobReport report = co_await printer->printJob(std::move(bytes), label, keepRuleOf(origin), wait.jobId);
  const PrintJobAnswer answer{resultOf(report.outcome), report.reason, report.outcome == PrintOutcome::busy};
  // The outcome is already known, so it is returned even if the queue is gone; only the
  // bookkeeping is skipped.
  if (!self) co_return answer;
  if (answer.result == PrintJobResult::uncertain) TLOG(lcPrint) << "Print job may have printed in part: " << label;
  lanes_[lane].sending = false;
  withdraw(lane, id);
  co_return answer;
}

QCoro::Task<PrintJobResult> PrintJobQueue::print(QByteArray bytes, QString label, PrintJobOrigin origin,
                                                 PrintJobWait wait) {
  co_return (co_await send(std::move(bytes), std::move(label), origin, std::move(wait))).result;
}

QCoro::Task<bool> PrintJobQueue::printFromScreen(QByteArray bytes, QString label) {
  // An uncertain job gives false too, though part of it may be on paper.
  co_return co_await print(std::move(bytes), std::move(label), PrintJobOrigin::screen) == PrintJobResult::printed;
}

const Provider<PrintJobQueue> printJobQueueProvider{
    QStringLiteral("printJobQueueProvider"),
    [](ProviderContainer& ref) { return std::make_shared<PrintJobQueue>(ref); }};

}  // namespace tallimor
