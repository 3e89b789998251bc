/*
 * Keeps small tables of JSON records in the preferences store and offers list, insert, update,
 * remove and find on them. Each operation loads a whole table through getList(), works on that
 * copy and, if it changes anything, writes the whole table back through saveList(). Nothing is
 * cached between calls, so the preferences text is the only shared state. Ids are compared through
 * wholeNumber(), which decides what counts as an id. initializeIfEmpty() fills the tables with
 * linked sample records and then sets a flag that stops it from doing so again.
 */
#include "core/network/demo/demo_database.h"

#include "core/network/demo/demo_routing.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"

#include <QJsonDocument>
#include <cmath>

namespace tallimor {

namespace {

PreferencesStore& prefs() { return *PreferencesStore::instance(); }

// A missing, fractional or text id gives nullopt, which equals no number, so such a record matches
// no id at all.
bool hasId(const QJsonValue& record, qint64 id) {
  return record.isObject() && DemoDatabase::wholeNumber(record.toObject().value(QStringLiteral("id"))) == id;
}

}  // namespace

// Gives 3 for the JSON number 3.0 and nullopt for 2.5 or for the text "3". The range test also
// keeps the cast to qint64 within what that type can hold.
std::optional<qint64> DemoDatabase::wholeNumber(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  // Beyond 2^53 a double no longer holds every whole number exactly.
  if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9007199254740992.0) return std::nullopt;
  return static_cast<qint64>(d);
}

QJsonArray DemoDatabase::getList(const QString& table) {
  const QString key = keyFor(table);
  const QJsonValue stored = prefs().value(key);
  // Only an unset key means an empty table. An empty text is not valid JSON and throws below, so
  // damaged data is not mistaken for no data and overwritten by the next save.
  if (stored.isUndefined()) return {};
  if (!stored.isString()) throw DemoStoreError(key + QStringLiteral(" does not hold the JSON text of a list"));
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray())
    throw DemoStoreError(key + QStringLiteral(" does not hold the JSON text of a list"));
  return doc.array();
}

void DemoDatabase::saveList(const QString& table, const QJsonArray& list) {
  const QString key = keyFor(table);
  // A failed write throws rather than returning a flag, so callers such as insert() do not hand
  // back a record that was not stored.
  if (!prefs().setString(key, QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))))
    throw DemoStoreError(QStringLiteral("Could not save ") + key + QStringLiteral(": ") + prefs().lastError());
}

// With ids 3 and 7 stored, the new record gets 8, and an id the caller put in the record is
// replaced. The number comes from the records present, not from a counter, so after the record
// with the largest id is removed its id is given out again.
QJsonObject DemoDatabase::insert(const QString& table, const QJsonObject& record) {
  QJsonArray list = getList(table);
  qint64 maxId = 0;
  for (const QJsonValue& r : list) {
    const auto id = wholeNumber(r.toObject().value(QStringLiteral("id")));
    // The table is checked record by record before anything is written, so a throw here leaves the
    // stored text as it was.
    if (!r.isObject() || !id) throw DemoStoreError(QStringLiteral("A record of ") + table + QStringLiteral(" has no whole-number id"));
    maxId = std::max(maxId, *id);
  }
  QJsonObject stored = record;
  stored.insert(QStringLiteral("id"), list.isEmpty() ? 1 : maxId + 1);
  list.append(stored);
  saveList(table, list);
  return stored;
}

void DemoDatabase::update(const QString& table, qint64 id, const QJsonObject& changes) {
  QJsonArray list = getList(table);
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (!hasId(list.at(i), id)) continue;
    QJsonObject merged = list.at(i).toObject();
    // The merge is one level deep: a key in the changes replaces the whole old value, nested lists
    // and objects included, and keys not named there stay as they are.
    for (auto it = changes.begin(); it != changes.end(); ++it) merged.insert(it.key(), it.value());
    list.replace(i, merged);
    saveList(table, list);
    return;
  }
}

void DemoDatabase::remove(const QString& table, qint64 id) {
  const QJsonArray list = getList(table);
  QJsonArray kept;
  // Records without a usable id do not match and are therefore kept.
  for (const QJsonValue& r : list)
    if (!hasId(r, id)) kept.append(r);
  saveList(table, kept);
}

