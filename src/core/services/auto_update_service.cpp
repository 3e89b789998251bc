/*
 * Fetches the latest release from the server, offers it through the registered prompts and, once
 * accepted, either downloads, verifies and opens the installer or opens the download address.
 * Timer ticks and manual requests both end in offer(), which passes a signed release on to
 * downloadAndVerify(). The flags checking_ and dialogOpen_ and the count offers_ keep a tick from
 * starting while earlier work runs, and the preferences remember the last installer opened.
 * Prompts must be set before the periodic check starts, or no timer is made. The restart is
 * separate: a process-wide flag is set before quitting and consumed by relaunchIfRequested().
 */
#include "core/services/auto_update_service.h"

#include "core/network/api_client.h"
#include "core/network/api_constants.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/url_launcher.h"
#include "core/services/update_download.h"
#include "core/services/update_signature.h"
#include "core/utils/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QUrlQuery>
#include <limits>

namespace tallimor {
namespace {

// These keys are written when an installer opens, not when an installation is known to have
// succeeded. loopGuardHolds() compares the build and the date; the version is only stored
// alongside.
const QString kInstalledBuild = QStringLiteral("installed_build_number");
const QString kInstalledVersion = QStringLiteral("installed_version_name");
const QString kAttemptDate = QStringLiteral("last_attempted_update_date");
const QString kDownloadFailed = QStringLiteral("Failed to download update: ");

// Built on first use and returned by reference so setPrompts() can replace it. prompts() hands out
// a raw pointer that does not keep the object alive, so code that resumes after a wait asks for it
// again.
std::shared_ptr<UpdatePrompts>& currentPrompts() {
  static std::shared_ptr<UpdatePrompts> p;
  return p;
}

bool& restartAsked() {
  static bool asked = false;
  return asked;
}

QString today() { return Clock::instance().now().date().toString(QStringLiteral("yyyy-MM-dd")); }

// The millisecond time makes the address differ between requests, so a cache keyed by address does
// not answer with an older release.
QUrlQuery cacheBuster() {
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("_t"), QString::number(Clock::instance().nowMs()));
  return q;
}

// The file name the download keeps (its kind tells the system which installer
// opens it), reduced to plain characters so an address can never steer where
// it is written.
QString downloadFileName(const QUrl& url) {
  QString name;
  for (const QChar c : url.fileName()) {
    // isLetterOrNumber() accepts letters of every script, so the limit of 128 is what narrows it
    // to ASCII. For example, "..my setup-1.2.exe" becomes "..mysetup-1.2.exe" here, and the loop
    // below then strips the leading dots.
    if (c.isLetterOrNumber() && c.unicode() < 128) name.append(c);
    else if (c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')) name.append(c);
  }
  while (name.startsWith(QLatin1Char('.'))) name.remove(0, 1);
  return name.isEmpty() ? QStringLiteral("Tallimor_POS_Setup") : name.left(100);
}

// The release answer, or nothing for a success that is not the expected shape.
// Failures throw ApiException.
QCoro::Task<std::optional<ReleaseInfo>> fetchRelease(int timeoutMs) {
  ApiClient client(ApiConstants::baseUrl());
  client.setTimeouts(timeoutMs, timeoutMs);
  client.setMaxAnswerBytes(1024 * 1024);
  const ApiResponse answer = co_await client.get(QStringLiteral("/api/app-updates/latest"), cacheBuster());
  // Another success code gives nothing rather than an error: the periodic check ends quietly, and
  // the manual one closes its "checking" display without a message.
  if (answer.statusCode != 200) co_return std::nullopt;
  co_return ReleaseInfo::fromJson(answer.data);
}

// An ApiException carries its own message and perhaps a text from the server: "Bad request" with
// "unknown build" reads "Bad request (unknown build)". Other exceptions give what().
QString errorText(const std::exception& e) {
  if (const auto* api = dynamic_cast<const ApiException*>(&e)) {
    const QString backend = api->errorText();
    return backend.isEmpty() ? api->message : api->message + QStringLiteral(" (") + backend + QLatin1Char(')');
  }
  return QString::fromUtf8(e.what());
}

}  // namespace

AutoUpdateService::AutoUpdateService(QObject* parent)
    : QObject(parent), publicKey_(update_signature::builtInPublicKey()) {
  quit_ = [] { QCoreApplication::quit(); };
}

AutoUpdateService::~AutoUpdateService() = default;

AutoUpdateService& AutoUpdateService::instance() {
  // The application object is the parent and deletes the service, so the first call must come
  // after the application is created and no call may follow its destruction.
  static auto* service = new AutoUpdateService(QCoreApplication::instance());
  return *service;
}

void AutoUpdateService::setPrompts(std::shared_ptr<UpdatePrompts> prompts) { currentPrompts() = std::move(prompts); }
UpdatePrompts* AutoUpdateService::prompts() { return currentPrompts().get(); }

std::optional<QString> AutoUpdateService::updatesDirectory() {
  static QString remembered;
  return AppPaths::supportSubfolder(QStringLiteral("updates"), remembered, "Updates");
}

// --- periodic check ----------------------------------------------------------

void AutoUpdateService::startPeriodicUpdateCheck(QObject* context) {
  stopPeriodicUpdateCheck();
  // Nothing could show an offer (a test, a window-less run): nothing to ask for.
  if (!prompts()) return;
  timerContext_ = context;
  // The QPointer turns null if the context dies during the delay, and tick() then does nothing.
  // Passing this as the receiver drops the call if the service itself is gone.
  QTimer::singleShot(kFirstCheckDelayMs, this, [this, ctx = QPointer<QObject>(context)] { tick(ctx); });
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { tick(timerContext_); });
  timer_->start(kCheckIntervalMs);
}

