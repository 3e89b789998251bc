#include "features/orders/providers/order_merge.h"

#include "core/utils/json_text.h"
#include "core/utils/text_key.h"

#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace tallimor {
namespace {

const QString kPaymentMode = QStringLiteral("payment_mode");
const QString kInstructions = QStringLiteral("special_instructions");

QString textOf(const QJsonObject& map, const QString& key) {
  const QJsonValue v = map.value(key);
  return isAbsentJson(v) ? QString() : jsonValueText(v);
}

double amountOf(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (isAbsentJson(v)) return 0;
  bool ok = false;
  const double d = jsonValueText(v).trimmed().toDouble(&ok);
  return ok ? d : 0;
}

bool sameAmount(double a, double b) { return std::abs(a - b) <= kSameAmount + 1e-9; }

// What the identity test reads of one copy of a bill.
struct BillFacts {
  QString number;  // trimmed; blank counts as none
  double total = 0;
  QString second;
  QJsonValue lines;
};

QString creationSecond(const QJsonValue& v);

BillFacts factsOf(const QJsonObject& map) {
  return {textOf(map, kOrderNumberKey).trimmed(), billAmount(map.value(kOrderTotalKey)),
          creationSecond(map.value(kOrderCreatedAtKey)), map.value(kOrderItemsJsonKey)};
}

bool sameLines(const QJsonValue& a, const QJsonValue& b);

bool sameBillFacts(const BillFacts& local, const BillFacts& remote) {
  const double apart = std::abs(local.total - remote.total);
  if (!(apart <= kSameAmount + 1e-9)) return false;
  const bool sameSecond = !local.second.isEmpty() && local.second == remote.second;
  const bool sameNumber = !local.number.isEmpty() && local.number == remote.number;
  if (sameNumber && sameSecond) return true;
  if (!sameNumber && !sameSecond) return false;
  const bool lines = sameLines(local.lines, remote.lines);
  if (sameNumber) return lines;
  return sameSecond && lines;
}

QString mergeKeyOf(const QJsonObject& map, const QJsonValue& id, const QString& idText) {
  if (!id.isUndefined()) return QStringLiteral("id_") + (id.isNull() ? QStringLiteral("null") : idText);
  const QJsonValue created = map.value(kOrderCreatedAtKey);
  return QStringLiteral("ord_") + jsonValueText(map.value(kOrderNumberKey)) + QLatin1Char('_') +
         (created.isUndefined() ? QStringLiteral("null") : jsonValueText(created));
}

// One copy in the merge, with what each pass reads of it read once: a full
// answer passes over some 1,400 copies several times.
struct Entry {
  QJsonObject map;
  bool fromServer = false;
  QString id;      // blank when absent
  QString number;  // trimmed
  bool backEnd = false;
  std::optional<BillFacts> facts;

