#pragma once

#include "features/counter/models/cart_item.h"
#include "features/products/models/product.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace tallimor {

// A bill the cashier cannot complete as entered: one alert, nothing saved.
struct CheckoutRefusal {
  QString title;
  QString text;
  // The alert's "OK" puts the cursor back in the phone field.
  bool focusPhone = false;
  // A text with amounts or names in it: its words with %1, %2... and the
  // values, so the sheet can show the words in the cashier's language. Empty
  // for a text of words only.
  QString pattern;
  QStringList args;
  bool operator==(const CheckoutRefusal&) const = default;
};

// What the cashier typed on the checkout sheet, as typed.
struct CheckoutEntries {
  QString name;
  QString phone;
  QString address;
  std::optional<QString> paymentMode;
  bool isPickup = true;
  QString cashText;
  QString splitUpiText;
  QString upiId;
  QString upiName;
  QString merchantId;
  bool requireAdvance = false;
  QString advanceText;
};

struct WalletHolder {
  qint64 customerId = 0;
  QString name;
  QString idNumber;
  QString phone;
  double balance = 0;
};

// The amounts a bill is saved with once its payment passed.
struct SettledPayment {
  QString mode;
  double advance = 0;
  double amountDue = 0;
  double cashReceived = 0;
  double upiPart = 0;
  bool operator==(const SettledPayment&) const = default;
};

// A typed amount: 0 when empty or not a number.
double readAmount(const QString& text);

// Refuses the first line that has fewer unexpired items in stock than the
// line sells. Products that do not track expiry, or whose expiry record
// cannot be read, never hold a bill back.
std::optional<CheckoutRefusal> checkExpiry(const QList<CartItem>& lines, const QList<Product>& products,
                                           const QDateTime& now);

// The phone, UPI and amount rules of a bill, in the order the cashier meets
// them. `wallet` is the holder the sheet found, after its look-up.
std::variant<CheckoutRefusal, SettledPayment> checkPayment(const CheckoutEntries& entries, double grandTotal,
                                                           const std::optional<WalletHolder>& wallet,
                                                           const QString& currency);

}  // namespace tallimor
