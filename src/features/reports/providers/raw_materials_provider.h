#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/reports/models/raw_material.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace tallimor {

class ProviderContainer;

// The shop's list of raw materials to buy: the local table, replaced by the
// back end's list when one arrives. The back end takes the list whole, so
// after every change the rows and fields changed here go laid over its list
// read just before: another till's changes stand. While its list cannot be
// read, changes wait here. Operations never fail to their callers: a local
// failure ends in a reload.
class RawMaterialsNotifier : public StateNotifier<AsyncValue<QList<RawMaterial>>> {
 public:
  // Starts loading at once.
  explicit RawMaterialsNotifier(ProviderContainer& ref);

  // The wholesale starter list, in order, none stored yet.
  static const QList<RawMaterial>& prebuiltB2BRawMaterials();

  QCoro::Task<void> loadRawMaterials();
  QCoro::Task<void> addRawMaterial(RawMaterial material);
  QCoro::Task<void> updateRawMaterial(RawMaterial material);
  QCoro::Task<void> deleteRawMaterial(qint64 id);
  // Adds the starter items whose names are not listed yet (case and
  // surrounding blanks ignored).
  QCoro::Task<void> seedPrebuiltB2BItems();
  // "Send again" of a refused list: the list as it now stands goes. False
  // when the list could not be written.
  bool sendRefusedAgain();
  // "Let go": nothing more is sent for it; the rows here stay as they are.
  bool letRefusalGo();

  // The last read of the shop's list failed: the rows on show are this
  // till's, and a change made to them waits until the list can be read.
  bool shopListUnread() const { return unread_; }
  enum class Sent { Taken, Waiting, Unread };
  // The row's tick: the shop's list read again when it was not, then what
  // waits sent over it.
  QCoro::Task<Sent> sendNow();

 private:
  // False when the shop's list could not be read.
  QCoro::Task<bool> takeBackendList(bool b2b);
  QCoro::Task<void> postTable();
  QList<RawMaterial> currentList() const;
  QCoro::Task<void> seedOnce();
  // An id no other till's row takes: the moment of the adding, in
  // milliseconds, above every id here. Laid over the shop's list, a row added
  // here then never takes the place of another till's.
  qint64 newId();
  // The read (or a list the back end took) tells whether the shop's list is known.
  void setUnread(bool unread);
  // Stores `item` as a row added here, under a new id.
  QCoro::Task<RawMaterial> insertNew(RawMaterial item);

  ProviderContainer& ref_;
  bool seeding_ = false;
  bool seedAgain_ = false;
  bool unread_ = false;
  qint64 lastId_ = 0;
};

extern const Provider<RawMaterialsNotifier> rawMaterialsProvider;

}  // namespace tallimor
