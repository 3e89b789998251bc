// Parking the bill from the counter, over the real cart and held-bill stores.
#include "features/counter/logic/counter_holds.h"

#include "core/state/provider_container.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "support/app_test.h"

namespace tallimor {
namespace {

// The name doubles as the id, so lines with different names stay separate lines in the cart.
CartItem line(const QString& name, double price) {
  CartItem l;
  l.id = name;
  l.name = name;
  l.price = price;
  return l;
}

// Each test gets its own provider container, so cart, held bills and served table start afresh and
// are shared by the calls within that test.
class CounterHoldsTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ref = std::make_unique<ProviderContainer>();
  }
  void TearDown() override {
    ref.reset();
    AppTest::TearDown();
  }
  CartNotifier& cart() { return ref->read(cartProvider); }
  const QList<HoldOrder>& holds() { return ref->read(holdOrderProvider).state(); }
  auto& served() { return ref->read(activeTableProvider); }

  std::unique_ptr<ProviderContainer> ref;
};

TEST_F(CounterHoldsTest, HoldParksUnderTheServedTableOrWalkIn) {
  EXPECT_EQ(counter_holds::performHold(*ref), "");  // an empty cart parks nothing
  EXPECT_TRUE(holds().isEmpty());

  cart().restoreCart({line("Tea", 20)});
  EXPECT_EQ(counter_holds::performHold(*ref), "Order for Walk-in put on hold!");
  cart().restoreCart({line("Bun", 5)});
  // A table name that is present but empty is treated like no table at all: the bill goes to
  // Walk-in.
  served().setState(QString(""));
  EXPECT_EQ(counter_holds::performHold(*ref), "Order for Walk-in put on hold!");
  ASSERT_EQ(holds().size(), 1);  // the second Walk-in bill joins the first
  EXPECT_EQ(holds()[0].items.size(), 2);

  // A named table opens a second held bill. Its name is stored as the customer name while the
  // table number stays unset, and holding empties both the cart and the served table.
  cart().restoreCart({line("Cake", 300)});
  served().setState(QString("Table-01"));
  EXPECT_EQ(counter_holds::performHold(*ref), "Order for Table-01 put on hold!");
  ASSERT_EQ(holds().size(), 2);
  EXPECT_EQ(holds()[1].customerName, "Table-01");
  EXPECT_EQ(holds()[1].tableNo, std::nullopt);
  EXPECT_TRUE(cart().state().isEmpty());
  EXPECT_EQ(served().state(), std::nullopt);
}

TEST_F(CounterHoldsTest, ChoosingATableParksAFullCartOrServesIt) {
  // The cart decides what choosing a table means. With three lines in it they are parked under
  // that table, and no table is left as served.
  cart().restoreCart({line("A", 1), line("B", 2), line("C", 3)});
  const auto parked = counter_holds::chooseTable(*ref, "Main Space Table-01");
  EXPECT_TRUE(parked.parked);
  EXPECT_EQ(parked.message, "Items assigned to Main Space Table-01 and put on hold!");
  ASSERT_EQ(holds().size(), 1);
  EXPECT_EQ(holds()[0].customerName, "Main Space Table-01");
  EXPECT_EQ(holds()[0].items.size(), 3);
  EXPECT_TRUE(cart().state().isEmpty());
  EXPECT_EQ(served().state(), std::nullopt);

  // Parking has emptied the cart, so the same call now makes T-2 the served table and adds no held
  // bill.
  const auto chosen = counter_holds::chooseTable(*ref, "T-2");
  EXPECT_FALSE(chosen.parked);
  EXPECT_EQ(chosen.message, "Selected T-2. Table is now fixed for this order.");
  EXPECT_EQ(served().state(), "T-2");
  EXPECT_EQ(holds().size(), 1);
}

// Deleting everything covers held bills and cart, but the served table keeps its value.
TEST_F(CounterHoldsTest, DeleteAllClearsTheCartEvenWithNothingHeld) {
  cart().restoreCart({line("Tea", 20)});
  served().setState(QString("Table-01"));
  EXPECT_EQ(counter_holds::deleteAll(*ref), "All hold items and cart deleted.");
  EXPECT_TRUE(cart().state().isEmpty());
  EXPECT_TRUE(holds().isEmpty());
  EXPECT_EQ(served().state(), "Table-01");
}

}  // namespace
}  // namespace tallimor
