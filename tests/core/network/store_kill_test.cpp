// A change of each store that sends its own work, cut off by a stop before
// each durable write it makes in turn (and once let run to its end), with the
// back end away, or taking the change and losing its answer, or answering:
// after a restart, a flush and a read, the back end and the till both hold the
// change once, or neither holds it. A change the till took (done, or kept to
// be sent) before its call returned is held by both.
//
// And, uncut, each change of a store or queue that creates or changes records
// one by one, taken by the back end with its answer lost: at a back end that
// keeps Idempotency-Keys (listing its records, or with no list to look in) and
// at one that ignores them, with and without a restart before the next flush,
// both hold it once.
#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/sync_service.h"
#include "core/platform/app_paths.h"
#include "core/platform/notification_service.h"
#include "core/platform/preferences_store.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/settings_record.h"
#include "core/providers/settings_sync.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/state/provider_container.h"
#include "features/cash/providers/cash_counts_provider.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/customers/providers/customer_provider.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/party_hall/data/party_hall_service.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/reports/providers/raw_materials_provider.h"
#include "features/staff/providers/daily_attendance.h"
#include "features/staff/providers/staff_provider.h"
#include "features/table_management/providers/table_provider.h"
#include "support/app_test.h"
#include "support/backend_test.h"
#include "support/delivery_table.h"
#include "support/fake_backend.h"
#include "support/kill_harness.h"
#include "support/task_runner.h"
#include "support/write_stops.h"

#include <QDir>
#include <QJsonArray>

// Names of their own: a unity build puts other tests' helpers beside these.
namespace tallimor::store_kill {
namespace {

using test::RecordedRequest;
using test::ScriptedResponse;

const char* const kStopVar = "TALLIMOR_STORE_KILL_WRITE";
const char* const kRowVar = "TALLIMOR_STORE_KILL_ROW";

// How the back end meets the change while the till makes it. The flush after
// the restart always finds it answering.
enum class Reach { Away, AnswerLost, Answers };

// The shop's records at the back end, by id, for the routes of one store.
// Keeping keys, it makes nothing new for a creation whose Idempotency-Key it
// saw before.
struct Shop {
  Reach reach = Reach::Answers;
  bool honoursKeys = true;  // else every creation makes a new record, whatever its key
  bool listsRecords = true;  // else its lists answer "Not found": there is nothing to look an earlier try up in
  // How its list reads fail, when they do: whether a try arrived cannot be told then.
  enum class ListFault { None, Unavailable, NoList };
  ListFault listFault = ListFault::None;
  ListFault listFaultOnceAnAnswerIsLost = ListFault::None;
  QMap<qint64, QJsonObject> records;
  QJsonValue whole;  // a store sent whole: the last list or layout taken
  QMap<QString, QJsonObject> named;  // records the till names itself, by its id
  QHash<QByteArray, qint64> byKey;
  qint64 nextId = 100;

  // The answer once the back end did (or did not) take the request: away it
  // took nothing; with the answer lost it took it and the answer never came.
  template <typename Take>
  ScriptedResponse take(Take&& apply) {
    if (reach == Reach::Away) return ScriptedResponse::dropped();
    ScriptedResponse answer = apply();
    if (reach != Reach::AnswerLost) return answer;
    if (listFault == ListFault::None) listFault = listFaultOnceAnAnswerIsLost;
    return ScriptedResponse::dropped();
  }
  // A failing back end, or one that answers a failure of its own as a 200.
  ScriptedResponse faultyList() const {
    if (listFault == ListFault::Unavailable)
      return ScriptedResponse::json(503, QJsonObject{{"error", "Service unavailable"}});
    return ScriptedResponse::json(QJsonObject{{"status", "error"}, {"message", "Database busy"}});
  }
  ScriptedResponse list() const {
    if (listFault != ListFault::None) return faultyList();
    if (!listsRecords) return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
    QJsonArray out;
    for (const QJsonObject& r : records) out.append(r);
    return ScriptedResponse::json(out);
  }
  // The record a creation with the request's key made before, when the back
  // end keeps keys.
  std::optional<qint64> madeBefore(const RecordedRequest& r) const {
    const QByteArray key = r.header("Idempotency-Key");
    if (!honoursKeys || key.isEmpty() || !byKey.contains(key)) return std::nullopt;
    return byKey.value(key);
  }
  qint64 newId(const RecordedRequest& r) {
    const QByteArray key = r.header("Idempotency-Key");
    if (!key.isEmpty()) byKey.insert(key, nextId);
    return nextId++;
  }
  // A POST that makes a record, or changes the one its body names by id.
  ScriptedResponse createOrChange(const RecordedRequest& r) {
    return take([&] {
      QJsonObject body = r.json().toObject();
      qint64 id = body.value("id").toInteger();
      if (id <= 0) id = madeBefore(r).value_or(0);
      if (id <= 0 || !records.contains(id)) id = newId(r);
      QJsonObject stored = records.value(id);
      for (auto it = body.begin(); it != body.end(); ++it) stored.insert(it.key(), it.value());
      stored.insert("id", id);
      records.insert(id, stored);
      return ScriptedResponse::json(201, stored);
    });
  }
  ScriptedResponse change(qint64 id, const QJsonObject& fields) {
    return take([&] {
      if (!records.contains(id)) return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
      QJsonObject stored = records.value(id);
      for (auto it = fields.begin(); it != fields.end(); ++it) stored.insert(it.key(), it.value());
      records.insert(id, stored);
      return ScriptedResponse::json(stored);
    });
  }
  ScriptedResponse remove(qint64 id) {
    return take([&] {
      if (!records.remove(id)) return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
      return ScriptedResponse::json(QJsonObject{{"message", "Deleted"}});
    });
  }
  // A POST of the whole list or layout, which replaces the one held.
  ScriptedResponse replaceWhole(const RecordedRequest& r) {
    return take([&] {
      whole = r.json();
      return ScriptedResponse::json(201, QJsonObject{{"success", true}});
    });
  }
  int countWhere(const QString& field, const QJsonValue& value) const {
    int n = 0;
    for (const QJsonObject& r : records) n += r.value(field) == value ? 1 : 0;
    return n;
  }
};

// The id a path ends with after `prefix` ("/api/staff/7" → 7), or 0.
qint64 idAfter(const RecordedRequest& r, const QString& prefix) {
  if (!r.path.startsWith(prefix)) return 0;
  return r.path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0).toLongLong();
}

int entriesWhere(const QJsonArray& list, const QString& field, const QJsonValue& value) {
  int n = 0;
  for (const QJsonValue& v : list) n += v.toObject().value(field) == value ? 1 : 0;
  return n;
}

ScriptedResponse notFound() { return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}}); }