  Entry() = default;
  Entry(QJsonObject m, bool server, QString idText, const QString& numberText)
      : map(std::move(m)), fromServer(server), id(std::move(idText)), number(numberText.trimmed()) {
    backEnd = fromServer || (!id.isEmpty() && !isLocalOrderId(id));
  }
  // After the map changed: a queued change may carry any field.
  void reread() {
    id = textOf(map, kOrderIdKey);
    number = textOf(map, kOrderNumberKey).trimmed();
    backEnd = fromServer || (!id.isEmpty() && !isLocalOrderId(id));
    facts.reset();
  }
  const BillFacts& billFacts() {
    if (!facts) facts = factsOf(map);
    return *facts;
  }
};

bool isBackEndCopy(const Entry& e) { return e.backEnd; }

enum class Match {
  None,
  Same,
  // The back end's copy is the bill as posted before an edit made here: the
  // edited copy, which the back end has yet to get, is the one to show.
  EditedHere,
};

// Two copies are one bill by the one identity test, unless both are the back
// end's own orders: it never holds one bill twice.
Match matchOf(Entry& held, Entry& next) {
  const bool heldThere = isBackEndCopy(held);
  const bool nextThere = isBackEndCopy(next);
  if (heldThere && nextThere) return Match::None;
  if (sameBillFacts(held.billFacts(), next.billFacts())) return Match::Same;
  if (heldThere == nextThere) return Match::None;
  const Entry& local = heldThere ? next : held;
  const Entry& remote = heldThere ? held : next;
  return isEarlierCopyOf(local.map, remote.map) ? Match::EditedHere : Match::None;
}

// A creation time to the second, whatever separator or zone mark the back
// end writes: "2025-05-30 09:15:42", "2025-05-30T09:15:42.000Z".
QString creationSecond(const QJsonValue& v) {
  if (isAbsentJson(v)) return {};
  QString t = jsonValueText(v).trimmed();
  t.replace(QLatin1Char('T'), QLatin1Char(' '));
  return t.size() >= 19 ? t.left(19) : QString();
}

bool sameLines(const QJsonValue& a, const QJsonValue& b) {
  if (isAbsentJson(a) || isAbsentJson(b)) return false;
  const QString ta = jsonValueText(a);
  const QString tb = jsonValueText(b);
  if (ta == tb) return true;
  const QJsonDocument da = QJsonDocument::fromJson(ta.toUtf8());
  const QJsonDocument db = QJsonDocument::fromJson(tb.toUtf8());
  return !da.isNull() && da == db;
}

// A bill the back end stored under a number of its own (its answer lost on
// the way) shows once: the local copy gives way when total, creation second
// and lines agree. When the back end's copy agrees only with the bill as it
// read before an edit made here, the edited local copy stays instead. Each
// back-end order stands for one bill at most.
// The pair (id made here, back end's id) when one copy is each.
std::optional<QPair<QString, QString>> idsOfOneBill(const Entry& a, const Entry& b) {
  const QString& idA = a.id;
  const QString& idB = b.id;
  if (idA.isEmpty() || idB.isEmpty() || isLocalOrderId(idA) == isLocalOrderId(idB)) return std::nullopt;
  return isLocalOrderId(idA) ? qMakePair(idA, idB) : qMakePair(idB, idA);
}

void dropRenumberedCopies(QList<Entry>& survivors, const QSet<TextKey>& localNumbers,
                          QList<QPair<QString, QString>>& foundIds) {
  QHash<TextKey, QList<qsizetype>> serverBySecond;
  for (qsizetype i = 0; i < survivors.size(); ++i) {
    if (!isBackEndCopy(survivors[i])) continue;
    if (localNumbers.contains(survivors[i].number)) continue;
    // Most back-end orders meet no local bill: their other facts are read only on a meeting.
    const QString second = creationSecond(survivors[i].map.value(kOrderCreatedAtKey));
    if (!second.isEmpty()) serverBySecond[second].append(i);
  }
  if (serverBySecond.isEmpty()) return;
  QSet<qsizetype> claimed;
  QList<bool> gone(survivors.size(), false);
  for (qsizetype i = 0; i < survivors.size(); ++i) {
    if (isBackEndCopy(survivors[i])) continue;
    // The bill as it reads now, then as it read before each edit; the earlier
    // copies are built only when the bill as it reads now finds no match.
    QList<BillFacts> asRead{survivors[i].billFacts()};
    bool matched = false;
    for (qsizetype k = 0; k < asRead.size() && !matched; ++k) {
      for (qsizetype at : serverBySecond.value(asRead[k].second)) {
        if (claimed.contains(at) || !sameBillFacts(asRead[k], survivors[at].billFacts())) continue;
        claimed.insert(at);
        gone[k == 0 ? i : at] = true;
        if (const auto ids = idsOfOneBill(survivors[i], survivors[at]); ids && k == 0) foundIds.append(*ids);
        matched = true;
        break;
      }
      if (k == 0 && !matched)
        for (const QJsonObject& earlier : earlierCopiesOf(survivors[i].map)) asRead.append(factsOf(earlier));
    }
  }
  if (claimed.isEmpty()) return;
  qsizetype kept = 0;
  for (qsizetype i = 0; i < survivors.size(); ++i) {
    if (gone[i]) continue;
    if (kept != i) survivors[kept] = std::move(survivors[i]);
    ++kept;
  }
  survivors.resize(kept);
}

}  // namespace

double billAmount(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  bool ok = false;
  const double d = jsonValueText(v).trimmed().toDouble(&ok);
  return ok ? d : std::nan("");
}

