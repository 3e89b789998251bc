#include "features/party_hall/data/party_hall_service.h"

#include "core/network/api_constants.h"
#include "core/network/demo_http_client.h"
#include "core/network/refused_delivery.h"
#include "core/network/store_headers.h"
#include "core/network/write_key.h"
#include "core/platform/preferences_store.h"
#include "core/platform/clock.h"
#include "core/platform/notification_service.h"
#include "core/state/shop_session.h"
#include "core/utils/json_read.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"
#include "core/utils/pref_queue.h"
#include "features/party_hall/logic/booking_clash.h"
#include "features/party_hall/logic/booking_delivery.h"
#include "features/party_hall/logic/edit_changes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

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

// One hall that cannot be read is left out with a log line; the others are
// still the shop's halls and stay listed. The row itself stays where it is
// kept, so a later version that reads it finds it.
QList<PartyHall> hallsOf(const QJsonArray& list) {
  QList<PartyHall> out;
  for (const auto& v : list) {
    QString why = QStringLiteral("not a record");
    const auto hall = v.isObject() ? PartyHall::fromJson(v.toObject(), &why) : std::nullopt;
    if (!hall) {
      TWARN(lcNetwork) << "A hall is left out of the list, it cannot be read (" << why
                       << "): " << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
      continue;
    }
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

// The bookings cache holds every booking of the shop: it is parsed again only
// when its text is not the one last read or written here.
struct BookingsCacheMemo {
  QString text;
  QList<QJsonObject> rows;
};
std::optional<BookingsCacheMemo>& bookingsCacheMemo() {
  static std::optional<BookingsCacheMemo> memo;
  return memo;
}

// Reads of the bookings list can answer out of order. Each read and each
// local change of the stored copy takes the next number; the stored copy
// remembers the number of what it holds, and a read answering with a lower
// number is older than the copy and leaves it alone.
struct BookingsCacheOrder {
  quint64 lastTaken = 0;
  quint64 stored = 0;
};
BookingsCacheOrder& bookingsCacheOrder() {
  static BookingsCacheOrder order;
  return order;
}
void noteLocalBookingsChange() {
  BookingsCacheOrder& order = bookingsCacheOrder();
  order.stored = ++order.lastTaken;
}

// `readable` (when given) says whether a readable cache was found.
QList<QJsonObject> cachedBookings(bool* readable = nullptr) {
  if (readable) *readable = false;
  const auto text = PreferencesStore::instance()->getString(PartyHallService::kBookingsCacheKey);
  if (!text) return {};
  std::optional<BookingsCacheMemo>& memo = bookingsCacheMemo();
  if (!memo || memo->text != *text) {
    try {
      memo = BookingsCacheMemo{*text, bookingsOf(listOf(text->toUtf8()))};
    } catch (const std::exception& e) {
      TWARN(lcStorage) << "The cached list " << PartyHallService::kBookingsCacheKey << " is unreadable: " << e.what();
      return {};
    }
  }
  if (readable) *readable = true;
  return memo->rows;
}

QJsonObject hallBody(const QString& name, qint64 capacity, double pricePerHour, const QJsonObject& settings) {
  return {{QStringLiteral("name"), name},
          {QStringLiteral("capacity"), capacity},
          {QStringLiteral("price_per_hour"), pricePerHour},
          {QStringLiteral("settings"), settings}};
}

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
QByteArray compactList(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

// A hall write's failure: the back end's own words when it gave any. A body
// that is not JSON reports why it could not be read.
QString hallWriteFailure(const HttpResponse& r, const char* fallback) {
  QJsonParseError error{};
  const auto doc = QJsonDocument::fromJson(r.body, &error);
  if (error.error != QJsonParseError::NoError) return error.errorString();
  const auto text = json::readText(doc.object().value(QLatin1String("error")));
  return text.value_or(QString::fromLatin1(fallback));
}

// `rows` with the record of `id` as the back end took it: `saved`'s fields
// over its row (a row of its own at the end when it is not there yet), or its
// row gone when `saved` is none. Other rows, and keys this device does not
// read, stay as they are.
QJsonArray withRecord(const QJsonArray& rows, qint64 id, const std::optional<QJsonObject>& saved) {
  QJsonArray out;
  bool placed = false;
  for (const QJsonValue& v : rows) {
    QJsonObject row = v.toObject();
    if (row.value(QLatin1String("id")).toDouble() != double(id)) {
      out.append(v);
      continue;
    }
    if (!saved) continue;
    for (auto it = saved->begin(); it != saved->end(); ++it) row.insert(it.key(), it.value());
    out.append(row);
    placed = true;
  }
  if (saved && !placed) {
    QJsonObject row = *saved;
    row.insert(QLatin1String("id"), id);
    out.append(row);
  }
  return out;
}

// This device's list of halls as stored, rows whole (one it cannot read as a
// hall too, so a write kept over it loses no row); none when it holds none
// or cannot read it.
QJsonArray cachedHallRows() {
  return fromCache(PartyHallService::kHallsCacheKey, [](const QJsonArray& rows) { return rows; });
}

// The halls as the back end last listed or took them show in the list, and
// after a restart, until the back end lists the halls again, also when it does
// not answer the list now. Not kept for a shop that left meanwhile. A store
// that cannot write them keeps the list it held, and says so: what the back
// end answered stands all the same.
void keepHalls(const ShopSession& shop, const QJsonArray& rows) {
  if (shop.left()) return;
  if (!PreferencesStore::instance()->setString(PartyHallService::kHallsCacheKey, QString::fromUtf8(compactList(rows))))
    TWARN(lcStorage) << "The halls could not be kept in this device's list of halls";
}

// The halls as the back end lists them now, kept as this device's list unless
// the shop left meanwhile. Throws when they cannot be read.
QCoro::Task<QList<PartyHall>> readHalls() {
  const ShopSession shop;
  const HttpResponse r = co_await demo_http_client::get(PartyHallService::baseUrl(), headers());
  if (r.statusCode != 200) throw ReadError("Failed to load party halls");
  const QJsonArray rows = listOf(r.body);
  QList<PartyHall> halls = hallsOf(rows);
  keepHalls(shop, rows);
  co_return halls;
}

// A record the back end made but answered without its id: only a read of its
// list can place it. When that read fails the list stays as it was; no id is
// made up here.
template <typename T>
QCoro::Task<void> readAgainForItsId(QCoro::Task<T> read, const char* what) {
  try {
    co_await std::move(read);
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "A new " << what << " was answered without its id and the list could not be read again; "
                        "this device lists it once it can be: "
                     << e.what();
  }
}

std::optional<int> intPart(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? std::optional(v) : std::nullopt;
}

std::optional<QDate> readDay(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('-'));
  if (parts.size() != 3) return std::nullopt;
  const auto y = intPart(parts[0]), m = intPart(parts[1]), d = intPart(parts[2]);
  if (!y || !m || !d) return std::nullopt;
  const QDate day(*y, *m, *d);
  return day.isValid() ? std::optional(day) : std::nullopt;
}

// The first of `keys` that the booking carries, as text.
std::optional<QString> firstText(const QJsonObject& o, std::initializer_list<const char*> keys) {
  for (const char* k : keys) {
    if (const auto text = json::readText(o.value(QLatin1String(k)))) return text;
  }
  return std::nullopt;
}

void scheduleReminders(const QList<QJsonObject>& bookings) {
  // A booking of a day already gone can have no reminder left to give; its
  // local start time (the costly part, read for years of bookings on every
  // read) is not worked out.
  const QDate today = Clock::instance().now().date();
  const QList<PartyHall> halls = fromCache(PartyHallService::kHallsCacheKey, hallsOf);
  for (const auto& b : bookings) {
    const std::optional<QDate> day = readDay(firstText(b, {"booking_date", "bookingDate"}).value_or(QString()));
    if (day && *day < today) continue;
    const auto reminder = PartyHallService::reminderFor(b, halls);
    if (!reminder) continue;
    // Completes at once on this platform; nothing to wait for.
    auto task = NotificationService::instance().schedulePartyHallMultiStageReminders(
        reminder->bookingId, reminder->customerName, reminder->hallName, reminder->start, reminder->eventName);
    Q_UNUSED(task);
  }
}

bool ofHallAndDay(const QJsonObject& b, qint64 hallId, const QString& day) {
  const QJsonValue hall = b.value(QLatin1String("hall_id"));
  // A hall id kept as text belongs to some other writer's row: not this hall's.
  if (!hall.isDouble() || hall.toDouble() != double(hallId)) return false;
  return b.value(QLatin1String("booking_date")) == QJsonValue(day);
}

QList<QJsonObject> cachedDay(qint64 hallId, const QString& day) {
  QList<QJsonObject> out;
  for (const auto& b : cachedBookings())
    if (ofHallAndDay(b, hallId, day)) out.append(b);
  return out;
}

QJsonObject withoutLocalKeys(QJsonObject row) {
  row.remove(QLatin1String("id"));
  row.remove(QLatin1String("created_at"));
  return row;
}

// The bookings still waiting to be sent, as rows to list. Each keeps the local
// (negative) id it was first shown under, so it can be found and cancelled.
QList<QJsonObject> pendingRows(const QList<QJsonObject>& cached) {
  QList<QJsonObject> out;
  const QJsonArray pending = pref_queue::read(PartyHallService::kPendingBookingsKey).value_or(QJsonArray{});
  if (pending.isEmpty()) return out;
  QList<QJsonObject> shown;
  for (const QJsonObject& r : cached)
    if (r.value(QLatin1String("id")).toDouble() < 0) shown.append(r);
  for (qsizetype i = 0; i < pending.size(); ++i) {
    if (!pending.at(i).isObject() || booking_delivery::isCancelled(pending.at(i).toObject())) continue;
    const QJsonObject body = pending.at(i).toObject();
    std::optional<QJsonObject> row;
    for (const QJsonObject& r : shown) {
      if (withoutLocalKeys(r) == body) {
        row = r;
        break;
      }
    }
    if (!row) {
      row = body;
      row->insert(QLatin1String("id"), -(i + 1));
    }
    out.append(*row);
  }
  return out;
}

// Keeps a booking the back end did not take: queued for the synchroniser and
// shown in the cached list until the next successful read replaces it. The
// queue and the list are stored in one write, so neither holds the booking
// without the other. The list is extended as text from the copy already read:
// it holds every booking of the shop, and reading it all again for each
// booking made offline is what made each one slow.
bool storeOffline(const QJsonObject& body) {
  QJsonArray pending = pref_queue::read(PartyHallService::kPendingBookingsKey).value_or(QJsonArray{});
  pending.append(body);

  const QDateTime now = Clock::instance().now();
  QJsonObject row = body;
  // Negative: a local id, never one of the back end's.
  row.insert(QLatin1String("id"), -now.toMSecsSinceEpoch());
  row.insert(QLatin1String("created_at"), now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
  const QString rowText = QString::fromUtf8(compact(row));

  bool readable = false;
  QList<QJsonObject> rows = cachedBookings(&readable);
  QString text;
  if (readable && !rows.isEmpty()) {
    text = bookingsCacheMemo()->text.trimmed();
    text.chop(1);  // the list's closing bracket
    text += QLatin1Char(',') + rowText + QLatin1Char(']');
  } else {
    // An unreadable list is replaced, as a read from the back end would.
    text = QLatin1Char('[') + rowText + QLatin1Char(']');
    rows.clear();
  }
  rows.append(row);
  noteLocalBookingsChange();
  auto prefs = PreferencesStore::instance();
  const QJsonObject values{{PartyHallService::kPendingBookingsKey, QString::fromUtf8(compactList(pending))},
                           {PartyHallService::kBookingsCacheKey, text}};
  if (!prefs->setMany(values)) {
    TWARN(lcStorage) << "Could not keep the booking on this device: " << prefs->lastError();
    return false;
  }
  bookingsCacheMemo() = BookingsCacheMemo{text, rows};
  return true;
}

// Writes the queue and the list in one write, so that neither holds a
// booking the other does not after a stop between two.
bool storeQueueAndList(const QJsonArray& pending, const QJsonArray& cached) {
  noteLocalBookingsChange();
  const QJsonObject values{{PartyHallService::kPendingBookingsKey, QString::fromUtf8(compactList(pending))},
                           {PartyHallService::kBookingsCacheKey, QString::fromUtf8(compactList(cached))}};
  if (!PreferencesStore::instance()->setMany(values)) return false;
  bookingsCacheMemo().reset();
  return true;
}

// A booking cancelled on the back end: a queued try of it (an answer lost)
// is that booking, and leaves the queue and the list.
void forgetQueuedTriesOf(const QJsonObject& row) {
  QJsonArray pending = pref_queue::read(PartyHallService::kPendingBookingsKey).value_or(QJsonArray{});
  QJsonArray kept;
  for (const QJsonValue& v : pending)
    if (!v.isObject() || !booking_delivery::matches(row, v.toObject())) kept.append(v);
  if (kept.size() == pending.size()) return;
  QJsonArray cached;
  for (const QJsonObject& b : cachedBookings())
    if (b.value(QLatin1String("id")).toDouble() >= 0 || !booking_delivery::matches(row, b)) cached.append(b);
  if (!storeQueueAndList(kept, cached)) TWARN(lcStorage) << "Could not drop the queued try of a cancelled booking";
}

// A booking write the back end took shows in the lists and in this device's
// clash check, and after a restart, until the back end lists the bookings
// again, also when it does not answer the list now: `saved` over the row of
// `id`, or the row gone when `saved` is none. Not kept for a shop that left
// meanwhile.
void keepBooking(const ShopSession& shop, qint64 id, const std::optional<QJsonObject>& saved) {
  if (shop.left()) return;
  QJsonArray rows;
  for (const QJsonObject& b : cachedBookings()) rows.append(b);
  const QJsonArray kept = withRecord(rows, id, saved);
  if (kept == rows) return;
  noteLocalBookingsChange();
  if (!PreferencesStore::instance()->setString(PartyHallService::kBookingsCacheKey, QString::fromUtf8(compactList(kept))))
    TWARN(lcStorage) << "A saved booking change could not be kept in this device's list of bookings";
  bookingsCacheMemo().reset();
}

// The booking a creation's answer describes, under the id the back end gave
// it; none when the answer names no id.
std::optional<std::pair<qint64, QJsonObject>> bookedRow(const QByteArray& answerText, const QJsonObject& sent) {
  const QJsonObject answer = QJsonDocument::fromJson(answerText).object();
  QJsonObject row = sent;
  const QJsonObject stored = answer.value(QLatin1String("booking")).toObject();
  for (auto it = stored.begin(); it != stored.end(); ++it) row.insert(it.key(), it.value());
  if (!row.value(QLatin1String("id")).isDouble()) row.insert(QLatin1String("id"), answer.value(QLatin1String("id")));
  const QJsonValue id = row.value(QLatin1String("id"));
  const auto whole = id.isDouble() ? json::readWhole(id) : std::nullopt;
  if (!whole) return std::nullopt;
  return std::pair{*whole, row};
}

}  // namespace

QString PartyHallService::baseUrl() { return ApiConstants::baseUrl() + QStringLiteral("/api/party-halls"); }

QCoro::Task<QList<PartyHall>> PartyHallService::getPartyHalls() {
  try {
    co_return co_await readHalls();
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Error loading party halls (loading from cache): " << e.what();
  }
  co_return fromCache(kHallsCacheKey, hallsOf);
}

QCoro::Task<PartyHallService::HallsAndBookings> PartyHallService::getHallsAndBookings() {
  auto hallsTask = getPartyHalls();
  auto bookingsTask = getAllBookings();
  HallsAndBookings out;
  out.halls = co_await std::move(hallsTask);
  out.bookings = co_await std::move(bookingsTask);
  co_return out;
}

namespace {

// All bookings as the back end lists them now, with those still waiting to be
// sent, kept as this device's list unless the shop left meanwhile or a later
// read or change is kept already. Throws when they cannot be read.
QCoro::Task<QList<QJsonObject>> readAllBookings() {
  const quint64 readNumber = ++bookingsCacheOrder().lastTaken;
  const ShopSession shop;
  const HttpResponse r =
      co_await demo_http_client::get(PartyHallService::baseUrl() + QStringLiteral("/all-bookings"), headers());
  if (shop.left()) co_return bookingsOf(listOf(r.body));
  if (r.statusCode != 200) {
    TWARN(lcNetwork) << "Error fetching bookings: " << r.statusCode << " - " << QString::fromUtf8(r.body);
    throw ReadError(QStringLiteral("Failed to load all bookings (Status: %1, Body: %2)")
                        .arg(r.statusCode)
                        .arg(QString::fromUtf8(r.body))
                        .toStdString());
  }
  QList<QJsonObject> bookings = bookingsOf(listOf(r.body));
  booking_delivery::hideCancelled(bookings, pref_queue::read(PartyHallService::kPendingBookingsKey).value_or(QJsonArray{}));
  bool stored = false;
  const QList<QJsonObject> before = cachedBookings(&stored);
  // What is still waiting to be sent stays listed and in the offline check,
  // once: a try whose answer was lost may have reached the back end.
  bookings.append(booking_delivery::notListed(bookings, pendingRows(before)));
  // The same list again writes nothing: the preferences file is written
  // whole, and this one key holds every booking of the shop. A later read
  // or change already stored is newer than this answer.
  BookingsCacheOrder& order = bookingsCacheOrder();
  if (readNumber > order.stored) {
    bool held = stored && bookings == before;
    if (!held) {
      QJsonArray cached;
      for (const QJsonObject& b : bookings) cached.append(b);
      const QString text = QString::fromUtf8(compactList(cached));
      held = PreferencesStore::instance()->setString(PartyHallService::kBookingsCacheKey, text);
      if (held) bookingsCacheMemo() = BookingsCacheMemo{text, bookings};
    }
    if (held) order.stored = readNumber;
  }
  co_return bookings;
}

}  // namespace

QCoro::Task<QList<QJsonObject>> PartyHallService::getAllBookings() {
  const ShopSession shop;
  try {
    QList<QJsonObject> bookings = co_await readAllBookings();
    // Reminders are this shop's, not the next one's.
    if (!shop.left()) scheduleReminders(bookings);
    co_return bookings;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Error fetching bookings (loading from cache): " << e.what();
  }
  QList<QJsonObject> cached = cachedBookings();
  scheduleReminders(cached);
  co_return cached;
}

QCoro::Task<std::optional<QString>> PartyHallService::createPartyHall(QString name, qint64 capacity,
                                                                      double pricePerHour, QJsonObject settings) {
  const QJsonObject body = hallBody(name, capacity, pricePerHour, settings);
  const ShopSession shop;
  HttpResponse r;
  try {
    r = co_await demo_http_client::post(baseUrl(), compact(body), headers());
  } catch (const std::exception& e) {
    co_return QString::fromStdString(e.what());
  }
  if (r.statusCode < 200 || r.statusCode >= 300) co_return hallWriteFailure(r, "Failed to create party hall");
  // Any 2xx took it. The hall as the back end answered it, under the id it gave.
  QJsonObject made = body;
  const QJsonObject answer = QJsonDocument::fromJson(r.body).object();
  for (auto it = answer.begin(); it != answer.end(); ++it) made.insert(it.key(), it.value());
  if (const auto hall = PartyHall::fromJson(made)) {
    keepHalls(shop, withRecord(cachedHallRows(), hall->id, made));
    co_return std::nullopt;
  }
  if (!shop.left()) {
    // Named first: GCC 12 has ended a task made among a co_await's call arguments too early.
    QCoro::Task<QList<PartyHall>> read = readHalls();
    co_await readAgainForItsId(std::move(read), "hall");
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PartyHallService::updatePartyHall(qint64 hallId, QJsonObject changes) {
  const ShopSession shop;
  try {
    // The hall as the back end holds it now, not as this device listed it:
    // what another till saved since stays unless this edit changed it too.
    const HttpResponse read = co_await demo_http_client::get(baseUrl(), headers());
    if (read.statusCode != 200)
      co_return QStringLiteral("Could not read the hall as saved (status %1); nothing was changed.").arg(read.statusCode);
    QJsonArray listed = listOf(read.body);
    std::optional<PartyHall> stored;
    for (const PartyHall& h : hallsOf(listed))
      if (h.id == hallId) stored = h;
    if (!stored) co_return QStringLiteral("This hall is no longer listed; nothing was changed.");
    const QJsonObject body = edit_changes::laidOver(
        hallBody(stored->name, stored->capacity, stored->pricePerHour, stored->settings), changes);
    const HttpResponse r =
        co_await demo_http_client::put(baseUrl() + QLatin1Char('/') + QString::number(hallId), compact(body), headers());
    if (r.statusCode < 200 || r.statusCode >= 300) co_return hallWriteFailure(r, "Failed to update party hall");
    // The list as read at the press, with the hall as saved, not as it was.
    keepHalls(shop, withRecord(listed, hallId, body));
    co_return std::nullopt;
  } catch (const std::exception& e) {
    co_return QString::fromStdString(e.what());
  }
}

QCoro::Task<std::optional<QString>> PartyHallService::deletePartyHall(qint64 hallId) {
  const ShopSession shop;
  try {
    const HttpResponse r = co_await demo_http_client::del(baseUrl() + QLatin1Char('/') + QString::number(hallId), headers());
    if (r.statusCode < 200 || r.statusCode >= 300) co_return hallWriteFailure(r, "Failed to delete party hall");
    const QJsonArray rows = cachedHallRows();
    const QJsonArray kept = withRecord(rows, hallId, std::nullopt);
    if (kept.size() != rows.size()) keepHalls(shop, kept);
    co_return std::nullopt;
  } catch (const std::exception& e) {
    co_return QString::fromStdString(e.what());
  }
}

QCoro::Task<QList<QJsonObject>> PartyHallService::getAvailability(qint64 hallId, QString day) {
  try {
    const QString address = baseUrl() + QLatin1Char('/') + QString::number(hallId) +
                            QStringLiteral("/availability?date=") + QString::fromUtf8(QUrl::toPercentEncoding(day));
    const HttpResponse r = co_await demo_http_client::get(address, headers());
    if (r.statusCode != 200) throw ReadError("Failed to load availability");
    QList<QJsonObject> bookings = bookingsOf(listOf(r.body));
    booking_delivery::hideCancelled(bookings, pref_queue::read(kPendingBookingsKey).value_or(QJsonArray{}));
    for (const QJsonObject& p : pendingRows(cachedBookings()))
      if (ofHallAndDay(p, hallId, day) && !booking_delivery::listed(bookings, p)) bookings.append(p);
    co_return bookings;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Error loading availability (loading from cache): " << e.what();
  }
  co_return cachedDay(hallId, day);
}

QCoro::Task<QMap<QString, int>> PartyHallService::getBookingCounts(qint64 hallId, QString month) {
  QMap<QString, int> counts;
  try {
    const QString address = baseUrl() + QLatin1Char('/') + QString::number(hallId) +
                            QStringLiteral("/booking-counts?month=") +
                            QString::fromUtf8(QUrl::toPercentEncoding(month));
    const HttpResponse r = co_await demo_http_client::get(address, headers());
    if (r.statusCode != 200) throw ReadError("Failed to load booking counts");
    const auto doc = QJsonDocument::fromJson(r.body);
    if (!doc.isObject()) throw ReadError("the answer is not an object");
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
      const auto n = it.value().isDouble() ? json::readWhole(it.value()) : std::nullopt;
      if (!n) throw ReadError("a count is not a whole number");
      counts.insert(it.key(), int(*n));
    }
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Error loading booking counts: " << e.what();
    counts.clear();
  }
  co_return counts;
}

QJsonObject PartyHallService::bookingBody(qint64 hallId, const QString& customerName, const QString& customerPhone,
                                          const QString& bookingDate, const QString& startTime,
                                          const QString& endTime, double advancePayment, const QString& notes) {
  return {{QStringLiteral("hall_id"), hallId},
          {QStringLiteral("customer_name"), customerName},
          {QStringLiteral("customer_phone"), customerPhone},
          {QStringLiteral("booking_date"), bookingDate},
          {QStringLiteral("start_time"), startTime},
          {QStringLiteral("startTime"), startTime},
          {QStringLiteral("end_time"), endTime},
          {QStringLiteral("endTime"), endTime},
          {QStringLiteral("advance_payment"), advancePayment},
          {QStringLiteral("notes"), notes}};
}

namespace {

// The other customer of a clash, or none when the refusal was not one.
std::optional<QString> overlapWith(const QJsonObject& answer) {
  const auto error = json::readText(answer.value(QLatin1String("error")));
  if (!error || !error->toLower().contains(QLatin1String("overlap"))) return std::nullopt;
  const QJsonValue other = answer.value(QLatin1String("conflictingBooking"));
  if (!other.isObject()) return QStringLiteral("Unknown");
  return json::readText(other.toObject().value(QLatin1String("customer_name"))).value_or(QStringLiteral("Unknown"));
}

QCoro::Task<void> remindBooked(QByteArray answer, qint64 hallId, QString customer, QString day, QString start) {
  try {
    const auto doc = QJsonDocument::fromJson(answer);
    const QJsonValue id = doc.object().value(QLatin1String("id"));
    qint64 bookingId = Clock::instance().nowMs() % 100000;
    if (!isAbsentJson(id)) {
      const auto whole = id.isDouble() ? json::readWhole(id) : std::nullopt;
      if (!whole) throw std::runtime_error("the booking id is not a whole number");
      bookingId = *whole;
    }
    const auto date = readDay(day);
    const auto time = PartyHallService::readStartTime(start, true);
    if (!date || !time) co_return;
    co_await NotificationService::instance().schedulePartyHallMultiStageReminders(
        bookingId, customer, QStringLiteral("Hall ") + QString::number(hallId), QDateTime(*date, *time), QString());
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Failed to schedule party hall notification: " << e.what();
  }
}

}  // namespace

QCoro::Task<std::optional<QString>> PartyHallService::bookPartyHall(qint64 hallId, QString customerName,
                                                                    QString customerPhone, QString bookingDate,
                                                                    QString startTime, QString endTime,
                                                                    double advancePayment, QString notes) {
  const QJsonObject body =
      bookingBody(hallId, customerName, customerPhone, bookingDate, startTime, endTime, advancePayment, notes);
  QString failure;
  int status = 0;
  // The same key goes with the queued copy: if the back end stored this try
  // and only its answer was lost, the resend is not a second booking.
  const QString key = write_key::fresh();
  // Queued or reminded of now, the booking would be the next shop's.
  const ShopSession shop;
  try {
    auto keyed = headers();
    keyed.insert(write_key::kHeader, key.toUtf8());
    const HttpResponse r = co_await demo_http_client::post(baseUrl() + QStringLiteral("/book"), compact(body), keyed);
    if (shop.left()) {
      if (r.statusCode >= 200 && r.statusCode < 300) co_return std::nullopt;
      co_return ShopSession::leftText();
    }
    if (r.statusCode >= 200 && r.statusCode < 300) {
      if (const auto row = bookedRow(r.body, body)) {
        keepBooking(shop, row->first, row->second);
      } else {
        // Named first: GCC 12 has ended a task made among a co_await's call arguments too early.
        QCoro::Task<QList<QJsonObject>> read = readAllBookings();
        co_await readAgainForItsId(std::move(read), "booking");
      }
      co_await remindBooked(r.body, hallId, customerName, bookingDate, startTime);
      co_return std::nullopt;
    }
    status = r.statusCode;
    QJsonParseError error{};
    const auto doc = QJsonDocument::fromJson(r.body, &error);
    const QJsonObject answer = doc.object();
    if (r.statusCode == 400) {
      if (const auto other = overlapWith(answer)) co_return kOverlapMark + *other;
    }
    failure = json::readText(answer.value(QLatin1String("error")))
                  .value_or(json::readText(answer.value(QLatin1String("message")))
                                .value_or(QStringLiteral("Failed to book party hall (status %1)").arg(r.statusCode)));
  } catch (const std::exception& e) {
    failure = QString::fromStdString(e.what());
  }
  if (shop.left()) co_return ShopSession::leftText();
  // Only an answer that may change by waiting is worth a queue: a refusal
  // would meet the same refusal later, and a lapsed sign-in must be redone.
  switch (classifyRefusal(status)) {
    case RefusalClass::Hold:
      co_return QStringLiteral("Not booked: please sign in again (") + failure.left(200) + QLatin1Char(')');
    case RefusalClass::Refused:
    case RefusalClass::LookUp:
      co_return QStringLiteral("Not booked: ") + failure.left(200);
    case RefusalClass::Retry:
      break;
  }
  // The back end cannot check the slot now: this device checks it against
  // everything it knows, bookings waiting to be sent included.
  const QDate day = QDate::fromString(bookingDate.left(10), Qt::ISODate);
  if (const auto clash = hall_clash::firstClash(day, startTime, endTime, cachedBookings(), hallId))
    co_return kOverlapMark +
        json::readText(clash->value(QLatin1String("customer_name"))).value_or(QStringLiteral("Unknown"));
  TWARN(lcNetwork) << "Error booking party hall (storing offline): " << failure;
  QJsonObject queued = body;
  queued.insert(write_key::kField, key);
  if (!storeOffline(queued)) co_return failure;
  co_return kQueuedText;
}

QCoro::Task<std::optional<QString>> PartyHallService::updateBooking(qint64 bookingId, QJsonObject changes) {
  if (bookingId < 0) {
    // Still waiting to be sent: the queued booking takes the edit, and the
    // synchroniser sends it as it now reads. Nothing goes out under this id.
    QJsonArray cached;
    std::optional<QJsonObject> body;
    for (const QJsonObject& b : cachedBookings()) {
      cached.append(b);
      if (b.value(QLatin1String("id")).toDouble() == double(bookingId)) body = withoutLocalKeys(b);
    }
    QJsonArray pending = pref_queue::read(kPendingBookingsKey).value_or(QJsonArray{});
    qsizetype at = -1;
    for (qsizetype i = 0; body && at < 0 && i < pending.size(); ++i)
      if (pending.at(i).toObject() == *body) at = i;
    if (at < 0) co_return QStringLiteral("This booking is no longer waiting to be sent.");
    const QJsonObject edited = booking_delivery::edited(*body, changes);
    pending.replace(at, edited);
    for (qsizetype i = 0; i < cached.size(); ++i) {
      QJsonObject row = cached.at(i).toObject();
      if (row.value(QLatin1String("id")).toDouble() != double(bookingId)) continue;
      for (auto it = edited.begin(); it != edited.end(); ++it) row.insert(it.key(), it.value());
      cached.replace(i, row);
    }
    if (!storeQueueAndList(pending, cached)) co_return QStringLiteral("The change could not be stored on this device.");
    co_return kQueuedText;
  }
  const ShopSession shop;
  // The back end's row, as last listed: a queued try whose answer was lost
  // may be this very booking, and must not be booked again in its old form.
  std::optional<QJsonObject> row;
  for (const QJsonObject& b : cachedBookings())
    if (b.value(QLatin1String("id")).toDouble() == double(bookingId)) row = b;
  try {
    // The booking as the back end holds it now: what another till changed
    // since this form opened stays unless this edit changed it too.
    const HttpResponse read = co_await demo_http_client::get(baseUrl() + QStringLiteral("/all-bookings"), headers());
    if (read.statusCode != 200)
      co_return QStringLiteral("Could not read the booking as saved (status %1); nothing was changed.").arg(read.statusCode);
    std::optional<QJsonObject> stored;
    for (const QJsonObject& b : bookingsOf(listOf(read.body)))
      if (b.value(QLatin1String("id")).toDouble() == double(bookingId)) stored = b;
    if (!stored) co_return QStringLiteral("This booking is no longer listed; nothing was changed.");
    const QJsonObject body = edit_changes::laidOver(booking_delivery::changeBody(*stored), changes);
    const HttpResponse r = co_await demo_http_client::put(
        baseUrl() + QStringLiteral("/bookings/") + QString::number(bookingId), compact(body), headers());
    if (r.statusCode >= 200 && r.statusCode < 300) {
      keepBooking(shop, bookingId, body);
      if (row) forgetQueuedTriesOf(*row);
      co_return std::nullopt;
    }
    co_return QStringLiteral("Failed to update booking: ") + QString::fromUtf8(r.body);
  } catch (const std::exception& e) {
    co_return QString::fromStdString(e.what());
  }
}

QCoro::Task<std::optional<QString>> PartyHallService::cancelBooking(qint64 bookingId) {
  if (bookingId < 0) {
    // Never sent: it leaves the queue and the list, and nothing goes out.
    QJsonArray cached;
    std::optional<QJsonObject> body;
    for (const QJsonObject& b : cachedBookings()) {
      if (b.value(QLatin1String("id")).toDouble() == double(bookingId)) body = withoutLocalKeys(b);
      else cached.append(b);
    }
    if (!body) co_return QStringLiteral("This booking is no longer waiting to be sent.");
    // Every queued booking was tried once, and its answer may have been lost
    // with the booking made: it stays queued, marked, until the back end's
    // list tells whether there is one there to cancel. Never posted again.
    QJsonArray pending = pref_queue::read(kPendingBookingsKey).value_or(QJsonArray{});
    for (qsizetype i = 0; i < pending.size(); ++i) {
      if (pending.at(i).toObject() == *body) {
        QJsonObject cancelled = *body;
        cancelled.insert(booking_delivery::kCancelledField, true);
        pending.replace(i, cancelled);
        break;
      }
    }
    // The booking neither comes back on the list nor is posted again.
    if (!storeQueueAndList(pending, cached)) co_return QStringLiteral("The cancellation could not be stored on this device.");
    co_return std::nullopt;
  }
  const ShopSession shop;
  // The back end's row, as last listed: a queued try whose answer was lost
  // may be this very booking, and must not book it again once it is gone.
  std::optional<QJsonObject> row;
  for (const QJsonObject& b : cachedBookings())
    if (b.value(QLatin1String("id")).toDouble() == double(bookingId)) row = b;
  try {
    const HttpResponse r =
        co_await demo_http_client::del(baseUrl() + QStringLiteral("/bookings/") + QString::number(bookingId), headers());
    if (r.statusCode >= 200 && r.statusCode < 300) {
      keepBooking(shop, bookingId, std::nullopt);
      if (row) forgetQueuedTriesOf(*row);
      co_return std::nullopt;
    }
    co_return QStringLiteral("Failed to cancel booking: ") + QString::fromUtf8(r.body);
  } catch (const std::exception& e) {
    co_return QString::fromStdString(e.what());
  }
}

std::optional<QTime> PartyHallService::readStartTime(const QString& text, bool minuteRequired) {
  const QString lower = text.toLower();
  const bool pm = lower.contains(QLatin1String("pm"));
  if (pm || lower.contains(QLatin1String("am"))) {
    QString rest = lower;
    rest.remove(QLatin1String("am")).remove(QLatin1String("pm"));
    const QStringList parts = rest.split(QLatin1Char(':'));
    auto hour = intPart(parts.value(0));
    const auto minute = parts.size() > 1 ? intPart(parts[1]) : std::optional(0);
    if (!hour || !minute) return std::nullopt;
    if (pm && *hour < 12) *hour += 12;
    if (!pm && *hour == 12) *hour = 0;
    const QTime t(*hour, *minute);
    return t.isValid() ? std::optional(t) : std::nullopt;
  }
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() < 2 && minuteRequired) return std::nullopt;
  const auto hour = intPart(parts.value(0));
  const auto minute = parts.size() > 1 ? intPart(parts[1]) : std::optional(0);
  if (!hour || !minute) return std::nullopt;
  const QTime t(*hour, *minute);
  return t.isValid() ? std::optional(t) : std::nullopt;
}

std::optional<HallReminder> PartyHallService::reminderFor(const QJsonObject& b, const QList<PartyHall>& halls) {
  HallReminder r;
  const QJsonValue id = b.value(QLatin1String("id"));
  if (const auto whole = id.isDouble() ? json::readWhole(id) : std::nullopt) {
    r.bookingId = *whole;
  } else if (const auto fromText = id.isString() ? json::readWhole(id) : std::nullopt) {
    r.bookingId = *fromText;
  } else {
    r.bookingId = Clock::instance().nowMs() % 10000;
  }
  r.customerName = firstText(b, {"customer_name", "customerName"}).value_or(QStringLiteral("Guest"));
  const std::optional<QString> hallId = firstText(b, {"hall_id"});
  std::optional<QString> hallName = firstText(b, {"hall_name", "hallName"});
  for (const PartyHall& h : halls)
    if (!hallName && hallId == QString::number(h.id)) hallName = h.name;
  r.hallName = hallName.value_or(QStringLiteral("Hall ") + hallId.value_or(QStringLiteral("A")));
  const QString day = firstText(b, {"booking_date", "bookingDate"}).value_or(QString());
  const QString start = firstText(b, {"start_time", "startTime"}).value_or(QString());
  if (day.isEmpty() || start.isEmpty()) return std::nullopt;
  const auto date = readDay(day);
  const auto time = readStartTime(start, false);
  if (!date || !time) return std::nullopt;
  r.start = QDateTime(*date, *time);
  QJsonValue event = b.value(QLatin1String("notes"));
  if (isAbsentJson(event)) event = b.value(QLatin1String("event_name"));
  if (isAbsentJson(event)) event = b.value(QLatin1String("eventName"));
  if (!isAbsentJson(event) && !event.isString()) return std::nullopt;
  r.eventName = event.toString();
  const qsizetype mark = r.eventName.indexOf(QLatin1String("|||JSON|||"));
  if (mark >= 0) r.eventName = r.eventName.left(mark).trimmed();
  return r;
}

}  // namespace tallimor
