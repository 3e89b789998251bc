/*
 * Prepares customer messages and opens them as chat links, and finds customers with coming pickups
 * among the orders. sendGreeting runs the whole path: it loads the template, looks for a cake text
 * in the notes, the held orders and then the cached orders, fills the template, and opens the link
 * for the customer's number. Templates and sent marks live in the preferences store; when there is
 * no store, reading falls back to defaults and writing does nothing.
 */
#include "features/customers/logic/customer_messages.h"

#include "core/platform/preferences_store.h"
#include "core/platform/url_launcher.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"
#include "features/customers/logic/customer_names.h"
#include "features/customers/models/customer.h"
#include "features/orders/providers/orders_provider.h"
#include "core/utils/uri_component.h"
#include "core/utils/number_text.h"
#include "core/utils/paise.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tallimor::customer_messages {

QString defaultGreeting() { return QStringLiteral("hii {customer_name},"); }

QString defaultDueTemplate() {
  return QStringLiteral(
      "Dear {customer_name}, you have {due_bills} pending credit bill(s) totaling {currency}{due_amount}. Kindly "
      "clear your due payment at your earliest convenience. Thank you!");
}

namespace {

// The fallback stands in for a missing store or a missing value, not for an empty text that was
// saved.
QString stored(const QString& key, const QString& fallback) {
  const auto prefs = PreferencesStore::instance();
  if (!prefs) return fallback;
  return prefs->getString(key).value_or(fallback);
}

// Tries the ISO forms first, then the form with a space between date and time. The result is in
// local time, because callers compare its date with a local day: 20:00 UTC in a zone five and a
// half hours ahead is 01:30 on the next day.
std::optional<QDateTime> parseDateTime(const QString& text) {
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!t.isValid()) return std::nullopt;
  return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime();
}

// Text that is empty, broken or not a JSON array gives no lines, so callers can loop without
// checking.
QJsonArray linesOf(const QString& itemsJson) {
  if (itemsJson.isEmpty()) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(itemsJson.toUtf8());
  return doc.isArray() ? doc.array() : QJsonArray();
}

// Accepts numbers as well as strings; a missing value, null, boolean, array or object gives an
// empty text.
QString textOf(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toDouble());
  return {};
}

}  // namespace

QString greetingTemplate() { return stored(kGreetingKey, defaultGreeting()); }
QString dueTemplate() { return stored(kDueKey, defaultDueTemplate()); }

void saveTemplates(const QString& greeting, const QString& due) {
  const auto prefs = PreferencesStore::instance();
  if (!prefs) return;
  prefs->setString(kGreetingKey, greeting);
  prefs->setString(kDueKey, due);
}

// Works on its own copy of the template. The default wish is used only when there is no cake
// message at all; one that is present but empty is inserted as it is.
QString fillGreeting(QString tpl, const QString& fullName, const std::optional<QString>& cakeMessage) {
  tpl.replace(QStringLiteral("{customer_name}"), fullName.isEmpty() ? QStringLiteral("Customer") : fullName);
  tpl.replace(QStringLiteral("{msg}"), cakeMessage.value_or(QStringLiteral("Best wishes for your special occasion")));
  return tpl;
}

QString fillDue(QString tpl, const QString& name, int dueBills, const QString& currency, double dueAmount) {
  tpl.replace(QStringLiteral("{customer_name}"), name.isEmpty() ? QStringLiteral("Customer") : name);
  tpl.replace(QStringLiteral("{due_bills}"), QString::number(dueBills));
  tpl.replace(QStringLiteral("{currency}"), currency);
  tpl.replace(QStringLiteral("{due_amount}"), moneyAmountText(dueAmount));
  return tpl;
}

QString digitsOf(const QString& text) { return phoneDigitsOf(text); }

// Fewer than 8 digits is no usable number. Exactly 10 is taken as a number without its country
// prefix, so the stored prefix goes in front, or 91 when that has no digits: 10 digits become 12.
// Other lengths are returned unchanged.
std::optional<QString> chatNumber(const QString& phone) {
  const QString digits = digitsOf(phone);
  if (digits.size() < 8) return std::nullopt;
  if (digits.size() != 10) return digits;
  const auto prefs = PreferencesStore::instance();
  QString prefix = prefs ? digitsOf(prefs->getString(QStringLiteral("selected_phone_prefix"), QString())) : QString();
  if (prefix.isEmpty()) prefix = QStringLiteral("91");
  return prefix + digits;
}