void AutoUpdateService::stopPeriodicUpdateCheck() {
  delete timer_;
  timer_ = nullptr;
}

void AutoUpdateService::tick(QObject* context) {
  if (!context) return;
  // A QCoro task starts at once and carries on when the returned object is dropped, so the tick
  // returns at the first wait.
  checkForUpdates(context);
}

void AutoUpdateService::recordAttempt(const ReleaseInfo& release) {
  QJsonObject attempt;
  // The number is stored as an int, so a larger build is capped: 3000000000 becomes 2147483647.
  attempt.insert(kInstalledBuild, int(qMin<qint64>(release.build, std::numeric_limits<int>::max())));
  attempt.insert(kInstalledVersion, release.version);
  attempt.insert(kAttemptDate, today());
  if (!PreferencesStore::instance()->setMany(attempt))
    TWARN(lcStorage) << "AutoUpdateService: could not record the update attempt";
}

bool AutoUpdateService::loopGuardHolds(const ReleaseInfo& release) const {
  const auto prefs = PreferencesStore::instance();
  // All three conditions must hold. If build 42 was opened today and build 41 still runs, 42 is
  // held back; tomorrow, or for build 43, the offer returns. Once 42 itself runs, the last
  // condition fails.
  return release.build == prefs->getInt(kInstalledBuild, 0) && prefs->getString(kAttemptDate, QString()) == today() &&
         release.build > AppRelease::kBuild;
}

QCoro::Task<void> AutoUpdateService::checkForUpdates(QObject* contextArg) {
  QPointer<QObject> context(contextArg);
  // An accepted offer is still downloading or asking to open its file: a tick
  // now would offer the same release again and download it over itself.
  if (checking_ || dialogOpen_ || offers_ > 0) co_return;
  // Set before the first wait so a tick arriving during the request sees it. Exceptions derived
  // from std::exception are caught below, so a failed request still reaches the reset.
  checking_ = true;
  std::optional<ReleaseInfo> release;
  try {
    release = co_await fetchRelease(periodicTimeoutMs_);
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "AutoUpdateService: Check updates error - " << errorText(e);
  }
  checking_ = false;
  if (!release || !release->hasUpdate || !isNewerRelease(*release)) co_return;
  if (loopGuardHolds(*release)) {
    TLOG(lcNetwork) << "AutoUpdateService: Build " << release->build << " was already installed today, but binary is still Build "
                    << AppRelease::kBuild << ". Suppressing loop.";
    co_return;
  }
  if (release->downloadUrl.isEmpty() || !context || dialogOpen_) co_return;
  // offer() clears this as soon as the question is answered; during the download that may follow,
  // offers_ alone keeps ticks out.
  dialogOpen_ = true;
  co_await offer(context, *release, true);
}

