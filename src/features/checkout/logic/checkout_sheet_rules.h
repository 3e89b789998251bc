#pragma once

#include "features/counter/models/cart_item.h"
#include "features/customers/models/customer.h"
#include "features/products/models/category.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <optional>

namespace tallimor {

// Up to five customers whose name or number holds what is typed, in list order.
QList<Customer> nameSuggestions(const QList<Customer>& customers, const QString& typedName);
QList<Customer> phoneSuggestions(const QList<Customer>& customers, const QString& typedPhone);

// The customer a full 10-digit phone names, for filling an empty name field.
std::optional<Customer> customerForPhone(const QList<Customer>& customers, const QString& typedPhone,
                                         const QString& typedName);

struct CustomerStatusLine {
  enum class Tone { Existing, Clash, New };
  QString text;
  Tone tone = Tone::New;
  bool operator==(const CustomerStatusLine&) const = default;
};
// What the bill will do with the typed customer; none when there is nothing to say.
std::optional<CustomerStatusLine> customerStatusLine(const QList<Customer>& customers, const QString& phone,
                                                     const QString& name);

// The advance the cart's categories ask for. A line's category text finds its
// category in the singular or the plural ("Cake" finds "Cakes"). Unrounded.
double requiredAdvance(const QList<CartItem>& lines, const QList<Category>& categories);

// A hall booking's advance: 5000 → "5000", 2500.5 → "2500.50".
QString bookingAdvanceText(double advance);
// The shortest text that still shows a fraction: 500 → "500.0", 12.25 → "12.25".
// A reopened bill's advance and the advance tag are written so.
QString shortestDecimalText(double value);

// The modes the shop takes, from its comma-separated list: "cash", "credit"
// and "split pay" in any case read as those modes; "Wallet" is offered exactly
// when the wallet module is on. An empty list offers the built-in five.
QStringList offeredPaymentModes(const QString& settingsText, bool walletModule);
// "Cash" when offered, else the first mode; none when nothing is offered.
std::optional<QString> defaultPaymentMode(const QStringList& modes);

// The counts a wedge reader (a card or barcode reader that types) is told
// from a person by: fast keys gather into one code, and an Enter soon after
// sends it.
class WedgeReader {
 public:
  static constexpr qint64 kGatherGapMs = 150;
  static constexpr qint64 kReaderGapMs = 80;
  static constexpr qint64 kEnterWindowMs = 400;
  static constexpr qsizetype kMinCodeLength = 3;

  // A typed character at `nowMs`; answers the code to show in the wallet
  // field when the keys came as fast as a reader types (3 or more), else none.
  // `customerFieldFocused` keeps a person typing a name from being read as a card.
  std::optional<QString> key(const QString& text, qint64 nowMs, bool customerFieldFocused);
  // Enter at `nowMs`: the gathered code when it came from a reader (trimmed,
  // not empty); the buffer is emptied then.
  std::optional<QString> enter(qint64 nowMs);

 private:
  QString buffer_;
  qint64 lastKeyMs_ = 0;
  bool anyKey_ = false;
};

}  // namespace tallimor
