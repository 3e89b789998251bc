/*
 * Remembers which rows and fields of the raw materials list were changed here and not yet sent,
 * and merges them into another copy of the list. `markChanged` raises a stored counter and stamps
 * the touched fields with it. `settle` takes the counter value that a finished send covered and
 * drops stamps up to it, so that value must be read before sending. `laidOver` uses the remaining
 * stamps to choose between the two copies.
 */
#include "core/network/raw_materials_mark.h"

#include "core/utils/logging.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <cmath>
#include <optional>

namespace tallimor::raw_materials_mark {
namespace {

// A mark written before rows and fields were named: every row here counts.
const QString kEveryRow = QStringLiteral("*");

// A settlement not written leaves the marks as they were: the changes go again
// over the next read of the shop's list, which already holds them.
void keepOrWarn(bool written) {
  if (!written)
    TWARN(lcStorage) << "Raw materials sent, but their marks could not be cleared (they go again): "
                     << PreferencesStore::instance()->lastError();
}

// Accepts whole numbers only: 7 passes, while 7.5, the string "7" and a missing value give
// nothing.
std::optional<qint64> idOf(const QJsonValue& v) {
  const double d = v.toDouble(std::nan(""));
  if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
  return qint64(d);
}

}  // namespace

bool markChanged(qint64 id, const QStringList& fields) {
  auto prefs = PreferencesStore::instance();
  const int n = prefs->getInt(kKey, 0) + 1;
  // Without a mark nothing waits: what a let-go refusal left is not sent with this change.
  QJsonObject all = prefs->contains(kKey) ? prefs->value(kChangesKey).toObject() : QJsonObject{};
  // An older mark covers every row. With the counter at 3, n is 4 and the wildcard gets 3, so
  // settle(3) clears it but keeps this change.
  if (prefs->contains(kKey) && !prefs->contains(kChangesKey)) all.insert(kEveryRow, QJsonObject{{kEveryRow, n - 1}});
  const QString at = QString::number(id);
  QJsonObject row = all.value(at).toObject();
  if (fields.contains(kDeleted)) {
    // A deletion replaces the row's earlier stamps, since its field edits no longer matter.
    row = QJsonObject{{kDeleted, n}};
  } else if (fields.contains(kAdded) || row.contains(kAdded)) {
    // A row still marked as added stays so when edited, because `laidOver` then takes it whole.
    row = QJsonObject{{kAdded, n}};
  } else {
    for (const QString& f : fields) row.insert(f, n);
  }
  all.insert(at, row);
  return prefs->setMany(QJsonObject{{kKey, n}, {kChangesKey, all}}) && whole_list::changedHere(kList);
}

void settle(int seen) {
  auto prefs = PreferencesStore::instance();
  // Nothing was marked since the send, so counter and stamps go together.
  if (prefs->getInt(kKey, 0) == seen) {
    keepOrWarn(prefs->setMany(QJsonObject{}, QStringList{kKey, kChangesKey}));
    return;
  }
  const QJsonObject all = prefs->value(kChangesKey).toObject();
  QJsonObject kept;
  for (auto it = all.begin(); it != all.end(); ++it) {
    QJsonObject row;
    const QJsonObject fields = it.value().toObject();
    // With seen = 4, a field stamped 3 is dropped and one stamped 5 waits for the next send.
    for (auto f = fields.begin(); f != fields.end(); ++f)
      if (f.value().toInt() > seen) row.insert(f.key(), f.value());
    if (!row.isEmpty()) kept.insert(it.key(), row);
  }
  // Written even when empty: a counter without this key would read as "every row changed".
  keepOrWarn(prefs->setMany(QJsonObject{{kChangesKey, kept}}));
}

QJsonArray laidOver(const QJsonArray& theirs, const QList<QVariantMap>& ours) {
  const auto prefs = PreferencesStore::instance();
  const QJsonObject changes = prefs->value(kChangesKey).toObject();
  const bool everyRow = changes.contains(kEveryRow) || (prefs->contains(kKey) && !prefs->contains(kChangesKey));
  QHash<qint64, QJsonObject> mine;
  QList<qint64> order;
  for (const QVariantMap& row : ours) {
    const QJsonObject o = QJsonObject::fromVariantMap(row);
    const auto id = idOf(o.value(QStringLiteral("id")));
    if (!id) continue;
    mine.insert(*id, o);
    order << *id;
  }
  const auto changeOf = [&](qint64 id) { return changes.value(QString::number(id)).toObject(); };
  QJsonArray out;
  QSet<qint64> placed;
  for (const QJsonValue& v : theirs) {
    const auto id = v.isObject() ? idOf(v.toObject().value(QStringLiteral("id"))) : std::nullopt;
    if (!id) {
      out.append(v);
      continue;
    }
    // Noted before the deletion check, so the second loop cannot bring back a row dropped here.
    placed.insert(*id);
    const QJsonObject change = changeOf(*id);
    if (change.contains(kDeleted)) continue;
    QJsonObject row = v.toObject();
    if (mine.contains(*id)) {
      if (everyRow || change.contains(kAdded)) {
        row = mine.value(*id);
      } else {
        // Only stamped fields are taken. Theirs {a: 10, b: 4} and ours {a: 12, b: 9} with `a`
        // stamped give {a: 12, b: 4}. A field our row lacks is removed, as inserting an undefined
        // value does in Qt.
        for (auto f = change.begin(); f != change.end(); ++f) row.insert(f.key(), mine.value(*id).value(f.key()));
      }
    }
    out.append(row);
  }
  for (qint64 id : order) {
    if (placed.contains(id)) continue;
    // A row of ours that they lack and that is not marked as added is left out, so a removal on
    // their side holds.
    if (everyRow || changeOf(id).contains(kAdded)) out.append(mine.value(id));
  }
  return out;
}

}  // namespace tallimor::raw_materials_mark
