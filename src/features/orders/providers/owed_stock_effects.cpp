/*
 * Keeps a journal of stock movements that bills still owe, as a JSON list under one preference
 * key. A status step's entry is noted first, then marked standing or forgotten once the step's
 * answer is known; a sale's entry is born standing. Each change reads the whole list, alters a
 * copy and writes it back, or hands the write to the caller so that it lands together with the
 * bill or the queued movement. After a stop, the leftover entries are checked against the stored
 * bills to decide which are still owed.
 */
#include "features/orders/providers/owed_stock_effects.h"

#include "core/platform/preferences_store.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "features/orders/providers/order_delivery.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QUuid>

namespace tallimor::owed_stock {
namespace {

const QString kRef = QStringLiteral("ref");
const QString kStands = QStringLiteral("stands");
const QString kIngredients = QStringLiteral("ingredients");
const QString kSale = QStringLiteral("sale");

// A missing key or a value that is not a list reads as an empty list. The result is a copy, so
// changes to it count only once written back.
QJsonArray entries() { return PreferencesStore::instance()->value(kKey).toArray(); }

// The journal as one write: gone when empty.
pending_stock::WrittenWith writeOf(const QJsonArray& list) {
  pending_stock::WrittenWith with;
  if (list.isEmpty()) with.removals << kKey;
  else with.values.insert(kKey, list);
  return with;
}

bool write(const QJsonArray& list) {
  const pending_stock::WrittenWith with = writeOf(list);
  auto prefs = PreferencesStore::instance();
  if (prefs->setMany(with.values, with.removals)) return true;
  TWARN(lcStorage) << "Could not write the stock owed by bills: " << prefs->lastError();
  return false;
}

qsizetype indexOf(const QJsonArray& list, const QString& ref) {
  // An entry without a ref reads as an empty string, so an empty ref would otherwise match it.
  if (ref.isEmpty()) return -1;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list.at(i).toObject().value(kRef).toString() == ref) return i;
  return -1;
}

QJsonArray countsJson(const QList<QPair<qint64, double>>& counts) {
  QJsonArray out;
  for (const auto& [id, stock] : counts) out.append(QJsonArray{id, stock});
  return out;
}

}  // namespace

QJsonObject entryFor(const OrderModel& before, int sign, const QString& to, bool stands) {
  return {{kRef, QUuid::createUuid().toString(QUuid::WithoutBraces)},
          {QStringLiteral("bill"), before.id},
          {QStringLiteral("number"), before.orderNumber},
          {QStringLiteral("was"), before.status},
          {QStringLiteral("items"), before.itemsJson.value_or(QString())},
          {QStringLiteral("to"), to.toLower()},
          {QStringLiteral("sign"), sign},
          {kStands, stands}};
}

// Carries no "sign", "to" or "bill"; the "sale" key alone tells it from a status step's entry.
QJsonObject saleEntry(const QString& number, const QList<QPair<QString, qint64>>& sold) {
  QJsonArray lines;
  for (const auto& [name, quantity] : sold) lines.append(QJsonArray{name, quantity});
  return {{kRef, QUuid::createUuid().toString(QUuid::WithoutBraces)},
          {QStringLiteral("number"), number},
          {kSale, lines},
          {kStands, true}};
}

// Replaces whatever `store` held under the journal's key with a snapshot taken now. Write it
// before any other journal change, or that change is overwritten.
QJsonObject withNoted(QJsonObject store, const QJsonObject& entry) {
  QJsonArray list = entries();
  list.append(entry);
  store.insert(kKey, list);
  return store;
}

bool isNoted(const QString& ref) { return indexOf(entries(), ref) >= 0; }

std::optional<QList<QPair<QString, qint64>>> saleOf(const QJsonObject& entry) {
  // The key's presence decides: a sale with no readable lines answers an empty list, not none.
  if (!entry.contains(kSale)) return std::nullopt;
  QList<QPair<QString, qint64>> out;
  for (const QJsonValue& v : entry.value(kSale).toArray()) {
    const QJsonArray pair = v.toArray();
    const auto quantity = json::readWhole(pair.at(1));
    if (pair.at(0).isString() && quantity) out.append({pair.at(0).toString(), *quantity});
  }
  return out;
}

bool note(const QJsonObject& entry) {
  QJsonArray list = entries();
  list.append(entry);
  return write(list);
}

