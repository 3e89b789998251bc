#include "features/table_management/providers/table_provider.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/shop_token.h"
#include "core/network/whole_list.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/state/shop_session.h"
#include "core/utils/logging.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace tallimor {
namespace {

const QString kRoute = QStringLiteral("/api/table_management");
const QString kDefault = QStringLiteral("DEFAULT");

QString describe(const std::exception& e) {
  if (const auto* t = dynamic_cast<const ApiException*>(&e)) return t->message;
  return QString::fromUtf8(e.what());
}

// Wrong kinds surface as this so the load and the fetch can catch one type.
struct LayoutError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

template <typename Record>
QList<Record> readStored(const QString& key) {
  QList<Record> out;
  for (const QString& entry : PreferencesStore::instance()->getStringList(key).value_or(QStringList{})) {
    // One damaged entry is left out, not the whole layout.
    try {
      out.append(Record::fromJson(entry));
    } catch (const TableRecordError& e) {
      TWARN(lcStorage) << "A stored entry of " << key << " is unreadable and left out: " << e.message;
    }
  }
  return out;
}

template <typename Record>
QList<Record> readReceived(const QJsonValue& member, const char* name) {
  if (member.isUndefined() || member.isNull()) return {};
  if (!member.isArray()) throw LayoutError(std::string(name) + " is not a list");
  QList<Record> out;
  for (const QJsonValue& v : member.toArray()) {
    if (!v.isObject()) throw LayoutError(std::string(name) + " holds an element that is not an object");
    try {
      out.append(Record::fromMap(v.toObject().toVariantMap()));
    } catch (const TableRecordError& e) {
      throw LayoutError(std::string(name) + ": " + e.message.toStdString());
    }
  }
  return out;
}

template <typename Record>
QStringList asJsonTexts(const QList<Record>& records) {
  QStringList out;
  out.reserve(records.size());
  for (const auto& r : records) out.append(r.toJson());
  return out;
}

template <typename Record>
QJsonArray asMaps(const QList<Record>& records) {
  QJsonArray out;
  for (const auto& r : records) out.append(QJsonObject::fromVariantMap(r.toMap()));
  return out;
}

// `theirs` with each of `ours` that `changed` names (every one when there is
// no list) in place of the record of its id, or added at the end.
template <typename Record>
QList<Record> laidOver(QList<Record> theirs, const QList<Record>& ours, const std::optional<QSet<QString>>& changed,
                       const QString& kind) {
  for (const Record& r : ours) {
    if (changed && !changed->contains(kind + QLatin1Char(':') + r.id)) continue;
    const auto at = std::find_if(theirs.begin(), theirs.end(), [&](const Record& t) { return t.id == r.id; });
    if (at == theirs.end()) theirs.append(r);
    else *at = r;
  }
  return theirs;
}

// The changes of the layout the mark says is unsent; every record when the
// mark has no list of them.
std::optional<QSet<QString>> changedEntries() {
  const auto prefs = PreferencesStore::instance();
  if (!prefs->contains(TableManagementNotifier::kUnsyncedKey)) return QSet<QString>{};
  const auto list = prefs->getStringList(TableManagementNotifier::kChangedKey);
  if (!list) return std::nullopt;
  return QSet<QString>(list->begin(), list->end());
}

QList<TableModel> startingTables(const QString& shopId, const QString& spaceId) {
  QList<TableModel> out;
  for (const char* n : {"01", "02", "03", "04"}) {
    const QString no = QLatin1String(n);
    out.append(TableModel{shopId + QStringLiteral("_table_") + no, QStringLiteral("Table-") + no, QStringLiteral("4"),
                          QStringLiteral("Rectangle"), spaceId, QString()});
  }
  return out;
}

}  // namespace

TableManagementNotifier::TableManagementNotifier(ProviderContainer& ref)
    : StateNotifier(TableManagementState{{}, {}, true}), ref_(ref) {
  QPointer<TableManagementNotifier> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->loadData();
  });
}

const WholeList& TableManagementNotifier::layoutList() {
  static const WholeList list{QStringLiteral("table_layout"), kUnsyncedKey, QStringLiteral("The table layout")};
  return list;
}

bool TableManagementNotifier::sendRefusedAgain() {
  if (!whole_list::sendAgain(layoutList())) return false;
  sendUnsentLayout();
  return true;
}

bool TableManagementNotifier::letRefusalGo() { return whole_list::letGo(layoutList()); }

