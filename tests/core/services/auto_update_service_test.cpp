/*
 * Runs the update service against a fake back end, with scripted prompts, a recording launcher and
 * a fixed clock in place of the person, the system and today's date. A check asks for the latest
 * release and decides whether to offer it; an accepted offer either opens the download page or
 * downloads the installer, verifies its signature and hands it over to be opened. The tests tell
 * these paths apart by the recorded offers, errors and opened addresses, the files left in the
 * updates directory and the preferences.
 */
#include "core/services/auto_update_service.h"

#include "core/platform/clock.h"
#include "core/platform/url_launcher.h"
#include "core/services/update_signature.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"
#include "support/openssl_signer.h"
#include "support/recording_url_launcher.h"
#include "support/scripted_update_prompts.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QPointer>
#include <QFile>
#include <QJsonObject>

namespace tallimor {
namespace {

using test::ScriptedResponse;
using Offer = UpdatePrompts::Offer;

const QString kRoute = QStringLiteral("/api/app-updates/latest");

// The build is a QJsonValue so that a test can also send text, a fraction or an absurdly large
// number. There is no signature in it, which by itself limits the offer to the download page.
QJsonObject release(const QJsonValue& build, const QString& version, const QString& url = QStringLiteral("https://dl.example/setup.exe")) {
  return QJsonObject{{"has_update", true}, {"build_number", build}, {"version", version}, {"download_url", url}};
}

class AutoUpdateTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The environment variable directs the service to the fake back end and has to be set before
    // the first check.
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    Clock::setInstance(clock);
    prompts = std::make_shared<test::ScriptedUpdatePrompts>();
    AutoUpdateService::setPrompts(prompts);
    launcher = std::make_shared<test::RecordingUrlLauncher>();
    UrlLauncher::setInstance(launcher);
    service.setQuitter([this] { ++quits; });
    RestartRequest::resetForTesting();
  }
  void TearDown() override {
    // These settings outlive the fixture, so a later test would otherwise meet this one's prompts,
    // launcher or waiting restart.
    AutoUpdateService::setPrompts(nullptr);
    UrlLauncher::setInstance(nullptr);
    RestartRequest::resetForTesting();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  void answer(const QJsonValue& body, int status = 200) { backend.on("GET", kRoute, ScriptedResponse::json(status, body)); }
  int offered() const { return prompts->offers.size(); }
  void periodicCheck() { test::runTask(service.checkForUpdates(&screen)); }
  void manualCheck() { test::runTask(service.checkManualUpdate(&screen)); }
  QStringList updateFiles() {
    const auto dir = AutoUpdateService::updatesDirectory();
    return dir ? QDir(*dir).entryList(QDir::Files) : QStringList();
  }

  // A release whose installer the fake back end serves, signed (or not) as given.
  QJsonObject servedRelease(const QByteArray& payload, const QString& signature, qint64 build = 33,
                            const QString& version = QStringLiteral("1.3.0")) {
    // The payload is served as given, whether or not the signature fits it, so a test can pair any
    // two. A test that wants a slow or cut-off download scripts this route again after calling
    // servedRelease(), since the call here would replace it.
    backend.on("GET", "/files/Tallimor_POS_Setup.exe", ScriptedResponse{200, payload, "application/octet-stream"});
    QJsonObject r = release(build, version, backend.baseUrl() + QStringLiteral("/files/Tallimor_POS_Setup.exe"));
    if (!signature.isEmpty()) r.insert("signature", signature);
    return r;
  }

  test::FakeBackend backend;
  std::shared_ptr<FixedClock> clock;
  std::shared_ptr<test::ScriptedUpdatePrompts> prompts;
  std::shared_ptr<test::RecordingUrlLauncher> launcher;
  AutoUpdateService service;
  QObject screen;
  int quits = 0;
};

TEST_F(AutoUpdateTest, OnlyANewerFlaggedReleaseWithAnAddressIsOffered) {
  struct Case {
    const char* name;
    QJsonValue answer;
    bool offered;
  };
  // The running program is build 32, version 1.2.4. A higher build is offered whatever its version
  // says, and a lower one is not, even at 9.9.9. At the same build the versions decide: 1.2.5 and
  // v1.3 are newer, 1..2 is not a version. A build has to be a whole number, so 33.5 is refused
  // although it is above 32, while the text "33" will do.
  const QList<Case> cases = {
      {"higher build, any version", release(33, "0.0.1"), true},
      {"build as text", release("33", "1.0"), true},
      {"same build, newer patch", release(32, "1.2.5"), true},
      {"same build, same version", release(32, "1.2.4"), false},
      {"same build, letter before a newer minor", release(32, "v1.3"), true},
      {"lower build, much newer version", release(31, "9.9.9"), false},
      {"build not a number", release("abc", "9.9.9"), false},
      {"build beyond any whole number", release("99999999999999999999999", "9.9.9"), false},
      {"build with a fraction", release(33.5, "1.3"), false},
      {"same build, empty part between points", release(32, "1..2"), false},
      {"flag off", QJsonObject{{"has_update", false}, {"build_number", 40}, {"version", "2.0"}, {"download_url", "https://x.example/a"}}, false},
      {"no address", release(40, "2.0", ""), false},
      {"answer is a list", QJsonArray{release(40, "2.0")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts->offers.clear();
    answer(c.answer);
    periodicCheck();
    EXPECT_EQ(offered(), c.offered ? 1 : 0);
    EXPECT_FALSE(service.isChecking());
    EXPECT_FALSE(service.isDialogOpen());
  }
  // Without a signature the offer is the download page, and taking it opens it.
  prompts->acceptOffer = true;
  answer(release(33, "1.3"));
  periodicCheck();
  ASSERT_EQ(prompts->offerKinds.last(), Offer::OpenDownloadPage);
  ASSERT_EQ(launcher->opened.size(), 1);
  EXPECT_EQ(launcher->opened[0], QUrl("https://dl.example/setup.exe"));
  // release() sends no notes, so this is the service's own text for that.
  EXPECT_EQ(prompts->offers.last().releaseNotes, "Bug fixes and performance improvements.");
  const auto query = backend.requestsTo("GET", kRoute).last().query;
  EXPECT_TRUE(query.hasQueryItem("_t"));
  EXPECT_TRUE(backend.requestsTo("GET", kRoute).last().header("authorization").isEmpty());
}

TEST_F(AutoUpdateTest, LoopGuardHoldsBackTheSameBuildForTheRestOfTheDayOnly) {
  // The guard holds because three things agree: the recorded build 33 is the one offered, the
  // recorded date is today, and the running program is still build 32. Offering it again would
  // install the same release in a loop.
  prefs().setInt("installed_build_number", 33);
  prefs().setString("installed_version_name", "1.3.0");
  prefs().setString("last_attempted_update_date", "2026-12-14");
  answer(release(33, "1.3.0"));
  test::LogCapture log;
  periodicCheck();
  EXPECT_EQ(offered(), 0);
  EXPECT_TRUE(log.contains("AutoUpdateService: Build 33 was already installed today, but binary is still Build 32. Suppressing loop."));

  // The drawer's check is not held back.
  manualCheck();
  EXPECT_EQ(offered(), 1);

  // A newer version of this very build never meets the guard.
  prefs().setInt("installed_build_number", 32);
  answer(release(32, "1.2.9"));
  periodicCheck();
  EXPECT_EQ(offered(), 2);

  // The next day the release is offered again.
  prefs().setInt("installed_build_number", 33);
  answer(release(33, "1.3.0"));
  // This is only 14 hours and one minute after the fixed start, so the guard goes by the calendar
  // date and not by 24 hours.
  clock->set(QDateTime(QDate(2026, 12, 15), QTime(0, 1)));
  periodicCheck();
  EXPECT_EQ(offered(), 3);
}

TEST_F(AutoUpdateTest, AnOpenDialogBlocksTicksAndLaterOffersAgain) {
  answer(release(33, "1.3.0"));
  // The held offer stays unanswered, which keeps the dialog open while further ticks arrive.
  // tick() returns before its check is done, hence the wait for the offer.
  prompts->holdOffers = true;
  service.tick(&screen);
  ASSERT_TRUE(test::waitUntil([&] { return offered() == 1; }));
  EXPECT_TRUE(service.isDialogOpen());
  const int asked = backend.requestCount();
  service.tick(&screen);
  service.tick(&screen);
  QCoreApplication::processEvents();
  EXPECT_EQ(backend.requestCount(), asked);  // not even asked while the dialog is up

  prompts->answerHeldOffer();  // "Later"
  ASSERT_TRUE(test::waitUntil([&] { return !service.isDialogOpen(); }));
  prompts->holdOffers = false;
  // "Later" writes no installed build to the preferences, so the next check is free to offer the
  // same release.
  periodicCheck();
  EXPECT_EQ(offered(), 2);
  EXPECT_TRUE(launcher->opened.isEmpty());
  EXPECT_FALSE(prefs().contains("installed_build_number"));

  // A screen that went away gets no tick and no dialog.
  auto gone = std::make_unique<QObject>();
  QPointer<QObject> ctx(gone.get());
  // Destroying the object sets the QPointer to null, and that is how tick() learns that the screen
  // is gone.
  gone.reset();
  service.tick(ctx);
  EXPECT_EQ(offered(), 2);
}

TEST_F(AutoUpdateTest, ATickDuringAnAcceptedDownloadOffersNothing) {
  test::OpensslSigner signer;
  service.setPublicKey(signer.publicKeyBase64());
  ASSERT_TRUE(signer.ok());
  const QByteArray payload(64 * 1024, 'x');
  prompts->acceptOffer = true;
  prompts->openAnswer = false;
  answer(servedRelease(payload, signer.signBytes(33, "1.3.0", payload)));
  ScriptedResponse slow{200, payload, "application/octet-stream"};
  slow.delayMs = 1500;
  // Takes the place of the immediate answer servedRelease() set up for this file; the 1.5 seconds
  // keep the download running while the tick and the manual check are made.
  backend.on("GET", "/files/Tallimor_POS_Setup.exe", slow);
  service.tick(&screen);
  ASSERT_TRUE(test::waitUntil([&] { return backend.requestCount() == 2; }));  // the check, then the file
  // The offer dialog is already closed, so what must hold back the next offers is the running
  // offer itself.
  EXPECT_FALSE(service.isDialogOpen());
  service.tick(&screen);
  manualCheck();
  ASSERT_TRUE(test::waitUntil([&] { return !service.offerRunning(); }, 10000));
  EXPECT_EQ(offered(), 1);
  // One check, one file and one manual check make 3, so the second tick did not send a request.
  EXPECT_EQ(backend.requestCount(), 3);  // the manual check asked, but offered nothing
  EXPECT_EQ(updateFiles().size(), 1);
}

TEST_F(AutoUpdateTest, LaterAtOpenTheInstallerLeavesTheNextTickFreeToOfferAgain) {
  test::OpensslSigner signer;
  ASSERT_TRUE(signer.ok());
  service.setPublicKey(signer.publicKeyBase64());
  const QByteArray payload(4 * 1024, 'x');
  prompts->acceptOffer = true;
  prompts->openAnswer = false;  // "Later" at "Open the installer now?"
  answer(servedRelease(payload, signer.signBytes(33, "1.3.0", payload)));
  periodicCheck();
  ASSERT_TRUE(test::waitUntil([&] { return !service.offerRunning(); }, 10000));
  ASSERT_EQ(offered(), 1);
  EXPECT_EQ(prompts->openAsked, 1);
  EXPECT_TRUE(launcher->opened.isEmpty());
  // After "Later" neither the build nor the date is recorded, so the loop guard has nothing to
  // hold the release back with on the next check.
  EXPECT_FALSE(prefs().contains("installed_build_number"));
  EXPECT_FALSE(prefs().contains("last_attempted_update_date"));

  periodicCheck();
  ASSERT_TRUE(test::waitUntil([&] { return !service.offerRunning(); }, 10000));
  EXPECT_EQ(offered(), 2);
}

TEST_F(AutoUpdateTest, ManualCheckTellsUpToDateOrWhyItFailed) {
  // Flag off, the version already running, and a newer release without an address: to the person
  // all three mean up to date.
  for (const QJsonObject& notOffered : {QJsonObject{{"has_update", false}}, release(32, "1.2.4"), release(34, "2.0", "")}) {
    answer(notOffered);
    manualCheck();
  }
  EXPECT_EQ(prompts->upToDate, 3);
  EXPECT_FALSE(prompts->checking->shown);  // the loading dialog closed each time

  answer(QJsonArray{}, 200);  // a success of the wrong shape shows nothing more
  manualCheck();
  EXPECT_EQ(prompts->upToDate, 3);
  EXPECT_TRUE(prompts->checkFailures.isEmpty());

  answer(QJsonObject{{"error", "Release table locked"}}, 503);
  manualCheck();
  ASSERT_EQ(prompts->checkFailures.size(), 1);
  EXPECT_TRUE(prompts->checkFailures[0].contains("Release table locked")) << prompts->checkFailures[0].toStdString();
  EXPECT_FALSE(prompts->checking->shown);
}

TEST_F(AutoUpdateTest, ManualCheckGivesUpAfterSixSecondsOfSilence) {
  ScriptedResponse slow = ScriptedResponse::json(release(33, "1.3"));
  slow.delayMs = 20000;
  backend.on("GET", kRoute, slow);
  QElapsedTimer t;
  t.start();
  manualCheck();
  EXPECT_EQ(prompts->checkFailures.size(), 1);
  // The answer would come after 20 seconds. An end between 5.5 and 15 seconds therefore points to
  // the service's own time limit, with some room for a slow machine.
  EXPECT_GE(t.elapsed(), 5500);
  EXPECT_LT(t.elapsed(), 15000);
  EXPECT_EQ(offered(), 0);
}

TEST_F(AutoUpdateTest, ProgressFollowsTheSizeWhenTheAnswerGivesOne) {
  test::OpensslSigner signer;
  service.setPublicKey(signer.publicKeyBase64());
  ASSERT_TRUE(signer.ok());
  const QByteArray payload(3 * 1024 * 1024, 'x');
  prompts->acceptOffer = true;
  prompts->openAnswer = false;
  answer(servedRelease(payload, signer.signBytes(33, "1.3.0", payload)));
  manualCheck();
  ASSERT_GE(prompts->statuses.size(), 3);
  EXPECT_EQ(prompts->statuses.first(), "Preparing update...");
  EXPECT_TRUE(prompts->statuses.contains("Downloading update... 100%"));
  EXPECT_DOUBLE_EQ(prompts->progressValues.last(), 1.0);

  // Without a size: the bar keeps moving and the status stays until it ends.
  prompts->statuses.clear();
  // Only the delivery of the file changes. Its bytes still match the signature, so this download
  // ends without an error as well.
  ScriptedResponse unsized{200, payload, "application/octet-stream"};
  unsized.unsized = true;
  backend.on("GET", "/files/Tallimor_POS_Setup.exe", unsized);
  manualCheck();
  ASSERT_FALSE(prompts->statuses.isEmpty());
  EXPECT_EQ(prompts->statuses.first(), "Preparing update...");
  // Qt reports the received size as the total once the body has ended.
  for (const QString& s : prompts->statuses)
    if (s.startsWith("Downloading")) EXPECT_EQ(s, "Downloading update... 100%");
  EXPECT_TRUE(prompts->errors.isEmpty()) << prompts->errors.join(";").toStdString();
}

TEST_F(AutoUpdateTest, OnlyAFileSignedForThisReleaseIsKeptAndOpened) {
  test::OpensslSigner signer;
  test::OpensslSigner stranger;
  ASSERT_TRUE(signer.ok() && stranger.ok());
  service.setPublicKey(signer.publicKeyBase64());
  prompts->acceptOffer = true;
  const QByteArray payload = QByteArray("MZ installer ").repeated(5000);
  QByteArray flipped = payload;
  // One bit of the middle byte is turned, so the size stays the same and only the signature check
  // can notice.
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);

  struct Case {
    const char* name;
    QByteArray served;
    QString signature;
    int cutAfter;
  };
  // The signature covers the build, the version and the bytes together. That is why an intact
  // installer signed for build 31 or version 1.2.0 is refused for build 33, version 1.3.0. A
  // cutAfter of -1 serves the file whole; the cut case stops after 1000 of 65000 bytes.
  const QList<Case> refused = {
      {"flipped byte", flipped, signer.signBytes(33, "1.3.0", payload), -1},
      {"other key", payload, stranger.signBytes(33, "1.3.0", payload), -1},
      {"signed for an older build", payload, signer.signBytes(31, "1.3.0", payload), -1},
      {"signed for another version", payload, signer.signBytes(33, "1.2.0", payload), -1},
      {"cut short", payload, signer.signBytes(33, "1.3.0", payload), 1000},
      {"signature not base64", payload, "!!not base64!!", -1},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    prompts->errors.clear();
    QJsonObject r = servedRelease(c.served, c.signature);
    if (c.cutAfter >= 0) {
      ScriptedResponse cut{200, c.served, "application/octet-stream"};
      cut.cutAfter = c.cutAfter;
      backend.on("GET", "/files/Tallimor_POS_Setup.exe", cut);
    }
    answer(r);
    manualCheck();
    // The kind of offer depends on a key and a signature being there, not on the signature being
    // right; that is judged only once the offer is accepted.
    EXPECT_EQ(prompts->offerKinds.last(), Offer::DownloadAndVerify);
    ASSERT_EQ(prompts->errors.size(), 1);
    EXPECT_TRUE(prompts->errors[0].startsWith("Failed to download update: ")) << prompts->errors[0].toStdString();
    // A refusal leaves no trace: no file, no recorded build that would feed the loop guard, and no
    // question whether to open it.
    EXPECT_TRUE(updateFiles().isEmpty());
    EXPECT_TRUE(launcher->opened.isEmpty());
    EXPECT_FALSE(prefs().contains("installed_build_number"));
    EXPECT_EQ(prompts->openAsked, 0);
  }

  // The real thing: kept, recorded, checked again, handed to the system.
  prompts->errors.clear();
  answer(servedRelease(payload, signer.signBytes(33, "1.3.0", payload)));
  manualCheck();
  EXPECT_TRUE(prompts->errors.isEmpty()) << prompts->errors.join(";").toStdString();
  ASSERT_EQ(launcher->opened.size(), 1);
  EXPECT_TRUE(launcher->opened[0].isLocalFile());
  EXPECT_EQ(readBytes(launcher->opened[0].toLocalFile()), payload);
  // The build and the date are what the loop guard compares on the next check; the date comes from
  // the fixed clock.
  EXPECT_EQ(prefs().getInt("installed_build_number", 0), 33);
  EXPECT_EQ(prefs().getString("installed_version_name", ""), "1.3.0");
  EXPECT_EQ(prefs().getString("last_attempted_update_date", ""), "2026-12-14");
  EXPECT_EQ(update_signature::fileSha256Hex(launcher->opened[0].toLocalFile()).value_or(""),
            signer.sha256Hex(launcher->opened[0].toLocalFile()));
}

TEST_F(AutoUpdateTest, AFileChangedAfterItsCheckIsNotOpened) {
  test::OpensslSigner signer;
  service.setPublicKey(signer.publicKeyBase64());
  prompts->acceptOffer = true;
  const QByteArray payload = QByteArray("MZ installer ").repeated(100);
  answer(servedRelease(payload, signer.signBytes(33, "1.3.0", payload)));
  // The person takes a while to press "Open"; meanwhile the file changes.
  struct Swapper : test::ScriptedUpdatePrompts {
    std::unique_ptr<Progress> showProgress(QObject* c) override {
      struct P : ScriptedProgress {
        using ScriptedProgress::ScriptedProgress;
        // Each downloaded file gets "tail" appended while the question is open, after the first
        // check has passed, and the answer is then yes. The service therefore has to check once
        // more between the answer and the opening.
        QCoro::Task<bool> askToOpen() override {
          const auto dir = AutoUpdateService::updatesDirectory();
          for (const QString& f : QDir(*dir).entryList(QDir::Files)) {
            QFile file(QDir(*dir).filePath(f));
            file.open(QIODevice::Append);
            file.write("tail");
          }
          co_return true;
        }
      };
      progress = std::make_shared<Shown>();
      return std::make_unique<P>(*this, progress);
    }
  };
  auto swapper = std::make_shared<Swapper>();
  swapper->acceptOffer = true;
  AutoUpdateService::setPrompts(swapper);
  manualCheck();
  ASSERT_EQ(swapper->errors.size(), 1);
  EXPECT_TRUE(swapper->errors[0].startsWith("Failed to download update: "));
  EXPECT_TRUE(launcher->opened.isEmpty());
  EXPECT_TRUE(updateFiles().isEmpty());
}

TEST_F(AutoUpdateTest, NoSignatureOrNoKeyOffersOnlyTheDownloadPage) {
  test::OpensslSigner signer;
  const QByteArray payload("setup");
  const QString signature = signer.signBytes(33, "1.3.0", payload);
  service.setPublicKey(QString());  // a source build
  answer(servedRelease(payload, signature));
  manualCheck();
  // The first half had a signature but no key, this one has a key but no signature. Verifying
  // needs both, so both halves fall back to the download page and the file is not fetched.
  service.setPublicKey(signer.publicKeyBase64());
  answer(servedRelease(payload, QString()));
  manualCheck();
  ASSERT_EQ(prompts->offerKinds.size(), 2);
  EXPECT_EQ(prompts->offerKinds[0], Offer::OpenDownloadPage);
  EXPECT_EQ(prompts->offerKinds[1], Offer::OpenDownloadPage);
  EXPECT_TRUE(backend.requestsTo("GET", "/files/Tallimor_POS_Setup.exe").isEmpty());
}

TEST_F(AutoUpdateTest, AddressesThatAreNotSecureAreRefusedBeforeAnythingIsFetched) {
  test::OpensslSigner signer;
  service.setPublicKey(signer.publicKeyBase64());
  prompts->acceptOffer = true;
  for (const char* url : {"http://downloads.example/setup.exe", "file:///etc/passwd", "ftp://downloads.example/s.exe"}) {
    SCOPED_TRACE(url);
    prompts->errors.clear();
    QJsonObject r = release(33, "1.3.0", QString::fromLatin1(url));
    // With a key and a signature the release takes the download path, so the refusal comes from
    // the address and not from a missing signature.
    r.insert("signature", signer.signBytes(33, "1.3.0", "x"));
    answer(r);
    manualCheck();
    ASSERT_EQ(prompts->errors.size(), 1);
    EXPECT_TRUE(prompts->errors[0].startsWith("Failed to download update: "));
    EXPECT_TRUE(updateFiles().isEmpty());
  }
  EXPECT_TRUE(launcher->opened.isEmpty());
}

TEST_F(AutoUpdateTest, TroubleshootingRestartsOnlyOnYesAndOnlyOnce) {
  prompts->confirmAnswer = false;
  test::runTask(service.runTroubleshooting(&screen));
  EXPECT_EQ(prompts->restartAsked, 1);
  EXPECT_EQ(quits, 0);
  EXPECT_FALSE(RestartRequest::pending());

  prompts->confirmAnswer = true;
  test::runTask(service.runTroubleshooting(&screen));
  EXPECT_EQ(quits, 1);
  ASSERT_TRUE(RestartRequest::pending());

  QList<QPair<QString, QStringList>> started;
  auto start = [&](const QString& program, const QStringList& args) {
    started.append({program, args});
    return true;
  };
  EXPECT_TRUE(RestartRequest::relaunchIfRequested("/opt/tallimor/tallimor", start));
  // The first relaunch uses up the request, so a second call starts nothing and answers false.
  EXPECT_FALSE(RestartRequest::relaunchIfRequested("/opt/tallimor/tallimor", start));
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(started[0].first, "/opt/tallimor/tallimor");
  EXPECT_TRUE(started[0].second.isEmpty());
}

}  // namespace
}  // namespace tallimor