bool stand(const QString& ref) {
  QJsonArray list = entries();
  const qsizetype at = indexOf(list, ref);
  // False means either no such entry or a failed write.
  if (at < 0) return false;
  QJsonObject e = list.at(at).toObject();
  e.insert(kStands, true);
  list[at] = e;
  return write(list);
}

void forget(const QString& ref) {
  QJsonArray list = entries();
  const qsizetype at = indexOf(list, ref);
  if (at < 0) return;
  list.removeAt(at);
  // A failed write is only logged, and the entry then stays in the journal.
  write(list);
}

QString refOf(const QJsonObject& entry) { return entry.value(kRef).toString(); }

int signOf(const QJsonObject& entry) { return json::readWhole(entry.value(QStringLiteral("sign")), 1) < 0 ? -1 : 1; }

OrderModel billOf(const QJsonObject& entry) {
  OrderModel o;
  o.id = json::readWhole(entry.value(QStringLiteral("bill")), 0);
  o.orderNumber = entry.value(QStringLiteral("number")).toString();
  o.status = entry.value(QStringLiteral("was")).toString();
  const QString items = entry.value(QStringLiteral("items")).toString();
  // Empty text means the bill had no lines noted, so the field stays unset.
  if (!items.isEmpty()) o.itemsJson = items;
  return o;
}

std::optional<QList<QPair<qint64, double>>> ingredientsOf(const QJsonObject& entry) {
  if (!entry.contains(kIngredients)) return std::nullopt;
  QList<QPair<qint64, double>> out;
  for (const QJsonValue& v : entry.value(kIngredients).toArray()) {
    const QJsonArray pair = v.toArray();
    const auto id = json::readWhole(pair.at(0));
    const auto stock = json::readReal(pair.at(1));
    if (id && stock) out.append({*id, *stock});
  }
  return out;
}

pending_stock::WrittenWith settledWith(const QString& ref, const QList<QPair<qint64, double>>& ingredients) {
  QJsonArray list = entries();
  const qsizetype at = indexOf(list, ref);
  if (at < 0) return {};
  // With no counts left, the entry goes, and a list emptied by that removes the key. With counts
  // such as [[7, 2.5]], the entry keeps its other fields and gains "ingredients", which marks its
  // products as moved.
  if (ingredients.isEmpty()) {
    list.removeAt(at);
  } else {
    QJsonObject e = list.at(at).toObject();
    e.insert(kIngredients, countsJson(ingredients));
    list[at] = e;
  }
  return writeOf(list);
}

QList<QJsonObject> takeOver() {
  const QJsonArray list = entries();
  if (list.isEmpty()) return {};
  // Numbers are gathered first so the stored bills are looked up once for all undecided entries.
  // An entry with "ingredients" is past doubt, whatever "stands" says.
  QSet<QString> undecided;
  for (const QJsonValue& v : list) {
    const QJsonObject e = v.toObject();
    if (!e.value(kStands).toBool() && !e.contains(kIngredients)) undecided.insert(e.value(QStringLiteral("number")).toString());
  }
  undecided.remove(QString());
  const QHash<QString, QString> stored = storedBillStatuses(undecided);
  QJsonArray kept;
  QList<QJsonObject> owed;
  for (const QJsonValue& v : list) {
    QJsonObject e = v.toObject();
    if (!e.value(kStands).toBool() && !e.contains(kIngredients)) {
      const QString number = e.value(QStringLiteral("number")).toString();
      const QString to = e.value(QStringLiteral("to")).toString();
      // A delete stood if the bill is gone; another step stood if the stored status matches. For
      // "cancelled", a stored "Cancelled" keeps the entry and "completed" drops it. Without a
      // number nothing can be checked, so the entry is dropped.
      const bool stood = !number.isEmpty() && (to == kDeleted ? !stored.contains(number)
                                                              : stored.value(number).toLower() == to);
      if (!stood) {
        TLOG(lcSync) << "The status step of bill " << number << " to " << to
                     << " did not stand when the till stopped; its stock stays";
        continue;
      }
      // Saved with the list below, so a later start need not judge this entry again.
      e.insert(kStands, true);
    }
    kept.append(e);
    owed.append(e);
  }
  if (kept != list) write(kept);
  return owed;
}

}  // namespace tallimor::owed_stock
