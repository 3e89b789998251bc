#pragma once

#include "features/counter/models/cart_item.h"
#include "features/products/models/category.h"
#include "features/products/models/product.h"

#include <QList>
#include <QString>
#include <QTime>
#include <QVariantMap>
#include <optional>

namespace tallimor {

struct BusinessSettingsModel;
struct CartTotals;

// The rules of the sales counter that need no widgets: which lines are cakes
// or daily products, when Enter and the Receipt button may open the checkout,
// which camera scans count, what a scanned code becomes, and the figures of
// the totals panel. The counter's widgets only bind these.
namespace counter {

// A cake line: its category (by id or by name) is named "cake" or "cakes".
bool isStrictCake(const CartItem& line, const QList<Category>& categories);
bool isDailyProduct(const CartItem& line, const QList<Category>& categories);
// The id of the cart's first cake line, empty when there is none.
QString firstCakeLineId(const QList<CartItem>& lines, const QList<Category>& categories);

// --- checkout gates --------------------------------------------------------

// An Enter within this of the last scan ends the scanned code.
inline constexpr qint64 kScanEnterGuardMs = 800;
bool scanGuarded(qint64 nowMs, qint64 lastScanMs);

enum class Gate {
  PassOn,   // not the counter's key: the enclosing screen may have it
  Swallow,  // taken and nothing happens
  Warn,     // the one-time review warning
  Open,     // the checkout opens
};
// Enter: after the scan guard, as the Receipt button.
Gate enterGate(const QList<CartItem>& lines, const QList<Category>& categories, qint64 nowMs, qint64 lastScanMs,
               bool reviewed);
// The Receipt button: writing typed on a line asks for one review first.
Gate receiptGate(const QList<CartItem>& lines, const QList<Category>& categories, bool reviewed);
// A checkout asked for by another screen: never right after a scan, and never
// for an empty cart (there would be nothing to bill).
bool triggerOpens(const QList<CartItem>& lines, qint64 nowMs, qint64 lastScanMs);

// --- camera scans ----------------------------------------------------------

// The camera reads the code under it many times a second: the same code
// counts again only after 2 s, any code only 500 ms after the last one taken.
class CameraScanDebounce {
 public:
  static constexpr qint64 kSameCodeMs = 2000;
  static constexpr qint64 kAnyCodeMs = 500;
  explicit CameraScanDebounce(qint64 createdAtMs) : lastMs_(createdAtMs) {}
  // True when `code` is taken; it becomes the last code.
  bool accept(const QString& code, qint64 nowMs);

 private:
  qint64 lastMs_;
  QString lastCode_;
};

// What a code scanned at the counter becomes.
struct ScanPlan {
  enum class Kind { Ignore, NotFound, Add, AskSession };
  Kind kind = Kind::Ignore;
  CartItem line;     // Add: the line to add
  Product product;   // the product found
  QString baseName;  // AskSession: the daily product's name without its session
  bool daily = false;
};
// `products` and `categories` are empty while they load. `session` is the
// session suggested for the hour.
ScanPlan planScan(const QString& code, const QList<Product>& products, const QList<Category>& categories,
                  const QList<CartItem>& cart, const QString& session);
// A daily product's line in `session`.
CartItem dailyLine(const Product& p, const QList<Category>& categories, const QString& session);

// --- the line card ---------------------------------------------------------

// The name as a card shows it: a trailing price ("Cake ₹450") taken off.
QString displayName(const QString& name);
// Money as the counter writes it: the currency symbol, then the amount.
QString money(double amount, int decimals = 2);
// A typed amount; 0 when the text is not a number.
double numberOrZero(const QString& text);

struct TextAndCaret {
  QString text;
  int caret = 0;
};
// A quick text chip replaces the selection [start, end) with the chip's text
// and a space; a negative start means no selection (the end of the text).
TextAndCaret insertQuickText(const QString& text, int start, int end, const QString& chip);

// The pick-up time stored as "4:30 PM" or "16:30"; nothing when unreadable.
std::optional<QTime> parsePickupTime(const QString& text);

struct ModifierOption {
  QString name;
  QString priceText;  // as stored
  double price = 0;
};
// The modifiers of the line's category (found by id or by name, letter case
// aside); none when the category is unknown.
QList<ModifierOption> modifierOptions(const CartItem& line, const QList<Category>& categories,
                                      const QList<QVariantMap>& modifiers);

// --- the quantity box ------------------------------------------------------

// A quantity typed while the box has focus that applies at once.
std::optional<qint64> liveQuantity(const QString& text, qint64 current);
enum class QuantityCommit { Reset, Change, Remove, Keep };
QuantityCommit commitQuantity(const QString& text, qint64 current, qint64* value);

// --- the totals panel ------------------------------------------------------

struct TaxRow {
  QString label;
  double amount = 0;
  bool operator==(const TaxRow&) const = default;
};
// The tax split by rate, rows adding up to the cart's tax.
QList<TaxRow> taxRows(const QList<CartItem>& lines, double gst, const BusinessSettingsModel& settings);
QString discountLabel(const CartTotals& totals, const BusinessSettingsModel& settings);
// The total the counter shows once a party-hall advance is taken off.
double netGrandTotal(double grandTotal, std::optional<double> advance);

// A customer field handed on from another screen: an empty value never
// clears what the field holds.
QString filledField(const QString& current, const QString& incoming);

}  // namespace counter
}  // namespace tallimor