QString TableManagementNotifier::getShopId() {
  const auto prefs = PreferencesStore::instance();
  for (const char* key : {"shop_token", "token", "admin_token"}) {
    const auto token = prefs->getString(QLatin1String(key));
    if (!token) continue;
    if (token->split(QLatin1Char('.')).size() != 3) return QStringLiteral("1");
    const QString id = shopIdFromToken(*token);
    return id.isEmpty() ? QStringLiteral("1") : id;
  }
  return QStringLiteral("1");
}

QCoro::Task<void> TableManagementNotifier::loadData() {
  QPointer<TableManagementNotifier> self(this);
  try {
    const QString shopId = getShopId();
    const QString defaultSpace = shopId + QStringLiteral("_DEFAULT");

    QList<SpaceModel> spaces = readStored<SpaceModel>(kSpacesKey);
    const bool spacesStored = !spaces.isEmpty();
    for (auto& s : spaces) {
      if (s.id == kDefault) s = s.copyWith(defaultSpace);
    }
    if (spaces.isEmpty()) spaces.append({defaultSpace, QStringLiteral("Main Space"), QStringLiteral("MAIN"), false});

    QList<TableModel> tables = readStored<TableModel>(kTablesKey);
    for (auto& t : tables) {
      if (t.spaceId == kDefault) t = t.copyWith(defaultSpace);
    }
    // The starting tables are for a till that never stored any: stored entries
    // that could not be read are not an empty floor to fill with samples.
    const QJsonValue storedTables = PreferencesStore::instance()->value(kTablesKey);
    const bool nothingStored = storedTables.isUndefined() || storedTables.isNull() ||
                               (storedTables.isArray() && storedTables.toArray().isEmpty());
    if (tables.isEmpty() && nothingStored) tables = startingTables(shopId, defaultSpace);
    // What this till stored came from the back end or was made here: the shop's.
    layoutRead_ = layoutRead_ || spacesStored || !nothingStored;

    const bool unreadable = tables.isEmpty() && !nothingStored;
    setState(TableManagementState{std::move(spaces), std::move(tables), false, unreadable});
    loadFailed_ = false;
    co_await fetchFromServer();
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Error loading table management data: " << describe(e);
    loadFailed_ = true;
    if (self) {
      TableManagementState failed = state().copyWith(std::nullopt, std::nullopt, false);
      failed.unreadable = failed.tables.isEmpty();
      setState(failed);
    }
  }
  if (!self) co_return;
  loadDone_ = true;
  emit changed();
}

QCoro::Task<void> TableManagementNotifier::fetchFromServer() {
  QPointer<TableManagementNotifier> self(this);
  if (PreferencesStore::instance()->contains(kUnsyncedKey)) {
    // A layout refused for good waits for a person, and is still newer than the back end's.
    if (!whole_list::refusalListed(layoutList())) co_await syncWithServer();
    co_return;
  }
  // The layout of a shop that left is not the next shop's floor.
  const ShopSession shop;
  const quint64 version = layoutVersion_;
  fetching_ = true;
  try {
    std::shared_ptr<ApiClient> api = ref_.readShared(apiClientProvider);
    const ApiResponse r = co_await api->get(kRoute);
    if (!self) co_return;
    fetching_ = false;
    if (shop.left() || r.data.isNull() || r.data.isUndefined()) co_return;
    // A change made here while the read travelled is newer than what it
    // read, and goes to the back end itself.
    if (layoutVersion_ != version) co_return;
    if (!r.data.isObject()) throw LayoutError("the answer is not an object");
    const QJsonObject body = r.data.toObject();
    QList<SpaceModel> spaces = readReceived<SpaceModel>(body.value(QStringLiteral("spaces")), "spaces");
    QList<TableModel> tables = readReceived<TableModel>(body.value(QStringLiteral("tables")), "tables");
    layoutRead_ = true;
    if (spaces.isEmpty() && tables.isEmpty()) {
      co_await syncWithServer(false);
      co_return;
    }
    setState(state().copyWith(spaces, tables));
    co_await saveSpaces(spaces, false);
    co_await saveTables(tables, false);
  } catch (const std::exception& e) {
    if (self) fetching_ = false;
    TWARN(lcSync) << "Silent fetch tables failed: " << describe(e);
  }
}

std::optional<QString> TableManagementNotifier::refusalWhileUnread() {
  if (layoutRead_) return std::nullopt;
  if (loadDone_ && !loadFailed_ && !fetching_) fetchFromServer();
  return QStringLiteral("Could not read the shop's tables, so nothing was changed. Please try again in a moment.");
}