// --- manual check ------------------------------------------------------------

QCoro::Task<void> AutoUpdateService::checkManualUpdate(QObject* contextArg) {
  QPointer<QObject> context(contextArg);
  UpdatePrompts* ui = prompts();
  std::unique_ptr<UpdatePrompts::Handle> loading = ui ? ui->showChecking(context) : nullptr;
  std::optional<ReleaseInfo> release;
  QString failure;
  bool failed = false;
  try {
    release = co_await fetchRelease(manualTimeoutMs_);
  } catch (const std::exception& e) {
    failed = true;
    failure = errorText(e);
  }
  // The display may already have been closed while the request ran, hence the test before closing
  // it.
  if (loading && loading->isShown()) loading->close();
  loading.reset();
  ui = prompts();
  if (!ui || !context) co_return;
  if (failed) {
    ui->showCheckFailed(context, failure);
    co_return;
  }
  if (!release) co_return;
  if (isOfferable(*release)) {
    if (offers_ > 0) co_return;  // the running offer is this release's download
    co_await offer(context, *release, false);
    co_return;
  }
  ui->showUpToDate(context);
}

// --- the offer, download and verification --------------------------------------

QCoro::Task<void> AutoUpdateService::offer(QPointer<QObject> context, ReleaseInfo release, bool fromPeriodic) {
  // A count rather than a flag, because a manual offer can open while a periodic request is still
  // waiting for its answer; the first to finish must not hide the other.
  ++offers_;
  UpdatePrompts* ui = prompts();
  // Both the signature and the key are needed to check a file. If either is empty, accepting only
  // opens the address and nothing is downloaded here.
  const bool verifiable = !release.signature.isEmpty() && !publicKey_.isEmpty();
  const auto kind = verifiable ? UpdatePrompts::Offer::DownloadAndVerify : UpdatePrompts::Offer::OpenDownloadPage;
  bool accepted = false;
  if (ui && context) accepted = co_await ui->offerUpdate(context, release, kind);
  if (fromPeriodic) dialogOpen_ = false;
  if (accepted) {
    if (verifiable) {
      co_await downloadAndVerify(context, release);
    } else {
      UrlLauncher::instance().open(QUrl(release.downloadUrl));
    }
  }
  // Lowered before the signal, so a listener already sees the new count.
  --offers_;
  emit offerFinished();
}