// The back end of a store that creates its records by a POST to `route` and lists them there.
std::function<ScriptedResponse(Shop&, const RecordedRequest&)> createdAt(QString route) {
  return [route](Shop& shop, const RecordedRequest& r) {
    if (r.path != route) return notFound();
    if (r.method == "GET") return shop.list();
    if (r.method == "POST") return shop.createOrChange(r);
    return notFound();
  };
}

void nothingToOpen(ProviderContainer&) {}

// A store's first load that never ends ends the child; run in this process,
// it fails the test.
void loadEnded(bool ended) {
  if (ended) return;
  if (qEnvironmentVariableIsSet(kStopVar)) _exit(7);
  ADD_FAILURE() << "the store's first load never ended";
}

int rowsWhere(const QList<QVariantMap>& rows, const QString& column, const QVariant& value) {
  int n = 0;
  for (const QVariantMap& row : rows) n += row.value(column) == value ? 1 : 0;
  return n;
}

// One store: the till's data and the back end's before the change, the
// change, the back end's routes, the steps that deliver what waits, and how
// many times each side holds the change once the till has read the back end's
// list again.
struct StoreRow {
  const char* name;
  std::function<void(Shop&)> seed;
  // What the till does at its start before the change (its first load).
  std::function<void(ProviderContainer&)> opened;
  // True when the till took the change (done, or kept to be sent); false
  // when it told the person it was not made.
  std::function<QCoro::Task<bool>(ProviderContainer&)> change;
  std::function<ScriptedResponse(Shop&, const RecordedRequest&)> answer;
  QStringList steps;
  std::function<int(const Shop&)> onBackEnd;
  std::function<QCoro::Task<int>(ProviderContainer&)> onTill;
  // The change is first sent only once the back end's list was read: with no
  // list to read it waits, shown waiting, and nothing reaches the back end.
  bool sentAfterItsList = false;
};

// --- customers: a new customer kept at a bill, as the counter keeps one ---

const QString kNewPhone = QStringLiteral("9000000001");

StoreRow customersRow() {
  return {
      "customers",
      [](Shop&) {},
      nothingToOpen,
      [](ProviderContainer& ref) -> QCoro::Task<bool> {
        Customer c;
        c.fullName = QStringLiteral("Kiran");
        c.mobileNumber = kNewPhone;
        const QVariantMap row{{"full_name", c.fullName},  {"mobile_number", c.mobileNumber},
                              {"created_at", "2025-05-30T09:00:00.000"}, {"loyalty_points", 0},
                              {"total_spent", 0},       {"order_count", 1}};
        c.id = co_await customer_sync::keepNew(c, row);
        try {
          co_await ref.read(customerProvider).addOrUpdateCustomer(c);
        } catch (const std::exception&) {
          // Not taken by the back end yet: it waits in the queue.
        }
        co_return true;
      },
      createdAt("/api/customers"),
      {QStringLiteral("customers")},
      [](const Shop& shop) { return shop.countWhere("phone", kNewPhone); },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        co_await ref.read(customerProvider).fetchCustomers();
        co_return rowsWhere(co_await DatabaseHelper::instance().getCustomers(), "mobile_number", kNewPhone);
      },
      // A phone is one customer: her save looks for it there first.
      true,
  };
}

// --- staff: a member's change, and a member's removal ---

QJsonObject member(qint64 id, const QString& name) {
  return {{"id", id}, {"name", name}, {"role", "Staff"}, {"salary_type", "Monthly"}, {"salary_amount", 12000}};
}

// Both members on the back end and on the till, as a read left them.
void seedMembers(Shop& shop) {
  shop.records.insert(7, member(7, "Meera"));
  shop.records.insert(8, member(8, "Arun"));
  QList<QVariantMap> rows;
  for (const QJsonObject& m : std::as_const(shop.records)) rows << Staff::fromJson(m).toMap();
  test::runTask(DatabaseHelper::instance().syncStaffList(rows));
}

ScriptedResponse staffRoutes(Shop& shop, const RecordedRequest& r) {
  if (r.method == "GET" && r.path == "/api/staff") return shop.list();
  if (r.method == "PUT" && r.path.startsWith("/api/staff/")) return shop.change(idAfter(r, "/api/staff/"), r.json().toObject());
  if (r.method == "DELETE" && r.path.startsWith("/api/staff/")) return shop.remove(idAfter(r, "/api/staff/"));
  return notFound();
}