bool sameBillNumber(const QJsonObject& a, const QJsonObject& b) {
  const QString n = textOf(a, kOrderNumberKey).trimmed();
  return !n.isEmpty() && n == textOf(b, kOrderNumberKey).trimmed();
}

bool isSameBill(const QJsonObject& local, const QJsonObject& remote) {
  return sameBillFacts(factsOf(local), factsOf(remote));
}

QList<QJsonObject> earlierCopiesOf(const QJsonObject& bill) {
  QList<QJsonObject> out;
  const QJsonValue copies = bill.value(kOrderEarlierCopiesKey);
  if (!copies.isArray()) return out;
  for (const QJsonValue& earlier : copies.toArray()) {
    QJsonObject asRead = bill;
    asRead.remove(kOrderEarlierCopiesKey);
    const QJsonObject fields = earlier.toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it) asRead.insert(it.key(), it.value());
    out.append(asRead);
  }
  return out;
}

bool isEarlierCopyOf(const QJsonObject& local, const QJsonObject& remote) {
  for (const QJsonObject& asRead : earlierCopiesOf(local))
    if (isSameBill(asRead, remote)) return true;
  return false;
}

bool isLocalOrderId(const QString& idText) { return idText.size() >= 13; }

QString orderMergeKey(const QJsonObject& map) {
  const QJsonValue id = map.value(kOrderIdKey);
  return mergeKeyOf(map, id, isAbsentJson(id) ? QString() : jsonValueText(id));
}

std::optional<QJsonObject> settlementFor(const QJsonObject& settled, const QJsonObject& map) {
  if (settled.isEmpty()) return std::nullopt;
  const QString id = textOf(map, kOrderIdKey);
  if (!id.isEmpty() && settled.value(id).isObject()) return settled.value(id).toObject();
  const QString number = textOf(map, kOrderNumberKey);
  if (!number.isEmpty() && settled.value(number).isObject()) {
    const QJsonObject s = settled.value(number).toObject();
    if (sameAmount(amountOf(s.value(QStringLiteral("amount"))), amountOf(map.value(kOrderTotalKey)))) return s;
  }
  const QString key = orderMergeKey(map);
  if (settled.value(key).isObject()) return settled.value(key).toObject();
  return std::nullopt;
}

QJsonObject withSettlement(QJsonObject map, const QJsonObject& s) {
  const QJsonValue mode = s.value(kPaymentMode);
  if (!isAbsentJson(mode)) map.insert(kPaymentMode, mode);
  const QString si = textOf(map, kInstructions);
  if (!si.contains(order_tags::kSettledFromCredit)) {
    map.insert(kInstructions, si + QStringLiteral(" | ") + order_tags::kSettledFromCredit + textOf(s, kPaymentMode) +
                                  QStringLiteral(" | ") + order_tags::kSettledAt +
                                  textOf(s, QStringLiteral("settled_at")));
  }
  return map;
}

QString orderIdOfPath(const QString& path) {
  static const QString prefix = QStringLiteral("/api/orders/");
  if (!path.startsWith(prefix)) return {};
  QString rest = path.mid(prefix.size());
  if (rest.endsWith(QStringLiteral("/status"))) rest.chop(7);
  return rest.contains(QLatin1Char('/')) ? QString() : rest;
}

void applyQueuedUpdate(QList<QJsonObject*> maps, const QJsonObject& update) {
  if (update.value(QStringLiteral("method")).toString() != QStringLiteral("PUT")) return;
  const QJsonObject body = update.value(QStringLiteral("body")).toObject();
  for (QJsonObject* m : maps) {
    for (auto it = body.begin(); it != body.end(); ++it) m->insert(it.key(), it.value());
  }
}

