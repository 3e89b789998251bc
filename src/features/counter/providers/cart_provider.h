#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/counter/models/cart_item.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace tallimor {

class ProviderContainer;
struct BusinessSettingsModel;
struct OfferModel;

// Every money figure of the cart, worked out in one pass over the lines.
struct CartTotals {
  double subtotal = 0;
  double exclusiveGst = 0;  // tax added on top of the prices
  double inclusiveGst = 0;  // tax contained in the prices of inclusive lines
  double gst = 0;
  double settingDiscount = 0;  // the discount setting's share of `discount`
  double offersDiscount = 0;
  double discount = 0;
  double deliveryFee = 0;
  double packingFee = 0;
  double serviceFee = 0;
  double othersFee = 0;
  double grandTotal = 0;
  std::optional<QString> appliedOfferName;

  bool operator==(const CartTotals&) const = default;
};

// Whether a line's price contains its tax: the product's tags decide, the
// line's flag only when the tags say nothing.
bool isInclusiveLine(const CartItem& line);

// The amount a setting text stands for on `base`: the first well-formed number
// in it ("Rs. 25" is 25), a percentage of `base` when the text holds "%". "-",
// an empty text or a text without a number is 0; never negative.
double parseSettingAmount(const QString& setting, double base);

// The totals of `lines` under the given settings and offers at time of day `now`.
CartTotals computeCartTotals(const QList<CartItem>& lines, const BusinessSettingsModel& settings,
                             const QList<OfferModel>& offers, const QTime& now);

// The bill being built at the counter. Every change replaces the list whole, so
// watchers are told, and first pushes a snapshot for undo (at most 50 kept).
// Operations on an id that no line has leave the cart as it was.
class CartNotifier : public StateNotifier<QList<CartItem>> {
 public:
  static constexpr int kMaxUndo = 50;

  // `ref` gives the settings and offers the totals read; without it the totals
  // use the default settings and no offers.
  explicit CartNotifier(ProviderContainer* ref = nullptr);

  void addItem(CartItem line);
  void setItemQuantity(const QString& id, CartItem line, qint64 quantity);
  void updateItemQuantity(const QString& id, qint64 quantity, std::optional<QString> internalNotes = std::nullopt);
  void decreaseQuantity(const QString& id);
  void removeItem(const QString& id);
  void clearCart();
  // Puts a held or reopened bill's lines in the cart; takes no snapshot.
  void restoreCart(QList<CartItem> lines);
  void undo();
  int undoDepth() const { return int(history_.size()); }
  // The ids of the lines an undo could bring back.
  QSet<QString> idsInHistory() const;

  void updateNote(const QString& id, const QString& note);
  // Sets the text; on a foil balloon line the letters become the quantity at 30 each.
  void updateCustomText(const QString& id, const QString& text);
  void updatePickupDate(const QString& id, const QDateTime& date);
  void updatePickupTime(const QString& id, const QString& time);
  void updateDesigningCharge(const QString& id, double charge);
  void updateReference(const QString& id, const QString& reference);
  void updateReferenceImageBase64(const QString& id, const QString& base64);
  void updateVoiceNoteUrl(const QString& id, const QString& url);
  void updateModifiers(const QString& id, std::optional<QString> modifier, std::optional<double> price);
  void updateVoiceDetails(const QString& id, const QString& customText, std::optional<double> designingCharge,
                          std::optional<QDateTime> pickupDate, std::optional<QString> pickupTime);
  // Moves a daily product's line to the other session, merging into a line
  // already there.
  void updateDailySession(const QString& id, const QString& session);

  // The figures from the current lines, the business settings, the offers
  // (none while they load or failed) and the clock.
  CartTotals totals() const;
  double subtotal() const { return totals().subtotal; }
  double exclusiveGst() const { return totals().exclusiveGst; }
  double inclusiveGst() const { return totals().inclusiveGst; }
  double gst() const { return totals().gst; }
  double discount() const { return totals().discount; }
  double offersDiscount() const { return totals().offersDiscount; }
  double deliveryFee() const { return totals().deliveryFee; }
  double packingFee() const { return totals().packingFee; }
  double serviceFee() const { return totals().serviceFee; }
  double othersFee() const { return totals().othersFee; }
  double grandTotal() const { return totals().grandTotal; }
  std::optional<QString> appliedOfferName() const { return totals().appliedOfferName; }

 private:
  void snapshot();
  int indexOf(const QString& id) const;
  // Changes the first line with `id` in place and publishes; nothing when absent.
  template <typename F>
  void editLine(const QString& id, F change);

  ProviderContainer* ref_;
  QList<QList<CartItem>> history_;
};

// Customer details carried from a reopened bill into the next checkout.
struct DraftCustomerInfo {
  QString customerName;
  QString customerPhone;
  QString address;
  std::optional<double> advance;
  QString paymentMode;

  bool operator==(const DraftCustomerInfo&) const = default;
};

class DraftCustomerNotifier : public StateNotifier<std::optional<DraftCustomerInfo>> {
 public:
  void clear() { setState(std::nullopt); }
};

extern const Provider<CartNotifier> cartProvider;
extern const Provider<DraftCustomerNotifier> draftCustomerProvider;
// The id of the stored bill the cart is editing; none for a new bill.
extern const Provider<StateNotifier<std::optional<qint64>>> editingOrderIdProvider;

}  // namespace tallimor
