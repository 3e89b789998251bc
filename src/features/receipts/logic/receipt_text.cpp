/*
 * Turns stored amounts and item names into receipt text, and finds in the order list what a bill's
 * own data may lack: the customer's phone, the date of an advance and the credit open on other
 * bills. Lookups try the bill's "|"-separated tags before the stored orders, and follow a balance
 * receipt back to its first bill by number. The credit sum has two forms: the one taking lists
 * does the work, the one taking the container reads the current lists and passes them on.
 */
#include "features/receipts/logic/receipt_text.h"

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/utils/paise.h"
#include "features/counter/models/cart_item.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/customers/logic/customer_names.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace tallimor {

namespace {

// Values of every tag `prefix` in `tags`, each trimmed, in order.
QStringList tagValues(const std::optional<QString>& tags, const QString& prefix) {
  // The prefix test is case-sensitive and runs on the trimmed part: with prefix "ORIG_INV:", "
  // ORIG_INV: 12 |x" yields "12". A tag without a value stays in the list as an empty string,
  // which firstTag depends on.
  QStringList out;
  if (!tags) return out;
  for (const QString& part : tags->split(QLatin1Char('|'))) {
    const QString t = part.trimmed();
    if (t.startsWith(prefix)) out << t.mid(prefix.size()).trimmed();
  }
  return out;
}

// Steps over empty values, unlike firstTag, so a blank phone tag does not hide a filled one behind
// it.
std::optional<QString> firstNonEmptyTag(const std::optional<QString>& tags, const QString& prefix) {
  for (const QString& v : tagValues(tags, prefix))
    if (!v.isEmpty()) return v;
  return std::nullopt;
}

// The first tag's value, empty or not: an empty first "ORIG_INV:" ends a search.
std::optional<QString> firstTag(const std::optional<QString>& tags, const QString& prefix) {
  const QStringList values = tagValues(tags, prefix);
  if (values.isEmpty()) return std::nullopt;
  return values.first();
}

// The pointer leads into `orders`, so it holds only while that list lives unchanged. With
// duplicate numbers the first order wins; null means no match.
const OrderModel* findOrder(const QList<OrderModel>& orders, const QString& number) {
  for (const OrderModel& o : orders)
    if (o.orderNumber == number) return &o;
  return nullptr;
}

std::optional<QString> phoneOf(const OrderModel& order) {
  if (order.customerPhone) {
    const QString p = order.customerPhone->trimmed();
    if (!p.isEmpty()) return p;
  }
  return firstNonEmptyTag(order.specialInstructions, order_tags::kPhone);
}

// The number of a balance receipt's first bill, from the given tags, else
// from the stored order of the bill.
QString firstBillNumber(const std::optional<QString>& tags, const OrderModel* order) {
  // A tag that is there but empty returns here with an empty number; the stored order is asked
  // only when `tags` has no such tag at all.
  if (auto v = firstTag(tags, order_tags::kOrigInv)) return *v;
  if (order) return firstTag(order->specialInstructions, order_tags::kOrigInv).value_or(QString());
  return {};
}

// Keeps ASCII digits alone, so "+91 98-76" becomes "919876". A phone without digits gives an empty
// string, which matches() takes as no phone.
QString phoneDigits(const std::optional<QString>& phone) {
  QString out;
  if (!phone) return out;
  for (QChar c : *phone)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
  return out;
}

bool equalsFolded(QStringView text, QLatin1StringView word) {
  // Folding keeps the length: the size test spares most words of a long history the compare.
  const QStringView t = text.trimmed();
  return t.size() == word.size() && t.compare(word, Qt::CaseInsensitive) == 0;
}

struct CustomerKey {
  QString digits;
  QString name;  // trimmed, lower case; empty for none
};

// When both sides have digits the phone alone decides, so two customers of one name but different
// phones stay apart. The name counts just when one side lacks digits, and an empty key name
// matches nobody.
bool matches(const CustomerKey& key, const std::optional<QString>& phone, QStringView name) {
  if (!key.digits.isEmpty() && phone) {
    const QString digits = phoneDigits(phone);
    if (!digits.isEmpty()) return phonesMatch(key.digits, digits);
  }
  return !key.name.isEmpty() && name.trimmed().compare(key.name, Qt::CaseInsensitive) == 0;
}

void takeLater(std::optional<QDateTime>& held, const QDateTime& at) {
  if (!held || at > *held) held = at;
}

}  // namespace

