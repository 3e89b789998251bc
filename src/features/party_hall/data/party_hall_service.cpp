#include "features/party_hall/data/party_hall_service.h"

#include "core/network/api_constants.h"
#include "core/network/demo_http_client.h"
#include "core/network/store_headers.h"
#include "core/platform/preferences_store.h"
#include "core/utils/logging.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallimor {
namespace {

struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

demo_http_client::Headers headers() {
  auto h = storeAuthHeaders();
  h.insert("Content-Type", "application/json");
  return h;
}

QJsonArray listOf(const QByteArray& text) {
  QJsonParseError error{};
  const auto doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError) throw ReadError(error.errorString().toStdString());
  if (!doc.isArray()) throw ReadError("the answer is not a list");
  return doc.array();
}

QList<PartyHall> hallsOf(const QJsonArray& list) {
  QList<PartyHall> out;
  for (const auto& v : list) {
    QString why;
    const auto hall = v.isObject() ? PartyHall::fromJson(v.toObject(), &why) : std::nullopt;
    if (!hall) throw ReadError(("unreadable hall: " + why).toStdString());
    out.append(*hall);
  }
  return out;
}

QList<QJsonObject> bookingsOf(const QJsonArray& list) {
  QList<QJsonObject> out;
  for (const auto& v : list) {
    if (!v.isObject()) throw ReadError("a booking is not an object");
    out.append(v.toObject());
  }
  return out;
}

template <typename Convert>
auto fromCache(const QString& key, Convert convert) -> decltype(convert(QJsonArray{})) {
  const auto text = PreferencesStore::instance()->getString(key);
  if (!text) return {};
  try {
    return convert(listOf(text->toUtf8()));
  } catch (const std::exception& e) {
    TWARN(lcStorage) << "The cached list " << key << " is unreadable: " << e.what();
    return {};
  }
}

}  // namespace

QString PartyHallService::baseUrl() { return ApiConstants::baseUrl() + QStringLiteral("/api/party-halls"); }

QCoro::Task<QList<PartyHall>> PartyHallService::getPartyHalls() {
  try {
    const HttpResponse r = co_await demo_http_client::get(baseUrl(), headers());
    if (r.statusCode != 200) throw ReadError("Failed to load party halls");
    QList<PartyHall> halls = hallsOf(listOf(r.body));
    PreferencesStore::instance()->setString(kHallsCacheKey, QString::fromUtf8(r.body));
    co_return halls;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Error loading party halls (loading from cache): " << e.what();
  }
  co_return fromCache(kHallsCacheKey, hallsOf);
}

QCoro::Task<QList<QJsonObject>> PartyHallService::getAllBookings() {
  try {
    const HttpResponse r = co_await demo_http_client::get(baseUrl() + QStringLiteral("/all-bookings"), headers());
    if (r.statusCode != 200) {
      TWARN(lcNetwork) << "Error fetching bookings: " << r.statusCode << " - " << QString::fromUtf8(r.body);
      throw ReadError(QStringLiteral("Failed to load all bookings (Status: %1, Body: %2)")
                          .arg(r.statusCode)
                          .arg(QString::fromUtf8(r.body))
                          .toStdString());
    }
    QList<QJsonObject> bookings = bookingsOf(listOf(r.body));
    PreferencesStore::instance()->setString(kBookingsCacheKey, QString::fromUtf8(r.body));
    co_return bookings;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Error fetching bookings (loading from cache): " << e.what();
  }
  co_return fromCache(kBookingsCacheKey, bookingsOf);
}

}  // namespace tallimor
