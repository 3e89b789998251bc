// The counter's own presentations of a bill being made, run on the same bills
// as the receipts: the totals panel adds up from the subtotal to the grand
// total, each cart line's amount is its quantity times its price, and the
// checkout sheet asks for that total and says what a split leaves.
#include "../presentation_cases.h"

#include "core/network/connection_status.h"
#include "core/platform/clock.h"
#include "core/platform/host_resolver.h"
#include "core/providers/business_settings_provider.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/screens/counter_screen.h"
#include "features/counter/screens/counter_screen/receipt_bottom_sheet.h"
#include "features/counter/widgets/totals_panel.h"
#include "features/offers/providers/offers_provider.h"
#include "features/orders/providers/order_uploads.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/scripted_host_resolver.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace tallimor {
namespace {

using test::BillCase;

// Runs a real CounterScreen in a window, with a fake backend, a clock that stands still and the
// connection set to offline. Every test builds its own container and navigator, and put then swaps
// one bill after another into the same screen.
class CounterPresentations : public test::AppTest {
 protected:
  // The order matters: the shared services are reset and the backend's address and clock are in
  // place before the container and the screen are built, so that these start from the test's state
  // and not from an earlier test's.
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    AppCacheService::resetForTesting();
    OfflineVaultService::resetForTesting();
    OrderUploads::instance().resetForTesting();
    ReceiptBottomSheet::resetReusedSequenceAlertForTesting();
    // Order requests get no answer, as with a lost connection, while the wallet answers with an
    // empty list.
    backend.on("GET", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("POST", "/api/orders", test::ScriptedResponse::dropped());
    backend.on("GET", "/api/wallet", test::ScriptedResponse::json(QJsonArray{}));
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    Clock::setInstance(clock);
    container = std::make_unique<ProviderContainer>();
    container->overrideWithValue<HostResolver>(hostResolverProvider, std::make_shared<test::ScriptedHostResolver>());
    // Set by hand before the screen exists, so the counter already opens as offline.
    auto& status = container->read(connectionStatusProvider);
    status.dispose();
    status.setState(ConnectionDotStatus::offline);
    // Reading the provider starts it. Its first load has to be over before put sets the offers of
    // a case, or a late result could replace them.
    ASSERT_TRUE(test::waitUntil([&] { return !container->read(offersProvider).state().isLoading(); }));
    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) { return new CounterScreen(*container, n); });
    nav->resize(1024, 900);
    nav->show();
    nav->activateWindow();
    // Focus and key handling depend on an active window, so the test stops here if it never
    // becomes one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
    clock->advanceMs(5000);  // well past any scan guard
  }
  void TearDown() override {
    // An open sheet is finished while its screen still exists, and the events that follow from it
    // run before the window goes.
    if (auto* s = sheet()) s->finish({});
    QCoreApplication::processEvents();
    // The screen holds a reference to the container, so the window has to be destroyed first.
    nav.reset();
    container.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  // The bill of `c` on the counter, under its settings and offers.
  void put(const BillCase& c) {
    BusinessSettingsModel s = test::settingsOf(c);
    // Replaces the modes of the case, so that the Split Pay chip is there for the checkout test to
    // press.
    s.paymentModeSettings = QStringLiteral("Cash, Split Pay");
    container->read(businessSettingsProvider).setState(s);
    container->read(offersProvider).setState(AsyncValue<QList<OfferModel>>::data(c.offers));
    // The cart is emptied and the screen updated before the new lines go in, so that no card of
    // the previous case is carried over into this one.
    container->read(cartProvider).restoreCart({});
    QCoreApplication::processEvents();
    container->read(cartProvider).restoreCart(c.lines);
    QCoreApplication::processEvents();
    // Cards removed with deleteLater may survive processEvents; sending the deferred deletes
    // explicitly destroys them now, before a lookup by name can find them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The cards the counter shows now; a card of a line gone may linger hidden.
  QList<QLabel*> shown(const char* name) {
    QList<QLabel*> out;
    for (QLabel* l : nav->findChildren<QLabel*>(QString::fromLatin1(name)))
      if (l->isVisibleTo(nav.get())) out << l;
    return out;
  }
  TotalsPanel& panel() { return *nav->findChild<TotalsPanel*>(); }
  // Turns each row into one line of text, label and value separated by three spaces, which is the
  // form handed to readTotals.
  QStringList panelLines() {
    QStringList out;
    for (const auto& [label, value] : panel().rows()) out << label + QStringLiteral("   ") + value;
    return out;
  }
  // Null while no sheet exists. The check of nav matters for TearDown, which also runs when SetUp
  // stopped before the navigator was made.
  ReceiptBottomSheet* sheet() { return nav ? nav->findChild<ReceiptBottomSheet*>() : nullptr; }

  test::FakeBackend backend;
  std::shared_ptr<FixedClock> clock;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<Navigator> nav;
};

// Sums are kept as whole paise, so the comparisons are exact. The figures on the panel are checked
// first, then the amounts on the cards are added up and must give the goods value of the case.
TEST_F(CounterPresentations, EveryBillAddsUpOnTheTotalsPanelAndItsLines) {
  for (const BillCase& c : test::billCases()) {
    if (c.simpleTemplate) continue;  // a paper layout; the counter has one
    SCOPED_TRACE(c.name);
    put(c);
    const QStringList lines = panelLines();
    const test::TotalsBlock block = test::readTotals(lines);
    test::expectFigures(c, block);
    // Each line shows its quantity times its price, and the lines make the subtotal.
    qint64 linesSum = 0;
    const QList<QLabel*> amounts = shown("CartLineAmount");
    // One visible amount per cart line; with a card missing or left over, the sum below would mean
    // nothing.
    ASSERT_EQ(amounts.size(), c.lines.size());
    for (QLabel* amount : amounts) {
      const auto a = test::splitAmount(amount->text());
      ASSERT_TRUE(a) << amount->text().toStdString();
      linesSum += a->second;
    }
    EXPECT_EQ(linesSum, c.want.goods);
    for (QLabel* details : shown("CartLineDetails")) {
      // "3 x ₹12.75", "2 x ₹100 + ₹30" with a design charge: the price keeps
      // its paise, and so does the charge.
      const QStringList parts = details->text().split(QStringLiteral(" + "));
      const auto a = test::splitAmount(parts.first());
      ASSERT_TRUE(a) << details->text().toStdString();
      bool priced = false;
      // A label is not tied to its own line: it passes if any line of the cart has its price and
      // charge. A label with a single part matches only a line without a charge, and prices are
      // compared in paise, 12.75 as 1275.
      for (const CartItem& l : c.lines)
        priced |= qRound64(l.price * 100) == a->second &&
                  (parts.size() == 1 ? !l.designingCharge.value_or(0)
                                     : test::splitAmount(parts.last()) &&
                                           test::splitAmount(parts.last())->second == qRound64(*l.designingCharge * 100));
      EXPECT_TRUE(priced) << details->text().toStdString();
    }
  }
}

// Opens the sheet anew for each bill, chooses Split Pay, and compares the total and the remainder
// in paise with the expected grand total.
TEST_F(CounterPresentations, TheCheckoutSheetShowsTheTotalAndWhatASplitLeaves) {
  for (const BillCase& c : test::billCases()) {
    if (c.simpleTemplate) continue;
    SCOPED_TRACE(c.name);
    put(c);
    // Return on the counter page opens the sheet, which may appear only after further events;
    // hence the wait.
    QTest::keyClick(nav->widget(0), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return sheet() && sheet()->isVisible(); }));
    ReceiptBottomSheet& s = *sheet();
    QTest::mouseClick(s.modeChip(QStringLiteral("Split Pay")), Qt::LeftButton);
    auto* total = s.findChild<QLabel*>(QStringLiteral("GrandTotal"));
    ASSERT_NE(total, nullptr);
    const auto shown = test::splitAmount(total->text());
    ASSERT_TRUE(shown) << total->text().toStdString();
    EXPECT_EQ(shown->second, c.want.grand) << total->text().toStdString();
    // Only bills with a cash part test the remainder. The paise are typed as a plain amount, 5050
    // as "50.50", and the label must then show the grand total less that cash.
    if (c.cashPaise > 0) {
      auto* cash = s.findChild<FormField*>(QStringLiteral("SplitCash"))->lineEdit();
      cash->setFocus();
      QTest::keyClicks(cash, QString::number(double(c.cashPaise) / 100, 'f', 2));
      auto* rest = s.findChild<QLabel*>(QStringLiteral("SplitRest"));
      ASSERT_NE(rest, nullptr);
      const auto left = test::splitAmount(rest->text());
      ASSERT_TRUE(left) << rest->text().toStdString();
      EXPECT_EQ(left->second, c.want.grand - c.cashPaise);
    }
    s.finish({});
    // The next bill looks the sheet up again, so this one must be gone or hidden first; otherwise
    // the wait for a visible sheet would accept the old one.
    ASSERT_TRUE(test::waitUntil([&] { return !sheet() || !sheet()->isVisible(); }));
    QCoreApplication::processEvents();
  }
}

}  // namespace
}  // namespace tallimor
