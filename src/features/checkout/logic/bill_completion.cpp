#include "features/checkout/logic/bill_completion.h"

#include "core/network/connection_status.h"
#include "core/platform/clock.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "features/checkout/logic/bill_effects.h"
#include "features/checkout/logic/bill_number_ledger.h"
#include "features/checkout/logic/bill_number_reservation.h"
#include "features/checkout/logic/bill_numbering.h"
#include "features/checkout/logic/bill_record.h"
#include "features/checkout/providers/party_hall_cart_provider.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/customers/providers/customer_provider.h"
#include "features/orders/providers/order_stock_effects.h"
#include "features/orders/providers/orders_provider.h"
#include "features/orders/providers/owed_stock_effects.h"
#include "features/products/providers/products_provider.h"

#include <exception>

namespace tallimor {

namespace {

CompletionResult refusal(CheckoutRefusal r) { return CompletionResult(std::in_place_index<0>, std::move(r)); }
CompletionResult refusal(const QString& text) {
  return refusal(CheckoutRefusal{QStringLiteral("Error"), text});
}

std::optional<QString> hallText(ProviderContainer& ref) {
  const auto& booking = ref.read(partyHallCartProvider).state();
  if (booking) return partyHallText(*booking);
  return ref.read(editedPartyHallDetailsProvider).state();
}

QString editedStatus(const QList<OrderModel>& orders, qint64 id) {
  for (const OrderModel& o : orders)
    if (o.id == id) return o.status.isEmpty() ? QStringLiteral("Pending") : o.status;
  return QStringLiteral("Pending");
}

// The checks and the record, up to the order store. Throws on faults that are
// not refusals; the caller turns those into one alert.
QCoro::Task<CompletionResult> complete(ProviderContainer& ref, CheckoutInput input) {
  const QDateTime now = Clock::instance().now();
  auto& cart = ref.read(cartProvider);
  const QList<CartItem> lines = cart.state();
  const QList<Product> products = ref.read(productsProvider).currentProducts();
  if (auto r = checkExpiry(lines, products, now)) co_return refusal(*r);

  const CartTotals totals = cart.totals();
  auto paid = checkPayment(input.entries, totals.grandTotal, input.wallet, activeCurrencySymbol);
  if (auto* r = std::get_if<CheckoutRefusal>(&paid)) co_return refusal(*r);
  const SettledPayment payment = std::get<SettledPayment>(paid);

  co_await ref.read(businessSettingsProvider).loadUnlessCurrent();
  const bool offline = ref.read(connectionStatusProvider).state() == ConnectionDotStatus::offline;

  const std::optional<qint64> editingId = ref.read(editingOrderIdProvider).state();
  // Read off the list here and not held: the store adds the bill to its list
  // in place only when no one else holds it.
  std::optional<QString> keptNumber;
  QString status = QStringLiteral("Pending");
  std::optional<QString> oldLines;  // an edit moves stock by the difference
  if (editingId) {
    const QList<OrderModel> orders = ref.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>{});
    // Its number, status and lines are read off the store's copy: without one
    // the edit would be numbered and pended as a new bill and take its stock again.
    if (std::none_of(orders.begin(), orders.end(), [&](const OrderModel& o) { return o.id == *editingId; }))
      co_return refusal(kEditedBillNotHeld);
    keptNumber = keptBillNumber(orders, editingId);
    status = editedStatus(orders, *editingId);
    for (const OrderModel& o : orders)
      if (o.id == *editingId) oldLines = o.itemsJson;
  }
  CompletedBill bill;
  // A new bill's offline sequence goes in the write that queues it; an edit
  // is stored elsewhere, so its new number's sequence is stored first.
  QJsonObject storeWithBill;
  if (keptNumber) {
    bill.number = *keptNumber;
  } else {
    auto reserved =
        co_await reserveBillNumber(ref, offline, now, editingId ? SequenceWrite::Now : SequenceWrite::WithBill);
    if (auto* r = std::get_if<CheckoutRefusal>(&reserved)) co_return refusal(*r);
    bill.number = std::get<ReservedBillNumber>(reserved).number;
    bill.takenNumber = std::get<ReservedBillNumber>(reserved).taken;
    storeWithBill = std::get<ReservedBillNumber>(reserved).storeWithBill;
  }

