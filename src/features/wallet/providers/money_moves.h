#pragma once

#include "core/network/api_types.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// The journal of money moves (wallet payments and refills, credit
// settlements). A move is written here before its request leaves, under one
// reference that is the Idempotency-Key of every try, and leaves only when
// the back end applied or refused it. Each entry: {ref, kind, holder, amount,
// body, state, ...}; state "queued" (never got out), "doubt" (went out, no
// clear answer) or "unconfirmed" (a person must say whether it was applied).
namespace tallimor::money_moves {

inline constexpr const char* kWalletKey = "pending_wallet_moves";
inline constexpr const char* kCreditKey = "pending_credit_settlements";

enum class Outcome { Applied, Refused, NotSent, Doubt };

// What a failed request means for the move.
Outcome outcomeOf(const ApiException& e);

// The entries as stored; none when the journal is no list (it is set aside).
std::optional<QJsonArray> entries(const QString& key);
// Adds the entry unless one of the same reference is there; false when the
// journal could not be written (then nothing may be sent).
bool add(const QString& key, const QJsonObject& entry);
void remove(const QString& key, const QString& ref);
void setState(const QString& key, const QString& ref, const QString& state);
// True when no older open move of the same holder precedes `ref`.
bool isFirstOfHolder(const QString& key, const QString& ref);
std::optional<QJsonObject> find(const QString& key, const QString& ref);

QString newReference();

}  // namespace tallimor::money_moves
