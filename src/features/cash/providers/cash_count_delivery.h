#pragma once

#include "core/network/api_types.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// A cash count whose answer was lost may already be on the back end. Each
// count carries one key for all its tries, and the queue remembers how many
// identical counts the back end held before the first try, so the next try
// first looks: one more than that means it arrived, even where the back end
// ignores the key.
namespace tallimor::cash_count_delivery {

// Fields the queue keeps beside a count; never part of the body sent.
inline const QString kKeyField = QStringLiteral("idempotency_key");
inline const QString kBaseField = QStringLiteral("matching_before");
inline const QString kPath = QStringLiteral("/api/cash-counts");

// How many of `records` are the count `count`: same day, same total in
// cents and the same counts of each face value.
int matching(const QJsonArray& records, const QJsonObject& count);

// The queue entry: `countText` with the key and the number of identical
// counts known before the first try (-1 when not known) after its fields.
QByteArray queuedText(const QByteArray& countText, const QString& key, int base);

// The post of a queued count: its own fields, its key as Idempotency-Key.
ApiRequest post(const QJsonObject& queued);

// Whether `queued` must be looked up before it is sent again.
bool needsLookUp(const QJsonObject& queued);
// After a look-up of the back end's list: whether the count is there.
bool arrived(const QJsonArray& records, const QJsonObject& queued);

}  // namespace tallimor::cash_count_delivery