QCoro::Task<QList<QVariantMap>> staffAfterARead(ProviderContainer& ref) {
  co_await ref.read(staffProvider).fetchStaff();
  co_return co_await DatabaseHelper::instance().getStaffList();
}

StoreRow staffUpdateRow() {
  return {
      "staff updates",
      seedMembers,
      nothingToOpen,
      [](ProviderContainer& ref) -> QCoro::Task<bool> {
        const QJsonObject changes{{"name", "Meera K"}};
        co_return !co_await ref.read(staffProvider).updateStaff(Staff::fromJson(member(7, "Meera")), changes);
      },
      staffRoutes,
      {QStringLiteral("pending_staff_updates")},
      [](const Shop& shop) { return shop.records.value(7).value("name") == "Meera K" ? 1 : 0; },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        co_return rowsWhere(co_await staffAfterARead(ref), "name", QStringLiteral("Meera K"));
      },
  };
}

StoreRow staffDeleteRow() {
  return {
      "staff deletes",
      seedMembers,
      nothingToOpen,
      [](ProviderContainer& ref) -> QCoro::Task<bool> { co_return !co_await ref.read(staffProvider).deleteStaff(8); },
      staffRoutes,
      {QStringLiteral("pending_staff_deletes")},
      [](const Shop& shop) { return shop.records.contains(8) ? 0 : 1; },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        co_return rowsWhere(co_await staffAfterARead(ref), "name", QStringLiteral("Arun")) == 0 ? 1 : 0;
      },
  };
}

// --- bookings: a hall booked, and a booking cancelled ---

QJsonObject booking(qint64 id, const QString& name) {
  return {{"id", id},
          {"hall_id", 1},
          {"customer_name", name},
          {"customer_phone", "9000000002"},
          {"booking_date", "2025-06-10"},
          {"start_time", "18:00:00"},
          {"end_time", "20:00:00"},
          {"status", "Booked"}};
}

ScriptedResponse hallRoutes(Shop& shop, const RecordedRequest& r) {
  if (r.method == "GET" && r.path == "/api/party-halls")
    return ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"name", "Rose hall"}, {"capacity", 80}}});
  if (r.method == "GET" && r.path == "/api/party-halls/all-bookings") return shop.list();
  if (r.method == "GET" && r.path.startsWith("/api/party-halls/") && r.path.endsWith("/availability")) {
    if (shop.listFault != Shop::ListFault::None) return shop.faultyList();
    if (!shop.listsRecords) return notFound();
    QJsonArray day;
    for (const QJsonObject& b : std::as_const(shop.records))
      if (idAfter(r, "/api/party-halls/") == b.value("hall_id").toInteger() &&
          b.value("booking_date").toString() == r.query.queryItemValue("date"))
        day.append(b);
    return ScriptedResponse::json(day);
  }
  if (r.method == "POST" && r.path == "/api/party-halls/book") return shop.createOrChange(r);
  if (r.method == "DELETE" && r.path.startsWith("/api/party-halls/bookings/"))
    return shop.remove(idAfter(r, "/api/party-halls/bookings/"));
  if (r.method == "PUT" && r.path.startsWith("/api/party-halls/bookings/"))
    return shop.change(idAfter(r, "/api/party-halls/bookings/"), r.json().toObject());
  return notFound();
}

// By value: the caller's text is gone once the task is handed back.
QCoro::Task<int> bookingsOnTill(QString name) {
  PartyHallService halls;
  int n = 0;
  for (const QJsonObject& b : co_await halls.getAllBookings()) n += b.value("customer_name") == name ? 1 : 0;
  co_return n;
}

StoreRow bookingRow() {
  return {
      "bookings",
      [](Shop&) {},
      nothingToOpen,
      [](ProviderContainer&) -> QCoro::Task<bool> {
        PartyHallService halls;
        const auto failure =
            co_await halls.bookPartyHall(1, "Ravi", "9000000002", "2025-06-10", "18:00:00", "20:00:00", 0, QString());
        co_return !failure || *failure == PartyHallService::kQueuedText;
      },
      hallRoutes,
      {QStringLiteral("pending_bookings")},
      [](const Shop& shop) { return shop.countWhere("customer_name", "Ravi"); },
      [](ProviderContainer&) { return bookingsOnTill("Ravi"); },
  };
}

StoreRow bookingCancelRow() {
  return {
      "booking cancels",
      [](Shop& shop) { shop.records.insert(60, booking(60, "Lata")); },
      // The list the till shows, read before the cancel.
      [](ProviderContainer&) { test::runTask(PartyHallService().getAllBookings()); },
      [](ProviderContainer&) -> QCoro::Task<bool> { co_return !co_await PartyHallService().cancelBooking(60); },
      hallRoutes,
      {QStringLiteral("pending_bookings")},
      [](const Shop& shop) { return shop.records.contains(60) ? 0 : 1; },
      [](ProviderContainer&) -> QCoro::Task<int> { co_return co_await bookingsOnTill("Lata") == 0 ? 1 : 0; },
  };
}

// --- raw materials, modifiers and the table layout: sent whole ---

// The back end of a store sent whole to `route`: it answers a read with what
// it took last.
std::function<ScriptedResponse(Shop&, const RecordedRequest&)> sentWhole(QString route) {
  return [route](Shop& shop, const RecordedRequest& r) {
    if (r.path != route) return notFound();
    if (r.method == "GET") return ScriptedResponse::json(shop.whole);
    if (r.method == "POST") return shop.replaceWhole(r);
    return notFound();
  };
}

