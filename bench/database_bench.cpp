// The local database's bulk writes: the attendance pull (the whole history of
// 20 staff over 3 years upserted) and the customers mirror (5,000 rows
// replacing the table), each in one transaction on a real file.
#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/platform/preferences_store.h"
#include "features/staff/models/staff.h"
#include "features/staff/providers/daily_attendance.h"
#include "features/staff/providers/payroll_month.h"
#include "features/staff/providers/store_attendance.h"

#include <QCoreApplication>
#include <QDate>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

template <typename T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}
void await(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

// A fresh database file in a folder of its own.
struct FreshDatabase {
  QTemporaryDir dir;
  FreshDatabase() {
    qputenv("TALLIMOR_DATA_DIR", dir.filePath(QStringLiteral("support")).toUtf8());
    DatabaseHelper::resetForTests();
  }
  ~FreshDatabase() { DatabaseHelper::resetForTests(); }
};

QList<QVariantMap> attendanceHistory(int staff, int days) {
  QList<QVariantMap> rows;
  const QDate first(2022, 1, 1);
  for (int d = 0; d < days; ++d) {
    const QString date = first.addDays(d).toString(QStringLiteral("yyyy-MM-dd"));
    for (int s = 1; s <= staff; ++s)
      rows.append({{QStringLiteral("staff_id"), s},
                   {QStringLiteral("date"), date},
                   {QStringLiteral("status"), d % 7 ? QStringLiteral("Present") : QStringLiteral("Absent")},
                   {QStringLiteral("undertime_hours"), QStringLiteral("0")},
                   {QStringLiteral("overtime_hours"), QStringLiteral("1.5")},
                   {QStringLiteral("notes"), QVariant()}});
  }
  return rows;
}

void dropAttendanceIndex() {
  const QSqlDatabase db = await(DatabaseHelper::instance().database());
  QSqlQuery(db).exec(QStringLiteral("DROP INDEX IF EXISTS idx_attendance_staff_date"));
}

// Argument: 1 with the (staff_id, date) index, 0 without it.
void BM_AttendancePullFirst(benchmark::State& state) {
  const auto rows = attendanceHistory(20, 3 * 365);
  for (auto _ : state) {
    state.PauseTiming();
    FreshDatabase fresh;
    await(DatabaseHelper::instance().database());
    if (state.range(0) == 0) dropAttendanceIndex();
    state.ResumeTiming();
    await(DatabaseHelper::instance().upsertAttendanceList(rows));
  }
  state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(BM_AttendancePullFirst)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// The usual pull: the same history again, every row found and updated.
void BM_AttendancePullAgain(benchmark::State& state) {
  const auto rows = attendanceHistory(20, 3 * 365);
  FreshDatabase fresh;
  await(DatabaseHelper::instance().database());
  if (state.range(0) == 0) dropAttendanceIndex();
  await(DatabaseHelper::instance().upsertAttendanceList(rows));
  for (auto _ : state) await(DatabaseHelper::instance().upsertAttendanceList(rows));
  state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(BM_AttendancePullAgain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// One upsert call per row, each its own durable commit: what the pull costs
// without the transaction (one staff member, one month, to keep it short).
void BM_AttendanceUpsertPerCall(benchmark::State& state) {
  const auto rows = attendanceHistory(1, 30);
  FreshDatabase fresh;
  await(DatabaseHelper::instance().database());
  for (auto _ : state)
    for (const QVariantMap& row : rows) await(DatabaseHelper::instance().upsertAttendance(row));
  state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(BM_AttendanceUpsertPerCall)->Unit(benchmark::kMillisecond)->Iterations(3);

// Twenty tracked members in a fresh folder, preferences open.
struct StaffedShop {
  FreshDatabase fresh;
  StaffedShop() {
    PreferencesStore::setInstance(nullptr);
    for (int s = 1; s <= 20; ++s) {
      Staff m;
      m.id = QString::number(s);
      m.name = QStringLiteral("Member %1").arg(s, 2, 10, QLatin1Char('0'));
      m.hasAttendance = true;
      await(DatabaseHelper::instance().insertStaff(m.toMap()));
    }
  }
  ~StaffedShop() { PreferencesStore::setInstance(nullptr); }
};

// One step of a day's sheet to the next day: the back end's whole history
// (20 staff over 3 years, 21,900 records) read over loopback, the shown day's
// records pulled into the local table and the day read back, as the sheet does
// after its opening load pulled the history. The server answers bytes built
// once, so the figure is the till's work, not the test server's. `load(api,
// day, pull)` is the sheet's load; it answers the day's record count.
template <typename Load>
void sheetDaySteps(benchmark::State& state, Load load) {
  StaffedShop shop;
  QJsonArray history;
  for (const QVariantMap& row : attendanceHistory(20, 3 * 365)) history.append(QJsonObject::fromVariantMap(row));
  const QByteArray answer = QJsonDocument(history).toJson(QJsonDocument::Compact);
  QHttpServer server;
  server.route("/api/attendance", [&answer] { return QHttpServerResponse("application/json", answer); });
  const quint16 port = server.listen(QHostAddress::LocalHost, 0);
  qputenv("TALLIMOR_API_BASE", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
  auto api = std::make_shared<ApiClient>();
  api->setTimeouts(30000, 30000);
  QDate day(2023, 6, 1);
  load(api, day, DailyAttendance::Pull::History);  // the opening load pulls the history
  for (auto _ : state) {
    day = day.addDays(1);
    if (load(api, day, DailyAttendance::Pull::DayOnly) != 20) state.SkipWithError("the day is not 20 records");
  }
}

// The staff's daily sheet.
void BM_DailySheetDayStep(benchmark::State& state) {
  sheetDaySteps(state, [](std::shared_ptr<ApiClient> api, QDate day, DailyAttendance::Pull pull) {
    const DailyAttendance::Loaded loaded = await(DailyAttendance::load(api, day, pull));
    benchmark::DoNotOptimize(loaded.members.size());
    return loaded.records.size();
  });
}
BENCHMARK(BM_DailySheetDayStep)->Unit(benchmark::kMillisecond)->Iterations(10);

// The shop-wide sheet of the day.
void BM_StoreSheetDayStep(benchmark::State& state) {
  sheetDaySteps(state, [](std::shared_ptr<ApiClient> api, QDate day, DailyAttendance::Pull pull) {
    const StoreAttendanceDay sheet = await(StoreAttendanceDay::load(api, day, pull));
    benchmark::DoNotOptimize(sheet.staff.size());
    return sheet.records.size();
  });
}
BENCHMARK(BM_StoreSheetDayStep)->Unit(benchmark::kMillisecond)->Iterations(10);

// The calendar's two marks for all: every weekend of a month as a holiday,
// then all 31 days of it, for 20 staff: stored in one transaction each and
// queued.
void BM_WeekendsAndAMonthForAllStaff(benchmark::State& state) {
  StaffedShop shop;
  const QDate month(2025, 5, 1);
  QList<QDate> days;
  for (int d = 1; d <= 31; ++d) days << QDate(2025, 5, d);
  for (auto _ : state) {
    await(payroll::markWeekendsAsHoliday(month));
    await(payroll::markDaysForAll(days, QStringLiteral("full_day")));
  }
}
BENCHMARK(BM_WeekendsAndAMonthForAllStaff)->Unit(benchmark::kMillisecond)->Iterations(10);

QList<QVariantMap> backendCustomers(int count) {
  QList<QVariantMap> rows;
  for (int i = 1; i <= count; ++i)
    rows.append({{QStringLiteral("id"), i},
                 {QStringLiteral("full_name"), QStringLiteral("Customer %1").arg(i)},
                 {QStringLiteral("mobile_number"), QStringLiteral("98%1").arg(i, 8, 10, QLatin1Char('0'))},
                 {QStringLiteral("email_address"), QStringLiteral("c%1@example.com").arg(i)},
                 {QStringLiteral("created_at"), QStringLiteral("2024-01-01 10:00:00")},
                 {QStringLiteral("order_count"), i % 17},
                 {QStringLiteral("loyalty_points"), i % 300},
                 {QStringLiteral("total_spent"), i * 12.5}});
  return rows;
}

void BM_CustomersMirror(benchmark::State& state) {
  const QList<QVariantMap> rows = backendCustomers(5000);
  FreshDatabase fresh;
  await(DatabaseHelper::instance().database());
  for (auto _ : state) await(DatabaseHelper::instance().replaceAllCustomers(rows));
  state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(BM_CustomersMirror)->Unit(benchmark::kMillisecond);

// The mirror that keeps this counter's points: 5,000 rows from the back end
// over a table holding them already plus 50 rows made here, 25 of which the
// list now holds by phone.
void BM_CustomersMirrorKeepingCounters(benchmark::State& state) {
  QList<QVariantMap> rows = backendCustomers(5000);
  FreshDatabase fresh;
  await(DatabaseHelper::instance().mirrorCustomers(rows));
  for (int i = 0; i < 50; ++i)
    await(DatabaseHelper::instance().insertCustomer(
        {{QStringLiteral("full_name"), QStringLiteral("Walk-in %1").arg(i)},
         {QStringLiteral("mobile_number"),
          i < 25 ? rows[i * 7].value(QStringLiteral("mobile_number")) : QVariant(QStringLiteral("77%1").arg(i))},
         {QStringLiteral("loyalty_points"), 5}}));
  for (auto _ : state) await(DatabaseHelper::instance().mirrorCustomers(rows));
  state.SetItemsProcessed(state.iterations() * rows.size());
}
BENCHMARK(BM_CustomersMirrorKeepingCounters)->Unit(benchmark::kMillisecond);

// The checkout's look-up of a bill's customer among 20,000 rows.
void BM_CustomerByPhone(benchmark::State& state) {
  FreshDatabase fresh;
  await(DatabaseHelper::instance().mirrorCustomers(backendCustomers(20000)));
  int i = 0;
  for (auto _ : state) {
    const QString phone = QStringLiteral("98%1").arg(i++ * 7919 % 20000 + 1, 8, 10, QLatin1Char('0'));
    benchmark::DoNotOptimize(await(DatabaseHelper::instance().getCustomerByPhone(phone)));
  }
}
BENCHMARK(BM_CustomerByPhone)->Unit(benchmark::kMicrosecond);

void BM_CustomersLoad(benchmark::State& state) {
  QList<QVariantMap> rows;
  for (int i = 1; i <= 5000; ++i)
    rows.append({{QStringLiteral("full_name"), QStringLiteral("Customer %1").arg(i)},
                 {QStringLiteral("created_at"), QStringLiteral("2024-01-%1 10:00:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))}});
  FreshDatabase fresh;
  await(DatabaseHelper::instance().replaceAllCustomers(rows));
  for (auto _ : state) benchmark::DoNotOptimize(await(DatabaseHelper::instance().getCustomers()));
}
BENCHMARK(BM_CustomersLoad)->Unit(benchmark::kMillisecond);

}  // namespace
