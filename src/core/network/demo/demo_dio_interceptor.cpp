/*
 * Answers API requests from local demo tables while the demo mode preference is on. handle() turns
 * a request into a DemoCall, and demo::dispatch() runs it against a route table whose entries pair
 * a path test and a list of methods with a handler. Most handlers read or write DemoDatabase; a
 * few return fixed figures. The table is built once, and the order of its entries matters where
 * two of them accept the same call. Exceptions thrown while matching or handling become a 500
 * answer, and a path without a route gets the answer of demo::unknownRoute().
 */
#include "core/network/demo/demo_dio_interceptor.h"

#include "core/network/demo/demo_database.h"
#include "core/network/demo/demo_feature_rules.h"
#include "core/network/demo/demo_routing.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"

#include <QJsonArray>
#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <cmath>
#include <functional>
#include <vector>

namespace tallimor {

using demo::DemoAnswer;
using demo::DemoCall;
using Route = demo::DemoRoute;

namespace {

using Answer = std::optional<DemoAnswer>;
const auto endsWith = demo::pathEndsWith;
const auto contains = demo::pathContains;

// "<prefix><id>" where the id, a whole number, is the one segment after the
// prefix: a path one segment longer names something of that record, not it.
std::function<bool(const DemoCall&)> itemPath(const QString& prefix) {
  // The prefix is captured by copy because the route outlives this call. Handlers registered with
  // this test read lastSegmentId() without checking it, which holds only because the test demands
  // a value. "/api/products/12" passes for the prefix "/api/products/", and
  // "/api/products/12/photo" does not.
  return [prefix](const DemoCall& c) {
    return c.path.startsWith(prefix) && !c.path.mid(prefix.size()).contains(QLatin1Char('/')) &&
           c.lastSegmentId().has_value();
  };
}

DemoAnswer ok(const QJsonValue& data) { return {200, data}; }
DemoAnswer created(const QJsonValue& data) { return {201, data}; }
QJsonObject message(const QString& text) { return {{QStringLiteral("message"), text}}; }

// Where both have the same key, the value in fields wins over the one in the record.
QJsonObject withFields(QJsonObject record, const QJsonObject& fields) {
  for (auto it = fields.begin(); it != fields.end(); ++it) record.insert(it.key(), it.value());
  return record;
}

// A collection path answers its list on GET and stores the body on POST;
// `stamp` adds the fields the back end would set itself.
void addCollection(std::vector<Route>& routes, std::function<bool(const DemoCall&)> matches, const QString& table,
                   std::function<QJsonObject(const DemoCall&)> stamp = {}) {
  routes.push_back({matches, {QStringLiteral("GET")}, [table](const DemoCall&) -> Answer {
                      return ok(DemoDatabase::getList(table));
                    }});
  routes.push_back({matches, {QStringLiteral("POST")}, [table, stamp](const DemoCall& c) -> Answer {
                      // The stamp is laid over the body, so a client cannot set a stamped field
                      // itself. The id is replaced too, by insert().
                      const QJsonObject record = stamp ? withFields(c.bodyMap(), stamp(c)) : c.bodyMap();
                      return created(DemoDatabase::insert(table, record));
                    }});
}

// An item path ("<prefix><id>") updates on PUT and deletes on DELETE.
void addItem(std::vector<Route>& routes, const QString& prefix, const QString& table) {
  routes.push_back({itemPath(prefix), {QStringLiteral("PUT")}, [table](const DemoCall& c) -> Answer {
                      const qint64 id = *c.lastSegmentId();
                      const QJsonObject changes = c.bodyMap();
                      // A change of a record the demo never had is no saved change.
                      if (!DemoDatabase::find(table, id))
                        return DemoAnswer{404, QJsonObject{{QStringLiteral("error"), QStringLiteral("Not found")}}};
                      DemoDatabase::update(table, id, changes);
                      return ok(*DemoDatabase::find(table, id));
                    }});
  routes.push_back({itemPath(prefix), {QStringLiteral("DELETE")}, [table](const DemoCall& c) -> Answer {
                      // An id that is not stored is no error here: the table is written back
                      // unchanged and the answer is still 200.
                      DemoDatabase::remove(table, *c.lastSegmentId());
                      return ok(message(QStringLiteral("Deleted")));
                    }});
}

// Used as a stamp for collections. It takes the call's own time, so the handler and the record
// agree on the moment.
QJsonObject createdNow(const DemoCall& c) { return {{QStringLiteral("created_at"), c.now}}; }

// ---- Customers ----

// The one route adds and changes a customer: a body naming a stored one, or
// giving a phone a stored one has, changes that one. Stored again as new, a
// customer saved twice (added, then given a wallet) would be listed twice
// with one phone.
Answer saveCustomer(const DemoCall& c) {
  // The id in the body is tried first and the phone only when that id is missing or unknown. A
  // body with id 99, which is not stored, and the phone of customer 2 therefore changes customer
  // 2. A new customer is answered with 201, a changed one with 200.
  const QString table = QStringLiteral("customers");
  QJsonObject body = c.bodyMap();
  const std::optional<qint64> named = DemoDatabase::wholeNumber(body.value(QStringLiteral("id")));
  // Trimmed here and in the comparison below, so blanks around a number do not create a second
  // customer. An empty phone is not compared, or customers without a phone would be taken for one
  // another.
  const QString phone = body.value(QStringLiteral("phone")).toString().trimmed();
  std::optional<qint64> known;
  if (named && DemoDatabase::find(table, *named)) known = named;
  if (!known && !phone.isEmpty())
    for (const QJsonValue& v : DemoDatabase::getList(table))
      if (v.toObject().value(QStringLiteral("phone")).toString().trimmed() == phone) {
        known = DemoDatabase::wholeNumber(v.toObject().value(QStringLiteral("id")));
        break;
      }
  if (!known) return created(DemoDatabase::insert(table, withFields(body, createdNow(c))));
  // On a match by phone the body may carry another id, and update() would write that over the
  // stored one.
  body.remove(QStringLiteral("id"));
  DemoDatabase::update(table, *known, body);
  return ok(*DemoDatabase::find(table, *known));
}

// ---- Fixed answers ----

struct DemoTask {
  // Links a row to its stored mark: taskList() looks up the marks by this text, so renaming a key
  // detaches the marks already saved under it.
  const char* key;
  const char* name;
  // Shown as it stands, except for the three keys whose text taskList() works out itself.
  const char* countDetails;
  // Serves as the status until a mark is stored for the day, and is sent unchanged as
  // default_badge even then.
  const char* status;
  const char* route;
  const char* actionType;
};

// The order of the rows is visible to the client: it gives s_no in the task list and sort in the
// default settings.
constexpr DemoTask kTasks[] = {
    {"today_orders", "Today's Orders", "5 orders", "Pending", "daily_orders", "orders"},
    {"tomorrow_orders", "Tomorrow's Orders", "8 orders", "Pending", "daily_orders_tomorrow", "orders"},
    {"expenses", "Expenses", "3 not filled", "Action", "expense_bills", "expenses"},
    {"low_stock", "Low Stock", "4 items", "Urgent", "low_stock_report", "stock"},
    {"emergency_reminders", "Emergency Reminders", "2 reminders", "Urgent", "emergency_reminders", "reminders"},
    {"credit_status", "Credit Status", "6 customers", "Pending", "credit_settlements", "credit"},
    {"attendance", "Attendance", "2 missing", "Pending", "store_attendance", "attendance"},
    {"party_hall", "Party Hall", "3 bookings", "Pending", "party_hall_list", "party_hall"},
    {"customer_wallet", "Customer Wallet", "2 claims", "Pending", "wallet", "wallet"},
    {"expiring_products", "Expiring Products", "5 products", "Urgent", "inventory", "expiry"},
    {"birthday_reminders", "Birthday Reminders", "3 customers", "Today", "customers", "birthdays"},
    {"tax_filing", "Tax Filing", "1 filing due", "Pending", "reports", "tax"},
    {"daily_closing", "Daily Closing", "Not completed", "Pending", "cash_counts", "closing"},
};

// How many orders the daily orders board lists on `day`, from the demo's
// own orders: the task list counts what its row opens.
int boardOrdersOn(const QDate& day) {
  return demo::featureRules().boardOrdersOn(DemoDatabase::getList(QStringLiteral("orders")), day);
}

QString ordersText(int count) {
  return QString::number(count) + (count == 1 ? QStringLiteral(" order") : QStringLiteral(" orders"));
}

QJsonObject taskSettings() {
  // The shop's own choice, once it made one, reads back as it was saved.
  const QJsonArray saved = DemoDatabase::getList(QStringLiteral("task_settings"));
  // An empty stored list cannot be told from one that was not saved, so it brings the defaults
  // back.
  if (!saved.isEmpty()) return {{QStringLiteral("settings"), saved}};
  QJsonArray settings;
  int sort = 0;
  for (const DemoTask& t : kTasks)
    settings.append(QJsonObject{{"task_key", t.key}, {"name", t.name}, {"is_enabled", true}, {"sort", ++sort}});
  return {{QStringLiteral("settings"), settings}};
}

// The sample's own reminders and those added through the demo for `day`: an
// added one is counted on the next load.
QString remindersText(const QString& day) {
  // Starts at the same two as the fixed text in kTasks. One reminder added for the day makes it "3
  // reminders", and reminders of other days do not count.
  int count = 2;
  for (const QJsonValue& v : DemoDatabase::getList(QStringLiteral("task_reminders")))
    if (v.toObject().value(QStringLiteral("date")).toString() == day) ++count;
  return QString::number(count) + QStringLiteral(" reminders");
}

// The fixed list with the day's marks laid over it: a status set through the
// demo reads back on the next load of that day.
QJsonObject taskList(const DemoCall& c) {
  // A call without a date means today, taken from the first ten characters of the call's time.
  // Marks and reminders are matched by comparing this text, so a date written in another form
  // finds none of them.
  const QString asked = c.query.queryItemValue(QStringLiteral("date"));
  const QString day = asked.isEmpty() ? c.now.left(10) : asked;
  QHash<QString, QJsonValue> marks;
  for (const QJsonValue& v : DemoDatabase::getList(QStringLiteral("task_marks")))
    if (v.toObject().value(QStringLiteral("date")).toString() == day)
      marks.insert(v.toObject().value(QStringLiteral("task_key")).toString(), v.toObject().value(QStringLiteral("status")));
  QJsonArray tasks;
  int sno = 0;
  int completed = 0;
  const QDate shown = QDate::fromString(day, Qt::ISODate);
  for (const DemoTask& t : kTasks) {
    // A stored mark takes precedence over the row's default status.
    const QJsonValue status = marks.value(QLatin1String(t.key), QLatin1String(t.status));
    QString count = QLatin1String(t.countDetails);
    if (qstrcmp(t.key, "today_orders") == 0) count = ordersText(boardOrdersOn(shown));
    if (qstrcmp(t.key, "tomorrow_orders") == 0) count = ordersText(boardOrdersOn(shown.addDays(1)));
    if (qstrcmp(t.key, "emergency_reminders") == 0) count = remindersText(day);
    // Case is ignored, so "Completed" and "completed" both count. None of the default statuses is
    // this word, so a day without marks has zero completed tasks.
    if (status.toString().compare(QLatin1String("completed"), Qt::CaseInsensitive) == 0) ++completed;
    tasks.append(QJsonObject{{"s_no", ++sno},
                             {"task_key", t.key},
                             {"task_name", t.name},
                             {"count_details", count},
                             {"status", status},
                             {"default_badge", t.status},
                             {"route", t.route},
                             {"action_type", t.actionType}});
  }
  // Everything not completed counts as pending, whatever its status says. The percentage is an
  // integer division that drops the fraction: with 13 tasks and 2 completed, pending is 11 and the
  // percentage is 200 / 13 = 15.
  const int total = int(std::size(kTasks));
  return {{"date", day},           {"total_tasks", total}, {"pending", total - completed},
          {"completed", completed}, {"completion_percent", completed * 100 / total}, {"tasks", tasks}};
}

// ---- Settlement of a credit bill ----

// A number, or the number in a text; nullopt for anything else.
std::optional<double> numberFrom(const QJsonValue& v) {
  double d = 0;
  bool parsed = false;
  if (v.isDouble()) {
    d = v.toDouble();
    parsed = true;
  } else if (v.isString()) {
    d = v.toString().trimmed().toDouble(&parsed);
  }
  if (!parsed || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Absent and null read alike, as a JSON client would treat them.
QJsonValue field(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

QJsonValue orDefault(const QJsonObject& o, const QString& key, const QJsonValue& fallback) {
  // Only a missing or null value gives way to the fallback. An empty text or a zero is a value and
  // is kept.
  const QJsonValue v = field(o, key);
  return v.isNull() ? fallback : v;
}

std::optional<qint64> settlementId(const DemoCall& c) {
  // The segment must be exactly "settle", so "credit-settlements" is not mistaken for it. For
  // "/api/credit-settlements/7/settle" the segment before it gives 7. The test for zero or less
  // covers both a path without that segment and one with nothing in front of it.
  const qsizetype at = c.segments.indexOf(QStringLiteral("settle"));
  if (at <= 0) return std::nullopt;
  return demo::parseWholeNumber(c.segments.at(at - 1));
}

// Rounds halves away from zero, so 249.5 becomes "250". It serves only the note on the order; the
// stored amounts keep their fractions.
QString wholeUnits(double amount) { return QString::number(std::llround(amount)); }

// Records a payment in three places: the bill, a new payment transaction, and a note on the order
// the bill came from. With a total of 1000 and 300 settled, paying 200 leaves 500 settled, 500
// remaining and the status "Partially Paid". Paying 900 instead is cut to the 700 still due.
Answer settle(const DemoCall& c) {
  // The id and the bill are taken without a check because the route's path test has already
  // confirmed that both exist.
  const qint64 id = *settlementId(c);
  QJsonObject bill = DemoDatabase::find(QStringLiteral("credit_settlements"), id).value();
  // A request without a body is valid: it pays all that remains, in Cash.
  const QJsonObject body = c.body.isUndefined() || c.body.isNull() ? QJsonObject() : c.bodyMap();

  const QJsonValue modeValue = orDefault(body, QStringLiteral("payment_mode"), QStringLiteral("Cash"));
  if (!modeValue.isString()) throw DemoStoreError(QStringLiteral("payment_mode is not a text"));
  const QString mode = modeValue.toString();

  const double total = numberFrom(bill.value(QStringLiteral("total_amount"))).value_or(0);
  // std::clamp() requires that the lower bound does not exceed the upper one, so a negative total
  // must be stopped before it is used as the upper bound. This happens before the first write, so
  // the bill stays unchanged.
  if (total < 0) throw DemoStoreError(QStringLiteral("total_amount is below zero"));
  const double settledBefore = numberFrom(bill.value(QStringLiteral("settled_amount"))).value_or(0);
  const double remainingBefore = std::clamp(total - settledBefore, 0.0, total);

  QJsonValue payingValue = field(body, QStringLiteral("paying_amount"));
  // "amount" is read only when "paying_amount" is missing or null, so the latter wins if both are
  // sent.
  if (payingValue.isNull()) payingValue = field(body, QStringLiteral("amount"));
  double paying = numberFrom(payingValue).value_or(0);
  // Zero, a negative number and a text that is no number all mean paying the whole rest.
  if (paying <= 0) paying = remainingBefore;

  const double settled = std::clamp(settledBefore + paying, 0.0, total);
  const double remaining = std::clamp(total - settled, 0.0, total);
  // A rest of at most 0.01 counts as settled, so that rounding in the floating-point sums does not
  // keep a bill open. A total of 100 with 99.995 settled is closed.
  const bool fullySettled = remaining <= 0.01;

  bill.insert(QStringLiteral("status"), fullySettled ? QStringLiteral("Settled") : QStringLiteral("Partially Paid"));
  bill.insert(QStringLiteral("settled_payment_mode"), mode);
  bill.insert(QStringLiteral("settled_amount"), settled);
  bill.insert(QStringLiteral("settled_at"), c.now);
  DemoDatabase::update(QStringLiteral("credit_settlements"), id, bill);

  // The store gives the repayment its id: one more than the largest one.
  DemoDatabase::insert(QStringLiteral("credit_payment_transactions"),
                       QJsonObject{{"shop_id", orDefault(bill, QStringLiteral("shop_id"), 1)},
                                   {"credit_settlement_id", id},
                                   {"order_id", field(bill, QStringLiteral("order_id"))},
                                   {"order_number", orDefault(bill, QStringLiteral("order_number"), QString())},
                                   {"customer_name", orDefault(bill, QStringLiteral("customer_name"),
                                                               QStringLiteral("Walk-in Customer"))},
                                   {"customer_phone", orDefault(bill, QStringLiteral("customer_phone"), QString())},
                                   {"amount_paid", settled - settledBefore},
                                   {"remaining_balance", remaining},
                                   {"payment_mode", mode},
                                   {"payment_date", c.now},
                                   {"created_at", c.now}});

  const QJsonValue orderId = field(bill, QStringLiteral("order_id"));
  const QJsonValue orderNumber = field(bill, QStringLiteral("order_number"));
  for (const QJsonValue& o : DemoDatabase::getList(QStringLiteral("orders"))) {
    const QJsonObject order = o.toObject();
    // The null tests are essential: field() turns a missing value into null, so a bill without an
    // order number would otherwise match the first order that has none either.
    const bool sameId = !orderId.isNull() && field(order, QStringLiteral("id")) == orderId;
    const bool sameNumber = !orderNumber.isNull() && field(order, QStringLiteral("order_number")) == orderNumber;
    if (!o.isObject() || !(sameId || sameNumber)) continue;

    const QJsonValue notes = orDefault(order, QStringLiteral("special_instructions"), QString());
    if (!notes.isString()) throw DemoStoreError(QStringLiteral("special_instructions is not a text"));
    // The tag is added behind the existing notes, so several part payments leave one entry each,
    // in the order they were made. A payment of 200 by UPI with 500 left adds " |
    // PARTIAL_PAYMENT:₹200 via UPI on", then the time and "(Remaining: ₹500)".
    const QString tag =
        fullySettled ? QStringLiteral(" | SETTLED_FROM_CREDIT:") + mode + QStringLiteral(" | SETTLED_AT:") + c.now
                     : QStringLiteral(" | PARTIAL_PAYMENT:₹") + wholeUnits(settled - settledBefore) +
                           QStringLiteral(" via ") + mode + QStringLiteral(" on ") + c.now +
                           QStringLiteral(" (Remaining: ₹") + wholeUnits(remaining) + QStringLiteral(")");
    // update() finds records by whole-number id, so an order without one gets no note.
    if (const auto orderKey = DemoDatabase::wholeNumber(order.value(QStringLiteral("id"))))
      DemoDatabase::update(QStringLiteral("orders"), *orderKey,
                           {{QStringLiteral("special_instructions"), notes.toString() + tag}});
    // Only the first matching order is tagged.
    break;
  }
  return ok(bill);
}

// ---- The route table, in the order of testing ----

std::vector<Route> buildRoutes() {
  const QStringList GET{QStringLiteral("GET")}, POST{QStringLiteral("POST")};
  std::vector<Route> r;

  addCollection(r, endsWith(QStringLiteral("/api/products")), QStringLiteral("products"));
  addItem(r, QStringLiteral("/api/products/"), QStringLiteral("products"));

  addCollection(r, endsWith(QStringLiteral("/api/categories")), QStringLiteral("categories"));
  r.push_back({[](const DemoCall& c) {
                 return c.path.startsWith(QStringLiteral("/api/categories/")) && c.path.endsWith(QStringLiteral("/reorder"));
               },
               {},
               [](const DemoCall&) -> Answer { return ok(message(QStringLiteral("Reordered"))); }});
  addItem(r, QStringLiteral("/api/categories/"), QStringLiteral("categories"));

  r.push_back({endsWith(QStringLiteral("/api/orders")), GET,
               [](const DemoCall&) -> Answer { return ok(DemoDatabase::getList(QStringLiteral("orders"))); }});
  r.push_back({endsWith(QStringLiteral("/api/orders")), POST, [](const DemoCall& c) -> Answer {
                 QJsonObject order = c.bodyMap();
                 // A bill keeps the moment the till made it: a till that lost the
                 // answer finds its bill by that second.
                 order.insert(QStringLiteral("created_at"), orDefault(order, QStringLiteral("created_at"), c.now));
                 // A status sent by the client is kept; only a missing or null one becomes
                 // "pending".
                 order.insert(QStringLiteral("status"), orDefault(order, QStringLiteral("status"), QStringLiteral("pending")));
                 return created(DemoDatabase::insert(QStringLiteral("orders"), order));
               }});
  // For "/api/orders/7/status" the split at the slashes gives five parts, the first one empty, so
  // the id is part 3. The handler relies on this test when it reads that part without checking it.
  r.push_back({[](const DemoCall& c) {
                 return c.path.startsWith(QStringLiteral("/api/orders/")) && c.path.endsWith(QStringLiteral("/status")) &&
                        c.rawParts.size() == 5 && demo::parseWholeNumber(c.decodedPart(3));
               },
               {QStringLiteral("PATCH"), QStringLiteral("PUT")},
               [](const DemoCall& c) -> Answer {
                 const QJsonValue status = field(c.bodyMap(), QStringLiteral("status"));
                 // update() writes nothing when no order has this id, and the call is still
                 // answered with 200.
                 DemoDatabase::update(QStringLiteral("orders"), *demo::parseWholeNumber(c.decodedPart(3)),
                                      {{QStringLiteral("status"), status}});
                 return ok(message(QStringLiteral("Status updated")));
               }});

  addItem(r, QStringLiteral("/api/orders/"), QStringLiteral("orders"));

  // The upload itself is not read or stored: each one gets the same placeholder image address.
  r.push_back({endsWith(QStringLiteral("/api/upload")), POST, [](const DemoCall&) -> Answer {
                 return ok(QJsonObject{{QStringLiteral("imageUrl"), DemoDatabase::placeholderImageUrl()}});
               }});

  addCollection(r, endsWith(QStringLiteral("/api/staff")), QStringLiteral("staff"));
  addItem(r, QStringLiteral("/api/staff/"), QStringLiteral("staff"));

  // These figures, like those of the analytics route below, are fixed and do not follow the stored
  // orders.
  r.push_back({endsWith(QStringLiteral("/api/reports/today")), GET, [](const DemoCall&) -> Answer {
                 return ok(QJsonObject{{"pending", 2}, {"completed", 5}, {"revenue", "2500.00"}, {"deliveries", 1}});
               }});
  r.push_back({endsWith(QStringLiteral("/api/reports/analytics")), GET, [](const DemoCall&) -> Answer {
                 const QJsonObject sales{{"today_sales", "2500.00"}, {"weekly_sales", "15000.00"}, {"monthly_sales", "55000.00"}};
                 const QJsonArray top{QJsonObject{{"name", "Chocolate Truffle"}, {"count", 15}, {"revenue", "7500.00"}},
                                      QJsonObject{{"name", "Pineapple Pastry"}, {"count", 10}, {"revenue", "600.00"}}};
                 return ok(QJsonObject{{"sales", sales}, {"topItems", top}});
               }});

  addCollection(r, endsWith(QStringLiteral("/api/expenses")), QStringLiteral("expenses"), createdNow);

  // Lists the payments that settle() inserts. Both paths lead to the same table, and neither ends
  // in the plain collection path of the next route, so they need a test of their own.
  r.push_back({[](const DemoCall& c) {
                 return c.path.endsWith(QStringLiteral("/api/credit-payment-transactions")) ||
                        c.path.endsWith(QStringLiteral("/api/credit-settlements/transactions"));
               },
               GET,
               [](const DemoCall&) -> Answer { return ok(DemoDatabase::getList(QStringLiteral("credit_payment_transactions"))); }});

  addCollection(r, endsWith(QStringLiteral("/api/credit-settlements")), QStringLiteral("credit_settlements"),
                [](const DemoCall& c) {
                  // A new bill starts as "Pending" even if the body names another status, because
                  // the stamp overrides the body.
                  return QJsonObject{{QStringLiteral("status"), QStringLiteral("Pending")}, {QStringLiteral("created_at"), c.now}};
                });

  r.push_back({[](const DemoCall& c) {
                 if (!c.path.contains(QStringLiteral("/api/credit-settlements/")) || !c.path.endsWith(QStringLiteral("/settle")))
                   return false;
                 // An id that is missing or not stored makes the route not match at all, so
                 // settle() is not run without a bill. The look into the table can itself throw on
                 // damaged data, which handle() catches as well.
                 const auto id = settlementId(c);
                 return id && DemoDatabase::find(QStringLiteral("credit_settlements"), *id).has_value();
               },
               {QStringLiteral("PATCH"), QStringLiteral("PUT"), QStringLiteral("POST")},
               settle});

  // Any path with this ending shares the one table, so a GET returns the payslips of all staff.
  addCollection(r, [](const DemoCall& c) {
    return c.path.endsWith(QStringLiteral("/payslips"));
  }, QStringLiteral("payslips"));

  // Must stay ahead of the collection below, whose own POST for this path would insert the body
  // without looking for a stored customer. That collection is still needed for its GET.
  r.push_back({endsWith(QStringLiteral("/api/customers")), POST, saveCustomer});
  addCollection(r, endsWith(QStringLiteral("/api/customers")), QStringLiteral("customers"), createdNow);
  addItem(r, QStringLiteral("/api/customers/"), QStringLiteral("customers"));

  r.push_back({endsWith(QStringLiteral("/api/task-manager/settings")), GET,
               [](const DemoCall&) -> Answer { return ok(taskSettings()); }});
  r.push_back({endsWith(QStringLiteral("/api/task-manager/settings")), POST, [](const DemoCall& c) -> Answer {
                 const QJsonValue settings = c.bodyMap().value(QStringLiteral("settings"));
                 // Without this test toArray() would turn a wrong value into an empty list, and
                 // saving that would erase the shop's choice.
                 if (!settings.isArray()) throw DemoStoreError(QStringLiteral("settings is not a list"));
                 DemoDatabase::saveList(QStringLiteral("task_settings"), settings.toArray());
                 return ok(message(QStringLiteral("Settings saved")));
               }});
  demo::addShopRoutes(r);
  // Compared in full rather than by its ending, so only this exact path gets the task list.
  r.push_back({[](const DemoCall& c) { return c.path == QLatin1String("/api/task-manager"); }, GET,
               [](const DemoCall& c) -> Answer { return ok(taskList(c)); }});
  return r;
}

const std::vector<Route>& routes() {
  // Built on the first call and kept for the rest of the run. handle() and answerSharedRoute()
  // thus work on the same table.
  static const std::vector<Route> table = buildRoutes();
  return table;
}

}  // namespace

// Gives direct access to the route table. Unlike handle(), it does not look at the demo mode, turn
// exceptions into a 500 answer or replace a missing route with the unknown-route answer.
std::optional<DemoAnswer> demo::answerSharedRoute(const DemoCall& call) { return demo::dispatch(routes(), call); }

namespace {

ApiResponse demoAnswer(int status, const QJsonValue& data) {
  ApiResponse a;
  a.statusCode = status;
  a.data = data;
  // rawBody repeats data as JSON text for callers that read the bytes. Handlers should return a
  // list or an object: for any other value toObject() is empty and the text becomes "{}".
  a.rawBody = data.isArray() ? QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact)
                             : QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact);
  a.headers.insert("content-type", "application/json");
  return a;
}

}  // namespace

bool DemoDioInterceptor::isDemoMode() {
  // Read anew for each request, so switching the mode takes effect with the next one.
  return PreferencesStore::instance()->getBool(QStringLiteral("is_demo_mode"), false);
}

// Returns nullopt only when the demo mode is off. With the mode on, each request gets an answer
// from here, even if that is an error.
std::optional<ApiResponse> DemoDioInterceptor::handle(const ApiRequest& request) {
  if (!isDemoMode()) return std::nullopt;

  QJsonValue body = request.body;
  // The raw bytes are parsed only when no JSON body was given. Bytes that are neither an object
  // nor a list leave the body undefined.
  if (body.isUndefined() && !request.rawBody.isEmpty()) {
    const QJsonDocument doc = QJsonDocument::fromJson(request.rawBody);
    if (doc.isObject()) body = doc.object();
    else if (doc.isArray()) body = doc.array();
  }
  // The clock is read once per request, so the timestamps a handler writes to several tables are
  // identical.
  DemoCall call(request.method, request.path, body, Clock::instance().now());
  call.query = request.query;
  try {
    // Matching runs inside the try block too, because a path test may read a table and throw.
    if (const Answer a = demo::dispatch(routes(), call)) return demoAnswer(a->status, a->data);
  } catch (const std::exception& e) {
    return demoAnswer(500, QJsonObject{{QStringLiteral("error"), QString::fromUtf8(e.what())}});
  }
  TLOG(lcNetwork) << "DemoDioInterceptor: Unhandled path " << call.method << " " << call.path;
  const DemoAnswer unknown = demo::unknownRoute(call);
  return demoAnswer(unknown.status, unknown.data);
}

}  // namespace tallimor
