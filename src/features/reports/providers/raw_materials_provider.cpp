#include "features/reports/providers/raw_materials_provider.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/raw_materials_mark.h"
#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/providers/layout_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/utils/changed_keys.h"
#include "core/utils/logging.h"

#include <QJsonArray>
#include <QPointer>
#include <QUrlQuery>
#include <algorithm>
#include <exception>
#include <stdexcept>

namespace tallimor {

namespace {

using State = AsyncValue<QList<RawMaterial>>;

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

RawMaterial prebuilt(const char* name, const char* supplier, double quantity, const char* unit, const char* status,
                     const char* notes) {
  RawMaterial m;
  m.name = QString::fromUtf8(name);
  m.supplier = QString::fromUtf8(supplier);
  m.quantityRequired = quantity;
  m.unit = QString::fromUtf8(unit);
  m.status = QString::fromUtf8(status);
  m.notes = QString::fromUtf8(notes);
  return m;
}

QString nameKey(const QString& name) { return name.trimmed().toLower(); }

// Marked before the table is written; a mark that cannot be stored fails the
// change, which then reloads what the table holds.
void markChanged(qint64 id, const QStringList& fields) {
  if (!raw_materials_mark::markChanged(id, fields))
    throw std::runtime_error("the raw materials change could not be marked");
}

// The fields of `after` that differ from `before`, by their names in the row's map form.
QStringList changedFields(const RawMaterial& before, const RawMaterial& after) {
  return changedKeys(before.toMap(), after.toMap());
}

RawMaterial withId(const RawMaterial& m, qint64 id) {
  RawMaterial out = m;
  out.id = id;
  return out;
}

QList<RawMaterial> readRows(const QList<QVariantMap>& rows) {
  QList<RawMaterial> list;
  list.reserve(rows.size());
  for (const QVariantMap& row : rows) {
    auto m = RawMaterial::fromMap(row);
    if (!m) throw std::runtime_error("a raw_materials row could not be read");
    list.append(*m);
  }
  return list;
}

QUrlQuery listQuery(bool b2b) {
  QUrlQuery q;
  if (b2b) q.addQueryItem(QStringLiteral("b2b"), QStringLiteral("1"));
  return q;
}

}  // namespace

const QList<RawMaterial>& RawMaterialsNotifier::prebuiltB2BRawMaterials() {
  static const QList<RawMaterial> items = {
      prebuilt("Rice", "Wholesale Depot", 25, "kg", "Done", "Raw / Boiled Rice"),
      prebuilt("Oil", "Oil Refinery Co.", 15, "litre", "Done", "Cooking / Sunflower Oil"),
      prebuilt("Wheat Flour (Atta)", "Grain Mill Ltd", 20, "kg", "Done", "Whole Wheat Flour"),
      prebuilt("Sugar", "Sugar Mills", 10, "kg", "Need", "Refined White Sugar"),
      prebuilt("Dal / Pulses", "Agro Traders", 10, "kg", "Need", "Toor Dal / Pulses"),
      prebuilt("Salt", "Salt Distributors", 5, "kg", "Done", "Iodized Table Salt"),
  };
  return items;
}

RawMaterialsNotifier::RawMaterialsNotifier(ProviderContainer& ref) : StateNotifier(State::loading()), ref_(ref) {
  loadRawMaterials();
}

QList<RawMaterial> RawMaterialsNotifier::currentList() const {
  return state().hasData() ? state().value() : QList<RawMaterial>();
}

qint64 RawMaterialsNotifier::newId() {
  qint64 id = std::max(Clock::instance().now().toMSecsSinceEpoch(), lastId_ + 1);
  for (const RawMaterial& m : currentList()) id = std::max(id, m.id + 1);
  lastId_ = id;
  return id;
}

void RawMaterialsNotifier::setUnread(bool unread) {
  if (unread_ == unread) return;
  unread_ = unread;
  emit changed();
}

QCoro::Task<RawMaterial> RawMaterialsNotifier::insertNew(RawMaterial item) {
  item.id = newId();
  markChanged(item.id, {raw_materials_mark::kAdded});
  const qint64 id = co_await DatabaseHelper::instance().insertRawMaterial(item.toMap());
  co_return withId(item, id);
}

QCoro::Task<void> RawMaterialsNotifier::postTable() {
  QPointer<RawMaterialsNotifier> self(this);
  co_await ref_.read(syncServiceProvider).syncRawMaterials();
  // Taken, it went over the shop's list read for it.
  if (self && !raw_materials_mark::unsent()) setUnread(false);
}

QCoro::Task<RawMaterialsNotifier::Sent> RawMaterialsNotifier::sendNow() {
  QPointer<RawMaterialsNotifier> self(this);
  if (unread_) {
    co_await loadRawMaterials();
    if (!self || unread_) co_return Sent::Unread;
  }
  const bool taken = co_await ref_.read(syncServiceProvider).pushRawMaterialsNow();
  if (self && taken) setUnread(false);
  co_return taken ? Sent::Taken : Sent::Waiting;
}

bool RawMaterialsNotifier::sendRefusedAgain() {
  if (!whole_list::sendAgain(raw_materials_mark::kList)) return false;
  postTable();
  return true;
}

bool RawMaterialsNotifier::letRefusalGo() {
  return PreferencesStore::instance()->remove(raw_materials_mark::kChangesKey) &&
         whole_list::letGo(raw_materials_mark::kList);
}

// The back end's list takes the place of the local rows, all or nothing: an
// element that cannot be read, or a write that fails half-way, leaves the
// local rows as they were.
QCoro::Task<bool> RawMaterialsNotifier::takeBackendList(bool b2b) {
  bool read = false;
  try {
    const ApiResponse r = co_await ref_.read(apiClientProvider).get(QStringLiteral("/api/raw_materials"), listQuery(b2b));
    if (r.statusCode != 200 || !r.data.isArray()) co_return false;
    // Answered: a change made here goes over this list, element by element.
    read = true;
    QList<QVariantMap> rows;
    for (const QJsonValue& v : r.data.toArray()) {
      auto m = v.isObject() ? RawMaterial::fromJson(v.toObject()) : std::nullopt;
      if (!m) {
        TWARN(lcDatabase) << "Raw materials answer has an unreadable element; keeping the local rows";
        co_return true;
      }
      rows.append(m->toMap());
    }
    if (rows.isEmpty()) co_return true;
    // A change made here and not yet taken, or made while the list travelled,
    // is newer than any list the back end has.
    if (raw_materials_mark::unsent()) co_return true;
    co_await DatabaseHelper::instance().replaceRawMaterials(rows);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Raw materials not taken from the back end: " << describe(e);
  }
  co_return read;
}

QCoro::Task<void> RawMaterialsNotifier::loadRawMaterials() {
  QPointer<RawMaterialsNotifier> self(this);
  const bool b2b = ref_.read(layoutSettingsProvider).state().presetMode == QStringLiteral("B2B");
  const bool read = co_await takeBackendList(b2b);
  if (!self) co_return;
  unread_ = !read;
  try {
    DatabaseHelper& db = DatabaseHelper::instance();
    QList<RawMaterial> list = readRows(co_await db.getRawMaterials());
    // A list not read is not an empty one: the starter items would go over the shop's.
    if (list.isEmpty() && b2b && read) {
      for (const RawMaterial& item : prebuiltB2BRawMaterials()) {
        list.append(co_await insertNew(item));
        if (!self) co_return;
      }
      co_await postTable();
      if (!self) co_return;
    }
    setState(State::data(std::move(list)));
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Loading raw materials failed: " << describe(e);
    if (self) setState(State::error(describe(e)));
  }
}

QCoro::Task<void> RawMaterialsNotifier::addRawMaterial(RawMaterial material) {
  QPointer<RawMaterialsNotifier> self(this);
  try {
    const RawMaterial added = co_await insertNew(material);
    if (!self) co_return;
    // The list follows the table in the order the writes land; a post that
    // returns late must not put an older list back.
    QList<RawMaterial> list = currentList();
    list.append(added);
    setState(State::data(std::move(list)));
    co_await postTable();
    co_return;
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Adding a raw material failed: " << describe(e);
  }
  if (self) co_await loadRawMaterials();
}

QCoro::Task<void> RawMaterialsNotifier::updateRawMaterial(RawMaterial material) {
  QPointer<RawMaterialsNotifier> self(this);
  try {
    const QList<RawMaterial> shown = currentList();
    const auto was = std::find_if(shown.begin(), shown.end(), [&](const RawMaterial& m) { return m.id == material.id; });
    QStringList fields = changedFields(was == shown.end() ? RawMaterial{} : *was, material);
    if (was == shown.end()) fields << QStringLiteral("name");
    // Unchanged, nothing goes: the back end may hold another till's newer copy.
    if (fields.isEmpty()) co_return;
    QVariantMap row = material.toMap();
    row.remove(QStringLiteral("id"));
    markChanged(material.id, fields);
    co_await DatabaseHelper::instance().updateRawMaterial(material.id, row);
    if (!self) co_return;
    // One update per keystroke: posts that fold into a running one return
    // before it, so a state set after the post would end on an older text.
    if (state().hasData()) {
      QList<RawMaterial> list = state().value();
      for (RawMaterial& m : list)
        if (m.id == material.id) m = material;
      setState(State::data(std::move(list)));
    }
    co_await postTable();
    co_return;
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Updating raw material " << material.id << " failed: " << describe(e);
  }
  if (self) co_await loadRawMaterials();
}

QCoro::Task<void> RawMaterialsNotifier::deleteRawMaterial(qint64 id) {
  QPointer<RawMaterialsNotifier> self(this);
  try {
    markChanged(id, {raw_materials_mark::kDeleted});
    co_await DatabaseHelper::instance().deleteRawMaterial(id);
    if (!self) co_return;
    if (state().hasData()) {
      QList<RawMaterial> list = state().value();
      list.removeIf([id](const RawMaterial& m) { return m.id == id; });
      setState(State::data(std::move(list)));
    }
    co_await postTable();
    co_return;
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Deleting raw material " << id << " failed: " << describe(e);
  }
  if (self) co_await loadRawMaterials();
}

// Two presses of the wholesale preset must not add the items twice: a seed
// asked for while one runs waits its turn and then finds them listed.
QCoro::Task<void> RawMaterialsNotifier::seedPrebuiltB2BItems() {
  if (seeding_) {
    seedAgain_ = true;
    co_return;
  }
  QPointer<RawMaterialsNotifier> self(this);
  seeding_ = true;
  do {
    seedAgain_ = false;
    co_await seedOnce();
    if (!self) co_return;
  } while (seedAgain_);
  seeding_ = false;
}

QCoro::Task<void> RawMaterialsNotifier::seedOnce() {
  QPointer<RawMaterialsNotifier> self(this);
  bool failed = false;
  try {
    QList<RawMaterial> list = currentList();
    for (const RawMaterial& item : prebuiltB2BRawMaterials()) {
      const bool listed = std::any_of(list.cbegin(), list.cend(),
                                      [&item](const RawMaterial& m) { return nameKey(m.name) == nameKey(item.name); });
      if (listed) continue;
      const RawMaterial added = co_await insertNew(item);
      if (!self) co_return;
      list.append(added);
    }
    setState(State::data(std::move(list)));
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Adding the starter raw materials failed: " << describe(e);
    failed = true;
  }
  if (!self) co_return;
  if (failed)
    co_await loadRawMaterials();
  else
    co_await postTable();
}

const Provider<RawMaterialsNotifier> rawMaterialsProvider{
    QStringLiteral("rawMaterialsProvider"),
    [](ProviderContainer& ref) { return std::make_shared<RawMaterialsNotifier>(ref); }};

}  // namespace tallimor