// The store's first load ended before the change; the child ends when it never does.
template <typename Notifier>
std::function<void(ProviderContainer&)> loadedFirst(const Provider<Notifier>& provider) {
  return [&provider](ProviderContainer& ref) {
    auto& store = ref.read(provider);
    loadEnded(test::waitUntil([&] { return store.state().hasData(); }, 20000));
  };
}

StoreRow rawMaterialsRow() {
  return {
      "raw materials",
      [](Shop& shop) {
        const QJsonObject butter{{"id", 1}, {"name", "Butter"}, {"quantity_required", 2}, {"unit", "kg"}, {"status", "Need"}};
        shop.whole = QJsonArray{butter};
        test::runTask(DatabaseHelper::instance().insertRawMaterial(RawMaterial::fromJson(butter)->toMap()));
      },
      loadedFirst(rawMaterialsProvider),
      [](ProviderContainer& ref) -> QCoro::Task<bool> {
        const QJsonObject edited{{"id", 1}, {"name", "Butter"}, {"quantity_required", 12}, {"unit", "kg"}, {"status", "Emergency"}};
        const RawMaterial butter = *RawMaterial::fromJson(edited);
        co_await ref.read(rawMaterialsProvider).updateRawMaterial(butter);
        co_return true;
      },
      sentWhole("/api/raw_materials"),
      {QStringLiteral("raw_materials")},
      [](const Shop& shop) { return entriesWhere(shop.whole.toArray(), "status", "Emergency"); },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        co_await ref.read(rawMaterialsProvider).loadRawMaterials();
        co_return rowsWhere(co_await DatabaseHelper::instance().getRawMaterials(), "status", QStringLiteral("Emergency"));
      },
  };
}

StoreRow modifiersRow() {
  return {
      "modifiers",
      [](Shop& shop) { shop.whole = QJsonArray{}; },
      loadedFirst(modifiersProvider),
      [](ProviderContainer& ref) -> QCoro::Task<bool> {
        co_await ref.read(modifiersProvider).addModifier("Extra cheese", std::nullopt, 30);
        co_return true;
      },
      sentWhole("/api/modifiers_master"),
      {QStringLiteral("modifiers")},
      [](const Shop& shop) { return entriesWhere(shop.whole.toArray(), "name", "Extra cheese"); },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        co_await ref.read(modifiersProvider).loadModifiers();
        co_return rowsWhere(co_await DatabaseHelper::instance().getModifiersMaster(), "name", QStringLiteral("Extra cheese"));
      },
  };
}

StoreRow tableLayoutRow() {
  return {
      "table layout",
      [](Shop& shop) {
        shop.whole = QJsonObject{{"spaces", QJsonArray{QJsonObject{{"id", "s1"}, {"title", "Roof"}}}},
                                 {"tables", QJsonArray{QJsonObject{{"id", "t1"}, {"tableNo", "T-1"}, {"spaceId", "s1"}}}}};
      },
      [](ProviderContainer& ref) {
        auto& store = ref.read(tableManagementProvider);
        loadEnded(test::waitUntil([&] { return store.loadFinished(); }, 20000));
      },
      [](ProviderContainer& ref) -> QCoro::Task<bool> {
        const TableModel added{"t2", "T-2", "6", "Square", "s1", ""};
        // Not taken by the back end, the layout waits here to be sent.
        co_await ref.read(tableManagementProvider).addTable(added);
        co_return true;
      },
      sentWhole("/api/table_management"),
      {QStringLiteral("table layout")},
      [](const Shop& shop) { return entriesWhere(shop.whole.toObject().value("tables").toArray(), "id", "t2"); },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        auto& store = ref.read(tableManagementProvider);
        test::waitUntil([&] { return store.loadFinished(); }, 20000);
        int n = 0;
        for (const TableModel& t : store.state().tables) n += t.id == QLatin1String("t2") ? 1 : 0;
        co_return n;
      },
  };
}

// --- held bills: a bill parked, its copy kept at the back end under its own id ---

StoreRow heldBillRow() {
  return {
      "held bills",
      [](Shop&) { PreferencesStore::instance()->setString("device_hold_till_id", "5001"); },
      [](ProviderContainer& ref) { ref.read(holdOrderProvider); },
      [](ProviderContainer& ref) -> QCoro::Task<bool> {
        auto& holds = ref.read(holdOrderProvider);
        CartItem tea;
        tea.id = tea.name = QStringLiteral("Tea");
        tea.price = 20;
        tea.quantity = 2;
        holds.holdCart({tea}, QStringLiteral("Table 4"), QString(), 40);
        // It goes out behind the caller's back: the change ends when that send does.
        test::waitUntil([&] { return !holds.isSending(); }, 20000);
        co_return true;
      },
      [](Shop& shop, const RecordedRequest& r) {
        if (r.method == "GET" && r.path == "/api/hold-orders") {
          if (shop.listFault != Shop::ListFault::None) return shop.faultyList();
          if (!shop.listsRecords) return notFound();
          QJsonArray list;
          for (const QJsonObject& b : std::as_const(shop.named)) list.append(b);
          return ScriptedResponse::json(list);
        }
        if (r.method == "POST" && r.path == "/api/hold-orders")
          return shop.take([&] {
            const QJsonObject bill = r.json().toObject();
            shop.named.insert(bill.value("id").toString(), bill);
            return ScriptedResponse::json(201, bill);
          });
        if (r.method == "DELETE" && r.path.startsWith("/api/hold-orders/"))
          return shop.take([&] {
            shop.named.remove(r.path.section('/', 3, 3));
            return ScriptedResponse::json(QJsonObject{});
          });
        return notFound();
      },
      {QStringLiteral("held bills")},
      [](const Shop& shop) {
        int n = 0;
        for (const QJsonObject& b : shop.named) n += b.value("customer_name") == "Table 4" ? 1 : 0;
        return n;
      },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        int n = 0;
        for (const HoldOrder& h : ref.read(holdOrderProvider).state()) n += h.customerName == "Table 4" ? 1 : 0;
        co_return n;
      },
  };
}

