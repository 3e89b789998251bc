#include "features/cash/providers/cash_counts_provider.h"

#include "core/network/api_client.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/state/shop_session.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"
#include "core/utils/paise.h"
#include "features/cash/providers/cash_count_delivery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>
#include <cmath>

namespace tallimor {

namespace {

// A JSON text as it goes between the quotes of a JSON string.
QByteArray quoted(const QString& text) {
  QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

// Whole totals keep their ".0" so the back end reads a decimal number.
QByteArray totalText(double total) {
  if (!std::isfinite(total)) total = 0;
  if (total == std::floor(total) && std::fabs(total) < 1e21) return QByteArray::number(total, 'f', 0) + ".0";
  QByteArray text = QByteArray::number(total, 'g', QLocale::FloatingPointShortest);
  if (!text.contains('.') && !text.contains('e')) text += ".0";
  return text;
}

// The member names of a JSON object text in the order they are written
// (QJsonObject sorts them). `text` must already have parsed as an object.
QStringList memberOrder(const QByteArray& text) {
  QStringList names;
  int depth = 0;
  bool expectName = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text.at(i);
    if (c == '"') {
      const qsizetype start = i;
      for (++i; i < text.size() && text.at(i) != '"'; ++i) {
        if (text.at(i) == '\\') ++i;
      }
      if (depth == 1 && expectName) {
        const QByteArray token = text.mid(start, i - start + 1);
        names << QJsonDocument::fromJson("[" + token + "]").array().at(0).toString();
        expectName = false;
      }
    } else if (c == '{' || c == '[') {
      ++depth;
      if (depth == 1) expectName = true;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expectName = true;
    }
  }
  names.removeDuplicates();
  return names;
}

QList<QPair<QString, QJsonValue>> readDenominations(const QJsonValue& value) {
  if (isAbsentJson(value)) return {};
  if (!value.isString()) throw CashCountFormatError("denominations_json is not a text");
  const QByteArray text = value.toString().toUtf8();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (!doc.isObject()) throw CashCountFormatError("denominations_json does not hold a JSON object");
  const QJsonObject object = doc.object();
  QList<QPair<QString, QJsonValue>> out;
  for (const QString& name : memberOrder(text)) out.append({name, object.value(name)});
  return out;
}

qint64 readId(const QJsonValue& value) {
  if (value.isDouble()) {
    const double d = value.toDouble();
    if (d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<qint64>(d);
  }
  bool ok = false;
  const qint64 id = jsonValueText(value).toLongLong(&ok);
  return ok ? id : 0;
}

double readTotal(const QJsonValue& value) {
  if (value.isDouble()) return value.toDouble();
  bool ok = false;
  const double total = jsonValueText(value).trimmed().toDouble(&ok);
  return ok && std::isfinite(total) ? total : 0;
}

std::shared_ptr<PreferencesStore> prefs() { return PreferencesStore::instance(); }

struct Credentials {
  bool demo = false;
  QString token;
};

Credentials credentials() {
  return {prefs()->getBool(QStringLiteral("is_demo_mode"), false),
          prefs()->getString(QStringLiteral("shop_token"), QString())};
}

ApiClient::Headers authHeaders(const QString& token) {
  ApiClient::Headers headers;
  headers.insert("Authorization", "Bearer " + token.toUtf8());
  return headers;
}

// A JSON list text read from the preferences ("[]" when absent), or nothing
// when the text is not a list.
std::optional<QJsonArray> readList(const QString& key) {
  const QString text = prefs()->getString(key, QStringLiteral("[]"));
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isArray()) return std::nullopt;
  return doc.array();
}

// The list text with `element` written in at its head or its end; the texts of
// the entries already there stay byte for byte.
QString withElement(const QString& listText, const QByteArray& element, bool atHead) {
  QString inner = listText.trimmed();
  inner = inner.mid(1, inner.size() - 2).trimmed();
  const QString added = QString::fromUtf8(element);
  if (inner.isEmpty()) return QLatin1Char('[') + added + QLatin1Char(']');
  return atHead ? QLatin1Char('[') + added + QLatin1Char(',') + inner + QLatin1Char(']')
                : QLatin1Char('[') + inner + QLatin1Char(',') + added + QLatin1Char(']');
}

QList<CashCountRecord> readRecords(const QJsonArray& list) {
  QList<CashCountRecord> records;
  records.reserve(list.size());
  for (const QJsonValue& element : list) {
    if (!element.isObject()) throw CashCountFormatError("a cash count is not a JSON object");
    records.append(CashCountRecord::fromJson(element.toObject()));
  }
  return records;
}

using State = AsyncValue<QList<CashCountRecord>>;

// Appends a count to the delivery queue, read and written with nothing in
// between. A queue that no longer reads as a list is kept aside whole and a
// new one is started, so the count is queued without destroying what was there.
bool appendToQueue(const QByteArray& countText) {
  const QString& key = CashCountsNotifier::kPendingKey;
  QString pendingText = prefs()->getString(key, QStringLiteral("[]"));
  if (!readList(key)) {
    const QString& asideKey = CashCountsNotifier::kUnreadablePendingKey;
    TWARN(lcStorage) << key << " does not read as a list; kept aside under " << asideKey;
    const QString aside = prefs()->getString(asideKey, QString());
    if (!prefs()->setString(asideKey, aside.isEmpty() ? pendingText : aside + QLatin1Char('\n') + pendingText))
      return false;
    pendingText = QStringLiteral("[]");
  }
  return prefs()->setString(key, withElement(pendingText, countText, false));
}

}  // namespace

CashCountRecord CashCountRecord::fromJson(const QJsonObject& json) {
  CashCountRecord r;
  r.id = readId(json.value(QStringLiteral("id")));
  const QJsonValue date = json.value(QStringLiteral("date"));
  if (!isAbsentJson(date) && !date.isString()) throw CashCountFormatError("date is not a text");
  r.date = date.toString();
  r.totalAmount = readTotal(json.value(QStringLiteral("total_amount")));
  r.denominations = readDenominations(json.value(QStringLiteral("denominations_json")));
  return r;
}

QByteArray cashCountObjectText(const QDateTime& when, const CashCounts& counts, double total,
                               std::optional<qint64> id) {
  QByteArray denominations = "{";
  for (const auto& [face, count] : counts) {
    if (count <= 0) continue;
    if (denominations.size() > 1) denominations += ',';
    denominations += '"' + QByteArray::number(face) + "\":" + QByteArray::number(count);
  }
  denominations += '}';
  QByteArray text = "{";
  if (id) text += "\"id\":" + QByteArray::number(*id) + ',';
  text += "\"date\":" + quoted(when.date().toString(QStringLiteral("yyyy-MM-dd")));
  text += ",\"total_amount\":" + totalText(total);
  text += ",\"denominations_json\":" + quoted(QString::fromUtf8(denominations));
  text += '}';
  return text;
}

CashCountsNotifier::CashCountsNotifier(int requestTimeoutMs)
    : StateNotifier(State::loading()), client_(std::make_shared<ApiClient>()) {
  client_->setTimeouts(requestTimeoutMs, requestTimeoutMs);
  fetchHistory();
}

CashCountsNotifier::~CashCountsNotifier() = default;

QCoro::Task<void> CashCountsNotifier::fetchHistory() {
  const quint64 generation = ++fetchGeneration_;
  setState(State::loading());
  const Credentials who = credentials();
  if (who.demo || who.token.isEmpty()) {
    setState(State::data({}));
    co_return;
  }
  QPointer<CashCountsNotifier> self(this);
  std::shared_ptr<ApiClient> client = client_;
  // The history of a shop that left is not the next shop's copy.
  const ShopSession shop;
  QString failure;
  try {
    const ApiResponse answer = co_await client->get(kPath, {}, authHeaders(who.token));
    if (!self || generation != fetchGeneration_ || shop.left()) co_return;
    if (answer.statusCode != 200) {
      setState(State::error(QStringLiteral("Failed to load history")));
      co_return;
    }
    if (!answer.data.isArray()) throw CashCountFormatError("the answer is not a list");
    const QJsonArray listed = answer.data.toArray();
    // Counts still waiting to be delivered stay in the history and in the
    // copy kept for use offline: the list lacks them only because they wait.
    QJsonArray shown = listed;
    for (const QJsonValue& v : readList(kPendingKey).value_or(QJsonArray())) {
      QJsonObject count = v.toObject();
      // One whose answer was lost may be on the list already; one never
      // tried is taken for listed only when an equal count is there.
      const bool there = cash_count_delivery::needsLookUp(count) ? cash_count_delivery::arrived(listed, count)
                                                                 : cash_count_delivery::matching(listed, count) > 0;
      if (count.isEmpty() || there) continue;
      count.remove(cash_count_delivery::kKeyField);
      count.remove(cash_count_delivery::kBaseField);
      shown.prepend(count);
    }
    QList<CashCountRecord> records = readRecords(shown);
    backEndList_ = listed;
    // Only a list that reads whole replaces the copy kept for use offline.
    prefs()->setString(kCacheKey, shown.size() == listed.size()
                                      ? QString::fromUtf8(answer.rawBody).trimmed()
                                      : QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)));
    setState(State::data(std::move(records)));
    co_return;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!self || generation != fetchGeneration_ || shop.left()) co_return;
  TWARN(lcNetwork) << "Error fetching cash counts, loading from cache: " << failure;
  loadFromCache(failure);
}