QString formatFixed(double amount, int decimals) { return fixedText(amount, decimals); }

QString formatPrice(double amount, bool showDecimal) {
  if (amount == 0) return showDecimal ? QStringLiteral("0.00") : QStringLiteral("0");
  // Without decimals a whole amount loses its ".00", never its paise: change
  // of 607.60 is not 608.
  QString text = formatFixed(amount, 2);
  if (!showDecimal && text.endsWith(QLatin1String(".00"))) text.chop(3);
  return text;
}

QString cleanItemName(const std::optional<QString>& value) {
  if (!value) return {};
  // Brackets go only when they end the name and hold nothing but blanks: "Tea ( )" becomes "Tea",
  // "Tea (Large)" stays.
  static const QRegularExpression emptyBrackets(QStringLiteral("\\s*\\(\\s*\\)$"));
  QString s = value->trimmed();
  s.replace(QStringLiteral("\\n"), QStringLiteral(" "));
  s.remove(emptyBrackets);
  return s.trimmed();
}

QString formatReceiptItemName(const QString& name, bool isBalanceReceipt) {
  QString s = cleanItemName(name);
  if (!isBalanceReceipt) return s;
  // "Invoice 104" becomes "104 (Balance)": the 8 characters cut are the word and its blank. A name
  // already marked is left as it is, so the mark does not double.
  if (s.startsWith(QStringLiteral("Invoice "))) s.remove(0, 8);
  if (s.contains(QStringLiteral("(Balance)"))) return s;
  return s + QStringLiteral(" (Balance)");
}

bool isItemInclusive(const CartItem& line) {
  const QString notes = line.internalNotes.value_or(QString());
  if (notes.contains(QStringLiteral("[inclusive:true]"))) return true;
  if (notes.contains(QStringLiteral("[exclusive:true]"))) return false;
  return line.isTaxInclusive;
}

std::optional<QString> resolveReceiptCustomerPhone(const QString& billNumber, const QList<OrderModel>& orders,
                                                   const std::optional<QString>& phone,
                                                   const std::optional<QString>& tags) {
  if (phone && !phone->trimmed().isEmpty()) return phone->trimmed();
  if (auto v = firstNonEmptyTag(tags, order_tags::kPhone)) return v;
  const OrderModel* order = findOrder(orders, billNumber);
  if (order) {
    if (auto p = phoneOf(*order)) return p;
  }
  // Last resort for a balance receipt. Just one step is taken back: an ORIG_INV tag on the first
  // bill itself is not followed.
  const QString first = firstBillNumber(tags, order);
  if (first.isEmpty()) return std::nullopt;
  if (const OrderModel* original = findOrder(orders, first)) return phoneOf(*original);
  return std::nullopt;
}

std::optional<QDateTime> resolveReceiptAdvanceDate(const QString& billNumber, const QList<OrderModel>& orders,
                                                   const std::optional<QString>& tags) {
  for (const QString& v : tagValues(tags, order_tags::kOrigDate)) {
    if (auto at = readDateTime(QJsonValue(v))) return at->toLocalTime();
  }
  const QString first = firstBillNumber(tags, findOrder(orders, billNumber));
  if (first.isEmpty()) return std::nullopt;
  const OrderModel* original = findOrder(orders, first);
  if (!original || !original->createdAt.isValid()) return std::nullopt;
  return original->createdAt.toLocalTime();
}

QString CustomerCreditSummary::previousCreditDateStr() const {
  if (!previousCreditDate) return {};
  // The C locale keeps the text the same under any system language; AP also switches to the
  // 12-hour clock, so 14:07 reads "2:07 PM".
  return QLocale::c().toString(*previousCreditDate, QStringLiteral("dd-MM-yy, h:mm AP"));
}

