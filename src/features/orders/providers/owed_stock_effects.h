#pragma once

#include "features/orders/models/order_model.h"
#include "features/products/providers/pending_stock_updates.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

// The stock a bill's status step owes: its goods put back when it is
// cancelled, refunded or deleted, taken again when it is restored. Kept in the
// preference "pending_stock_effects" (a JSON list) from before the step
// starts until its movement is queued, so that no stop between the status
// change and the stock loses the movement.
//
// An entry: {"ref", "bill" (id), "number", "was" (the status before the step),
// "items", "to" (the status set, lower case; "deleted" for a delete), "sign"
// (+1 put back, -1 take again), "stands" (the step answered sent or queued)}.
// A sale's entry is {"ref", "number", "sale" (a list of [lower-case name,
// quantity sold], an edit's old lines subtracted), "stands": true}: it is
// written with the bill, so it stands as soon as it exists.
//
// The product movements are queued in the same write that takes the entry
// out, so a stop leaves the entry or the movements, never both and never
// neither. Ingredient counts live in their own table and are written after
// that write: until they are, the entry stays holding only the counts to
// write ("ingredients"), and a stop writes the same counts again.
namespace tallimor::owed_stock {

inline const QString kKey = QStringLiteral("pending_stock_effects");
inline const QString kDeleted = QStringLiteral("deleted");

// The entry of the step moving `before` to status `to` (kDeleted for a
// delete); `stands` when the step has answered already.
QJsonObject entryFor(const OrderModel& before, int sign, const QString& to, bool stands = false);
// Adds the entry to the journal; false when it could not be written.
bool note(const QJsonObject& entry);
// The step answered sent or queued: its effect is owed whatever comes next.
bool stand(const QString& ref);
// The step was refused, or the effect had nothing to move: the entry goes.
void forget(const QString& ref);

// The entry of a sale of bill `number`, with the quantities sold per name.
QJsonObject saleEntry(const QString& number, const QList<QPair<QString, qint64>>& sold);
// `store` (preferences written in one write) with `entry` added to the journal.
QJsonObject withNoted(QJsonObject store, const QJsonObject& entry);
// Whether the journal holds the entry `ref`.
bool isNoted(const QString& ref);
// The quantities of a sale's entry; none for a status step's.
std::optional<QList<QPair<QString, qint64>>> saleOf(const QJsonObject& entry);

QString refOf(const QJsonObject& entry);
int signOf(const QJsonObject& entry);
// The bill as the step found it: its id, number, status and lines.
OrderModel billOf(const QJsonObject& entry);
// Ingredient counts still to be written after the products moved; none
// while the products have not.
std::optional<QList<QPair<qint64, double>>> ingredientsOf(const QJsonObject& entry);

// What goes in the write that queues the movement of entry `ref`: the
// journal without it, or with it holding only `ingredients` when there are
// some. Nothing for an entry that is not in the journal.
pending_stock::WrittenWith settledWith(const QString& ref, const QList<QPair<qint64, double>>& ingredients);

// The entries a stopped run left owed: those whose step stood (answered
// sent or queued, or stored as this till keeps the bill: the bill or a
// change queued for it shows the new status, a deleted bill is gone) are
// marked standing and answered, oldest first; the others are dropped.
// Called before this run notes any step of its own.
QList<QJsonObject> takeOver();

}  // namespace tallimor::owed_stock