void CashCountsNotifier::loadFromCache(const QString& failure) {
  if (!prefs()->contains(kCacheKey)) {
    setState(State::error(failure));
    return;
  }
  const auto list = readList(kCacheKey);
  if (!list) {
    setState(State::error(failure));
    return;
  }
  try {
    setState(State::data(readRecords(*list)));
  } catch (const CashCountFormatError&) {
    setState(State::error(failure));
  }
}

QCoro::Task<bool> CashCountsNotifier::saveCount(QDateTime when, CashCounts counts, double total) {
  const QByteArray countText = cashCountObjectText(when, counts, total);
  const Credentials who = credentials();
  if (who.demo) co_return true;
  // One key for every try of this count.
  const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Without a token the count cannot go out now; it waits in the queue like
  // one that met no connection, instead of being reported saved and dropped.
  if (who.token.isEmpty())
    co_return storeOffline(cash_count_delivery::queuedText(countText, key, -1), when, counts, total);

  const int before =
      backEndList_ ? cash_count_delivery::matching(*backEndList_, QJsonDocument::fromJson(countText).object()) : -1;
  const QByteArray queued = cash_count_delivery::queuedText(countText, key, before);
  QPointer<CashCountsNotifier> self(this);
  std::shared_ptr<ApiClient> client = client_;
  const ShopSession shop;
  QString failure;
  try {
    ApiClient::Headers headers = authHeaders(who.token);
    headers.insert(write_key::headerFor(key));
    const ApiResponse answer =
        co_await client->sendRawJson(QStringLiteral("POST"), kPath, countText, {}, headers);
    // Only a 2xx comes back (every other answer throws): the back end has the
    // count, whatever the answer's body, so it is not saved or counted again.
    if (self && shop.holds()) fetchHistory();
    co_return true;
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Queued now, the count would reach the next shop's back end.
  if (shop.left()) co_return false;
  TWARN(lcNetwork) << "Error saving cash count (storing offline): " << failure;
  // A store that went away while the request ran still queues the count.
  if (!self) co_return appendToQueue(queued);
  co_return storeOffline(queued, when, counts, total);
}

// Reads, changes and writes each list with nothing in between, so the
// synchroniser (which reads the queue again before it writes it) never works
// on a copy older than this append.
bool CashCountsNotifier::storeOffline(const QByteArray& queued, const QDateTime& when, const CashCounts& counts,
                                      double total) {
  if (!appendToQueue(queued)) return false;

  if (!readList(kCacheKey)) return false;
  const QString cacheText = prefs()->getString(kCacheKey, QStringLiteral("[]"));
  const QByteArray cached = cashCountObjectText(when, counts, total, Clock::instance().nowMs());
  if (!prefs()->setString(kCacheKey, withElement(cacheText, cached, true))) return false;
  try {
    setState(State::data(readRecords(*readList(kCacheKey))));
  } catch (const CashCountFormatError& e) {
    TWARN(lcStorage) << "Error saving cash count (storing offline): " << e.what();
    return false;
  }
  return true;
}

const Provider<CashCountsNotifier> cashCountsProvider{
    QStringLiteral("cashCountsProvider"),
    [](ProviderContainer&) { return std::make_shared<CashCountsNotifier>(); }};

}  // namespace tallimor

