/*
 * Parks, drops or assigns the bill being built by passing it between three providers: the cart,
 * the served table and the held bills. Parking hands the lines and the total to the held bills
 * first and only then clears the cart, since afterwards there is nothing left to park. The resumed
 * bill is closed once its lines have moved, and the served table is released last.
 */
#include "features/counter/logic/counter_holds.h"

#include "core/state/provider_container.h"
#include "features/counter/logic/held_bills_rules.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"

namespace tallimor::counter_holds {

QString performHold(ProviderContainer& ref) {
  auto& cart = ref.read(cartProvider);
  if (cart.state().isEmpty()) return {};
  auto& served = ref.read(activeTableProvider);
  // The label is taken while the table is still served; the closing message needs it after the
  // table is released.
  const QString label = held::holdLabel(served.state());
  ref.read(holdOrderProvider).holdCart(cart.state(), label, QString(), cart.grandTotal());
  cart.clearCart();
  ref.read(holdOrderProvider).closeResumed();
  served.setState(std::nullopt);
  return QStringLiteral("Order for ") + label + QStringLiteral(" put on hold!");
}

QString deleteAll(ProviderContainer& ref) {
  ref.read(holdOrderProvider).clearAll();
  ref.read(cartProvider).clearCart();
  ref.read(holdOrderProvider).closeResumed();
  return QStringLiteral("All hold items and cart deleted.");
}

TableChoice chooseTable(ProviderContainer& ref, const QString& fullName) {
  auto& cart = ref.read(cartProvider);
  auto& served = ref.read(activeTableProvider);
  // With no lines nothing is parked, so the resumed bill is left as it is.
  if (cart.state().isEmpty()) {
    served.setState(fullName);
    return {false, QStringLiteral("Selected ") + fullName + QStringLiteral(". Table is now fixed for this order.")};
  }
  ref.read(holdOrderProvider).holdCart(cart.state(), fullName, QString(), cart.grandTotal());
  cart.clearCart();
  ref.read(holdOrderProvider).closeResumed();
  served.setState(std::nullopt);
  return {true, QStringLiteral("Items assigned to ") + fullName + QStringLiteral(" and put on hold!")};
}

}  // namespace tallimor::counter_holds