QCoro::Task<void> TableManagementNotifier::sendUnsentLayout() {
  if (!loadDone_ || loadFailed_ || uploading_ > 0 || !whole_list::waiting(layoutList())) co_return;
  co_await syncWithServer();
}

QCoro::Task<bool> TableManagementNotifier::syncWithServer(bool readFirst) {
  QPointer<TableManagementNotifier> self(this);
  const quint64 wanted = ++layoutVersion_;
  // Remembered before anything goes out, so that a restart half-way, or an
  // upload that fails, leaves the next load sending this layout instead of
  // taking the back end's older one.
  const auto prefs = PreferencesStore::instance();
  if (!prefs->setString(kUnsyncedKey, QStringLiteral("1")))
    TWARN(lcStorage) << "The unsent table layout mark was not written: " << prefs->lastError();
  // One upload at a time, each of the newest layout: an older layout answered
  // late must never land after a newer one, nor clear the newer one's mark.
  while (uploading_ > 0) {
    co_await qCoro(this, &TableManagementNotifier::uploadEnded);
    if (!self) co_return false;
  }
  if (sentVersion_ >= wanted) co_return sentTaken_;
  ++uploading_;
  const quint64 sending = layoutVersion_;
  const ShopSession shop;
  bool taken = false;
  std::optional<ApiException> refused;
  std::optional<TableManagementState> layout;
  try {
    if (readFirst) layout = co_await laidOverTheShops();
    else layout = state();
    if (!self) co_return false;
    if (layout) {
      QJsonObject body;
      body.insert(QStringLiteral("spaces"), asMaps(layout->spaces));
      body.insert(QStringLiteral("tables"), asMaps(layout->tables));
      std::shared_ptr<ApiClient> api = ref_.readShared(apiClientProvider);
      const ApiResponse r = co_await api->post(kRoute, body);
      taken = r.statusCode >= 200 && r.statusCode < 300;
    }
  } catch (const ApiException& e) {
    if (e.statusCode() == 0) TWARN(lcSync) << "Sync tables to server failed: " << e.message;
    if (classifyRefusal(e.statusCode()) == RefusalClass::Refused) refused = e;
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Sync tables to server failed: " << describe(e);
  }
  // Gone meanwhile: a change may have waited behind this upload, so the mark
  // stays and the next load sends the device's layout once more.
  if (!self) co_return taken;
  --uploading_;
  sentVersion_ = sending;
  sentTaken_ = taken;
  sentRefusal_ = refused ? std::optional<QString>(not_delivered::reasonOf(*refused)) : std::nullopt;
  // The mark of a shop that left went aside with it; the one now is the next shop's.
  if (taken && sending == layoutVersion_ && shop.holds()) {
    prefs->remove(kUnsyncedKey);
    prefs->remove(kChangedKey);
    // What the back end now holds, another till's changes with it.
    if (layout && *layout != state()) {
      setState(state().copyWith(layout->spaces, layout->tables));
      co_await saveSpaces(layout->spaces, false);
      co_await saveTables(layout->tables, false);
    }
  }
  // A newer layout waiting behind this one goes instead of the refused one.
  if (refused && sending == layoutVersion_ && shop.holds() && whole_list::listRefusal(layoutList(), *refused))
    TWARN(lcSync) << "The table layout was refused; it waits on the Not delivered list";
  emit uploadEnded();
  co_return taken;
}

QCoro::Task<std::optional<TableManagementState>> TableManagementNotifier::laidOverTheShops() {
  QPointer<TableManagementNotifier> self(this);
  std::shared_ptr<ApiClient> api = ref_.readShared(apiClientProvider);
  QJsonObject theirs;
  try {
    const ApiResponse r = co_await api->get(kRoute);
    if (r.data.isObject()) theirs = r.data.toObject();
    else if (!r.data.isNull() && !r.data.isUndefined()) throw LayoutError("the answer is not an object");
  } catch (const ApiException& e) {
    TWARN(lcSync) << "The shop's table layout could not be read before sending this till's changes: " << e.message;
    co_return std::nullopt;
  } catch (const std::exception& e) {
    TWARN(lcSync) << "The shop's table layout could not be read before sending this till's changes: " << e.what();
    co_return std::nullopt;
  }
  if (!self) co_return std::nullopt;
  try {
    const QList<SpaceModel> spaces = readReceived<SpaceModel>(theirs.value(QStringLiteral("spaces")), "spaces");
    const QList<TableModel> tables = readReceived<TableModel>(theirs.value(QStringLiteral("tables")), "tables");
    // A back end holding no layout yet takes this till's whole.
    const std::optional<QSet<QString>> changed =
        spaces.isEmpty() && tables.isEmpty() ? std::nullopt : changedEntries();
    TableManagementState out = state();
    out.spaces = laidOver(spaces, state().spaces, changed, QStringLiteral("space"));
    out.tables = laidOver(tables, state().tables, changed, QStringLiteral("table"));
    co_return out;
  } catch (const LayoutError& e) {
    TWARN(lcSync) << "The shop's table layout could not be read before sending this till's changes: " << e.what();
  }
  co_return std::nullopt;
}