// --- a cash count, a salary slip and a business setting ---

StoreRow cashCountRow() {
  return {
      "cash counts",
      [](Shop&) {},
      [](ProviderContainer& ref) {
        auto& store = ref.read(cashCountsProvider);
        loadEnded(test::waitUntil([&] { return !store.state().isLoading(); }, 20000));
      },
      [](ProviderContainer& ref) -> QCoro::Task<bool> {
        const CashCounts counts{{100, 3}};
        co_return co_await ref.read(cashCountsProvider).saveCount(QDateTime(QDate(2026, 3, 7), QTime(21, 0)), counts, 300);
      },
      createdAt(CashCountsNotifier::kPath),
      {QStringLiteral("pending_cash_counts")},
      [](const Shop& shop) { return shop.countWhere("denominations_json", R"({"100":3})"); },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        auto& store = ref.read(cashCountsProvider);
        co_await store.fetchHistory();
        int n = 0;
        for (const CashCountRecord& c : store.state().valueOrNull().value_or(QList<CashCountRecord>()))
          n += c.date.startsWith(QLatin1String("2026-03-07")) && c.totalAmount == 300 ? 1 : 0;
        co_return n;
      },
  };
}

StoreRow salarySlipRow() {
  return {
      "salary slips",
      [](Shop&) {},
      nothingToOpen,
      // As a month's payroll keeps a member's slip.
      [](ProviderContainer&) -> QCoro::Task<bool> {
        const QVariantMap slip{{"staff_id", "40"},   {"staff_name", "Asha"},    {"month", "2025-05"},
                               {"date", "2025-05-31T18:00:00.000"}, {"base_salary", 14000.0}, {"additions", 0.0},
                               {"deductions", 0.0},  {"net_salary", 14000.0}};
        co_await DatabaseHelper::instance().insertSalarySlip(slip);
        co_return true;
      },
      createdAt("/api/payslips"),
      {QStringLiteral("pending_salary_slips")},
      [](const Shop& shop) { return shop.countWhere("month", "2025-05"); },
      [](ProviderContainer&) -> QCoro::Task<int> {
        co_return int((co_await DatabaseHelper::instance().getSalarySlipsByMonth("2025-05")).size());
      },
  };
}

// The shop's settings, a section each: a post names its section and carries
// the whole of it; a put names it in the address.
ScriptedResponse settingsSections(Shop& shop, const RecordedRequest& r) {
  const auto takeSection = [&](const QString& type, const QJsonObject& fields) {
    return shop.take([&] {
      QJsonObject sections = shop.whole.toObject();
      QJsonObject section = sections.value(type).toObject();
      for (auto it = fields.begin(); it != fields.end(); ++it) section.insert(it.key(), it.value());
      sections.insert(type, section);
      shop.whole = sections;
      return ScriptedResponse::json(QJsonObject{{"status", "success"}});
    });
  };
  if (r.path == "/api/settings.php" && r.method == "GET")
    return ScriptedResponse::json(QJsonObject{{"status", "success"}, {"settings", shop.whole}});
  if (r.path == "/api/settings.php" && r.method == "POST") {
    const QJsonObject body = r.json().toObject();
    return takeSection(body.value("setting_type").toString(), body.value("payload").toObject());
  }
  const QString type = r.query.queryItemValue("type");
  if (r.path == "/api/app_settings" && r.method == "GET")
    return ScriptedResponse::json(shop.whole.toObject().value(type).toObject());
  if (r.path == "/api/app_settings" && r.method == "PUT") return takeSection(type, r.json().toObject());
  return notFound();
}

// A setting of a section the till reads as it starts: the business section's
// receipt number prefix, the general section's date format.
template <typename Notifier, typename Edit>
StoreRow sectionRow(const char* name, const Provider<Notifier>& provider, SettingsKind kind, const char* type,
                    const char* field, Edit edit) {
  return {
      name,
      [type, field](Shop& shop) { shop.whole = QJsonObject{{type, QJsonObject{{field, "before"}}}}; },
      [](ProviderContainer& ref) { test::runTask(ref.read(settingsSyncProvider).fetchSettings()); },
      [&provider, kind, edit](ProviderContainer& ref) -> QCoro::Task<bool> {
        auto& section = ref.read(provider);
        const auto edited = edit(section.state());
        const auto failure = co_await section.saveSettings(edited);
        co_await settingsRecord(ref, kind).idle();
        co_return !failure;
      },
      settingsSections,
      {QStringLiteral("settings")},
      [type, field](const Shop& shop) {
        return shop.whole.toObject().value(type).toObject().value(field) == "K-0001" ? 1 : 0;
      },
      [&provider, field](ProviderContainer& ref) -> QCoro::Task<int> {
        auto& section = ref.read(provider);
        // A section that loads only as it starts has loaded by now.
        if constexpr (requires { section.loadSettings(); }) co_await section.loadSettings();
        co_await ref.read(settingsSyncProvider).fetchSettings();
        co_return section.state().toJson().value(QLatin1String(field)) == "K-0001" ? 1 : 0;
      },
  };
}