MergedOrders mergeOrders(const OrderMergeInput& in) {
  // The cache keeps settlements made here that the back end has not got yet.
  struct Cached {
    QJsonObject map;
    QJsonValue id;
    QString idText;
    QString key;
    QString number;
    bool isObject;
  };
  QList<Cached> cached;
  cached.reserve(in.cache.size());
  QHash<TextKey, int> cachedById, cachedByNumber, cachedByKey;
  for (int i = 0; i < in.cache.size(); ++i) {
    Cached c{in.cache.at(i).toObject(), {}, {}, {}, {}, in.cache.at(i).isObject()};
    c.id = c.map.value(kOrderIdKey);
    c.idText = isAbsentJson(c.id) ? QString() : jsonValueText(c.id);
    c.key = mergeKeyOf(c.map, c.id, c.idText);
    c.number = textOf(c.map, kOrderNumberKey);
    if (!c.idText.isEmpty()) cachedById.insert(c.idText, i);
    if (!c.number.isEmpty()) cachedByNumber.insert(c.number, i);
    cachedByKey.insert(c.key, i);
    cached.append(std::move(c));
  }
  auto cachedCopyOf = [&](const QJsonObject& m, const QString& id, const QString& number,
                          const QString& key) -> const QJsonObject* {
    if (auto it = cachedById.constFind(id); !id.isEmpty() && it != cachedById.cend()) return &cached[*it].map;
    if (auto it = cachedByNumber.constFind(number); !number.isEmpty() && it != cachedByNumber.cend()) {
      const QJsonObject& c = cached[*it].map;
      if (sameAmount(amountOf(c.value(kOrderTotalKey)), amountOf(m.value(kOrderTotalKey)))) return &c;
    }
    if (auto it = cachedByKey.constFind(key); it != cachedByKey.cend()) return &cached[*it].map;
    return nullptr;
  };

  QList<Entry> table;
  table.reserve(in.server.size() + in.cache.size() + in.pending.size());
  QHash<TextKey, qsizetype> byKey;
  QSet<TextKey> serverIds;
  for (const QJsonValue& v : in.server) {
    if (!v.isObject()) continue;
    QJsonObject m = v.toObject();
    // Neither a settlement nor a cached copy touches the id, number or creation time.
    const QJsonValue idValue = m.value(kOrderIdKey);
    QString id = isAbsentJson(idValue) ? QString() : jsonValueText(idValue);
    const QString key = mergeKeyOf(m, idValue, id);
    const QString number = textOf(m, kOrderNumberKey);
    if (const auto s = settlementFor(in.settled, m)) {
      m = withSettlement(m, *s);
    } else if (const QJsonObject* cachedCopy = cachedCopyOf(m, id, number, key)) {
      const QString cachedSi = textOf(*cachedCopy, kInstructions);
      if (cachedSi.contains(order_tags::kSettledFromCredit)) {
        const QJsonValue mode = cachedCopy->value(kPaymentMode);
        if (!isAbsentJson(mode)) m.insert(kPaymentMode, mode);
        if (!textOf(m, kInstructions).contains(order_tags::kSettledFromCredit)) m.insert(kInstructions, cachedSi);
      }
    }
    if (!id.isEmpty()) serverIds.insert(id);
    if (auto it = byKey.constFind(key); it != byKey.cend()) {
      table[*it] = Entry(std::move(m), true, std::move(id), number);
    } else {
      byKey.insert(key, table.size());
      table.append(Entry(std::move(m), true, std::move(id), number));
    }
  }
  auto addLocal = [&](const QJsonObject& m, const QString& id, const QString& key, const QString& number) {
    if (!id.isEmpty() && serverIds.contains(id)) return;
    if (byKey.contains(key)) return;
    byKey.insert(key, table.size());
    table.append(Entry(m, false, id, number));
  };
  for (const Cached& c : std::as_const(cached))
    if (c.isObject) addLocal(c.map, c.idText, c.key, c.number);
  for (const QJsonValue& v : in.pending) {
    if (!v.isObject()) continue;
    const QJsonObject m = v.toObject();
    const QJsonValue idValue = m.value(kOrderIdKey);
    const QString id = isAbsentJson(idValue) ? QString() : jsonValueText(idValue);
    addLocal(m, id, mergeKeyOf(m, idValue, id), textOf(m, kOrderNumberKey));
  }

  if (!in.updates.isEmpty()) {
    QHash<QString, QList<qsizetype>> byId;
    for (qsizetype i = 0; i < table.size(); ++i) byId[table[i].id].append(i);
    for (const QJsonValue& u : in.updates) {
      const QString id = orderIdOfPath(u.toObject().value(QStringLiteral("path")).toString());
      if (id.isEmpty()) continue;
      const QList<qsizetype> at = byId.value(id);
      QList<QJsonObject*> targets;
      for (qsizetype i : at) targets.append(&table[i].map);
      applyQueuedUpdate(targets, u.toObject());
      // A settlement made here outranks the payment mode a queued change carries.
      for (QJsonObject* m : targets) {
        if (const auto s = settlementFor(in.settled, *m)) *m = withSettlement(*m, *s);
      }
      for (qsizetype i : at) table[i].reread();
    }
  }
  // A bill deleted here is gone from the list while its delete waits to go.
  QSet<QString> deleted;
  for (const QJsonValue& u : in.updates) {
    const QJsonObject update = u.toObject();
    if (update.value(QStringLiteral("method")).toString() != QStringLiteral("DELETE")) continue;
    const QString id = orderIdOfPath(update.value(QStringLiteral("path")).toString());
    if (!id.isEmpty()) deleted.insert(id);
  }

  // The numbers this till gave out: a back-end order under one of them is
  // that bill's own, never another bill renumbered.
  QSet<TextKey> localNumbers;
  for (const Entry& e : std::as_const(table))
    if (!isBackEndCopy(e)) localNumbers.insert(e.number);

  // One bill per number: a local copy gives way to the back end's copy of the
  // same bill (the shorter id); different bills that share a number all stay.
  QList<QPair<QString, QString>> foundIds;
  QList<Entry> survivors;
  survivors.reserve(table.size());
  QHash<TextKey, QList<qsizetype>> byNumber;
  for (Entry& e : table) {
    const QString number = e.number;
    if (number.isEmpty()) {
      survivors.append(std::move(e));
      continue;
    }
    QList<qsizetype>& held = byNumber[number];
    bool placed = false;
    for (qsizetype at : std::as_const(held)) {
      const Match match = matchOf(survivors[at], e);
      if (match == Match::None) continue;
      if (match == Match::EditedHere) {
        if (isBackEndCopy(survivors[at])) survivors[at] = std::move(e);
      } else {
        if (const auto ids = idsOfOneBill(survivors[at], e)) foundIds.append(*ids);
        if (!e.id.isEmpty() && e.id.size() < survivors[at].id.size()) survivors[at] = std::move(e);
      }
      placed = true;
      break;
    }
    if (!placed) {
      held.append(survivors.size());
      survivors.append(std::move(e));
    }
  }

  dropRenumberedCopies(survivors, localNumbers, foundIds);
  if (!deleted.isEmpty()) {
    // The back end's copy of a bill whose delete waits for its id goes too;
    // that id is learnt from the bill's own delivery, never from this list,
    // so the delete cannot go before the bill leaves the queue.
    for (const auto& [madeHere, backEndId] : std::as_const(foundIds))
      if (deleted.contains(madeHere)) deleted.insert(backEndId);
    foundIds.removeIf([&deleted](const auto& ids) { return deleted.contains(ids.first); });
    survivors.removeIf([&deleted](const Entry& e) { return deleted.contains(e.id); });
  }

  QList<OrderModel> records;
  records.reserve(survivors.size());
  for (const Entry& e : survivors) records.append(OrderModel::fromJson(e.map));
  // Each comparison of two local times would look the time zone up again.
  QList<qint64> at;
  at.reserve(records.size());
  for (const OrderModel& r : std::as_const(records)) at.append(r.createdAt.toMSecsSinceEpoch());
  QList<qsizetype> order(survivors.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return at[a] > at[b]; });

  MergedOrders out;
  out.foundIds = std::move(foundIds);
  out.maps.reserve(order.size());
  out.records.reserve(order.size());
  for (qsizetype i : order) {
    out.maps.append(survivors[i].map);
    out.records.append(std::move(records[i]));
  }
  return out;
}

QJsonArray cacheListOf(const MergedOrders& merged) {
  QJsonArray list;
  const qsizetype n = std::min<qsizetype>(merged.maps.size(), kOrderCacheLimit);
  for (qsizetype i = 0; i < n; ++i) list.append(merged.maps[i]);
  return list;
}

}  // namespace tallimor
