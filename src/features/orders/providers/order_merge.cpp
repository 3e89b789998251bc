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

QString textOfValue(const QJsonValue& v) { return isAbsentJson(v) ? QString() : jsonValueText(v); }

QString textOf(const QJsonObject& map, const QString& key) { return textOfValue(map.value(key)); }

// A field of an order read where it lies in its map.
QString textAt(const QJsonObject& map, const OrderFields& fields, std::size_t slot) {
  if (!fields.has(slot)) return {};
  const QJsonValueConstRef v = fields.in(map, slot);
  switch (v.type()) {
    case QJsonValue::String:
      return v.toString();
    case QJsonValue::Null:
      return {};
    default:
      return jsonValueText(v);
  }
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

BillFacts factsOf(const QJsonValue& number, const QJsonValue& total, const QJsonValue& createdAt, QJsonValue lines) {
  return {textOfValue(number).trimmed(), billAmount(total), creationSecond(createdAt), std::move(lines)};
}

BillFacts factsOf(const QJsonObject& map) {
  return factsOf(map.value(kOrderNumberKey), map.value(kOrderTotalKey), map.value(kOrderCreatedAtKey),
                 map.value(kOrderItemsJsonKey));
}

BillFacts factsOf(const QJsonObject& map, const OrderFields& fields) {
  namespace f = order_field;
  return factsOf(fields.value(map, f::order_number), fields.value(map, f::total), fields.value(map, f::created_at),
                 fields.value(map, f::items_json));
}

bool sameLines(const QJsonValue& a, const QJsonValue& b);

bool sameBillFacts(const BillFacts& local, const BillFacts& remote) {
  const double apart = std::abs(local.total - remote.total);
  if (!(apart <= kSameAmount + 1e-9)) return false;
  // Another till gives out the same numbers and sells the same lines: only
  // the second the bill was made in tells this till's bill from its own.
  const bool sameSecond = !local.second.isEmpty() && local.second == remote.second;
  if (!sameSecond) return false;
  const bool sameNumber = !local.number.isEmpty() && local.number == remote.number;
  return sameNumber || sameLines(local.lines, remote.lines);
}

// What keeps two copies of one order apart in the merge: its id ("null" for
// a null one) when it has one, else its number and creation text.
struct MergeKey {
  bool byId = false;
  QString text;

  QString joined() const { return (byId ? QStringLiteral("id_") : QStringLiteral("ord_")) + text; }
};

QString numberAndCreation(const QJsonValue& number, const QJsonValue& createdAt) {
  return jsonValueText(number) + QLatin1Char('_') +
         (createdAt.isUndefined() ? QStringLiteral("null") : jsonValueText(createdAt));
}

MergeKey mergeKeyOf(const QJsonObject& map, const OrderFields& fields, const QString& idText) {
  namespace f = order_field;
  if (fields.has(f::id)) return {true, fields.in(map, f::id).isNull() ? QStringLiteral("null") : idText};
  return {false, numberAndCreation(fields.value(map, f::order_number), fields.value(map, f::created_at))};
}

// Orders by merge key; the two kinds of key never meet.
template <typename T>
class ByMergeKey {
 public:
  void reserve(qsizetype n) { byId_.reserve(n); }
  const T* find(const MergeKey& key) const {
    const auto& table = key.byId ? byId_ : byNumber_;
    const auto it = table.constFind(key.text);
    return it == table.cend() ? nullptr : &*it;
  }
  bool contains(const MergeKey& key) const { return find(key) != nullptr; }
  void insert(const MergeKey& key, T value) { (key.byId ? byId_ : byNumber_).insert(key.text, std::move(value)); }

 private:
  QHash<TextKey, T> byId_, byNumber_;
};

// One copy in the merge, with what each pass reads of it read once: a full
// answer passes over some 1,400 copies several times.
struct Entry {
  QJsonObject map;
  OrderFields fields;  // where the map's fields sit
  bool fromServer = false;
  QString id;      // blank when absent
  QString number;  // trimmed
  bool backEnd = false;
  std::optional<BillFacts> facts;

  Entry() = default;
  Entry(QJsonObject m, const OrderFields& at, bool server, QString idText, const QString& numberText)
      : map(std::move(m)), fields(at), fromServer(server), id(std::move(idText)), number(numberText.trimmed()) {
    backEnd = fromServer || (!id.isEmpty() && !isLocalOrderId(id));
  }
  // After the map changed: a queued change may carry any field.
  void reread() {
    fields = findOrderFields(map);
    id = textAt(map, fields, order_field::id);
    number = textAt(map, fields, order_field::order_number).trimmed();
    backEnd = fromServer || (!id.isEmpty() && !isLocalOrderId(id));
    facts.reset();
  }
  const BillFacts& billFacts() {
    if (!facts) facts = factsOf(map, fields);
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
  // Each local bill as it reads now, then as it read before each edit. There
  // are few of them, and most back-end orders meet none: a back-end order's
  // creation time is read only to find the local bills it may be, and its
  // other facts only when it is one.
  struct Local {
    qsizetype at;
    QList<BillFacts> asRead;
  };
  QList<Local> locals;
  QSet<TextKey> localSeconds;
  for (qsizetype i = 0; i < survivors.size(); ++i) {
    if (isBackEndCopy(survivors[i])) continue;
    Local local{i, {survivors[i].billFacts()}};
    for (const QJsonObject& earlier : earlierCopiesOf(survivors[i].map)) local.asRead.append(factsOf(earlier));
    for (const BillFacts& facts : std::as_const(local.asRead))
      if (!facts.second.isEmpty()) localSeconds.insert(facts.second);
    locals.append(std::move(local));
  }
  if (localSeconds.isEmpty()) return;
  QHash<TextKey, QList<qsizetype>> serverBySecond;
  for (qsizetype i = 0; i < survivors.size(); ++i) {
    const Entry& e = survivors[i];
    if (!isBackEndCopy(e) || localNumbers.contains(e.number)) continue;
    const QString second = creationSecond(e.fields.value(e.map, order_field::created_at));
    if (localSeconds.contains(second)) serverBySecond[second].append(i);
  }
  if (serverBySecond.isEmpty()) return;
  QSet<qsizetype> claimed;
  QList<bool> gone(survivors.size(), false);
  for (const Local& local : std::as_const(locals)) {
    const qsizetype i = local.at;
    for (qsizetype k = 0; k < local.asRead.size(); ++k) {
      const BillFacts& asRead = local.asRead[k];
      bool matched = false;
      for (qsizetype at : serverBySecond.value(asRead.second)) {
        if (claimed.contains(at) || !sameBillFacts(asRead, survivors[at].billFacts())) continue;
        claimed.insert(at);
        gone[k == 0 ? i : at] = true;
        if (const auto ids = idsOfOneBill(survivors[i], survivors[at]); ids && k == 0) foundIds.append(*ids);
        matched = true;
        break;
      }
      if (matched) break;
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
  // A few lookups: a walk over all the keys costs more when only these are read.
  const QJsonValue id = map.value(kOrderIdKey);
  const MergeKey key =
      id.isUndefined()
          ? MergeKey{false, numberAndCreation(map.value(kOrderNumberKey), map.value(kOrderCreatedAtKey))}
          : MergeKey{true, id.isNull() ? QStringLiteral("null") : jsonValueText(id)};
  return key.joined();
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

QString withTagsAdded(const QString& tags, const QString& added) {
  return tags.contains(added) ? tags : tags + added;
}

void applyQueuedUpdate(QList<QJsonObject*> maps, const QJsonObject& update) {
  if (update.value(QStringLiteral("method")).toString() != QStringLiteral("PUT")) return;
  const QJsonObject body = update.value(QStringLiteral("body")).toObject();
  const QString added = update.value(kOrderTagsAddedKey).toString();
  const QString tagsKey = QStringLiteral("special_instructions");
  for (QJsonObject* m : maps) {
    for (auto it = body.begin(); it != body.end(); ++it) {
      if (it.key() == tagsKey && !added.isEmpty()) m->insert(tagsKey, withTagsAdded(m->value(tagsKey).toString(), added));
      else m->insert(it.key(), it.value());
    }
  }
}

MergedOrders mergeOrders(const OrderMergeInput& in) {
  namespace f = order_field;
  // The cache keeps settlements made here that the back end has not got yet.
  struct Cached {
    QJsonObject map;
    OrderFields fields;
    QString idText;
    MergeKey key;
    QString number;
    bool isObject;
  };
  QList<Cached> cached;
  cached.reserve(in.cache.size());
  bool anySettledHere = false;
  for (const QJsonValue& v : in.cache) {
    Cached c{v.toObject(), {}, {}, {}, {}, v.isObject()};
    c.fields = findOrderFields(c.map);
    c.idText = textAt(c.map, c.fields, f::id);
    c.key = mergeKeyOf(c.map, c.fields, c.idText);
    c.number = textAt(c.map, c.fields, f::order_number);
    anySettledHere =
        anySettledHere || textAt(c.map, c.fields, f::special_instructions).contains(order_tags::kSettledFromCredit);
    cached.append(std::move(c));
  }
  // Only a cached copy settled here changes a back-end order; without one,
  // the back-end orders are not looked up in the cache at all.
  QHash<TextKey, int> cachedById, cachedByNumber;
  ByMergeKey<int> cachedByKey;
  if (anySettledHere) {
    for (int i = 0; i < cached.size(); ++i) {
      const Cached& c = cached[i];
      if (!c.idText.isEmpty()) cachedById.insert(c.idText, i);
      if (!c.number.isEmpty()) cachedByNumber.insert(c.number, i);
      cachedByKey.insert(c.key, i);
    }
  }
  auto cachedCopyOf = [&](const QJsonObject& m, const OrderFields& fields, const QString& id, const QString& number,
                          const MergeKey& key) -> const QJsonObject* {
    if (!anySettledHere) return nullptr;
    if (auto it = cachedById.constFind(id); !id.isEmpty() && it != cachedById.cend()) return &cached[*it].map;
    if (auto it = cachedByNumber.constFind(number); !number.isEmpty() && it != cachedByNumber.cend()) {
      const QJsonObject& c = cached[*it].map;
      if (sameAmount(amountOf(c.value(kOrderTotalKey)), amountOf(fields.value(m, f::total)))) return &c;
    }
    if (const int* at = cachedByKey.find(key)) return &cached[*at].map;
    return nullptr;
  };

  QList<Entry> table;
  table.reserve(in.server.size() + in.cache.size() + in.pending.size());
  ByMergeKey<qsizetype> byKey;
  byKey.reserve(table.capacity());
  for (const QJsonValue& v : in.server) {
    if (!v.isObject()) continue;
    QJsonObject m = v.toObject();
    OrderFields fields = findOrderFields(m);
    // Neither a settlement nor a cached copy touches the id, number or creation time.
    QString id = textAt(m, fields, f::id);
    const MergeKey key = mergeKeyOf(m, fields, id);
    const QString number = textAt(m, fields, f::order_number);
    bool changed = false;
    if (const auto s = settlementFor(in.settled, m)) {
      m = withSettlement(m, *s);
      changed = true;
    } else if (const QJsonObject* cachedCopy = cachedCopyOf(m, fields, id, number, key)) {
      const QString cachedSi = textOf(*cachedCopy, kInstructions);
      if (cachedSi.contains(order_tags::kSettledFromCredit)) {
        const QJsonValue mode = cachedCopy->value(kPaymentMode);
        if (!isAbsentJson(mode)) m.insert(kPaymentMode, mode);
        if (!textOf(m, kInstructions).contains(order_tags::kSettledFromCredit)) m.insert(kInstructions, cachedSi);
        changed = true;
      }
    }
    if (changed) fields = findOrderFields(m);
    if (const qsizetype* at = byKey.find(key)) {
      table[*at] = Entry(std::move(m), fields, true, std::move(id), number);
    } else {
      byKey.insert(key, table.size());
      table.append(Entry(std::move(m), fields, true, std::move(id), number));
    }
  }
  // A local copy under a back-end order's id has that order's key too.
  auto addLocal = [&](const QJsonObject& m, const OrderFields& fields, const QString& id, const MergeKey& key,
                      const QString& number) {
    if (byKey.contains(key)) return;
    byKey.insert(key, table.size());
    table.append(Entry(m, fields, false, id, number));
  };
  for (const Cached& c : std::as_const(cached))
    if (c.isObject) addLocal(c.map, c.fields, c.idText, c.key, c.number);
  for (const QJsonValue& v : in.pending) {
    if (!v.isObject()) continue;
    const QJsonObject m = v.toObject();
    const OrderFields fields = findOrderFields(m);
    const QString id = textAt(m, fields, f::id);
    addLocal(m, fields, id, mergeKeyOf(m, fields, id), textAt(m, fields, f::order_number));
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
  localNumbers.reserve(in.cache.size() + in.pending.size());
  for (const Entry& e : std::as_const(table))
    if (!isBackEndCopy(e)) localNumbers.insert(e.number);

  // One bill per number: a local copy gives way to the back end's copy of the
  // same bill (the shorter id); different bills that share a number all stay.
  QList<QPair<QString, QString>> foundIds;
  QList<Entry> survivors;
  survivors.reserve(table.size());
  // The survivors under one number, chained: most numbers have one bill, and
  // a list of its own for each would cost an allocation per bill.
  QHash<TextKey, qsizetype> firstByNumber;  // one more than its index; 0 for none
  firstByNumber.reserve(table.size());
  QList<qsizetype> nextByNumber;  // the same, per survivor
  nextByNumber.reserve(table.size());
  for (Entry& e : table) {
    if (e.number.isEmpty()) {
      survivors.append(std::move(e));
      nextByNumber.append(0);
      continue;
    }
    qsizetype* link = &firstByNumber[e.number];
    bool placed = false;
    for (; *link != 0; link = &nextByNumber[*link - 1]) {
      const qsizetype at = *link - 1;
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
      *link = survivors.size() + 1;
      survivors.append(std::move(e));
      nextByNumber.append(0);
    }
  }

  dropRenumberedCopies(survivors, localNumbers, foundIds);
  // A change still waiting under the id a bill was made with (its back-end id
  // was not known when it was queued) holds for the back end's copy that
  // stands for the bill now, or a refresh would show the bill as if it had
  // never been changed here.
  if (!in.updates.isEmpty() && !foundIds.isEmpty()) {
    QHash<QString, QString> backEndIdOf;
    for (const auto& [madeHere, backEndId] : std::as_const(foundIds)) backEndIdOf.insert(madeHere, backEndId);
    QHash<QString, qsizetype> survivorOf;
    for (qsizetype i = 0; i < survivors.size(); ++i)
      if (!survivors[i].id.isEmpty()) survivorOf.insert(survivors[i].id, i);
    for (const QJsonValue& u : in.updates) {
      const auto known = backEndIdOf.constFind(orderIdOfPath(u.toObject().value(QStringLiteral("path")).toString()));
      if (known == backEndIdOf.cend()) continue;
      const auto at = survivorOf.constFind(*known);
      if (at == survivorOf.cend()) continue;
      applyQueuedUpdate({&survivors[*at].map}, u.toObject());
      survivors[*at].reread();
    }
  }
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
  for (const Entry& e : std::as_const(survivors)) records.append(OrderModel::fromJson(e.map, e.fields));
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
    out.maps.append(std::move(survivors[i].map));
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
