/*
 * Runs the offers notifier against a real database table and follows its offers into the cart.
 * Each test reads the provider from its own container and waits for the first load; adding or
 * deleting then runs as a task that ends with the list reloaded, unless the insert fails. The last
 * tests show what the cart makes of an unreadable table, and how settings, offers and the clock
 * combine into its totals. Rows meant for the first load have to be in the table before loaded()
 * is called.
 */
#include "features/offers/providers/offers_provider.h"

#include "core/database/database_helper.h"
#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/state/provider_container.h"
#include "features/counter/providers/cart_provider.h"
#include "support/app_test.h"
#include "support/log_capture.h"
#include "support/task_runner.h"

#include <QSqlQuery>

namespace tallimor {
namespace {

class OffersStoreTest : public test::AppTest {
 protected:
  // A load that fails also ends the wait, so callers can look at the error state as well as at
  // data.
  OffersNotifier& loaded() {
    OffersNotifier& o = ref.read(offersProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !o.state().isLoading(); }));
    return o;
  }

  static OfferModel threshold(const QString& title, double value, bool percent, double minimum) {
    OfferModel o;
    o.title = title;
    o.offerType = OfferModel::kThreshold;
    o.discountValue = value;
    o.isPercentage = percent;
    o.minOrderValue = minimum;
    return o;
  }

  static QStringList titles(const OffersNotifier& n) {
    QStringList out;
    for (const OfferModel& o : n.currentOffers()) out << o.title;
    return out;
  }

  ProviderContainer ref;
};

TEST_F(OffersStoreTest, EmptyTableIsAnEmptyList) {
  OffersNotifier& offers = loaded();
  ASSERT_TRUE(offers.state().hasData());
  EXPECT_TRUE(offers.state().value().isEmpty());
}

TEST_F(OffersStoreTest, AddAndDeleteReloadInTableOrder) {
  OffersNotifier& offers = loaded();
  test::runTask(offers.addOffer(threshold(QStringLiteral("Ten off"), 10, true, 100)));
  test::runTask(offers.addOffer(threshold(QStringLiteral("Fifty flat"), 50, false, 100)));
  EXPECT_EQ(titles(offers), (QStringList{QStringLiteral("Ten off"), QStringLiteral("Fifty flat")}));
  const qint64 first = *offers.currentOffers().first().id;
  test::runTask(offers.deleteOffer(9999));  // nothing to delete, still reloads
  EXPECT_EQ(titles(offers).size(), 2);
  test::runTask(offers.deleteOffer(first));
  EXPECT_EQ(titles(offers), QStringList{QStringLiteral("Fifty flat")});
}

TEST_F(OffersStoreTest, AFailedInsertKeepsTheListAndIsLogged) {
  OffersNotifier& offers = loaded();
  test::runTask(offers.addOffer(threshold(QStringLiteral("Kept"), 5, false, 0)));
  test::LogCapture logs;
  int published = 0;
  // Connected after the first offer is in, so that only publishes caused by the failing insert are
  // counted.
  QObject::connect(&offers, &StateNotifierBase::changed, [&] { ++published; });
  OfferModel bad = threshold(QStringLiteral("Dup"), 5, false, 0);
  bad.id = offers.currentOffers().first().id;  // the id is taken
  test::runTask(offers.addOffer(bad));
  EXPECT_EQ(published, 0);
  EXPECT_EQ(titles(offers), QStringList{QStringLiteral("Kept")});
  EXPECT_TRUE(logs.contains(QStringLiteral("Saving the offer \"Dup\" failed")));
}

TEST_F(OffersStoreTest, RowsWithOddValuesAndUnreadableTimes) {
  QSqlDatabase db = test::runTask(DatabaseHelper::instance().database());
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec("INSERT INTO offers (title, offer_type, discount_value, is_active, start_time, end_time) "
                     "VALUES ('Odd', 'happy_hour', 'abc', '1', '25:00', '9:5')"));
  ASSERT_TRUE(q.exec("INSERT INTO offers (title, offer_type, discount_value, is_active) VALUES ('Two', 'bogo', 5, 2)"));
  // The capture starts before the load, so that what is logged while the rows are read is kept.
  test::LogCapture logs;
  OffersNotifier& offers = loaded();
  ASSERT_EQ(offers.currentOffers().size(), 2);
  EXPECT_DOUBLE_EQ(offers.currentOffers()[0].discountValue, 0);
  EXPECT_TRUE(offers.currentOffers()[0].isActive);
  EXPECT_FALSE(offers.currentOffers()[1].isActive);
  EXPECT_TRUE(logs.contains(QStringLiteral("\"25:00\" is not a time of day")));
  // A time without leading zeros is accepted without complaint; only the hour 25 is reported.
  EXPECT_FALSE(logs.contains(QStringLiteral("\"9:5\" is not")));
}

TEST_F(OffersStoreTest, AnUnreadableTableIsTheErrorStateAndTheCartAppliesNothing) {
  QSqlDatabase db = test::runTask(DatabaseHelper::instance().database());
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec("DROP TABLE offers"));
  EXPECT_TRUE(loaded().state().hasError());
  CartNotifier& cart = ref.read(cartProvider);
  CartItem l;
  l.id = l.name = QStringLiteral("Tea");
  l.price = 100;
  cart.addItem(l);
  // The cart still answers while the offers are in the error state, and simply takes nothing off.
  EXPECT_DOUBLE_EQ(cart.offersDiscount(), 0);
}

TEST_F(OffersStoreTest, CartReadsSettingsOffersAndTheClock) {
  Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2025, 6, 1), QTime(10, 0))));
  OffersNotifier& offers = loaded();
  test::runTask(offers.addOffer(threshold(QStringLiteral("Ten off"), 10, true, 100)));
  OfferModel happy;
  happy.title = QStringLiteral("Morning");
  happy.offerType = OfferModel::kHappyHour;
  happy.discountValue = 50;
  happy.startTime = QStringLiteral("09:00");
  happy.endTime = QStringLiteral("11:00");
  test::runTask(offers.addOffer(happy));
  BusinessSettingsNotifier& settings = ref.read(businessSettingsProvider);
  // The settings are loaded before they are copied, so the change below starts from the stored
  // values.
  test::runTask(settings.loadSettings());
  BusinessSettingsModel s = settings.state();
  s.roundOff = true;
  s.discountSettings = QStringLiteral("2.5");
  settings.setState(s);

  CartNotifier& cart = ref.read(cartProvider);
  CartItem l;
  l.id = l.name = QStringLiteral("Cake");
  l.price = 1000.4;
  cart.addItem(l);
  const CartTotals t = cart.totals();
  // Both offers count: 10% of 1000.4 is 100.04, and the happy hour takes a flat 50 because 10:00
  // lies between 09:00 and 11:00.
  EXPECT_DOUBLE_EQ(t.offersDiscount, 100.04 + 50);
  // One name is reported although two offers apply; here it is the one stored first, which also
  // takes off more.
  EXPECT_EQ(t.appliedOfferName, QStringLiteral("Ten off"));
  EXPECT_DOUBLE_EQ(t.grandTotal, 848);  // 1000.4 - 150.04 - 2.5 = 847.86, rounded
  EXPECT_DOUBLE_EQ(cart.grandTotal(), t.grandTotal);

  // One minute past the end of the happy hour. The cart's items are untouched, so the lower
  // discount shows that the clock is read again on each question.
  Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2025, 6, 1), QTime(11, 1))));
  EXPECT_DOUBLE_EQ(cart.offersDiscount(), 100.04);
}

}  // namespace
}  // namespace tallimor
