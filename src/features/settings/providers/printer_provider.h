#pragma once

#include "features/printing/print_job_queue.h"

#include "core/platform/printer_transport.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/settings/providers/kept_print_jobs.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace tallimor {

class ProviderContainer;

// How the installation reaches its printer; the index is what the
// preferences store.
enum class AppPrinterType { bluetooth = 0, usb = 1, network = 2, remote = 3 };
QString appPrinterTypeName(AppPrinterType t);

// A printer's address as a person reads it: a USB printer's device node
// ("/dev/usb/lp0") is its port, "USB port 1"; other addresses (an IP, a
// Bluetooth address) are shown as they are.
QString printerAddressText(const QString& address);

struct PrinterState;

// The fields a copy changes; an absent one keeps its value.
struct PrinterStateChanges {
  std::optional<QList<PrinterDeviceInfo>> devices;
  std::optional<PrinterDeviceInfo> connectedDevice;
  std::optional<bool> isConnected;
  std::optional<bool> isScanning;
  std::optional<AppPrinterType> connectionType;
  std::optional<QString> ipAddress;
  std::optional<bool> autoPrintCloudOrders;
  std::optional<QStringList> debugLogs;
  std::optional<QList<FailedPrintJob>> failedJobs;
  std::optional<QString> scanNote;
  std::optional<QString> connectError;
  bool clearConnectedDevice = false;
};

struct PrinterState {
  QList<PrinterDeviceInfo> devices;
  std::optional<PrinterDeviceInfo> connectedDevice;
  bool isConnected = false;
  bool isScanning = false;
  AppPrinterType connectionType = AppPrinterType::bluetooth;
  QString ipAddress = QStringLiteral("192.168.1.100");
  bool autoPrintCloudOrders = false;
  QStringList debugLogs;  // newest first, at most 100
  QList<FailedPrintJob> failedJobs;  // oldest first
  // Why the last scan found nothing usable (empty when it has no reason to give).
  QString scanNote;
  // Why the last connection attempt failed; empty after a success.
  QString connectError;

  PrinterState copyWith(const PrinterStateChanges& c) const;
};

// How a print ended. A job has one outcome: printed; not sent (the printer
// got none of it, so it may be sent again); or uncertain (some of it went
// out before the failure, so the printer may have printed it, in full or in
// part, and it is printed again only when a person says so).
enum class PrintOutcome { printed, notSent, uncertain, busy };

// What became of one job, and when it did not print, what the printer said
// (no printer chosen, the connection refused): it goes with the job, so a
// caller never reads another job's words.
struct PrintJobReport {
  PrintOutcome outcome = PrintOutcome::notSent;
  QString reason;
};

// Which failed jobs the printer keeps for RETRY; the others have a holder
// of their own (the caller, another installation, the back end).
enum class KeepWhen { anyFailure, uncertain, never };

// The label a bill's receipt is printed under; a kept job is found by it
// when its bill goes.
inline QString billPrintLabel(const QString& orderNumber) { return QStringLiteral("Bill ") + orderNumber; }

// Every thermal print of the program goes through printBytes. A job either
// reaches the printer or is kept (in the state and on disk) until it is
// printed again or discarded; only a job refused because another one is
// printing is left to its caller.
class PrinterNotifier : public StateNotifier<PrinterState> {
 public:
  static inline const QString kDefaultIp = QStringLiteral("192.168.1.100");
  static inline const QString kBusyMessage = QStringLiteral("Already printing");
  static inline const QString kInvalidAddress = QStringLiteral("Invalid printer address");
  static inline const QString kAddressNotSaved = QStringLiteral("Could not save the printer address");

  explicit PrinterNotifier(ProviderContainer& ref);

  QCoro::Task<bool> printBytes(QByteArray bytes, QString label = QStringLiteral("Print job"), bool keepOnFailure = true);
  // The same, with the whole outcome. `jobId` names the job to another
  // installation's print server, which prints an id once; empty: a new one.
  QCoro::Task<PrintJobReport> printJob(QByteArray bytes, QString label, KeepWhen keep, QString jobId = {});
  QCoro::Task<bool> connect(PrinterDeviceInfo device);
  QCoro::Task<bool> connectNetwork();
  QCoro::Task<void> disconnect(bool clearSaved = false);
  // Returns once the scan has started; isScanning tells when it is over.
  QCoro::Task<void> getDevices();
  void addLog(const QString& message);

  QCoro::Task<void> setConnectionType(AppPrinterType type);
  // Nothing on success; else the error text, with nothing stored.
  QCoro::Task<std::optional<QString>> setIpAddress(QString address);

  // Prints the diagnostic page on the printer in use; not printed when there
  // is no transport, the page cannot be built or the printer did not take
  // it, with the reason.
  QCoro::Task<PrintJobAnswer> printTestReceipt();

  // Prints the kept jobs oldest first; stops at the first that still fails.
  // Jobs that may have printed already are left alone unless `alsoUncertain`
  // (a person was asked and said print them again).
  QCoro::Task<void> retryFailedJobs(bool alsoUncertain = false);
  void discardFailedJob(const QString& id);
  // Drops every kept job printed under `label`: the thing it prints is gone.
  void discardFailedJobsLabelled(const QString& label);

  // Connects to the chosen printer when it is not connected; true when it
  // is (or a job is printing on it now). False for a remote printer or when
  // none is chosen or it does not answer.
  QCoro::Task<bool> ensureConnected();

  // True once start-up has run its course (tests wait for it).
  bool isStarted() const { return started_; }
  // True while a job is being sent; another printBytes now is refused.
  bool isBusy() const { return busy_; }

 private:
  struct Outcome {
    bool ok = false;
    QString error;
    bool busy = false;
    bool uncertain = false;  // failed after part of the job went out
  };

  QCoro::Task<void> _init();
  QCoro::Task<void> runScan(QList<PrinterDeviceInfo> working);
  QCoro::Task<Outcome> printOnce(QByteArray bytes, QString jobId);
  QCoro::Task<Outcome> printLocal(QByteArray bytes);
  QCoro::Task<Outcome> printRemote(QByteArray bytes, QString jobId);
  QCoro::Task<Outcome> postToPrintServer(QString address, QByteArray bytes, QString jobId);
  QCoro::Task<Outcome> putToRelay(QByteArray bytes);
  void keepJob(const QString& id, const QString& label, const Outcome& outcome, const QByteArray& bytes);
  void onUsbStatus(PrinterLinkStatus status);
  void onBluetoothStatus(PrinterLinkStatus status);
  std::optional<PrinterDeviceInfo> savedBtDevice() const;
  std::optional<PrinterDeviceInfo> savedUsbDevice() const;
  void update(const PrinterStateChanges& c) { setState(state().copyWith(c)); }
  QString transportError(AppPrinterType type, const QString& fallback) const;

  ProviderContainer& ref_;
  std::shared_ptr<PrinterTransport> transport_;
  QNetworkAccessManager http_;
  bool busy_ = false;
  bool retrying_ = false;
  bool started_ = false;
};

extern const Provider<PrinterNotifier> printerProvider;

}  // namespace tallimor
