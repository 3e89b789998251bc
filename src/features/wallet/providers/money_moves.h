#pragma once

#include "core/network/api_types.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// The journal of money moves (wallet payments and refills, credit
// settlements). A move is written here before its request leaves, under one
// reference that is the Idempotency-Key of every try, and leaves only when
// the back end applied or refused it. Each entry: {ref, kind, holder, amount,
// body, state, ...}; state "queued" (never got out), "sending" (its request
// is on the way), "doubt" (went out, no clear answer) or "unconfirmed" (a
// person must say whether it was applied); a refund a person has yet to pay
// waits as "owed", one whose amount the passbook has yet to tell as "learn".
namespace tallimor::money_moves {

inline constexpr const char* kWalletKey = "pending_wallet_moves";
inline constexpr const char* kCreditKey = "pending_credit_settlements";

// Busy: not sent, because the move is already on the way or its state moved on.
enum class Outcome { Applied, Refused, NotSent, Doubt, Busy };

// What a failed request means for the move.
Outcome outcomeOf(const ApiException& e);

// The entries as stored; none when the journal is no list (it is set aside).
std::optional<QJsonArray> entries(const QString& key);
// True when the journal holds a move. The stores load their lists when first
// read: an empty journal must not bring them up just to find nothing to send.
bool holdsAny(const QString& key);
// Adds the entry unless one of the same reference is there; false when the
// journal could not be written (then nothing may be sent).
bool add(const QString& key, const QJsonObject& entry);
void remove(const QString& key, const QString& ref);
void setState(const QString& key, const QString& ref, const QString& state);
// Puts `entry` in the place of the move of the same reference while that
// move's state is `from`; false when it is not, or the write failed.
bool replaceIf(const QString& key, const QString& from, const QJsonObject& entry);
// True when no older open move of the same holder precedes `ref`; one a
// person must confirm ("unconfirmed") or pay ("owed"), or a refund waiting
// for its amount ("learn"), does not count.
bool isFirstOfHolder(const QString& key, const QString& ref);
std::optional<QJsonObject> find(const QString& key, const QString& ref);

// Claims the move for one request and marks it "sending" in the journal
// before the request leaves, so a run that dies mid-request leaves a trace.
// Only a "queued" or "doubt" move is claimed. False (send nothing) when its
// state is no longer `from`, it is already on the way in this run, the back
// end applied it already, or the journal could not be written. A "sending"
// move nobody carries went out before: it becomes "doubt", to be looked up.
bool startSending(const QString& key, const QString& ref, const QString& from);
// As above for a "queued" or "doubt" move, writing `entry` (its reference's
// move, with what was learnt before sending) in its place as "sending".
bool startSendingAs(const QString& key, const QString& from, QJsonObject entry);
// Ends the claim; the caller has written the move's next state (or removed it).
void endSending(const QString& ref);
bool isSending(const QString& ref);
// A move still "sending" that no request of this run carries was cut off by
// the end of an earlier run: it went out and nobody knows its fate. Each such
// move takes the state `stateFor` gives it.
void recoverInterrupted(const QString& key, const std::function<QString(const QJsonObject&)>& stateFor);

// A move the back end applied whose removal from the journal could not be
// written: it is kept here for the rest of the run, so it is neither sent
// nor counted again while the write is retried.
void keepApplied(const QString& ref);
void dropApplied(const QString& ref);
bool isKeptApplied(const QString& ref);
QList<QString> keptApplied();

// Forgets what this run has on the way or kept, as a restart does.
void resetForTesting();

QString newReference();

}  // namespace tallimor::money_moves
