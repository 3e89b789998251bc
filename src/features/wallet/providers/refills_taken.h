#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/wallet/models/wallet_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The refills taken at this till, each with its day, amount and mode: the
// day's cash counts them. The back end's passbooks are read per holder only,
// so without this list a drawer holding a refill's cash reads it as extra.
// An entry is written in the same write that journals its refill (before
// anything is sent), stays while the refill is on its way or applied, and
// leaves with the journal entry when the back end refuses it for good.
namespace tallimor::refills_taken {

inline const QString kKey = QStringLiteral("wallet_refills_taken");

// Journals `move` in `journalKey` and takes its refill into the list, in one
// write; false when it could not be written (then nothing may be sent). A
// move of a reference already journalled changes nothing.
bool journalWith(const QString& journalKey, const QJsonObject& move, const QString& mode);
// The refill of `ref` leaves the journal and the list in one write.
bool dropWith(const QString& journalKey, const QString& ref);

// The list as stored; an unreadable entry is skipped.
QList<TakenRefill> all();

}  // namespace tallimor::refills_taken

namespace tallimor {

// The refills taken at this till, read again whenever the list changes.
class RefillsTakenNotifier : public StateNotifier<QList<TakenRefill>> {
 public:
  RefillsTakenNotifier();
};

extern const Provider<RefillsTakenNotifier> refillsTakenProvider;

}  // namespace tallimor