const QString kNewLogo = QStringLiteral("TkVXLUxPR08=");

bool receiptChanged(const QJsonObject& receipt) {
  return receipt.value("businessName") == "Bake House" && receipt.value("logoBase64") == kNewLogo;
}

// A new name and logo on the receipt: the logo waits in a file of its own.
StoreRow receiptSettingsRow() {
  return {
      "receipt settings",
      [](Shop& shop) {
        shop.whole = QJsonObject{{"receipt", QJsonObject{{"businessName", "Old Bakery"}, {"logoBase64", "T0xE"}}}};
      },
      [](ProviderContainer& ref) {
        test::runTask(ref.read(settingsSyncProvider).fetchSettings());
        auto& receipt = ref.read(receiptSettingsProvider);
        loadEnded(test::waitUntil([&] { return receipt.isLoaded(); }, 20000));
      },
      [](ProviderContainer& ref) -> QCoro::Task<bool> {
        auto& receipt = ref.read(receiptSettingsProvider);
        ReceiptSettingsModel edited = receipt.state().copyWith("Bake House");
        edited.logoBase64 = kNewLogo;
        const auto failure = co_await receipt.saveSettings(edited);
        co_await settingsRecord(ref, SettingsKind::Receipt).idle();
        co_return !failure;
      },
      settingsSections,
      {QStringLiteral("settings")},
      [](const Shop& shop) { return receiptChanged(shop.whole.toObject().value("receipt").toObject()) ? 1 : 0; },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        auto& receipt = ref.read(receiptSettingsProvider);
        test::waitUntil([&] { return receipt.isLoaded(); }, 20000);
        co_await ref.read(settingsSyncProvider).fetchSettings();
        const ReceiptSettingsModel& now = receipt.state();
        co_return now.businessName == QLatin1String("Bake House") && now.logoBase64 == kNewLogo ? 1 : 0;
      },
  };
}

const QList<StoreRow>& storeRows() {
  static const QList<StoreRow> rows = {customersRow(),    staffUpdateRow(), staffDeleteRow(), bookingRow(),
                                       bookingCancelRow(), rawMaterialsRow(), modifiersRow(),  tableLayoutRow(),
                                       heldBillRow(),     cashCountRow(),   salarySlipRow(),
                                       sectionRow("settings", businessSettingsProvider, SettingsKind::Business, "business",
                                                  "receiptIdPrefix",
                                                  [](BusinessSettingsModel m) { return m.copyWith({.receiptIdPrefix = "K-0001"}); }),
                                       sectionRow("general settings", generalSettingsProvider, SettingsKind::General, "general",
                                                  "dateFormat",
                                                  [](GeneralSettingsModel m) { return m.copyWith({.dateFormat = "K-0001"}); }),
                                       receiptSettingsRow()};
  return rows;
}

// --- changes made one record at a time, for the answer lost ---

StoreRow staffAdditionRow() {
  return {
      "staff additions",
      [](Shop&) {},
      nothingToOpen,
      [](ProviderContainer& ref) -> QCoro::Task<bool> {
        co_return !co_await ref.read(staffProvider).createStaff(Staff::fromJson(member(0, "Ravi")));
      },
      [](Shop& shop, const RecordedRequest& r) {
        return r.method == "POST" && r.path == "/api/staff" ? shop.createOrChange(r) : staffRoutes(shop, r);
      },
      {QStringLiteral("pending_staff")},
      [](const Shop& shop) { return shop.countWhere("name", "Ravi"); },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        co_return rowsWhere(co_await staffAfterARead(ref), "name", QStringLiteral("Ravi"));
      },
  };
}

StoreRow attendanceRow() {
  return {
      "attendance",
      [](Shop&) {},
      nothingToOpen,
      [](ProviderContainer& ref) -> QCoro::Task<bool> {
        Attendance mark;
        mark.staffId = 40;
        mark.date = QStringLiteral("2025-05-30");
        mark.status = Attendance::kFullDay;
        QList<Attendance> marks;
        marks << mark;
        co_await DailyAttendance::save(marks, &ref.read(syncServiceProvider));
        co_return true;
      },
      createdAt(QStringLiteral("/api/attendance")),
      {attendance::kPendingAttendance},
      [](const Shop& shop) { return shop.countWhere("date", "2025-05-30"); },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        co_await attendance::pullFromBackEnd(ref.readShared(apiClientProvider));
        co_return rowsWhere(co_await DatabaseHelper::instance().getAttendanceForStaff(40), "date", QStringLiteral("2025-05-30"));
      },
  };
}

int expensesNamed(ProviderContainer& ref, const QString& name) {
  int n = 0;
  for (const ExpenseModel& e : ref.read(expensesProvider).state()) n += e.name == name ? 1 : 0;
  return n;
}

