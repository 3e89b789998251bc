/*
 * Keeps the list of refills taken at this till in step with the journal of moves. journalWith and
 * dropWith read both lists, change them in memory and hand both to writeBoth, so neither gets
 * ahead of the other. all() turns the stored entries into TakenRefill values, and the notifier
 * publishes them anew when the stored list changes.
 */
#include "features/wallet/providers/refills_taken.h"

#include "core/platform/preferences_store.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "core/utils/money_reach.h"
#include "core/utils/paise.h"
#include "core/utils/pref_queue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace tallimor::refills_taken {
namespace {

QString refOf(const QJsonValue& v) { return v.toObject().value(QStringLiteral("ref")).toString(); }

QString textOf(const QJsonArray& list) { return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)); }

// Both lists or neither: a refill journalled without its entry would be
// sent and never counted, an entry without its refill counted and never sent.
bool writeBoth(const QString& journalKey, const QJsonArray& journal, const QJsonArray& taken) {
  auto prefs = PreferencesStore::instance();
  // One setMany call carries both keys; two separate writes could be cut off in between and leave
  // the lists apart.
  if (prefs->setMany(QJsonObject{{kKey, textOf(taken)}, {journalKey, textOf(journal)}})) return true;
  TWARN(lcSync) << "Could not write the taken refills: " << prefs->lastError();
  return false;
}

// The whole list is written again with each refill: entries from before the
// first day any view of the money can show go, unless their refill is still
// journalled (it may yet be refused, and its entry must go with it then).
void trim(QJsonArray& taken, const QJsonArray& journal) {
  // Local midnight at the start of that day, in milliseconds like the stored "at", so a refill
  // taken at 00:00 still counts as inside.
  const qint64 reach = QDateTime(firstMoneyDay(), QTime(0, 0)).toMSecsSinceEpoch();
  QSet<QString> journalled;
  for (const QJsonValue& v : journal) journalled.insert(refOf(v));
  QJsonArray kept;
  // An entry whose time cannot be read counts as 0, so it stays only while its refill is
  // journalled.
  for (const QJsonValue& v : std::as_const(taken))
    if (json::readWhole(v.toObject().value(QStringLiteral("at")), 0) >= reach || journalled.contains(refOf(v)))
      kept.append(v);
  taken = kept;
}

}  // namespace

bool journalWith(const QString& journalKey, const QJsonObject& move, const QString& mode) {
  auto journal = pref_queue::read(journalKey);
  auto taken = pref_queue::read(kKey);
  // Unlike money_moves::add, an unreadable list stops the move here: writing would put a
  // near-empty list in place of either one.
  if (!journal || !taken) return false;
  const QString ref = move.value(QStringLiteral("ref")).toString();
  for (const QJsonValue& v : *journal)
    if (refOf(v) == ref) return true;
  journal->append(move);
  trim(*taken, *journal);
  // Added after the trim, so the new entry is not measured against the first day. "created_at"
  // must be milliseconds since the epoch, as all() reads it that way. The amount turns from rupees
  // to whole paise, 200.50 to 20050, so that sums stay exact.
  taken->append(QJsonObject{{QStringLiteral("ref"), ref},
                            {QStringLiteral("at"), move.value(QStringLiteral("created_at"))},
                            {QStringLiteral("paise"), paiseOf(json::readReal(move.value(QStringLiteral("amount")), 0))},
                            {QStringLiteral("mode"), mode}});
  return writeBoth(journalKey, *journal, *taken);
}

// A reference in neither list leaves both as they were, so the call can be repeated after a failed
// write.
bool dropWith(const QString& journalKey, const QString& ref) {
  auto journal = pref_queue::read(journalKey);
  auto taken = pref_queue::read(kKey);
  if (!journal || !taken) return false;
  QJsonArray journalRest;
  QJsonArray takenRest;
  for (const QJsonValue& v : *journal)
    if (refOf(v) != ref) journalRest.append(v);
  for (const QJsonValue& v : *taken)
    if (refOf(v) != ref) takenRest.append(v);
  return writeBoth(journalKey, journalRest, takenRest);
}

QList<TakenRefill> all() {
  QList<TakenRefill> out;
  for (const QJsonValue& v : pref_queue::read(kKey).value_or(QJsonArray())) {
    const QJsonObject o = v.toObject();
    const qint64 at = json::readWhole(o.value(QStringLiteral("at")), 0);
    const qint64 paise = json::readWhole(o.value(QStringLiteral("paise")), 0);
    // Skipped in the result only; the stored entry stays until trim or dropWith takes it out.
    if (at <= 0 || paise <= 0) continue;
    out.append({o.value(QStringLiteral("ref")).toString(), QDateTime::fromMSecsSinceEpoch(at), paise,
                o.value(QStringLiteral("mode")).toString()});
  }
  return out;
}

}  // namespace tallimor::refills_taken

namespace tallimor {

RefillsTakenNotifier::RefillsTakenNotifier() : StateNotifier(refills_taken::all()) {
  // `this` as the context ends the connection with the notifier, so the lambda never runs on a
  // destroyed one.
  connect(PreferencesStore::instance().get(), &PreferencesStore::changed, this, [this](const QString& key) {
    if (key == refills_taken::kKey) setState(refills_taken::all());
  });
}

const Provider<RefillsTakenNotifier> refillsTakenProvider{
    QStringLiteral("refillsTakenProvider"), [](ProviderContainer&) { return std::make_shared<RefillsTakenNotifier>(); }};

}  // namespace tallimor
