/*
 * Drives the application's root window through its start-up: which screen comes first, when
 * background services begin relative to the first painted frame, how they follow a sign-in or
 * logout, and how a screen whose builder throws gives way to an error card. Tests declare a
 * ProviderContainer before the TallimorApp built on it, so the window is destroyed first. Signing
 * in and out is played by writing or removing the shop_token preference, and the effects are read
 * back through the container and the app's own flags.
 */
#include "app/ui/tallimor_app.h"

#include "core/network/sync_service.h"
#include "features/auth/screens/splash_screen.h"
#include "features/printing/local_print_server.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/global_args.h"
#include "core/widgets/error_view.h"
#include "features/orders/providers/print_queue_worker.h"
#include "features/bills/dashboard/screens/live_dashboard_screen.h"
#include "support/backend_test.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <optional>

namespace tallimor {
namespace {

// Calls `seen` for every event of one type that reaches `target`.
class EventSpy : public QObject {
 public:
  // The spy has no parent, so the caller owns it; whatever `seen` captures by reference must live
  // as long as the spy.
  EventSpy(QObject* target, QEvent::Type type, std::function<void()> seen)
      : type_(type), seen_(std::move(seen)) {
    target->installEventFilter(this);
  }
  // A filter runs before the target handles the event, so `seen` finds the state as it was just
  // before, for example, the paint.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == type_) seen_();
    // False passes the event on; true would swallow it, and a spied paint would never be drawn.
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> seen_;
};

// The fixture's back end is on loopback: a till that starts its services
// talks to it, never to the real back end's name.
class TallimorAppTest : public test::BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // The arguments are global and the dashboard test replaces them, so each test starts again
    // from a plain command line.
    globalAppArgs() = {QStringLiteral("tallimor")};
    setErrorViewBuilder(&ErrorView::create);
    AppTheme::apply(*qApp);
  }
  static QStringList labelTexts(QWidget* w) {
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>()) out << l->text();
    return out;
  }
  // Without a directory in the environment variable no picture is taken, so an ordinary run writes
  // nothing.
  void saveShot(QWidget& w, const char* name) {
    const QString dir = qEnvironmentVariable("TALLIMOR_SCREENSHOT_DIR");
    if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
  }
};

TEST_F(TallimorAppTest, WithoutArgumentsTheSplashComesFirstAndServicesStartOnceAfterTheFirstFrame) {
  // The token is stored before the app exists, so the start also covers what needs an account,
  // such as the print queue worker.
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
  ProviderContainer c;
  TallimorApp app(c);
  EXPECT_EQ(app.windowTitle(), QStringLiteral("Tallimor POS"));
  EXPECT_TRUE(qobject_cast<SplashScreen*>(app.navigator().top()));
  EXPECT_FALSE(app.servicesStarted());
  app.show();
  ASSERT_TRUE(test::waitUntil([&] { return app.servicesStarted(); }));
  EXPECT_TRUE(c.read(syncServiceProvider).isRunning());
  EXPECT_TRUE(c.exists(printQueueWorkerProvider));
  // This counter is static and may already hold starts from earlier tests, so it is compared with
  // its own earlier value, not with 1.
  const int printStarts = LocalPrintServer::startRequests();
  // A second show must not start the services again.
  app.hide();
  app.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(c.read(syncServiceProvider).startCount(), 1);
  EXPECT_EQ(LocalPrintServer::startRequests(), printStarts);
  saveShot(app, "splash.png");
}

// The window is shown before the window server exposes it; work started at
// the show would come before the first frame and hold it up.
TEST_F(TallimorAppTest, TheFirstFrameIsPaintedBeforeAnyServiceStarts) {
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
  ProviderContainer c;
  TallimorApp app(c);
  // Empty means no paint was seen, which the has_value check below turns into a failure instead of
  // a silent pass.
  std::optional<bool> startedAtFirstPaint;
  EventSpy paints(app.navigator().top(), QEvent::Paint, [&] {
    // Only the first paint is recorded; later ones may come after the services start and would
    // overwrite the answer.
    if (!startedAtFirstPaint) startedAtFirstPaint = app.servicesStarted() || c.exists(syncServiceProvider);
  });
  app.show();
  ASSERT_TRUE(test::waitUntil([&] { return app.servicesStarted(); }));
  ASSERT_TRUE(startedAtFirstPaint.has_value());
  EXPECT_FALSE(*startedAtFirstPaint);
}

// main leaves the style sheet and the program's faces to the root, which
// sets them once the first frame is out; a root that forgot would leave the
// till unstyled or in the system's font.
TEST_F(TallimorAppTest, TheProgramsSheetAndFaceAreSetOnceTheFirstFrameIsOut) {
  const QString outfit = AppTheme::loadFonts();
  ASSERT_FALSE(outfit.isEmpty());
  // SetUp has already applied the theme; unless it is undone here, the checks below would pass
  // even if the root did nothing.
  qApp->setStyleSheet(QString());
  qApp->setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
  ProviderContainer c;
  TallimorApp app(c);
  app.show();
  ASSERT_TRUE(test::waitUntil([&] { return app.servicesStarted(); }));
  // Comparing inside EXPECT_TRUE keeps a failure from printing both whole style sheets.
  EXPECT_TRUE(qApp->styleSheet() == AppTheme::styleSheet()) << "the till was left without its style sheet";
  EXPECT_EQ(QApplication::font().family(), outfit);
}

