/*
 * Puts a hall booking on the bill by storing it as the linked booking, swapping the cart's old
 * "Party Hall" lines for its charges and opening the counter page.
 */
#include "features/party_hall/logic/move_to_counter.h"

#include "core/state/provider_container.h"
#include "core/utils/json_read.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/providers/cart_provider.h"
#include "features/shell/providers/navigation_providers.h"

namespace tallimor {

void moveBookingToCounter(ProviderContainer& ref, PartyHallCartModel booking) {
  // Taken before the move below, after which `booking` must not be read.
  const QJsonArray lines = booking.lineItems;
  ref.read(partyHallCartProvider).setState(std::move(booking));

  auto& cart = ref.read(cartProvider);
  // Ids are gathered first, so no line is removed while the loop still walks the cart's state.
  QStringList stale;
  for (const CartItem& item : cart.state())
    if (item.category == QStringLiteral("Party Hall")) stale << item.id;
  for (const QString& id : stale) cart.removeItem(id);

  for (const QJsonValue& v : lines) {
    const QJsonObject charge = v.toObject();
    CartItem item;
    item.id = json::readText(charge.value(QLatin1String("name"))).value_or(QString());
    item.name = item.id;
    const QJsonValue rate = charge.value(QLatin1String("rate"));
    // A `rate` of 0 still counts; `price` is used only when `rate` is missing or null.
    item.price = json::readReal(rate.isUndefined() || rate.isNull() ? charge.value(QLatin1String("price")) : rate, 0);
    item.quantity = json::readWhole(charge.value(QLatin1String("qty")), 1);
    item.category = QStringLiteral("Party Hall");
    item.taxPercentage = 0;
    item.isTaxInclusive = false;
    cart.addItem(std::move(item));
  }
  // "Move to Counter" shows the counter, where the booking is paid.
  ref.read(bottomNavIndexProvider).setState(kCounterPage);
}

}  // namespace tallimor
