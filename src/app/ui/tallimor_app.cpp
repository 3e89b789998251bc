#include "app/ui/tallimor_app.h"

#include "app/ui/app_routes.h"

#include "core/network/sync_service.h"
#include "core/platform/preferences_store.h"
#include "features/auth/screens/splash_screen.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/global_args.h"
#include "features/orders/providers/print_queue_worker.h"
#include "features/bills/dashboard/screens/live_dashboard_screen.h"
#include "features/printing/local_print_server.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/shown_texts.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace tallimor {

TallimorApp::TallimorApp(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), nav_(new Navigator(this)) {
  defineAppRoutes();
  setObjectName(QStringLiteral("TallimorApp"));
  setWindowTitle(QStringLiteral("Tallimor POS"));
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  installEnterPressesFocusedButton(this);
  shown_texts::follow(container_, this);
  resize(1280, 800);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(nav_);
  firstScreen_ = defaultFirstScreen();
  // The splash's first frame is the brand colour alone and needs neither the
  // style sheet nor a face; the dashboard's first frame is all text.
  if (isDashboardProcess()) applyTextLook();
  nav_->setRootResetter([this] { showRoot(); });
  showRoot();
}

ScreenBuilder TallimorApp::defaultFirstScreen() {
  return [this](Navigator& nav) -> QWidget* {
    if (isDashboardProcess()) return new LiveDashboardScreen(container_);
    return new SplashScreen(container_, nav);
  };
}

void TallimorApp::showRoot() { nav_->setRoot(firstScreen_); }

void TallimorApp::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (firstFrameHooked_) return;
  firstFrameHooked_ = true;
  // Shown is not yet painted: the window server exposes the window later,
  // and a zero timer started here would run first and hold the first frame
  // up behind the services' start.
  firstFrameWindow_ = window()->windowHandle();
  if (firstFrameWindow_) firstFrameWindow_->installEventFilter(this);
  else QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

bool TallimorApp::eventFilter(QObject* watched, QEvent* e) {
  if (watched == firstFrameWindow_ && e->type() == QEvent::Expose && firstFrameWindow_->isExposed()) {
    firstFrameWindow_->removeEventFilter(this);
    // The window paints while it handles this exposure, before the event
    // loop takes the next queued call.
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
  }
  return QWidget::eventFilter(watched, e);
}

void TallimorApp::afterFirstFrame() {
  // The dashboard has its look since before its first frame; the sheet set
  // again would polish every widget of it once more.
  if (!isDashboardProcess()) applyTextLook();
  startBackgroundServices();
}

void TallimorApp::applyTextLook() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) return;
  AppTheme::applyStyleSheet(*app);
  AppTheme::applyFonts(*app);
}

void TallimorApp::startBackgroundServices() {
  // The dashboard is a second process over the same files: two processes
  // delivering one queue, or both writing the preferences file, would send
  // bills twice or lose writes. It only reads.
  if (isDashboardProcess()) return;
  servicesStarted_ = true;
  LocalPrintServer::start(container_);
  // Nothing goes to the back end without a signed-in account: the
  // synchroniser starts with each sign-in and stops when the shop leaves.
  const auto prefs = PreferencesStore::instance();
  connect(prefs.get(), &PreferencesStore::changed, this, [this](const QString& key) {
    if (key != QLatin1String("shop_token")) return;
    if (accountSignedIn()) startAccountServices();
    else stopAccountServices();
  });
  if (accountSignedIn()) startAccountServices();
}

bool TallimorApp::accountSignedIn() {
  return !PreferencesStore::instance()->getString(QStringLiteral("shop_token"), QString()).isEmpty();
}

void TallimorApp::startAccountServices() {
  if (accountServicesStarted_) return;
  accountServicesStarted_ = true;
  container_.read(syncServiceProvider).startBackgroundSync();
  container_.read(printQueueWorkerProvider);
}

void TallimorApp::stopAccountServices() {
  if (!accountServicesStarted_) return;
  accountServicesStarted_ = false;
  if (container_.exists(syncServiceProvider)) container_.read(syncServiceProvider).stopBackgroundSync();
}

}  // namespace tallimor
