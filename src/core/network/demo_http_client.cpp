/*
 * Answers plain HTTP calls to full addresses, from the demo store or over the network. The verb
 * functions funnel into send(), which checks the demo mode on each call: when it is off,
 * http::exchange() does the transfer; when it is on, handleMock() turns method, path and body into
 * a DemoCall and tries the hall routes, then the shared ones, then the unknown-route answer. Hall
 * handlers read and write rows through DemoDatabase and may simply throw, since handleMock() turns
 * an exception into a 500 answer.
 */
#include "core/network/demo_http_client.h"

#include "core/network/api_types.h"
#include "core/network/demo/demo_database.h"
#include "core/network/demo/demo_dio_interceptor.h"
#include "core/network/demo/demo_feature_rules.h"
#include "core/network/demo/demo_routing.h"
#include "core/network/http_transport.h"
#include "core/platform/clock.h"
#include "core/utils/logging.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

namespace tallimor::demo_http_client {

namespace {

using demo::DemoAnswer;
using demo::DemoCall;
using Answer = std::optional<DemoAnswer>;

const QString kBookings = QStringLiteral("party_hall_bookings");
const QString kHalls = QStringLiteral("party_halls");

// A JSON scalar written as a text, whole numbers without a fraction.
QString scalarText(const QJsonValue& v) {
  if (const auto n = DemoDatabase::wholeNumber(v)) return QString::number(*n);
  // Seventeen significant digits identify a double exactly, at the price of long texts: 0.1 gives
  // 0.10000000000000001.
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 17);
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  if (v.isNull() || v.isUndefined()) return QStringLiteral("null");
  return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// Absent reads like null, as a JSON client would see it.
QJsonValue field(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  return v.isUndefined() ? QJsonValue(QJsonValue::Null) : v;
}

// For rows matched with kAny, which also accept a segment such as "abc"; the throw then ends as a
// 500 answer in handleMock().
qint64 lastSegmentIdOrThrow(const DemoCall& c) {
  if (const auto id = c.lastSegmentId()) return *id;
  throw DemoStoreError(QStringLiteral("The last path segment is not a whole number"));
}

// Patterns of the segments after ".../api/party-halls": a text is that
// segment, kAny any one segment, kWhole a whole number. A row takes only a path
// of its own length: "bookings/1" is not "book", and "bookings/1/x" no booking.
const QString kAny = QStringLiteral("*");
const QString kWhole = QStringLiteral("#");

// The returned matcher keeps its own copy of the pattern, because it outlives this call inside the
// route table.
std::function<bool(const DemoCall&)> hallPath(QStringList pattern) {
  return [pattern](const DemoCall& c) {
    // Segments before "api" are ignored: "/v1/api/party-halls/7" gives at = 2 and rest = ["7"],
    // which fits {kWhole}. The test at < 1 covers both a missing "party-halls" (-1) and one with
    // nothing before it (0).
    const qsizetype at = c.segments.indexOf(QStringLiteral("party-halls"));
    if (at < 1 || c.segments.at(at - 1) != QLatin1String("api")) return false;
    const QStringList rest = c.segments.mid(at + 1);
    if (rest.size() != pattern.size()) return false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
      if (pattern[i] == kAny) continue;
      if (pattern[i] == kWhole ? !demo::parseWholeNumber(rest[i]) : pattern[i] != rest[i]) return false;
    }
    return true;
  };
}

// The table of routes; `query` holds the address's query parameters.
std::vector<demo::DemoRoute> buildRoutes(const QUrlQuery& query) {
  const QStringList GET{QStringLiteral("GET")}, POST{QStringLiteral("POST")};
  // No two rows below accept the same method and path, so their order does not decide which one
  // answers. A new row that overlaps another would change that.
  std::vector<demo::DemoRoute> r;

  r.push_back({hallPath({}), GET,
               [](const DemoCall&) -> Answer { return DemoAnswer{200, DemoDatabase::getList(kHalls)}; }});
  r.push_back({hallPath({QStringLiteral("all-bookings")}), GET,
               [](const DemoCall&) -> Answer { return DemoAnswer{200, DemoDatabase::getList(kBookings)}; }});
  // The hall segment of the longer form is not read: both forms count the bookings of all halls.
  r.push_back({[](const DemoCall& c) {
                 return hallPath({kAny, QStringLiteral("booking-counts")})(c) || hallPath({QStringLiteral("booking-counts")})(c);
               },
               GET, [](const DemoCall&) -> Answer {
                 QJsonObject counts;
                 for (const QJsonValue& b : DemoDatabase::getList(kBookings)) {
                   const QJsonValue date = b.toObject().value(QStringLiteral("booking_date"));
                   if (!date.isString()) throw DemoStoreError(QStringLiteral("booking_date is not a text"));
                   // A date not yet in the object reads as 0, so its first booking stores 1 and
                   // the next one 2.
                   counts.insert(date.toString(), counts.value(date.toString()).toInt() + 1);
                 }
                 return DemoAnswer{200, counts};
               }});
  // The query is captured by value, so the handler does not depend on the lifetime of
  // buildRoutes()'s argument.
  r.push_back({hallPath({kAny, QStringLiteral("availability")}), GET, [query](const DemoCall& c) -> Answer {
                 const qsizetype at = c.segments.indexOf(QStringLiteral("party-halls"));
                 if (at < 0 || at + 1 >= c.segments.size())
                   throw DemoStoreError(QStringLiteral("The path names no hall"));
                 // The hall stays a text and is compared with scalarText() of hall_id, so "7"
                 // finds both the number 7 and the text "7", while "07" does not find the number.
                 const QString hall = c.segments.at(at + 1);
                 // queryItemValue() gives an empty text for a missing date as well as for "date=",
                 // so presence is asked separately; without a date the answer is an empty list.
                 const bool hasDate = query.hasQueryItem(QStringLiteral("date"));
                 const QString date = query.queryItemValue(QStringLiteral("date"), QUrl::FullyDecoded);
                 QJsonArray found;
                 for (const QJsonValue& b : DemoDatabase::getList(kBookings)) {
                   const QJsonObject booking = b.toObject();
                   const QJsonValue bookingDate = booking.value(QStringLiteral("booking_date"));
                   if (hasDate && bookingDate.isString() && bookingDate.toString() == date &&
                       scalarText(field(booking, QStringLiteral("hall_id"))) == hall)
                     found.append(booking);
                 }
                 return DemoAnswer{200, found};
               }});
  r.push_back({hallPath({QStringLiteral("book")}), POST, [](const DemoCall& c) -> Answer {
                 const QJsonObject booking = c.bodyMap();
                 std::optional<QJsonObject> clash;
                 // Only the clash check is inside this try: a DemoStoreError there is answered as
                 // 400, whereas one from the insert below leaves the handler and becomes a 500.
                 try {
                   clash = demo::featureRules().hallClash(DemoDatabase::getList(kBookings), booking);
                 } catch (const DemoStoreError& e) {
                   return DemoAnswer{400, QJsonObject{{QStringLiteral("error"), QString::fromUtf8(e.what())}}};
                 }
                 if (clash)
                   return DemoAnswer{400, QJsonObject{{QStringLiteral("error"),
                                                       QStringLiteral("Time slot overlaps with an existing booking")},
                                                      {QStringLiteral("conflictingBooking"), *clash}}};
                 // Reached only without a clash, so a refused booking leaves nothing in the store.
                 // The id in the answer comes from the stored row, not from the request.
                 const QJsonObject stored = DemoDatabase::insert(kBookings, booking);
                 return DemoAnswer{201, QJsonObject{{QStringLiteral("message"), QStringLiteral("Booking successful")},
                                                    {QStringLiteral("id"), stored.value(QStringLiteral("id"))},
                                                    {QStringLiteral("booking"), stored}}};
               }});
  r.push_back({hallPath({QStringLiteral("bookings"), kAny}), {QStringLiteral("PUT")},
               [](const DemoCall& c) -> Answer {
                 const qint64 id = lastSegmentIdOrThrow(c);
                 DemoDatabase::update(kBookings, id, c.bodyMap());
                 return DemoAnswer{200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Updated successfully")}}};
               }});
  r.push_back({hallPath({QStringLiteral("bookings"), kAny}), {QStringLiteral("DELETE")},
               [](const DemoCall& c) -> Answer {
                 DemoDatabase::remove(kBookings, lastSegmentIdOrThrow(c));
                 return DemoAnswer{200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Deleted successfully")}}};
               }});
  // kWhole is what lets both handlers below dereference lastSegmentId() unchecked; with kAny, a
  // path such as "party-halls/book" would reach them too.
  const auto hallItem = hallPath({kWhole});
  r.push_back({hallItem, {QStringLiteral("PUT")}, [](const DemoCall& c) -> Answer {
                 const qint64 id = *c.lastSegmentId();
                 if (!DemoDatabase::find(kHalls, id))
                   return DemoAnswer{404, QJsonObject{{QStringLiteral("error"), QStringLiteral("Hall not found")}}};
                 DemoDatabase::update(kHalls, id, c.bodyMap());
                 // Read again after the update, so the answer is the row as stored and not just
                 // the fields the caller sent.
                 return DemoAnswer{200, *DemoDatabase::find(kHalls, id)};
               }});
  r.push_back({hallItem, {QStringLiteral("DELETE")}, [](const DemoCall& c) -> Answer {
                 DemoDatabase::remove(kHalls, *c.lastSegmentId());
                 return DemoAnswer{200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Deleted successfully")}}};
               }});
  r.push_back({hallPath({}), POST, [](const DemoCall& c) -> Answer {
                 return DemoAnswer{201, DemoDatabase::insert(kHalls, c.bodyMap())};
               }});
  return r;
}

// Takes an array or an object; any other value goes through toObject() and is written as {}. The
// headers stay empty.
HttpResponse jsonResponse(int status, const QJsonValue& data) {
  HttpResponse r;
  r.statusCode = status;
  r.body = data.isArray() ? QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact)
                          : QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact);
  return r;
}

// Created on first use and owned by the application object. The QPointer turns null when the
// manager is destroyed, so a later call builds a new one instead of using a dangling pointer. The
// manager must be used from the thread it lives in.
QNetworkAccessManager& network() {
  static QPointer<QNetworkAccessManager> nam;
  if (!nam) nam = new QNetworkAccessManager(QCoreApplication::instance());
  return *nam;
}

// The parameters are taken by value because the coroutine may suspend: references to a caller's
// temporaries could be dead by the time it resumes.
QCoro::Task<HttpResponse> send(QString method, QString address, QByteArray body, Headers headers) {
  if (DemoDioInterceptor::isDemoMode()) co_return handleMock(method, address, body);

  // Fields not set here, such as the time-outs and the answer size cap, keep the defaults of
  // http::Call.
  http::Call call;
  call.method = method;
  call.url = QUrl(address);
  call.headers = headers;
  call.body = body;
  // A body is a text unless the caller says otherwise, not a form.
  bool typed = false;
  // The map's keys are case-sensitive but header names are not, so a caller's "content-type" must
  // be found here, or a second type would be added beside it.
  for (auto it = headers.cbegin(); it != headers.cend(); ++it)
    typed = typed || it.key().compare("Content-Type", Qt::CaseInsensitive) == 0;
  if (!typed && !body.isEmpty()) call.headers.insert("Content-Type", "text/plain; charset=utf-8");
  // An ApiException thrown by exchange() passes through to whoever awaits the task; an error
  // status with a whole answer comes back as a normal response.
  const http::Answer answer = co_await http::exchange(network(), std::move(call));
  co_return HttpResponse{answer.statusCode, answer.body, answer.headers};
}

}  // namespace

HttpResponse handleMock(const QString& method, const QString& address, const QByteArray& body) {
  const QUrl url(address);
  QJsonValue decoded;
  // An empty or malformed body does not fail here: the document is then neither object nor array,
  // and decoded stays null.
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (doc.isObject()) decoded = doc.object();
  else if (doc.isArray()) decoded = doc.array();
  // The encoded path keeps an escaped slash as %2F, so it cannot be taken for a separator between
  // segments.
  DemoCall call(method, url.path(QUrl::FullyEncoded), decoded, Clock::instance().now());
  // Must be set before buildRoutes(), which hands this query to the availability handler.
  call.query = QUrlQuery(url);
  try {
    // The halls first, then every route the shared client's demo answers, so
    // a path means the same whichever client asks.
    if (const auto answer = demo::dispatch(buildRoutes(call.query), call))
      return jsonResponse(answer->status, answer->data);
    // Reached only when no hall route answered; a hall handler that throws goes straight to the
    // 500 below.
    if (const auto answer = demo::answerSharedRoute(call)) return jsonResponse(answer->status, answer->data);
  } catch (const std::exception& e) {
    return jsonResponse(500, QJsonObject{{QStringLiteral("error"), QString::fromUtf8(e.what())}});
  }
  TLOG(lcNetwork) << "DemoHttpClient: Unhandled path " << call.method << " " << call.path;
  const DemoAnswer unknown = demo::unknownRoute(call);
  return jsonResponse(unknown.status, unknown.data);
}

// Not a coroutine itself: it moves its arguments into send() and returns that task.
QCoro::Task<HttpResponse> get(QString address, Headers headers) {
  return send(QStringLiteral("GET"), std::move(address), {}, std::move(headers));
}
// Outside demo mode exchange() gives a POST a body that cannot be rewound, so Qt does not silently
// repeat it after a dropped connection. put() and del() get this only with an Idempotency-Key
// header.
QCoro::Task<HttpResponse> post(QString address, QByteArray body, Headers headers) {
  return send(QStringLiteral("POST"), std::move(address), std::move(body), std::move(headers));
}
QCoro::Task<HttpResponse> put(QString address, QByteArray body, Headers headers) {
  return send(QStringLiteral("PUT"), std::move(address), std::move(body), std::move(headers));
}
// Sends no body, so the address alone must name what to delete.
QCoro::Task<HttpResponse> del(QString address, Headers headers) {
  return send(QStringLiteral("DELETE"), std::move(address), {}, std::move(headers));
}

}  // namespace tallimor::demo_http_client