StoreRow expenseRow() {
  return {
      "expenses",
      [](Shop&) {},
      [](ProviderContainer& ref) { test::runTask(ref.read(expensesProvider).loadExpenses()); },
      [](ProviderContainer& ref) -> QCoro::Task<bool> {
        const ExpenseModel gas(QStringLiteral("UPI"), QDateTime(QDate(2025, 5, 30), QTime(9, 15)), QStringLiteral("gas"),
                               QStringLiteral("Gas cylinder"), QStringLiteral("Cylinder"), 1100);
        co_return (co_await ref.read(expensesProvider).addExpense(gas)).ok();
      },
      [](Shop& shop, const RecordedRequest& r) {
        if (r.path != ExpensesNotifier::kPath) return notFound();
        if (r.method == "GET") return shop.list();
        if (r.method != "POST") return notFound();
        return shop.take([&] {
          // Listed in the back end's read form, under the till's own id.
          const QJsonObject b = r.json().toObject();
          if (!shop.madeBefore(r))
            shop.records.insert(shop.newId(r), QJsonObject{{"id", b.value("id")},
                                                           {"name", b.value("name")},
                                                           {"product", b.value("product")},
                                                           {"rate", b.value("rate")},
                                                           {"payment_mode", b.value("paymentMode")},
                                                           {"created_at", b.value("createdAt")}});
          return ScriptedResponse::json(201, QJsonObject{});
        });
      },
      {ExpensesNotifier::kPendingKey},
      [](const Shop& shop) { return shop.countWhere("name", "Gas cylinder"); },
      [](ProviderContainer& ref) -> QCoro::Task<int> {
        co_await ref.read(expensesProvider).loadExpenses();
        co_return expensesNamed(ref, QStringLiteral("Gas cylinder"));
      },
  };
}

// The stores and queues that create or change the shop's records one by one
// (a list or a setting sent whole is the same sent twice).
const QList<StoreRow>& lostAnswerRows() {
  static const QList<StoreRow> rows = {customersRow(),   staffAdditionRow(), staffUpdateRow(), staffDeleteRow(),
                                       bookingRow(),     bookingCancelRow(), heldBillRow(),    cashCountRow(),
                                       salarySlipRow(),  attendanceRow(),    expenseRow()};
  return rows;
}

const StoreRow* rowNamed(const QString& name, const QList<StoreRow>& rows = storeRows()) {
  for (const StoreRow& row : rows)
    if (name == QLatin1String(row.name)) return &row;
  return nullptr;
}

// The till's stores as a start-up hands them over; its client gives up soon.
void openStores(ProviderContainer& ref) {
  ref.read(apiClientProvider).setTimeouts(3000, 2000);
  DatabaseHelper::instance().provide(PreferencesStore::instance(), NotificationService::instance());
}

// The child's side: makes the row's change, stopping before the write it was given.
TEST(StoreKillChild, MakesTheChangeUntilTheWriteItStopsAt) {
  const auto stopAt = test::killChildStart(kStopVar);
  if (!stopAt) GTEST_SKIP() << "runs only as the child of the kill test";
  const StoreRow* row = rowNamed(QString::fromUtf8(qgetenv(kRowVar)));
  if (!row) _exit(6);
  ProviderContainer ref;
  test::openTillInChild(ref);
  openStores(ref);
  row->opened(ref);
  test::stopAtWrite(*stopAt);
  test::changeReturned(test::runTask(row->change(ref)));
}

class StoreKillTest : public test::AppTest, public ::testing::WithParamInterface<QString> {
 protected:
  // The data folder as it was before the change: the shop signed in, the
  // row's records on both sides.
  void seedFolder(const StoreRow& row) {
    forgetTheTill();
    QDir(dataDir()).removeRecursively();
    QDir().mkpath(dataDir());
    PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
    prefs().setString("shop_token", test::tokenWith(R"({"shopId":1})"));
    shop = Shop{};
    row.seed(shop);
    // The child owns the files while it runs.
    forgetTheTill();
  }
  // What this process holds of the till's files goes, as it would with the
  // process: the next read of them is of the disk.
  static void forgetTheTill() {
    PreferencesStore::setInstance(nullptr);
    DatabaseHelper::resetForTests();
    AppCacheService::resetForTesting();
    OfflineVaultService::resetForTesting();
  }

  Shop shop;
};

TEST_P(StoreKillTest, AChangeCutOffAtAnyWriteEndsOnceOnTheBackEndAndTheTillOrOnNeither) {
  const StoreRow& row = *rowNamed(GetParam());
  test::FakeBackend backend;
  backend.on("POST", "/api/sync-log", ScriptedResponse::json(QJsonObject{}));
  backend.setFallback([&](const RecordedRequest& r) { return row.answer(shop, r); });
  QProcessEnvironment env;
  env.insert(QString::fromLatin1(kRowVar), GetParam());
  for (const Reach reach : {Reach::Away, Reach::AnswerLost, Reach::Answers}) {
    for (int stopAt = 1;; ++stopAt) {
      const std::string at = std::string(reach == Reach::Away ? "back end away" : reach == Reach::AnswerLost ? "answer lost" : "answering") +
                             ", stopped before write " + std::to_string(stopAt);
      seedFolder(row);
      shop.reach = reach;
      QString why;
      const auto stop = test::runToWrite(QStringLiteral("StoreKillChild.*"), kStopVar, stopAt, dataDir(),
                                         backend.baseUrl(), &why, env);
      ASSERT_TRUE(stop) << at << ": " << why.toStdString();
      shop.reach = Reach::Answers;
      int onTill = 0;
      forgetTheTill();
      {
        test::KillRestart till(backend);
        openStores(till.ref());
        for (int pass = 0; pass < 3; ++pass)
          for (const QString& step : row.steps) {
            test::runTask(till.ref().read(syncServiceProvider).runStep(step));
            ASSERT_TRUE(till.flushEnded()) << at;
          }
        onTill = test::runTask(row.onTill(till.ref()));
        ASSERT_TRUE(till.flushEnded()) << at;
      }
      const int onBackEnd = row.onBackEnd(shop);
      EXPECT_LE(onBackEnd, 1) << at << ": the back end holds the change twice";
      EXPECT_LE(onTill, 1) << at << ": the till shows the change twice";
      EXPECT_EQ(onTill, onBackEnd) << at << (onTill ? ": the back end never got what the till shows"
                                                    : ": the till lost what the back end holds");
      if (!stop->stopped) {
        // A change the till said it did not make may still have been made when
        // only its answer was lost; with the back end away it never is.
        if (stop->taken) EXPECT_EQ(onBackEnd, 1) << at << ": a change the till took is lost";
        // Kept to be sent, it is on disk first.
        if (stop->taken && reach == Reach::Away) EXPECT_GE(stop->at, 1) << at << ": kept without a write";
        else if (reach == Reach::Away) EXPECT_EQ(onBackEnd, 0) << at << ": a change the till said it did not make";
        break;
      }
      ASSERT_LT(stopAt, 40) << "the change never returned";
    }
  }
  forgetTheTill();
}

