#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/table_management/models/table_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

class ProviderContainer;
struct WholeList;

// The shop's spaces and tables. The device's copy lives in the preferences
// and is shown at once; the back end's copy, when it has one, replaces it
// wholesale. The back end takes the layout whole, so a change here is laid
// over the layout it holds, read just before: the tables and spaces this till
// changed replace theirs by id, and another till's changes stand. There is no
// delete: a table, once made, can only be edited.
class TableManagementNotifier : public StateNotifier<TableManagementState> {
  Q_OBJECT
 public:
  static inline const QString kSpacesKey = QStringLiteral("table_management_spaces");
  static inline const QString kTablesKey = QStringLiteral("table_management_tables");
  // Set while this device holds a layout the back end has not taken: the
  // device's lists are then sent, not replaced by the back end's.
  static inline const QString kUnsyncedKey = QStringLiteral("table_management_unsynced");
  // Which tables ("table:<id>") and spaces ("space:<id>") this till changed
  // while the layout is marked unsent; without it every one here counts.
  static inline const QString kChangedKey = QStringLiteral("table_management_changed");

  // Starts loading at once; isLoading holds until the stored layout is shown.
  explicit TableManagementNotifier(ProviderContainer& ref);

  // The layout as a list posted whole: a refusal for good waits on the "Not
  // delivered" list under its queue, and nothing sends the layout meanwhile.
  static const WholeList& layoutList();
  // "Send again" of a refused layout: the layout as it now stands goes.
  // False when the list could not be written.
  bool sendRefusedAgain();
  // "Let go": nothing more is sent for it; the layout here stays as it is.
  bool letRefusalGo();

  // "1" when no sign-in token names a shop.
  static QString getShopId();

  // False: kept on this device but not on the back end (or, for an update,
  // no record with that id, or the layout was never read: nothing changed).
  QCoro::Task<bool> addTable(TableModel table);
  QCoro::Task<bool> updateTable(TableModel table);
  QCoro::Task<bool> addSpace(SpaceModel space);
  QCoro::Task<bool> updateSpace(SpaceModel space);

  // Sends the device's layout when the back end has not taken it yet; the
  // synchroniser calls it when the connection returns. Nothing before the
  // first load is over (the load sends it), after a failed load, or while an
  // upload runs.
  QCoro::Task<void> sendUnsentLayout();

  // The back end's words when it refused the last upload for good (the
  // layout then waits on the "Not delivered" list); nothing otherwise.
  const std::optional<QString>& lastRefusal() const { return sentRefusal_; }

  // True once the first load (stored layout, then the back end) is over.
  bool loadFinished() const { return loadDone_; }

  // Nothing when the shop's layout is known here (stored by an earlier run, or
  // answered by the back end); otherwise the reason a change is refused, and a
  // read of the back end's layout is started unless one is on its way. Until
  // then the layout on show may be the starting samples, and a change would
  // upload them over the shop's floor.
  std::optional<QString> refusalWhileUnread();

 signals:
  // One upload is over, taken or not.
  void uploadEnded();

 private:
  QCoro::Task<void> loadData();
  QCoro::Task<void> fetchFromServer();
  // `readFirst` false: the back end was just read and holds no layout, so this till's goes whole.
  QCoro::Task<bool> syncWithServer(bool readFirst = true);
  void changedHere();
  // Notes `entry` ("table:<id>", "space:<id>") among the changes the back end lacks.
  void noteChanged(const QString& entry);
  // The layout to post: the back end's, read now, with this till's changes
  // over it. Nothing when it could not be read.
  QCoro::Task<std::optional<TableManagementState>> laidOverTheShops();
  QCoro::Task<bool> saveTables(QList<TableModel> tables, bool sync = true);
  QCoro::Task<bool> saveSpaces(QList<SpaceModel> spaces, bool sync = true);

  ProviderContainer& ref_;
  bool loadDone_ = false;
  // A layout that could not be read is never written back over the back end's.
  bool loadFailed_ = false;
  bool layoutRead_ = false;
  bool fetching_ = false;
  int uploading_ = 0;
  // Each change asks for the layout as it then stands to be taken; one upload
  // carries every change made before it was sent.
  quint64 layoutVersion_ = 0;
  quint64 sentVersion_ = 0;
  bool sentTaken_ = false;
  std::optional<QString> sentRefusal_;
};

extern const Provider<TableManagementNotifier> tableManagementProvider;

}  // namespace tallimor
