// Moving a hall booking to the counter bills its charges with the cart.
#include "features/party_hall/logic/move_to_counter.h"

#include "core/state/provider_container.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/providers/cart_provider.h"
#include "features/party_hall/logic/booking_charges.h"
#include "features/shell/providers/navigation_providers.h"
#include "support/app_test.h"

namespace tallimor {
namespace {

class MoveToCounterTest : public test::AppTest {
 protected:
  // Writing each item as one line of text lets a single comparison check name, quantity, price,
  // category and order. A "-" marks an item without a category.
  QStringList cartLines() {
    QStringList out;
    for (const CartItem& i : ref.read(cartProvider).state())
      out << QStringLiteral("%1 x%2 @%3 %4").arg(i.name).arg(i.quantity).arg(i.price).arg(i.category.value_or("-"));
    return out;
  }
  ProviderContainer ref;
};

TEST_F(MoveToCounterTest, TheBookingsLinesReplaceEarlierHallLinesAndTheBookingIsLinked) {
  // The tea has no category, so it stands for the ordinary items that must survive when hall lines
  // are replaced.
  CartItem tea;
  tea.id = tea.name = "Tea";
  tea.price = 20;
  ref.read(cartProvider).addItem(tea);
  // This first move puts two hall lines beside the tea, so that the second move has something to
  // replace. Without the check for three items, the test could pass with nothing to remove.
  PartyHallCartModel earlier;
  earlier.hallName = "Old Hall";
  earlier.lineItems = QJsonArray{QJsonObject{{"name", "Balloons"}, {"price", 300}},
                                 QJsonObject{{"name", "Extra Time Hall Charge(min)"}, {"price", 500}}};
  moveBookingToCounter(ref, earlier);
  ASSERT_EQ(cartLines().size(), 3);

  // The lines come from the real charge code, not from hand-written ones. Three hours less the
  // free one make 120 minutes, so 2000, with four photos at 50 and the banner at 150.
  hall_charges::Inputs in;
  in.start = QTime(18, 0);
  in.end = QTime(21, 0);
  in.pricePerHour = 1000;
  in.settings = {{"freeTimeMins", 60}, {"hangingPhotosPrice", 50}, {"bannerPrice", 150}};
  in.decorations.enabled = in.decorations.hangingPhotos = in.decorations.banner = true;
  in.decorations.hangingPhotosCount = "4";
  PartyHallCartModel booking;
  booking.hallId = 2;
  booking.hallName = "Rose Hall";
  booking.date = "2025-06-14";
  booking.advance = 700;
  booking.lineItems = hall_charges::lineItems(in);
  // Starting from another page makes the switch to the counter visible at the end.
  ref.read(bottomNavIndexProvider).setState(kMorePage);
  const int undoBefore = ref.read(cartProvider).undoDepth();

  moveBookingToCounter(ref, booking);

  // The whole booking is kept beside the cart, with its hall id and its advance of 700, which do
  // not show in the cart lines.
  EXPECT_EQ(ref.read(partyHallCartProvider).state(), booking);
  // Each new line goes on top, so the charge lines come out reversed.
  EXPECT_EQ(cartLines(), QStringList({"Happy Birthday Banner x1 @150 Party Hall", "Hanging Photos x4 @50 Party Hall",
                                      "Extra Time Hall Charge(min) x1 @2000 Party Hall", "Tea x1 @20 -"}));
  // Two old hall lines go and three new ones come, so undoing the move takes five steps.
  EXPECT_EQ(ref.read(cartProvider).undoDepth(), undoBefore + 2 + 3);  // one snapshot per removal and per addition
  EXPECT_EQ(ref.read(bottomNavIndexProvider).state(), kCounterPage);
  for (const CartItem& i : ref.read(cartProvider).state()) {
    if (i.category != QStringLiteral("Party Hall")) continue;
    // Hall lines are billed at the price they came with, so no tax may be added to them at the
    // counter.
    EXPECT_EQ(i.taxPercentage, 0);
    EXPECT_FALSE(i.isTaxInclusive);
    EXPECT_EQ(i.id, i.name);
  }
}

}  // namespace
}  // namespace tallimor