// --- A count in doubt ------------------------------------------------------

namespace tallimor::cash_count_delivery {
namespace detail {

std::optional<qint64> cents(const QJsonValue& v) {
  double amount = 0;
  if (v.isDouble()) {
    amount = v.toDouble();
  } else if (v.isString()) {
    bool ok = false;
    amount = v.toString().trimmed().toDouble(&ok);
    if (!ok) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(amount)) return std::nullopt;
  return paiseOf(amount);
}

// Face value → count; the back end may write the counts as texts.
QJsonObject faces(const QJsonValue& v) {
  const QJsonObject raw =
      v.isString() ? QJsonDocument::fromJson(v.toString().toUtf8()).object() : v.toObject();
  QJsonObject out;
  for (auto it = raw.begin(); it != raw.end(); ++it) {
    const auto n = cents(it.value());
    if (n && *n != 0) out.insert(it.key(), double(*n));
  }
  return out;
}

bool same(const QJsonObject& a, const QJsonObject& b) {
  const auto ta = cents(a.value(QStringLiteral("total_amount")));
  return jsonValueText(a.value(QStringLiteral("date"))).left(10) ==
             jsonValueText(b.value(QStringLiteral("date"))).left(10) &&
         ta && ta == cents(b.value(QStringLiteral("total_amount"))) &&
         faces(a.value(QStringLiteral("denominations_json"))) == faces(b.value(QStringLiteral("denominations_json")));
}

}  // namespace detail

int matching(const QJsonArray& records, const QJsonObject& count) {
  int n = 0;
  for (const QJsonValue& r : records)
    if (r.isObject() && detail::same(r.toObject(), count)) ++n;
  return n;
}

QByteArray queuedText(const QByteArray& countText, const QString& key, int base) {
  QByteArray text = countText.trimmed();
  text.chop(1);
  text += ",\"" + kKeyField.toUtf8() + "\":" + QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
  text += ",\"" + kBaseField.toUtf8() + "\":" + QByteArray::number(base) + '}';
  return text;
}

ApiRequest post(const QJsonObject& queued) {
  QJsonObject body = queued;
  body.remove(kKeyField);
  body.remove(kBaseField);
  ApiRequest r;
  r.method = QStringLiteral("POST");
  r.path = kPath;
  r.body = body;
  const QString key = queued.value(kKeyField).toString();
  r.headers = write_key::headerFor(key);
  return r;
}

bool needsLookUp(const QJsonObject& queued) { return queued.value(kBaseField).toInt(-1) >= 0; }

bool arrived(const QJsonArray& records, const QJsonObject& queued) {
  return matching(records, queued) > queued.value(kBaseField).toInt(-1);
}

}  // namespace tallimor::cash_count_delivery
