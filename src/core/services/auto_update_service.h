#pragma once

#include "core/services/update_release.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace tallimor {

// What the update service shows; the widgets layer fills it in. `context` is
// the screen that asked: once it is gone, nothing more is shown for it.
class UpdatePrompts {
 public:
  enum class Offer { DownloadAndVerify, OpenDownloadPage };

  // A dialog that stays until the service closes it.
  class Handle {
   public:
    virtual ~Handle() = default;
    virtual bool isShown() const = 0;
    virtual void close() = 0;
  };
  // The download's dialog: progress 0 draws a moving bar, above 0 the share done.
  class Progress : public Handle {
   public:
    virtual void setStatus(const QString& status, double progress) = 0;
    // The file is verified: completes with true when the person asks to open it.
    virtual QCoro::Task<bool> askToOpen() = 0;
  };

  virtual ~UpdatePrompts() = default;
  // The update dialog; completes with true when the person takes `offer`.
  virtual QCoro::Task<bool> offerUpdate(QObject* context, ReleaseInfo release, Offer offer) = 0;
  virtual std::unique_ptr<Handle> showChecking(QObject* context) = 0;
  virtual std::unique_ptr<Progress> showProgress(QObject* context) = 0;
  virtual void showUpToDate(QObject* context) = 0;
  virtual void showCheckFailed(QObject* context, const QString& error) = 0;
  virtual void showError(QObject* context, const QString& text) = 0;
  // The troubleshooting question; true only for an explicit yes.
  virtual QCoro::Task<bool> confirmRestart(QObject* context) = 0;
};

// Keeps the program current: asks the back end for its latest release, offers
// a newer one, fetches it and checks its signature. It never runs, installs
// or elevates anything itself: a verified file is handed to the system (which
// asks for the administrator); without a signature or a key only the
// download page is offered.
//
// One per process (instance()); tests make their own.
class AutoUpdateService : public QObject {
  Q_OBJECT
 public:
  static constexpr int kPeriodicTimeoutMs = 8000;
  static constexpr int kManualTimeoutMs = 6000;
  static constexpr int kFirstCheckDelayMs = 4000;
  static constexpr int kCheckIntervalMs = 90000;
  static constexpr int kStallLimitMs = 30000;

  explicit AutoUpdateService(QObject* parent = nullptr);
  ~AutoUpdateService() override;

  static AutoUpdateService& instance();
  static void setPrompts(std::shared_ptr<UpdatePrompts> prompts);
  static UpdatePrompts* prompts();

  void startPeriodicUpdateCheck(QObject* context);
  void stopPeriodicUpdateCheck();
  bool periodicRunning() const { return timer_ != nullptr; }
  // One periodic tick: a check when `context` is still there.
  void tick(QObject* context);

  QCoro::Task<void> checkForUpdates(QObject* context);
  QCoro::Task<void> checkManualUpdate(QObject* context);
  QCoro::Task<void> runTroubleshooting(QObject* context);

  bool isChecking() const { return checking_; }
  bool isDialogOpen() const { return dialogOpen_; }
  // The running offer (update dialog, then download and verification), for
  // those who wait for it to end.
  bool offerRunning() const { return offers_ > 0; }

  // Where downloads go: the "updates" folder of the application-support folder.
  static std::optional<QString> updatesDirectory();

  // Settings tests turn.
  void setPublicKey(QString base64) { publicKey_ = std::move(base64); }
  void setTimeouts(int periodicMs, int manualMs) {
    periodicTimeoutMs_ = periodicMs;
    manualTimeoutMs_ = manualMs;
  }
  void setStallLimit(int ms) { stallMs_ = ms; }
  // What ends the program for a restart (tests record it).
  void setQuitter(std::function<void()> quit) { quit_ = std::move(quit); }

 signals:
  void offerFinished();

 private:
  QCoro::Task<void> offer(QPointer<QObject> context, ReleaseInfo release, bool fromPeriodic);
  QCoro::Task<void> downloadAndVerify(QPointer<QObject> context, ReleaseInfo release);
  bool loopGuardHolds(const ReleaseInfo& release) const;
  // Notes that the installer of `release` was opened today.
  static void recordAttempt(const ReleaseInfo& release);

  QTimer* timer_ = nullptr;
  QPointer<QObject> timerContext_;
  bool checking_ = false;
  bool dialogOpen_ = false;
  int offers_ = 0;
  QString publicKey_;
  int periodicTimeoutMs_ = kPeriodicTimeoutMs;
  int manualTimeoutMs_ = kManualTimeoutMs;
  int stallMs_ = kStallLimitMs;
  std::function<void()> quit_;
};

// A clean restart: the program quits normally and main starts it again, with
// no arguments, once its windows and stores are gone.
class RestartRequest {
 public:
  static void request();
  static bool pending();
  // Starts `program` once if a restart was asked (the request is used up);
  // true when it started. `start` does the starting (tests record it).
  static bool relaunchIfRequested(const QString& program,
                                  const std::function<bool(const QString&, const QStringList&)>& start);
  static void resetForTesting();
};

}  // namespace tallimor
