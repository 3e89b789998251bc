#include "features/party_hall/data/party_hall_service.h"
#include "features/party_hall/logic/booking_charges.h"
#include "features/party_hall/logic/hall_overview.h"

#include "core/platform/preferences_store.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace tallimor {
namespace {

// Five years of bookings, four a day over three halls, as the all-bookings
// route answers them: the overview groups them on every load and every day
// tapped, and the bookings list passes a reminder for each on every read
// (every 15 seconds while the live dashboard runs).
const QList<QJsonObject>& fiveYears() {
  static const QList<QJsonObject> list = [] {
    QList<QJsonObject> out;
    const QDate first(2021, 1, 1);
    for (int d = 0; d < 5 * 365; ++d) {
      for (int k = 0; k < 4; ++k) {
        out << QJsonObject{{"id", d * 4 + k},
                           {"hall_id", k % 3 + 1},
                           {"customer_name", QStringLiteral("Guest %1").arg(d * 4 + k)},
                           {"booking_date", first.addDays(d).toString(Qt::ISODate)},
                           {"start_time", QStringLiteral("%1:30:00").arg(9 + k * 3, 2, 10, QLatin1Char('0'))},
                           {"end_time", QStringLiteral("%1:00:00").arg(11 + k * 3, 2, 10, QLatin1Char('0'))},
                           {"advance_payment", k * 250},
                           {"notes", "Birthday\n| Decorations: Balloons|||JSON|||{\"grand_total\":4500}"},
                           {"status", k == 3 ? "Cancelled" : "Booked"}};
      }
    }
    return out;
  }();
  return list;
}

QList<PartyHall> halls() {
  QList<PartyHall> out;
  for (int i = 1; i <= 3; ++i) {
    PartyHall h;
    h.id = i;
    h.name = QStringLiteral("Hall %1").arg(i);
    out << h;
  }
  return out;
}

void BM_GroupFiveYearsOfBookings(benchmark::State& state) {
  const auto& list = fiveYears();
  const auto hs = halls();
  for (auto _ : state) {
    auto g = hall_overview::groupBookings(list, hs, QDate(2024, 6, 1));
    benchmark::DoNotOptimize(g);
  }
  state.SetItemsProcessed(state.iterations() * list.size());
}
BENCHMARK(BM_GroupFiveYearsOfBookings)->Unit(benchmark::kMillisecond);

void BM_RemindersForFiveYearsOfBookings(benchmark::State& state) {
  const auto& list = fiveYears();
  for (auto _ : state) {
    int n = 0;
    for (const auto& b : list) n += PartyHallService::reminderFor(b).has_value();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * list.size());
}
BENCHMARK(BM_RemindersForFiveYearsOfBookings)->Unit(benchmark::kMillisecond);

// The booking form works its totals out again on every key typed.
void BM_FormTotalsWithEveryDecoration(benchmark::State& state) {
  hall_charges::Inputs in;
  in.start = QTime(10, 0);
  in.end = QTime(22, 45);
  in.pricePerHour = 1500;
  QJsonArray custom;
  for (int i = 0; i < 20; ++i)
    custom.append(QJsonObject{{"name", QStringLiteral("Item %1").arg(i)}, {"price", 100 + i}, {"tax", 18},
                              {"isPercentage", true}, {"isInclusive", false}});
  in.settings = {{"balloonsPrice", 300}, {"hangingPhotosPrice", 50}, {"foilLetterPrice", 10}, {"customDecorations", custom}};
  in.decorations.enabled = in.decorations.balloons = in.decorations.hangingPhotos = true;
  in.decorations.hangingPhotosCount = "12";
  in.decorations.foilName = "HAPPY BIRTHDAY RIYA";
  for (int i = 0; i < 20; i += 2) in.decorations.custom << QStringLiteral("Item %1").arg(i);
  for (auto _ : state) {
    double t = hall_charges::totalPrice(in) + hall_charges::remainingBalance(in);
    auto lines = hall_charges::lineItems(in);
    benchmark::DoNotOptimize(t);
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_FormTotalsWithEveryDecoration)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tallimor

namespace tallimor {
namespace {

// A preferences file of its own for one benchmark, in a folder that goes
// with it.
struct FreshPreferences {
  QTemporaryDir dir;
  FreshPreferences() {
    qputenv("TALLIMOR_DATA_DIR", dir.filePath(QStringLiteral("support")).toUtf8());
    PreferencesStore::setInstance(nullptr);
  }
  ~FreshPreferences() { PreferencesStore::setInstance(nullptr); }
};

// The first 5,000 bookings as the all-bookings route answers them.
QByteArray firstFiveThousand() {
  const QList<QJsonObject>& all = fiveYears();
  QJsonArray list;
  for (int i = 0; i < 5000; ++i) list.append(all.at(i));
  return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// The bookings list read from a back end on loopback answering 5,000
// bookings while 20 made offline wait to be sent: read, the waiting ones
// added, the cache written and a reminder passed for each. The server answers
// bytes built once, so the figure is the till's work, not the test server's.
void BM_AllBookingsWithPendingOnes(benchmark::State& state) {
  FreshPreferences prefs;
  const QByteArray answer = firstFiveThousand();
  QHttpServer server;
  server.route("/api/party-halls/all-bookings",
               [&answer] { return QHttpServerResponse("application/json", answer); });
  const quint16 port = server.listen(QHostAddress::LocalHost, 0);
  qputenv("TALLIMOR_API_BASE", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
  QJsonArray pending;
  for (int i = 0; i < 20; ++i)
    pending.append(PartyHallService::bookingBody(1, QStringLiteral("Offline %1").arg(i), "98", "2026-01-10",
                                                 QStringLiteral("%1:00:00").arg(i % 12 + 8, 2, 10, QLatin1Char('0')),
                                                 QStringLiteral("%1:30:00").arg(i % 12 + 8, 2, 10, QLatin1Char('0')),
                                                 0, "x"));
  PreferencesStore::instance()->setString(PartyHallService::kPendingBookingsKey,
                                          QString::fromUtf8(QJsonDocument(pending).toJson(QJsonDocument::Compact)));
  PartyHallService service;
  for (auto _ : state) {
    const QList<QJsonObject> listed = QCoro::waitFor(service.getAllBookings());
    if (listed.size() != 5020) state.SkipWithError("the list is not 5,000 plus 20");
  }
}
BENCHMARK(BM_AllBookingsWithPendingOnes)->Unit(benchmark::kMillisecond)->Iterations(10);

// A booking made while the back end cannot answer (503), with the back end's
// last 5,000 bookings stored on this device: checked against them for a
// clash, queued and added to the stored list. Each booking is on a day of its
// own, so every one is kept.
void BM_OfflineBookingWithFiveThousandStored(benchmark::State& state) {
  FreshPreferences prefs;
  PreferencesStore::instance()->setString(PartyHallService::kBookingsCacheKey, QString::fromUtf8(firstFiveThousand()));
  QHttpServer server;
  server.route("/api/party-halls/book", QHttpServerRequest::Method::Post,
               [] { return QHttpServerResponse(QHttpServerResponse::StatusCode::ServiceUnavailable); });
  const quint16 port = server.listen(QHostAddress::LocalHost, 0);
  qputenv("TALLIMOR_API_BASE", QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8());
  PartyHallService service;
  QDate day(2027, 1, 1);
  for (auto _ : state) {
    day = day.addDays(1);
    const auto said = QCoro::waitFor(service.bookPartyHall(1, "Offline", "98", day.toString(Qt::ISODate), "10:00:00",
                                                           "12:00:00", 0, "x"));
    if (said != PartyHallService::kQueuedText) state.SkipWithError("the booking was not kept on this device");
  }
}
BENCHMARK(BM_OfflineBookingWithFiveThousandStored)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace tallimor