// fromEncoded expects text that is already encoded, so the number and the message are encoded
// first. A raw "&" or "#" in the message would otherwise cut the text short.
QUrl chatLink(const QString& number, const QString& message) {
  const QByteArray text = uriComponent(message);
  const QByteArray path = QUrl::toPercentEncoding(number);
  return QUrl::fromEncoded(QByteArrayLiteral("https://") + kChatHost.toUtf8() + '/' + path + "?text=" + text,
                           QUrl::StrictMode);
}

QSet<QString> loadSentMarks() {
  const auto prefs = PreferencesStore::instance();
  if (!prefs) return {};
  const QStringList list = prefs->getStringList(kSentKey).value_or(QStringList());
  return QSet<QString>(list.begin(), list.end());
}

// The mark is added in memory even when it cannot be saved. The stored list is replaced as a
// whole, so marks must already hold the earlier ones from loadSentMarks.
void markSent(QSet<QString>& marks, const QString& mark) {
  marks.insert(mark);
  const auto prefs = PreferencesStore::instance();
  if (!prefs) return;
  QStringList list(marks.begin(), marks.end());
  // A set has no fixed order; sorting makes the same marks always save as the same list.
  list.sort();
  prefs->setStringList(kSentKey, list);
}

namespace {

// The first run of ten ASCII digits (the start of a longer run), or nothing.
QString firstTenDigits(const QString& text) {
  int run = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text.at(i);
    // Any other character starts the count again, so digits split by a space do not join up. With
    // two letters before ten digits, the run reaches 10 at index 11 and the result starts at index
    // 2.
    run = (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) ? run + 1 : 0;
    if (run == 10) return text.mid(i - 9, 10);
  }
  return {};
}

}  // namespace

