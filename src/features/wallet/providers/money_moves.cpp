/*
 * Stores money moves as JSON lists in a preference queue and keeps one move from being sent twice.
 * Changes read the list, alter it and write it back whole; two sets in memory add what this run
 * has on the way or knows to be applied. A move is added, claimed by startSending or
 * startSendingAs, given its next state or removed after the answer, and then released by
 * endSending. The sets and lists have no lock here, so calls belong on one thread.
 */
#include "features/wallet/providers/money_moves.h"

#include "core/network/refused_delivery.h"
#include "core/utils/pref_queue.h"

#include <QSet>
#include <QUuid>

namespace tallimor::money_moves {
namespace {

QString refOf(const QJsonValue& v) { return v.toObject().value(QStringLiteral("ref")).toString(); }

// References whose request this run has on the way (all journals: refs are unique).
QSet<QString>& sending() {
  static QSet<QString> refs;
  return refs;
}

// Applied by the back end, not yet out of the journal on disk.
QSet<QString>& applied() {
  static QSet<QString> refs;
  return refs;
}

const QString kSending = QStringLiteral("sending");

}  // namespace

// Refused ends the move, NotSent lets it go again as it is, and Doubt means it may have been
// applied.
Outcome outcomeOf(const ApiException& e) {
  const int s = e.statusCode();
  switch (classifyRefusal(s)) {
    case RefusalClass::Refused:
      return Outcome::Refused;
    case RefusalClass::Hold:
      // Turned away at the door: nothing was applied, and it waits for a new sign-in.
      return Outcome::NotSent;
    case RefusalClass::LookUp:
      return Outcome::Doubt;
    case RefusalClass::Retry:
      break;
  }
  if (s == 429) return Outcome::NotSent;
  // A connection that never opened carried nothing.
  if (e.kind == ApiErrorKind::ConnectTimeout && s == 0) return Outcome::NotSent;
  // Whatever is left may have reached the back end, so it must not pass for a move that never went
  // out.
  return Outcome::Doubt;
}

std::optional<QJsonArray> entries(const QString& key) { return pref_queue::read(key); }

bool holdsAny(const QString& key) { return !entries(key).value_or(QJsonArray()).isEmpty(); }

bool add(const QString& key, const QJsonObject& entry) {
  auto list = pref_queue::read(key);
  if (!list) list = QJsonArray();
  const QString ref = entry.value(QStringLiteral("ref")).toString();
  // A repeated reference counts as success, but the stored entry keeps its own state and body; the
  // new one is dropped.
  for (const QJsonValue& v : *list)
    if (refOf(v) == ref) return true;
  list->append(entry);
  return pref_queue::write(key, *list);
}

void remove(const QString& key, const QString& ref) {
  auto list = pref_queue::read(key);
  if (!list) return;
  for (qsizetype i = 0; i < list->size(); ++i) {
    if (refOf(list->at(i)) != ref) continue;
    list->removeAt(i);
    pref_queue::write(key, *list);
    return;
  }
}

namespace {

// Writes `state` into the entry of `ref` when its state is `from` (any, when
// `from` is null); false when it is not, or the journal could not be written.
bool moveState(const QString& key, const QString& ref, const QString& from, const QString& state) {
  auto list = pref_queue::read(key);
  if (!list) return false;
  for (qsizetype i = 0; i < list->size(); ++i) {
    QJsonObject o = list->at(i).toObject();
    if (o.value(QStringLiteral("ref")).toString() != ref) continue;
    const QString now = o.value(QStringLiteral("state")).toString();
    // Null and empty differ: a null `from` skips this test, while an empty one matches only an
    // entry without a state.
    if (!from.isNull() && now != from) return false;
    if (now == state) return true;
    o.insert(QStringLiteral("state"), state);
    // `o` is a copy, so the change reaches the list only by this replace.
    list->replace(i, o);
    return pref_queue::write(key, *list);
  }
  return false;
}

}  // namespace

void setState(const QString& key, const QString& ref, const QString& state) { moveState(key, ref, QString(), state); }

// The whole entry is exchanged, so `entry` must carry its own state and every field worth keeping.
bool replaceIf(const QString& key, const QString& from, const QJsonObject& entry) {
  auto list = pref_queue::read(key);
  if (!list) return false;
  const QString ref = entry.value(QStringLiteral("ref")).toString();
  for (qsizetype i = 0; i < list->size(); ++i) {
    if (refOf(list->at(i)) != ref) continue;
    if (list->at(i).toObject().value(QStringLiteral("state")).toString() != from) return false;
    list->replace(i, entry);
    return pref_queue::write(key, *list);
  }
  return false;
}

bool startSending(const QString& key, const QString& ref, const QString& from) {
  if (sending().contains(ref) || applied().contains(ref)) return false;
  if (from == kSending) {
    // Its earlier request may have been applied: sent again as is, it could pay twice.
    moveState(key, ref, kSending, QStringLiteral("doubt"));
    // False even when the move is now in doubt: the caller has to look it up and claim it again
    // from "doubt".
    return false;
  }
  if (from != QLatin1String("queued") && from != QLatin1String("doubt")) return false;
  if (!moveState(key, ref, from, kSending)) return false;
  // The claim follows the journal write. Were it made first, a failed write would leave the
  // reference claimed with no request, and later tries would be turned away.
  sending().insert(ref);
  return true;
}

bool startSendingAs(const QString& key, const QString& from, QJsonObject entry) {
  const QString ref = refOf(entry);
  if (sending().contains(ref) || applied().contains(ref)) return false;
  if (from != QLatin1String("queued") && from != QLatin1String("doubt")) return false;
  // `entry` is a copy, so the caller's own object keeps its old state.
  entry.insert(QStringLiteral("state"), kSending);
  if (!replaceIf(key, from, entry)) return false;
  sending().insert(ref);
  return true;
}

// Released before the next state is written, the move would look cut off to recoverInterrupted,
// which would then change its state.
void endSending(const QString& ref) { sending().remove(ref); }

bool isSending(const QString& ref) { return sending().contains(ref); }

void recoverInterrupted(const QString& key, const std::function<QString(const QJsonObject&)>& stateFor) {
  const auto list = pref_queue::read(key);
  if (!list) return;
  for (const QJsonValue& v : *list) {
    const QJsonObject o = v.toObject();
    if (o.value(QStringLiteral("state")).toString() != kSending || sending().contains(refOf(v))) continue;
    // moveState reads the journal afresh, so each write builds on the ones before it in this loop,
    // not on the copy being walked.
    moveState(key, refOf(v), kSending, stateFor(o));
  }
}

// With A unconfirmed, then B and C queued for one holder, B is first because A is passed over, and
// C waits for B. A move in "sending" or "doubt" does hold up later ones. An unknown reference
// gives false.
bool isFirstOfHolder(const QString& key, const QString& ref) {
  const auto list = pref_queue::read(key);
  if (!list) return false;
  QString holder;
  for (const QJsonValue& v : *list)
    if (refOf(v) == ref) holder = v.toObject().value(QStringLiteral("holder")).toString();
  for (const QJsonValue& v : *list) {
    if (refOf(v) == ref) return true;
    // One waiting on a person holds up nobody's later moves.
    const QString state = v.toObject().value(QStringLiteral("state")).toString();
    if (state == QLatin1String("unconfirmed") || state == QLatin1String("owed") || state == QLatin1String("learn"))
      continue;
    if (v.toObject().value(QStringLiteral("holder")).toString() == holder) return false;
  }
  return false;
}

std::optional<QJsonObject> find(const QString& key, const QString& ref) {
  const auto list = pref_queue::read(key);
  if (!list) return std::nullopt;
  for (const QJsonValue& v : *list)
    if (refOf(v) == ref) return v.toObject();
  return std::nullopt;
}

void keepApplied(const QString& ref) { applied().insert(ref); }
void dropApplied(const QString& ref) { applied().remove(ref); }
bool isKeptApplied(const QString& ref) { return applied().contains(ref); }
// The list is a copy in no set order, so a caller may drop references while walking it.
QList<QString> keptApplied() { return applied().values(); }

// The journals on disk stay, as they would over a restart.
void resetForTesting() {
  sending().clear();
  applied().clear();
}

QString newReference() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace tallimor::money_moves