QString CustomerCreditSummary::currentCreditDateStr(const QDateTime& now) {
  return now.toString(QStringLiteral("dd-MM-yy"));
}

QString CustomerCreditSummary::currentCreditDateStr() { return currentCreditDateStr(Clock::instance().now()); }

CustomerCreditSummary getCustomerCreditSummary(const std::optional<QString>& customerName, const QString& billNumber,
                                               const QString& paymentMode, const std::optional<QString>& customerPhone,
                                               double grandTotal, const QList<OrderModel>& allOrders,
                                               const QList<CreditSettlementModel>& creditSettlements) {
  CustomerCreditSummary out;
  out.isCurrentCredit = equalsFolded(paymentMode, QLatin1StringView("credit"));
  // Filled before the early return below, so a walk-in's credit bill still shows its own amount.
  out.currentCredit = out.isCurrentCredit ? grandTotal : 0;

  CustomerKey key{phoneDigits(customerPhone), customerName.value_or(QString()).trimmed().toLower()};
  // A placeholder name would join the bills of unrelated walk-ins; without it the customer can
  // still be found by phone.
  if (isPlaceholderName(key.name)) key.name.clear();
  if (key.digits.isEmpty() && key.name.isEmpty()) return out;

  // An empty bill number must not be compared: it would equal the empty number of settlements that
  // name no order and drop them from the sum.
  const bool ownBill = !billNumber.isEmpty();
  QSet<QString> accounted;
  for (const CreditSettlementModel& s : creditSettlements) {
    if (ownBill && s.orderNumber == billNumber) continue;
    if (!matches(key, s.customerPhone, s.customerName)) continue;
    // Settled records are noted too. Otherwise a credit order already paid off would come back in
    // the second loop with its full total.
    if (!s.orderNumber.isEmpty()) accounted.insert(s.orderNumber);
    const double open = s.totalAmount - s.settledAmount;
    // With 500 owed and 200 settled, 300 is added. A remainder up to 0.01 counts as nothing, which
    // absorbs the rounding of doubles.
    if (s.status.toLower() != QStringLiteral("settled") && open > 0.01) {
      out.previousCreditDue += open;
      takeLater(out.previousCreditDate, s.createdAt);
    }
  }
  for (const OrderModel& o : allOrders) {
    // The cheap tests first: most orders of a shop are not on credit.
    if (!o.paymentMode || !equalsFolded(*o.paymentMode, QLatin1StringView("credit"))) continue;
    if (ownBill && o.orderNumber == billNumber) continue;
    if (equalsFolded(o.status, QLatin1StringView("cancelled")) || equalsFolded(o.status, QLatin1StringView("deleted")) ||
        equalsFolded(o.status, QLatin1StringView("returned")))
      continue;
    if (accounted.contains(o.orderNumber)) continue;
    if (!matches(key, o.customerPhone, o.customerName ? QStringView(*o.customerName) : QStringView(o.customerId)))
      continue;
    out.previousCreditDue += o.total;
    takeLater(out.previousCreditDate, o.createdAt);
  }
  return out;
}

// collectWebReceiptInput makes the same reads and the same billsWith merge; the two have to stay
// alike, or copies of one bill would show different dues.
CustomerCreditSummary getCustomerCreditSummary(const std::optional<QString>& customerName, const QString& billNumber,
                                               const QString& paymentMode, const std::optional<QString>& customerPhone,
                                               ProviderContainer& ref, double grandTotal) {
  const QList<OrderModel> orders = ref.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>{});
  const QList<CreditSettlementModel> credits = ref.read(creditSettlementsProvider).currentList();
  // A credit bill older than the back end's answer is still owed.
  return getCustomerCreditSummary(customerName, billNumber, paymentMode, customerPhone, grandTotal,
                                  ref.read(keptCreditBillsProvider).billsWith(orders), credits);
}

}  // namespace tallimor