std::optional<QJsonObject> DemoDatabase::find(const QString& table, qint64 id) {
  for (const QJsonValue& r : getList(table))
    if (hasId(r, id)) return r.toObject();
  return std::nullopt;
}

void DemoDatabase::initializeIfEmpty() {
  // The flag decides, not the content of the tables. Tables the user has emptied stay empty, since
  // the sample data is not written a second time.
  if (prefs().getBool(initializedKey(), false)) return;

  // The clock is read once, so the timestamps, the booking date and the payslip's month and year
  // all come from the same moment, even around midnight.
  const QDateTime at = Clock::instance().now();
  const QString now = demo::isoLocalTime(at);
  // Relies on the time text starting with a ten-character date.
  const QString today = now.left(10);
  const QString image = placeholderImageUrl();
  auto line = [](int productId, int quantity) {
    return QJsonObject{{QStringLiteral("product_id"), productId}, {QStringLiteral("quantity"), quantity}};
  };

  // The records refer to each other by id, so an id changed here must change in the records that
  // point to it. The amounts agree as well: order 1 is one product at 500 and one at 60, so 560,
  // order 2 is three at 500, so 1500, and the second wallet holds 200 recharged less 80 spent, so
  // 120. The second order is dated 172800 seconds back, which is two days.
  const QList<QPair<QString, QJsonArray>> seed = {
      {QStringLiteral("categories"),
       {QJsonObject{{"id", 1}, {"name", "Cakes"}, {"color", "Pink"}, {"image_url", image}},
        QJsonObject{{"id", 2}, {"name", "Pastries"}, {"color", "Blue"}, {"image_url", image}}}},
      {QStringLiteral("products"),
       {QJsonObject{{"id", 1}, {"name", "Chocolate Truffle"}, {"price", "500.00"}, {"category_id", 1},
                    {"image_url", image}, {"stock", 10}, {"is_available", true}},
        QJsonObject{{"id", 2}, {"name", "Pineapple Pastry"}, {"price", "60.00"}, {"category_id", 2},
                    {"image_url", image}, {"stock", 20}, {"is_available", true}}}},
      {QStringLiteral("shop_profile"),
       {QJsonObject{{"id", 1}, {"name", "Demo Shop"}, {"address", "123 Demo St"}, {"phone", "9876543210"}}}},
      {QStringLiteral("wallets"),
       {QJsonObject{{"id", 1}, {"customer_id", 1}, {"id_no", "STU-001"}, {"customer_name", "Kavya Menon"},
                    {"customer_phone", "9000000001"}, {"available_balance", 500.0}, {"total_recharged", 500.0},
                    {"total_spent", 0.0}, {"is_frozen", false}},
        QJsonObject{{"id", 2}, {"customer_id", 2}, {"id_no", "STU-002"}, {"customer_name", "Rohan Das"},
                    {"customer_phone", "9000000002"}, {"available_balance", 120.0}, {"total_recharged", 200.0},
                    {"total_spent", 80.0}, {"is_frozen", false}}}},
      {QStringLiteral("clients"),
       {QJsonObject{{"id", 1}, {"shop_id", 1}, {"name", "Annapoorna Canteen"}},
        QJsonObject{{"id", 2}, {"shop_id", 1}, {"name", "Green Leaf Hostel"}},
        QJsonObject{{"id", 3}, {"shop_id", 1}, {"name", "City Office Pantry"}},
        QJsonObject{{"id", 4}, {"shop_id", 1}, {"name", "Sunrise School Kitchen"}},
        QJsonObject{{"id", 5}, {"shop_id", 1}, {"name", "Riverside Hospital Mess"}}}},
      {QStringLiteral("client_products"),
       {QJsonObject{{"id", 101}, {"shop_id", 1}, {"client_id", 1}, {"product_name", "Idly"}, {"quantity", 200}},
        QJsonObject{{"id", 102}, {"shop_id", 1}, {"client_id", 1}, {"product_name", "Idiyappam"}, {"quantity", 150}},
        QJsonObject{{"id", 103}, {"shop_id", 1}, {"client_id", 2}, {"product_name", "Bread"}, {"quantity", 100}},
        QJsonObject{{"id", 104}, {"shop_id", 1}, {"client_id", 2}, {"product_name", "Wheat Bread"}, {"quantity", 80}},
        QJsonObject{{"id", 105}, {"shop_id", 1}, {"client_id", 3}, {"product_name", "Milk"}, {"quantity", 50}},
        QJsonObject{{"id", 106}, {"shop_id", 1}, {"client_id", 3}, {"product_name", "Paneer"}, {"quantity", 20}},
        QJsonObject{{"id", 107}, {"shop_id", 1}, {"client_id", 4}, {"product_name", "Coconut"}, {"quantity", 300}},
        QJsonObject{{"id", 108}, {"shop_id", 1}, {"client_id", 4}, {"product_name", "Tomato"}, {"quantity", 100}},
        QJsonObject{{"id", 109}, {"shop_id", 1}, {"client_id", 4}, {"product_name", "Onion"}, {"quantity", 250}},
        QJsonObject{{"id", 110}, {"shop_id", 1}, {"client_id", 5}, {"product_name", "Sugar"}, {"quantity", 500}}}},
      {QStringLiteral("party_halls"),
       {QJsonObject{{"id", 1}, {"name", "Grand Hall (Demo)"}, {"capacity", 50}, {"price_per_hour", "1000.00"},
                    {"image_url", image}, {"locked_until", QJsonValue::Null}}}},
      {QStringLiteral("staff"),
       {QJsonObject{{"id", 1}, {"name", "Meera Nair"}, {"role", "Cashier"}, {"phone", "1234567890"},
                    {"email", "meera@example.com"}, {"has_access", true}, {"salary_amount", "1500"}},
        QJsonObject{{"id", 2}, {"name", "Arjun Rao"}, {"role", "Manager"}, {"phone", "0987654321"},
                    {"email", "arjun@example.com"}, {"has_access", true}, {"salary_amount", "2500"}}}},
      {QStringLiteral("expenses"),
       {QJsonObject{{"id", 1}, {"name", "Electricity Bill"}, {"product", "Utilities"}, {"rate", 1200.0},
                    {"payment_mode", "Cash"}, {"created_at", now}},
        QJsonObject{{"id", 2}, {"name", "Water Cans"}, {"product", "Supplies"}, {"rate", 150.0},
                    {"payment_mode", "UPI"}, {"created_at", now}}}},
      {QStringLiteral("party_hall_bookings"),
       {QJsonObject{{"id", 1}, {"hall_id", 1}, {"customer_name", "Test Customer"}, {"customer_phone", "9876543210"},
                    {"booking_date", today}, {"start_time", "10:00:00"}, {"end_time", "12:00:00"},
                    {"advance_payment", "500.00"}, {"notes", "Birthday Party"}}}},
      {QStringLiteral("payslips"),
       {QJsonObject{{"id", 1}, {"staff_id", 1}, {"month", at.date().month()}, {"year", at.date().year()},
                    {"amount", 1500.0}, {"status", "Paid"}}}},
      {QStringLiteral("orders"),
       {QJsonObject{{"id", 1}, {"customer_id", "Walk-in"}, {"total", 560.0}, {"subtotal", 560.0},
                    {"status", "completed"}, {"payment_mode", "Cash"}, {"created_at", now},
                    {"items", QJsonArray{line(1, 1), line(2, 1)}}},
        QJsonObject{{"id", 2}, {"customer_id", "Credit Customer A"}, {"total", 1500.0}, {"subtotal", 1500.0},
                    {"status", "credit"}, {"payment_mode", "Credit"}, {"created_at", demo::isoLocalTime(at.addSecs(-172800))},
                    {"items", QJsonArray{line(1, 3)}}}}},
  };
  // Each save replaces its table, so whatever was stored under these names before the flag was set
  // is lost.
  for (const auto& [table, records] : seed) saveList(table, records);
  // Set last on purpose: if one of the saves above throws, the flag stays unset and the next call
  // writes the complete sample data again.
  if (!prefs().setBool(initializedKey(), true))
    throw DemoStoreError(QStringLiteral("Could not save ") + initializedKey() + QStringLiteral(": ") + prefs().lastError());
}

}  // namespace tallimor