  const QString activeTable = ref.read(activeTableProvider).state().value_or(QString());
  QString displayName = customerDisplayName(input.entries.name, activeTable);
  try {
    const QList<Customer> customers = ref.read(customerProvider).state().valueOrNull().value_or(QList<Customer>{});
    displayName = distinctCustomerName(displayName, input.entries.phone, customers);
  } catch (const std::exception& e) {
    TWARN(lcUi) << "Customer name check failed: " << e.what();
  }

  BillTagsInput tags;
  tags.advance = payment.advance;
  tags.partyHallText = hallText(ref);
  tags.activeTable = activeTable;
  tags.phone = input.entries.phone;
  tags.address = input.entries.address;
  tags.isPickup = input.entries.isPickup;
  tags.offerName = totals.appliedOfferName;

  BillRecordInput record;
  record.tokenNumber = ref.read(billNumberLedgerProvider).known().nextToken(now.date());
  record.orderNumber = bill.number;
  record.entries = input.entries;
  record.payment = payment;
  record.wallet = input.wallet;
  // The customer's own name goes on the bill; the "-n" only tells records apart.
  record.displayName = customerDisplayName(input.entries.name, activeTable);
  record.subtotal = totals.subtotal;
  record.discount = totals.discount;
  record.gst = totals.gst;
  record.grandTotal = totals.grandTotal;
  record.tags = billTags(tags);
  record.status = status;
  record.createdAt = now;
  record.lines = lines;
  // A new bill's id is given here, so its text is written whole once.
  if (!editingId) record.id = Clock::instance().nowMs();
  BillOrder made = buildBillOrder(record);
  QJsonObject& order = made.map;

  // Built before this bill owes stock, so that what it takes over from a
  // stopped run is never this bill's.
  ref.read(orderStockEffectsProvider);
  QJsonObject owedStock = owed_stock::saleEntry(bill.number, stockChangesByName(lines, oldLines));
  // The bill is on disk before anything else happens to the counter; a new
  // one with the stock it owes, in one write.
  auto& store = ref.read(ordersProvider);
  std::optional<QString> error;
  if (editingId) {
    error = co_await store.updateFullOrder(*editingId, order);
  } else if ((error = store.createOrder(order, owed_stock::withNoted(storeWithBill, owedStock), made.text))) {
    *error = QStringLiteral("Could not save the bill: ") + *error;
  }
  if (error) {
    // The number stays used up: giving it again could clash with a copy that
    // did reach somewhere before the failure.
    if (bill.number != keptNumber)
      TWARN(lcSync) << "Bill number " << bill.number << " was not used; the bill was not saved";
    co_return refusal(*error);
  }
  // An edit is stored apart from the preferences: what it moves is owed
  // right after. A move that could not be owed is made from memory.
  const bool owed = editingId ? owed_stock::note(owedStock) : owed_stock::isNoted(owed_stock::refOf(owedStock));
  if (!owed) owedStock.remove(QStringLiteral("ref"));
  bill.owedStock = owedStock;
  if (editingId) {
    ref.read(editingOrderIdProvider).setState(std::nullopt);
    ref.read(billNumberLedgerProvider).saved(OrderModel::fromJson(order));
  }

  bill.order = order;
  bill.token = record.tokenNumber;
  bill.offline = offline;
  bill.editedId = editingId;
  bill.displayName = displayName;
  bill.payment = payment;
  bill.lines = lines;
  bill.totals = totals;
  co_return CompletionResult(std::in_place_index<1>, std::move(bill));
}

}  // namespace

QCoro::Task<CompletionResult> completeBill(ProviderContainer& ref, CheckoutInput input) {
  QString failure;
  try {
    co_return co_await complete(ref, std::move(input));
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  TWARN(lcUi) << "Bill completion failed: " << failure;
  co_return refusal(QStringLiteral("Could not complete the bill: ") + failure);
}

bool CheckoutGuard::tryStart(qint64 nowMs) {
  if (lastStart_ && nowMs - *lastStart_ < kMinGapMs) return false;
  lastStart_ = nowMs;
  if (running_) return false;
  running_ = true;
  return true;
}

}  // namespace tallimor
