#pragma once

#include "core/network/whole_list.h"
#include "core/platform/preferences_store.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The back end takes the raw materials list whole. A change made here that it
// has not taken yet is marked (a count of changes), so that a read of the back
// end's list does not replace it, a restart still sends it, and a till that
// changed nothing sends nothing. Beside the count, each change names its row
// and fields, so that only those go, laid over the shop's list read at the
// send: another till's rows and fields stand.
namespace tallimor::raw_materials_mark {

inline const QString kKey = QStringLiteral("raw_materials_unsent");
// Per row id, each field changed here (by its name in the row's map form) with
// the count of the change that last set it; `kAdded` for a row added here
// (it goes whole), `kDeleted` for one deleted here.
inline const QString kChangesKey = QStringLiteral("raw_materials_changes");
inline const QString kAdded = QStringLiteral("+");
inline const QString kDeleted = QStringLiteral("-");

inline const WholeList kList{QStringLiteral("raw_materials"), kKey, QStringLiteral("The raw materials list")};

inline bool unsent() { return PreferencesStore::instance()->contains(kKey); }
// Unsent and not refused: what the synchroniser sends.
inline bool waiting() { return whole_list::waiting(kList); }
inline int count() { return PreferencesStore::instance()->getInt(kKey, 0); }
// Marks a change of row `id`: its `fields`, or `kAdded` / `kDeleted`. Before
// the local write: a stop between the two still sends the change.
bool markChanged(qint64 id, const QStringList& fields);
// After a post the back end took, made when the count was `seen`: the changes
// it carried are settled; those made while it travelled stay marked.
void settle(int seen);
// `theirs`, the shop's list as read, with this till's marked changes taken
// from `ours` (the local rows) laid over it: a changed field replaces the
// shop's, a row added here goes whole (in place of its id, or at the end), a
// row deleted here is left out. A change of a row the shop no longer lists is
// not made again. Elements it cannot place by a whole-number id go as read.
QJsonArray laidOver(const QJsonArray& theirs, const QList<QVariantMap>& ours);

}  // namespace tallimor::raw_materials_mark