// A fresh till with no account: the first-run screens show, and nothing of a
// shop reaches the back end until one signs in.
TEST_F(TallimorAppTest, BeforeASignInNothingReachesTheBackEnd) {
  ProviderContainer c;
  {
    TallimorApp app(c);
    app.show();
    ASSERT_TRUE(test::waitUntil([&] { return app.servicesStarted(); }));
    // An absence cannot be waited for, so a stray request gets a fixed 200 ms to show itself.
    QTest::qWait(200);
    // The message is evaluated only when the check fails, so first() is not called on an empty
    // list.
    EXPECT_EQ(backend.requestCount(), 0) << backend.requests().first().path.toStdString();
    EXPECT_FALSE(app.accountServicesStarted());
    EXPECT_FALSE(c.exists(printQueueWorkerProvider));

    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
    // There is no wait here: the account services must have started by the time setString returns.
    EXPECT_TRUE(app.accountServicesStarted());
    EXPECT_TRUE(c.read(syncServiceProvider).isRunning());
    EXPECT_TRUE(c.exists(printQueueWorkerProvider));
  }
}

// A logout stops the synchroniser's period; the next sign-in starts it again.
TEST_F(TallimorAppTest, TheSynchroniserStopsWhenTheShopLeavesAndStartsWithTheNextSignIn) {
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("shop-a"));
  ProviderContainer c;
  {
    TallimorApp app(c);
    app.show();
    ASSERT_TRUE(test::waitUntil([&] { return app.accountServicesStarted(); }));
    ASSERT_TRUE(c.read(syncServiceProvider).isRunning());

    prefs().remove(QStringLiteral("shop_token"));
    EXPECT_FALSE(app.accountServicesStarted());
    EXPECT_FALSE(c.read(syncServiceProvider).isRunning());

    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("shop-b"));
    EXPECT_TRUE(app.accountServicesStarted());
    EXPECT_TRUE(c.read(syncServiceProvider).isRunning());
    // One start for shop-a and one for shop-b make 2 on the same service object; a service rebuilt
    // at the second sign-in would have counted only 1.
    EXPECT_EQ(c.read(syncServiceProvider).startCount(), 2);
  }
}

TEST_F(TallimorAppTest, DashboardArgumentAnywhereShowsTheLiveDashboardAlone) {
  // The flag sits between the program name and another argument, so it must be found without being
  // last.
  globalAppArgs() = {QStringLiteral("tallimor"), QStringLiteral("--dashboard"), QStringLiteral("--x")};
  ProviderContainer c;
  TallimorApp app(c);
  app.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(qobject_cast<LiveDashboardScreen*>(app.navigator().top()));
  // A count of 1 shows that no splash lies beneath the dashboard.
  EXPECT_EQ(app.navigator().count(), 1);
  // The second process only reads: no synchroniser, no print server.
  EXPECT_FALSE(c.exists(syncServiceProvider));
  EXPECT_FALSE(c.exists(printQueueWorkerProvider));
}

TEST_F(TallimorAppTest, ThrowingFirstScreenShowsTheErrorCardAndGoBackShowsTheRootAgain) {
  ProviderContainer c;
  TallimorApp app(c);
  int builds = 0;
  // The first build throws and the second hands over to the default, so one builder serves both
  // the failure and the recovery.
  app.setFirstScreenBuilder([&](Navigator& nav) -> QWidget* {
    if (++builds == 1) throw std::runtime_error("bad layout");
    return app.defaultFirstScreen()(nav);
  });
  test::LogCapture log;
  // The constructor has already put up a first screen, so the root must be shown again for the
  // replaced builder to run.
  app.showRoot();
  app.resize(900, 600);
  app.show();
  QCoreApplication::processEvents();

  QWidget* top = app.navigator().top();
  ASSERT_TRUE(qobject_cast<ErrorView*>(top));
  const QStringList texts = labelTexts(top);
  EXPECT_TRUE(texts.contains(QStringLiteral("Unable to display view")));
  EXPECT_TRUE(texts.contains(QStringLiteral("A display issue occurred while rendering this component.")));
  EXPECT_TRUE(log.contains(QStringLiteral("bad layout")));
  EXPECT_TRUE(log.contains(QString(48, QChar(0x2550))));
  saveShot(app, "error_view.png");

  auto* back = top->findChild<QPushButton*>(QStringLiteral("GoBackButton"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->text(), QStringLiteral("Go Back"));
  QTest::mouseClick(back, Qt::LeftButton);
  QCoreApplication::processEvents();
  // The error card was the only entry, with nothing below to return to; going back runs the
  // builder a second time, which yields the splash.
  EXPECT_TRUE(qobject_cast<SplashScreen*>(app.navigator().top()));
  EXPECT_EQ(app.navigator().count(), 1);
}

TEST_F(TallimorAppTest, ThrowingPushedScreenGoesBackToTheScreenBelow) {
  ProviderContainer c;
  TallimorApp app(c);
  app.show();
  app.navigator().push([](Navigator&) -> QWidget* { throw std::runtime_error("broken screen"); });
  // The exception does not leave push: the error card takes the failed screen's place, giving
  // splash plus card.
  ASSERT_EQ(app.navigator().count(), 2);
  auto* back = app.navigator().top()->findChild<QPushButton*>(QStringLiteral("GoBackButton"));
  ASSERT_TRUE(back);
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(app.navigator().count(), 1);
  EXPECT_TRUE(qobject_cast<SplashScreen*>(app.navigator().top()));
}

TEST_F(TallimorAppTest, ThemeBundlesOutfitAndRoundsRaisedButtons) {
  EXPECT_EQ(AppTheme::loadFonts(), QStringLiteral("Outfit"));
  // The font and palette checked here come from the theme that SetUp applied.
  EXPECT_EQ(QApplication::font().family(), QStringLiteral("Outfit"));
  EXPECT_TRUE(AppTheme::styleSheet().contains(QStringLiteral("border-radius: 12px")));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(Qt::white));
}

}  // namespace
}  // namespace tallimor
