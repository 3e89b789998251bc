/*
 * Matches phone texts to customers by their digits and picks the name a bill is shown under.
 * CustomerPhoneIndex hashes the customer list once, under full numbers and under the shorter tails
 * of long ones, so a lookup takes a few hash probes instead of a phonesMatch against the whole
 * list. customerNameFor asks that index first and then falls back to the bill's own texts;
 * billCustomerLabel feeds it from an order.
 */
#include "features/customers/logic/customer_names.h"

#include "features/orders/models/bill_customer.h"
#include "features/orders/models/order_model.h"

#include <algorithm>

namespace tallimor {
namespace {

// A local number has ten digits; a country prefix goes in front of one.
constexpr qsizetype kLocalDigits = 10;

void keepFirst(QHash<QString, qsizetype>& index, const QString& key, qsizetype at) {
  auto it = index.find(key);
  if (it == index.end()) index.insert(key, at);
  else if (at < *it) *it = at;
}

// -1 means not found, so a plain std::min would let a miss win over a real index.
qsizetype earlier(qsizetype a, qsizetype b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

QString phoneDigitsOf(QStringView phone) {
  QString out;
  out.reserve(phone.size());
  for (QChar c : phone)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
  return out;
}

bool phonesMatch(QStringView a, QStringView b) {
  const QString da = phoneDigitsOf(a);
  const QString db = phoneDigitsOf(b);
  if (da.isEmpty() || db.isEmpty()) return false;
  if (da == db) return true;
  const QString& shorter = da.size() < db.size() ? da : db;
  const QString& longer = da.size() < db.size() ? db : da;
  // "+91 98765 00123" and "9876500123" match: the ten-digit one ends the other. "00123" alone is
  // too short to match either.
  return shorter.size() >= kLocalDigits && longer.endsWith(shorter);
}

bool isPlaceholderName(QStringView name) {
  const QStringView t = name.trimmed();
  for (QLatin1StringView placeholder : {QLatin1StringView("Walk-in Customer"), QLatin1StringView("Walk-in"),
                                        QLatin1StringView("Dine-in")})
    if (t.compare(placeholder, Qt::CaseInsensitive) == 0) return true;
  return false;
}

CustomerPhoneIndex::CustomerPhoneIndex(const QList<Customer>& customers) : customers_(customers) {
  exact_.reserve(customers.size());
  for (qsizetype i = 0; i < customers.size(); ++i) {
    const QString d = phoneDigitsOf(customers[i].mobileNumber);
    if (d.isEmpty()) continue;
    keepFirst(exact_, d, i);
    // 919876500123 goes in under 19876500123 and 9876500123; a ten-digit number has no such tail.
    for (qsizetype from = 1; d.size() - from >= kLocalDigits; ++from) keepFirst(tails_, d.mid(from), i);
  }
}

qsizetype CustomerPhoneIndex::find(QStringView phone) const {
  const QString want = phoneDigitsOf(phone);
  if (want.isEmpty()) return -1;
  qsizetype best = exact_.value(want, -1);
  // Below ten digits just the exact number counts, as in phonesMatch.
  if (want.size() < kLocalDigits) return best;
  // A stored number with a prefix the bill's lacks, or the other way round.
  best = earlier(best, tails_.value(want, -1));
  // Tails of the wanted number are looked up among full numbers, not among other tails, so two
  // numbers that differ in their prefixes stay apart.
  for (qsizetype from = 1; want.size() - from >= kLocalDigits; ++from)
    best = earlier(best, exact_.value(want.mid(from), -1));
  return best;
}

QString CustomerPhoneIndex::nameOf(QStringView phone) const {
  const qsizetype at = find(phone);
  return at < 0 ? QString() : customers_[at].fullName;
}

QString customerNameFor(const CustomerPhoneIndex& customers, QStringView phone, QStringView billName) {
  const QString found = customers.nameOf(phone).trimmed();
  // A customer stored under a placeholder name falls through to the bill's own name.
  if (!found.isEmpty() && !isPlaceholderName(found)) return found;
  const QStringView own = billName.trimmed();
  if (!own.isEmpty() && !isPlaceholderName(own)) return own.toString();
  const QStringView number = phone.trimmed();
  // A phone text without a digit, such as "-", gives no label.
  if (!number.isEmpty() && !phoneDigitsOf(number).isEmpty())
    return QStringLiteral("Customer (") + number.toString() + QLatin1Char(')');
  return {};
}

QString billCustomerLabel(const CustomerPhoneIndex& customers, const OrderModel& bill) {
  const QString named = customerNameFor(customers, bill.customerPhone.value_or(QString()),
                                        billCustomerName(bill).value_or(QString()));
  return named.isEmpty() ? bill.shownCustomer() : named;
}

}  // namespace tallimor
