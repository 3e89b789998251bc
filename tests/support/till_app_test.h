#pragma once

// The whole program on a fresh machine, driven as a person at the till drives
// it: the first-run screens or a signed-in demo shop, keys at a chosen pace,
// and the till's parts (search, results, cart, Receipt, checkout) at hand.
// Header only: it needs the screens, which the support library does not link.
#include "app/ui/tallimor_app.h"
#include "core/network/demo/demo_database.h"
#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/utils/global_args.h"
#include "core/widgets/error_view.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/screens/counter_screen.h"
#include "features/counter/screens/counter_screen/receipt_bottom_sheet.h"
#include "features/products/providers/products_provider.h"
#include "features/shell/screens/home_screen.h"
#include "support/app_test.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <memory>

namespace tallimor::test {

class TillAppTest : public AppTest {
 protected:
  static inline const QString kScanCode = QStringLiteral("8901234567890");

  void SetUp() override {
    AppTest::SetUp();
    globalAppArgs() = {QStringLiteral("tallimor")};
    setErrorViewBuilder(&ErrorView::create);
    AppTheme::apply(*qApp);
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    Clock::setInstance(clock);
    // The demo shop, with one product a scanner can read.
    DemoDatabase::initializeIfEmpty();
    DemoDatabase::insert(QStringLiteral("products"),
                         QJsonObject{{"name", "Rose Milk"}, {"price", "35.00"}, {"category_id", 2},
                                     {"barcode", kScanCode}, {"stock", 5}, {"is_available", true}});
  }
  void TearDown() override {
    app.reset();
    container.reset();
    AppTest::TearDown();
  }

  void start(int width, int height) {
    container = std::make_unique<ProviderContainer>();
    app = std::make_unique<TallimorApp>(*container);
    app->resize(width, height);
    app->show();
    app->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.get()));
  }
  // Signed in to the demo before: the splash goes straight home.
  void startSignedIn(int width, int height) {
    prefs().setBool(QStringLiteral("is_first_launch"), false);
    prefs().setBool(QStringLiteral("is_demo_mode"), true);
    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("sample_jwt"));
    prefs().setBool(QStringLiteral("is_onboarding_complete"), true);
    start(width, height);
    ASSERT_TRUE(waitForHome());
  }
  bool waitForHome() {
    return waitUntil(
        [&] {
          auto* h = qobject_cast<HomeScreen*>(nav().top());
          return h && h->isVisible() && c().read(productsProvider).state().hasData();
        },
        10000);
  }

  Navigator& nav() { return app->navigator(); }
  ProviderContainer& c() { return *container; }
  HomeScreen& home() { return *qobject_cast<HomeScreen*>(nav().top()); }
  template <typename T>
  T* top() {
    return qobject_cast<T*>(nav().top());
  }
  QWidget* focus() { return QApplication::focusWidget(); }
  QString focusName() { return focus() ? focus()->objectName() : QString(); }
  QWidget* target() { return focus() ? focus() : QApplication::activeWindow(); }
  bool focusIs(QWidget* w) {
    return waitUntil([&] { return focus() == w; }, 2000);
  }

  // One key to whatever has the keyboard focus, `afterMs` after the last.
  void press(Qt::Key key, qint64 afterMs = 0, Qt::KeyboardModifiers mods = {}) {
    clock->advanceMs(afterMs);
    if (!target()) {
      ADD_FAILURE() << "no window has the keys for key " << key;
      return;
    }
    QTest::keyClick(target(), key, mods);
    QCoreApplication::processEvents();
  }
  void shiftTab() { press(Qt::Key_Backtab, 10, Qt::ShiftModifier); }
  // Characters `gapMs` apart, as a person (200) or a fast typist or scanner (40, 15) types them.
  void type(const QString& text, qint64 gapMs) {
    for (const QChar ch : text) {
      clock->advanceMs(gapMs);
      if (!target()) {
        ADD_FAILURE() << "no window has the keys";
        return;
      }
      QTest::keyClick(target(), ch.toLatin1());
    }
    QCoreApplication::processEvents();
  }
  void typeAndEnter(const QString& text, qint64 gapMs) {
    type(text, gapMs);
    press(Qt::Key_Return, gapMs);
    waitUntil([] { return false; }, 50);  // the picker acts a turn later
  }

  QList<CartItem> cart() { return c().read(cartProvider).state(); }
  qint64 quantityOf(const QString& name) {
    for (const CartItem& l : cart())
      if (l.name.startsWith(name)) return l.quantity;
    return 0;
  }
  QString snack() {
    SnackBar* s = SnackBar::current(app.get());
    return s ? s->text() : QString();
  }
  ReceiptBottomSheet* checkout() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* s = qobject_cast<ReceiptBottomSheet*>(w); s && s->isVisible()) return s;
    for (auto* s : app->findChildren<ReceiptBottomSheet*>())
      if (s->isVisible()) return s;
    return nullptr;
  }
  QLineEdit* search() { return home().searchBox(); }
  // The results in sight (combined pages build a picker per page).
  QWidget* results() {
    for (auto* v : home().findChildren<QListView*>(QStringLiteral("PickerTiles")))
      if (v->isVisible()) return v;
    return nullptr;
  }
  // The counter in sight (combined pages build one per page).
  CounterScreen* counter() {
    for (auto* cs : home().findChildren<CounterScreen*>())
      if (cs->isVisible()) return cs;
    return nullptr;
  }
  QLineEdit* firstQuantityBox() {
    for (auto* box : counter()->findChildren<QLineEdit*>())
      if (box->property("role").toString() == QLatin1String("quantity") && box->isVisible()) return box;
    return nullptr;
  }
  QWidget* receiptButton() { return counter()->findChild<QWidget*>(QStringLiteral("ReceiptButton")); }
  // Back to a till with nothing typed, nothing open and an empty cart.
  void settle() {
    for (int i = 0; i < 3 && (QApplication::activeModalWidget() || checkout()); ++i) press(Qt::Key_Escape, 10);
    c().read(cartProvider).clearCart();
    search()->clear();
    SnackBar::hideCurrent(app.get());
    clock->advanceMs(1000);
    app->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(app.get()));
    // What hands the keys on a turn later (home's first show, a sheet gone)
    // has its say before the till is put at rest.
    waitUntil([] { return false; }, 50);
    home().setFocus();
    QCoreApplication::processEvents();
  }

  std::shared_ptr<FixedClock> clock;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<TallimorApp> app;
};

}  // namespace tallimor::test