// Gives one entry per phone number, with that phone's earliest pickup from today on, sorted by
// pickup time. Orders without a ten-digit run in the customer text or without a readable pickup
// date are passed over.
QList<CakeCustomer> extractCakeCustomers(const QList<OrderModel>& orders, const QDate& today) {
  struct Found {
    CakeCustomer customer;
    qint64 at;  // the local wall-clock time as one number: no zone look-up per comparison
  };
  QList<Found> found;
  for (const OrderModel& o : orders) {
    const QString& text = o.customerId;
    const QString phone = firstTenDigits(text);
    if (phone.isEmpty()) continue;
    std::optional<QDateTime> pickup;
    bool haveText = false;
    for (const QJsonValue& line : linesOf(o.itemsJson.value_or(QString()))) {
      const QJsonObject l = line.toObject();
      if (!textOf(l.value(QStringLiteral("customText"))).isEmpty()) haveText = true;
      const QJsonValue pick = l.value(QStringLiteral("pickupDate"));
      if (pick.isString())
        if (const auto t = parseDateTime(pick.toString())) pickup = t;
      // Until both are found, a later line's readable date replaces an earlier one; an unreadable
      // date changes nothing.
      if (haveText && pickup) break;
    }
    // Only the dates are compared, so a pickup earlier today still counts.
    if (!pickup || pickup->date() < today) continue;
    CakeCustomer c;
    c.phone = phone;
    QString name = text;
    // What is left after taking out the phone and the separators is the name: "Cake
    // Shop-0123456789" gives "Cake Shop". Hyphens inside a name go too.
    name.remove(phone).remove(QLatin1Char('|')).remove(QLatin1Char('-'));
    name = name.trimmed();
    if (name.isEmpty() || name.compare(QLatin1String("walkin"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("customer"), Qt::CaseInsensitive) == 0)
      name = QStringLiteral("Dear Customer");
    c.name = name;
    c.pickup = pickup;
    // Days are turned into milliseconds and the time of day is added, so 18:30 adds 66600000 to
    // its day.
    found << Found{c, pickup->date().toJulianDay() * 86400000LL + pickup->time().msecsSinceStartOfDay()};
  }
  // Must come before the duplicates are dropped, since the first entry per phone is kept. Being
  // stable, it leaves orders with equal times in their given order.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.at < b.at; });
  QList<CakeCustomer> out;
  QSet<QString> seen;
  for (const Found& f : found)
    if (!seen.contains(f.customer.phone)) {
      seen.insert(f.customer.phone);
      out << f.customer;
    }
  return out;
}

QSet<QString> cakePhonesOn(const QList<CakeCustomer>& cakes, const QDate& day) {
  QSet<QString> phones;
  for (const CakeCustomer& c : cakes)
    if (c.pickup && c.pickup->date() == day) phones.insert(c.phone);
  return phones;
}

// The prefix must stand at the very start, in this exact case. "Cake Msg: Well done " gives "Well
// done", and the bare prefix gives an empty text, not a missing one.
std::optional<QString> cakeMessageFromNotes(const QString& notes) {
  static const QString prefix = QStringLiteral("Cake Msg: ");
  if (!notes.startsWith(prefix)) return std::nullopt;
  return notes.mid(prefix.size()).trimmed();
}

std::optional<QString> firstCakeText(const QString& itemsJson) {
  for (const QJsonValue& line : linesOf(itemsJson)) {
    const QString t = textOf(line.toObject().value(QStringLiteral("customText")));
    if (!t.isEmpty()) return t;
  }
  return std::nullopt;
}

namespace {

// The cake text of an order of this customer, when the order counts.
std::optional<QString> cakeTextFor(const QString& mobile, const QString& customerText, const QString& itemsJson) {
  // The empty check on mobile is needed because every text contains the empty string, which would
  // match any order.
  if (mobile.isEmpty() || !customerText.contains(mobile) || itemsJson.isEmpty()) return std::nullopt;
  if (!QJsonDocument::fromJson(itemsJson.toUtf8()).isArray()) return std::nullopt;
  return firstCakeText(itemsJson);
}

// Gives an empty list when the provider holds no value, which sendGreeting takes as the sign to
// fetch.
QList<OrderModel> heldOrders(ProviderContainer& ref) {
  return ref.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>());
}

}  // namespace

// The customer is taken by value because the coroutine may be suspended during the fetch. The
// result is false when there is no usable number, otherwise what the launcher reports.
QCoro::Task<bool> sendGreeting(ProviderContainer& ref, Customer customer) {
  const QString tpl = greetingTemplate();
  std::optional<QString> cake = cakeMessageFromNotes(customer.notes);
  try {
    QList<OrderModel> orders = heldOrders(ref);
    if (orders.isEmpty()) {
      co_await ref.read(ordersProvider).fetchOrders();
      orders = heldOrders(ref);
    }
    // The notes' text stands unless the newest order of this customer says
    // otherwise; older orders are looked at only while nothing is known.
    for (qsizetype i = 0; i < orders.size(); ++i) {
      // The first order is looked at even if the notes gave a text: its own text wins, and without
      // one the notes stand and the loop ends here.
      if (i > 0 && cake) break;
      const OrderModel& o = orders[i];
      if (const auto t = cakeTextFor(customer.mobileNumber, o.customerId, o.itemsJson.value_or(QString()))) {
        cake = t;
        break;
      }
    }
    if (!cake) {
      // The last resort is the cached orders, whose fields have other key names. If the cache
      // holds no JSON array, the loop has nothing to visit and the default wish is used.
      const QJsonDocument doc = QJsonDocument::fromJson(AppCacheService::getOrdersJsonString().toUtf8());
      for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        if (const auto t = cakeTextFor(customer.mobileNumber, textOf(o.value(QStringLiteral("customer_id"))),
                                       textOf(o.value(QStringLiteral("items_json"))))) {
          cake = t;
          break;
        }
      }
    }
  } catch (...) {
    // What was found so far stands.
  }
  const QString message = fillGreeting(tpl, customer.fullName, cake);
  const std::optional<QString> number = chatNumber(customer.mobileNumber);
  if (!number) co_return false;
  co_return UrlLauncher::instance().open(chatLink(*number, message));
}

}  // namespace tallimor::customer_messages