void TableManagementNotifier::noteChanged(const QString& entry) {
  const auto prefs = PreferencesStore::instance();
  const std::optional<QSet<QString>> changed = changedEntries();
  // Without a list every record here counts already.
  if (!changed) return;
  if (changed->contains(entry)) return;
  QStringList list(changed->begin(), changed->end());
  list.append(entry);
  list.sort();
  if (!prefs->setStringList(kChangedKey, list))
    TWARN(lcStorage) << "The changed table was not noted: " << prefs->lastError();
}

void TableManagementNotifier::changedHere() {
  if (!whole_list::changedHere(layoutList()))
    TWARN(lcStorage) << "The refused table layout stays listed: the list could not be written";
}

QCoro::Task<bool> TableManagementNotifier::saveTables(QList<TableModel> tables, bool sync) {
  if (loadFailed_) co_return false;
  if (!PreferencesStore::instance()->setStringList(kTablesKey, asJsonTexts(tables))) {
    TWARN(lcStorage) << "The table list was not written: " << PreferencesStore::instance()->lastError();
  }
  if (!sync) co_return true;
  changedHere();
  co_return co_await syncWithServer();
}

QCoro::Task<bool> TableManagementNotifier::saveSpaces(QList<SpaceModel> spaces, bool sync) {
  if (loadFailed_) co_return false;
  if (!PreferencesStore::instance()->setStringList(kSpacesKey, asJsonTexts(spaces))) {
    TWARN(lcStorage) << "The space list was not written: " << PreferencesStore::instance()->lastError();
  }
  if (!sync) co_return true;
  changedHere();
  co_return co_await syncWithServer();
}

QCoro::Task<bool> TableManagementNotifier::addTable(TableModel table) {
  if (!layoutRead_) co_return false;
  QList<TableModel> tables = state().tables;
  noteChanged(QStringLiteral("table:") + table.id);
  tables.append(std::move(table));
  setState(state().copyWith(std::nullopt, tables));
  co_return co_await saveTables(std::move(tables));
}

QCoro::Task<bool> TableManagementNotifier::updateTable(TableModel table) {
  if (!layoutRead_) co_return false;
  QList<TableModel> tables = state().tables;
  const auto at = std::find_if(tables.begin(), tables.end(), [&](const TableModel& t) { return t.id == table.id; });
  if (at == tables.end()) co_return false;
  // Unchanged, nothing goes: the back end may hold another till's newer copy.
  // A layout it refused goes again when the form it was refused on saves again.
  if (*at == table && !whole_list::refusalListed(layoutList())) co_return true;
  noteChanged(QStringLiteral("table:") + table.id);
  *at = std::move(table);
  setState(state().copyWith(std::nullopt, tables));
  co_return co_await saveTables(std::move(tables));
}

QCoro::Task<bool> TableManagementNotifier::addSpace(SpaceModel space) {
  if (!layoutRead_) co_return false;
  QList<SpaceModel> spaces = state().spaces;
  noteChanged(QStringLiteral("space:") + space.id);
  spaces.append(std::move(space));
  setState(state().copyWith(spaces));
  co_return co_await saveSpaces(std::move(spaces));
}

QCoro::Task<bool> TableManagementNotifier::updateSpace(SpaceModel space) {
  if (!layoutRead_) co_return false;
  QList<SpaceModel> spaces = state().spaces;
  const auto at = std::find_if(spaces.begin(), spaces.end(), [&](const SpaceModel& s) { return s.id == space.id; });
  if (at == spaces.end()) co_return false;
  if (*at == space && !whole_list::refusalListed(layoutList())) co_return true;
  noteChanged(QStringLiteral("space:") + space.id);
  *at = std::move(space);
  setState(state().copyWith(spaces));
  co_return co_await saveSpaces(std::move(spaces));
}

const Provider<TableManagementNotifier> tableManagementProvider{
    QStringLiteral("tableManagementProvider"),
    [](ProviderContainer& ref) { return std::make_shared<TableManagementNotifier>(ref); }};

}  // namespace tallimor