QCoro::Task<void> AutoUpdateService::downloadAndVerify(QPointer<QObject> context, ReleaseInfo release) {
  UpdatePrompts* ui = prompts();
  std::unique_ptr<UpdatePrompts::Progress> progress = ui && context ? ui->showProgress(context) : nullptr;
  // A plain pointer for the download callback; progress owns the object and stays in this
  // coroutine until the end.
  auto* shown = progress.get();
  if (shown) shown->setStatus(QStringLiteral("Preparing update..."), 0);

  QString failure;
  QString path;
  bool asked = false;
  const QUrl url(release.downloadUrl);
  const auto dir = updatesDirectory();
  if (!dir) {
    failure = QStringLiteral("no folder to download into");
  } else {
    path = QDir(*dir).filePath(downloadFileName(url));
    auto download = std::make_unique<UpdateDownload>(url, path, stallMs_, [shown](qint64 received, qint64 total) {
      // Without a known total there is no percentage, and the division is avoided. With 512 of
      // 2048 bytes the fraction is 0.25 and the text says 25%; int() rounds down, so 99.9 shows as
      // 99.
      if (!shown || total <= 0) return;
      const double fraction = double(received) / double(total);
      shown->setStatus(QStringLiteral("Downloading update... %1%").arg(int(fraction * 100)), fraction);
    });
    const std::optional<QString> downloadError = co_await download->run();
    download.reset();
    if (downloadError) {
      failure = *downloadError;
    } else {
      if (shown && shown->isShown()) shown->setStatus(QStringLiteral("Verifying update..."), 1);
      if (auto bad = update_signature::verifyFile(path, release.build, release.version, release.signature, publicKey_))
        failure = *bad;
    }
  }

  if (failure.isEmpty()) {
    // A progress display closed during the download counts as a refusal, so nothing is asked or
    // opened. The flag also remembers that the question was put, so a later failure is reported
    // even if the display has gone by then.
    asked = shown && shown->isShown();
    bool open = false;
    if (asked) open = co_await shown->askToOpen();
    if (!open) {
      // Kept for the next offer to replace; nothing runs it behind the person's back.
      if (progress && progress->isShown()) progress->close();
      co_return;
    }
    // The file may have changed on disk since it was checked.
    if (auto bad = update_signature::verifyFile(path, release.build, release.version, release.signature, publicKey_)) {
      failure = *bad;
    } else if (!UrlLauncher::instance().openLocalFile(path)) {
      failure = QStringLiteral("the system could not open the installer");
    } else {
      // Only an installer that opened counts as an attempt: the guard then
      // keeps a build that did not take from being offered again all day,
      // while "Later" leaves the next check free to offer it.
      recordAttempt(release);
      if (progress && progress->isShown()) progress->close();
      co_return;
    }
  }

  // Reached only on failure: a partial or rejected file is not kept. The path is empty when there
  // was no folder.
  if (!path.isEmpty()) QFile::remove(path);
  TWARN(lcNetwork) << "AutoUpdateService: " << kDownloadFailed << failure;
  // If the person closed the display before being asked, the failure is only logged.
  if (progress && (progress->isShown() || asked)) {
    progress->close();
    if (prompts() && context) prompts()->showError(context, kDownloadFailed + failure);
  }
}

// --- troubleshooting restart ---------------------------------------------------

QCoro::Task<void> AutoUpdateService::runTroubleshooting(QObject* contextArg) {
  QPointer<QObject> context(contextArg);
  UpdatePrompts* ui = prompts();
  if (!ui || !context) co_return;
  const bool yes = co_await ui->confirmRestart(context);
  if (!yes) co_return;
  const QFileInfo exe(QCoreApplication::applicationFilePath());
  // Checked before quitting, while there is still a window to show the error in.
  if (!exe.exists() || !exe.isExecutable()) {
    if (prompts() && context)
      prompts()->showError(context, QStringLiteral("Failed to restart: the program file cannot be started again (") +
                                        exe.filePath() + QLatin1Char(')'));
    co_return;
  }
  // The flag must be set before quitting, since relaunchIfRequested() does nothing without it.
  RestartRequest::request();
  quit_();
}

void RestartRequest::request() { restartAsked() = true; }
bool RestartRequest::pending() { return restartAsked(); }
void RestartRequest::resetForTesting() { restartAsked() = false; }

bool RestartRequest::relaunchIfRequested(const QString& program,
                                         const std::function<bool(const QString&, const QStringList&)>& start) {
  if (!restartAsked()) return false;
  // Cleared before the start is tried, so one request leads to at most one attempt, even if that
  // fails.
  restartAsked() = false;
  // The program starts with an empty argument list; the arguments of the current run are not
  // passed on.
  const bool started = start(program, {});
  if (started) {
    TLOG(lcStartup) << "Restarted " << program;
  } else {
    TWARN(lcStartup) << "Failed to restart: " << program << " did not start";
  }
  return started;
}

}  // namespace tallimor