std::vector<QString> namesOf(const QList<StoreRow>& rows) {
  std::vector<QString> names;
  for (const StoreRow& row : rows) names.push_back(QString::fromLatin1(row.name));
  return names;
}

std::string paramName(const ::testing::TestParamInfo<QString>& info) {
  return QString(info.param).replace(' ', '_').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryStore, StoreKillTest, ::testing::ValuesIn(namesOf(storeRows())), paramName);

class StoreLostAnswerTest : public StoreKillTest {};

// The back end takes the change and its answer is lost on the way back, for
// the store's own send and for the queue's first delivery alike. A back end
// keeping keys makes nothing new of a try under a key it saw, whether or not
// it lists its records to look the try up in; one ignoring keys makes a new
// record of every creation it gets, so only a look-up before any resend keeps
// it once. With or without a restart, the next passes leave one record there,
// the till showing it once and listing nothing undelivered.
TEST_P(StoreLostAnswerTest, AChangeTakenWhoseAnswerWasLostIsHeldOnceAtAKeyedAndAKeylessBackEnd) {
  const StoreRow& row = *rowNamed(GetParam(), lostAnswerRows());
  test::FakeBackend backend;
  backend.on("POST", "/api/sync-log", ScriptedResponse::json(QJsonObject{}));
  backend.setFallback([&](const RecordedRequest& r) { return row.answer(shop, r); });
  const auto runSteps = [&](test::KillRestart& till) {
    for (const QString& step : row.steps) {
      test::runTask(till.ref().read(syncServiceProvider).runStep(step));
      if (!till.flushEnded()) return false;
    }
    return true;
  };
  struct BackEnd {
    const char* name;
    bool honoursKeys;
    bool listsRecords;
    // Its list fails from a lost answer on until the first pass the answers
    // come back: only the synchroniser's look-ups meet that, not a read made
    // for a person.
    Shop::ListFault listFaultAfterALostAnswer = Shop::ListFault::None;
  };
  for (const BackEnd& kind : {BackEnd{"a back end keeping keys", true, true},
                              BackEnd{"a back end keeping keys, with no list to look in", true, false},
                              BackEnd{"a keyless back end", false, true},
                              BackEnd{"a keyless back end whose list fails once an answer is lost", false, true,
                                      Shop::ListFault::Unavailable},
                              BackEnd{"a keyless back end whose list answers a failure as a 200 once an answer is lost",
                                      false, true, Shop::ListFault::NoList}}) {
    for (const bool restarted : {false, true}) {
      const std::string at = std::string(kind.name) + (restarted ? ", restarted after the lost answer" : "");
      if (!kind.listsRecords && row.sentAfterItsList) continue;
      seedFolder(row);
      shop.honoursKeys = kind.honoursKeys;
      shop.listsRecords = kind.listsRecords;
      shop.reach = Reach::AnswerLost;
      auto till = std::make_unique<test::KillRestart>(backend);
      openStores(till->ref());
      row.opened(till->ref());
      // Told it failed (a cancel on the form, say), a person sees the next read.
      shop.listFaultOnceAnAnswerIsLost = kind.listFaultAfterALostAnswer;
      test::runTask(row.change(till->ref()));
      ASSERT_TRUE(runSteps(*till)) << at;
      ASSERT_EQ(row.onBackEnd(shop), 1) << at << ": the back end did not take the change once";

      shop.reach = Reach::Answers;
      if (restarted) {
        till.reset();
        forgetTheTill();
        till = std::make_unique<test::KillRestart>(backend);
        openStores(till->ref());
      }
      ASSERT_TRUE(runSteps(*till)) << at;
      shop.listFault = Shop::ListFault::None;
      for (int pass = 1; pass < 3; ++pass) ASSERT_TRUE(runSteps(*till)) << at;
      // What the till shows is read from the back end's list.
      shop.listsRecords = true;
      const int onTill = test::runTask(row.onTill(till->ref()));
      ASSERT_TRUE(till->flushEnded()) << at;
      EXPECT_EQ(row.onBackEnd(shop), 1) << at;
      EXPECT_EQ(onTill, 1) << at;
      QStringList listed;
      for (const NotDelivered& e : not_delivered::all()) listed << e.what + " | " + e.reason;
      EXPECT_EQ(listed, QStringList{}) << at;
      till.reset();
    }
  }
  forgetTheTill();
}

INSTANTIATE_TEST_SUITE_P(EveryStore, StoreLostAnswerTest, ::testing::ValuesIn(namesOf(lostAnswerRows())), paramName);

}  // namespace
}  // namespace tallimor::store_kill

QStringList tallimor::test::stepsOfTheLostAnswerTable() {
  QStringList steps;
  for (const store_kill::StoreRow& row : store_kill::lostAnswerRows()) steps << row.steps;
  steps.removeDuplicates();
  return steps;
}
