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
// back end's list when one arrives, and posted whole after every change.
// Operations never fail to their callers: a local failure ends in a reload.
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

 private:
  QCoro::Task<void> takeBackendList(bool b2b);
  QCoro::Task<void> postTable();
  QList<RawMaterial> currentList() const;
  QCoro::Task<void> seedOnce();

  ProviderContainer& ref_;
  bool seeding_ = false;
  bool seedAgain_ = false;
};

extern const Provider<RawMaterialsNotifier> rawMaterialsProvider;

}  // namespace tallimor
