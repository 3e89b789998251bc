#include "features/products/providers/modifiers_provider.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/whole_list.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "features/products/providers/catalogue_sync.h"

#include <QJsonArray>
#include <QPointer>
#include <exception>

namespace tallimor {
namespace {

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

QList<QVariantMap> asRows(const QJsonArray& list) {
  QList<QVariantMap> rows;
  rows.reserve(list.size());
  for (const QJsonValue& v : list) {
    // A row that is not an object cannot be stored: it refuses the whole mirror.
    if (!v.isObject()) throw std::runtime_error("a modifier in the list is not an object");
    rows.append(v.toObject().toVariantMap());
  }
  return rows;
}

// Reads a table into the store's state: data, or the error with its reason.
template <typename Notifier, typename Read>
QCoro::Task<void> publishRows(QPointer<Notifier> self, Read read, const char* what) {
  try {
    QList<QVariantMap> rows = co_await read();
    if (self) self->setState(RowsState::data(std::move(rows)));
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Loading " << what << " failed: " << describe(e);
    if (self) self->setState(RowsState::error(describe(e)));
  }
}

}  // namespace

ModifiersNotifier::ModifiersNotifier(ProviderContainer& ref) : StateNotifier(RowsState::loading()), ref_(ref) {
  loadModifiers();
}

QCoro::Task<void> ModifiersNotifier::loadModifiers() {
  QPointer<ModifiersNotifier> self(this);
  auto api = ref_.readShared(apiClientProvider);
  if (catalogue_sync::modifiersUnpushed()) co_await catalogue_sync::pushModifiersMaster(api);
  if (!self) co_return;
  if (catalogue_sync::modifiersUnpushed()) {
    TWARN(lcSync) << "Modifiers changed here are not on the back end yet; its list is not mirrored";
  } else {
    try {
      const int changes = changes_;
      const ApiResponse answer = co_await api->get(QStringLiteral("/api/modifiers_master"));
      if (!self) co_return;
      if (changes_ != changes) {
        // A change made here while the list travelled is newer than it; the
        // load that change started mirrors the list once it is pushed.
      } else if (answer.statusCode == 200 && answer.data.isArray()) {
        co_await DatabaseHelper::instance().replaceModifiersMaster(asRows(answer.data.toArray()));
      } else {
        TWARN(lcNetwork) << "The modifiers answer is not a list; the local table stays";
      }
    } catch (const std::exception& e) {
      TWARN(lcNetwork) << "Mirroring modifiers failed; the local table stays: " << describe(e);
    }
  }
  if (!self) co_return;
  co_await publishRows(self, [] { return DatabaseHelper::instance().getModifiersMaster(); }, "modifiers");
}

QCoro::Task<void> ModifiersNotifier::addModifier(QString name, std::optional<qint64> categoryId, double price) {
  QPointer<ModifiersNotifier> self(this);
  QVariantMap row;
  row.insert(QStringLiteral("name"), name);
  row.insert(QStringLiteral("price"), price);
  row.insert(QStringLiteral("category_id"), categoryId ? QVariant(*categoryId) : QVariant());
  row.insert(QStringLiteral("is_active"), 1);
  try {
    co_await DatabaseHelper::instance().insertModifier(row);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Adding the modifier failed: " << describe(e);
    if (self) setState(RowsState::error(describe(e)));
    co_return;
  }
  if (self) co_await afterChange();
}

QCoro::Task<void> ModifiersNotifier::deleteModifier(qint64 id) {
  QPointer<ModifiersNotifier> self(this);
  try {
    co_await DatabaseHelper::instance().deleteModifier(id);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Deleting modifier " << id << " failed: " << describe(e);
    if (self) setState(RowsState::error(describe(e)));
    co_return;
  }
  if (self) co_await afterChange();
}

bool ModifiersNotifier::sendRefusedAgain() {
  if (!whole_list::sendAgain(catalogue_sync::modifiersList())) return false;
  loadModifiers();
  return true;
}

bool ModifiersNotifier::letRefusalGo() { return whole_list::letGo(catalogue_sync::modifiersList()); }

QCoro::Task<void> ModifiersNotifier::afterChange() {
  // Noted before the push, so a change that does not get through survives a
  // restart and is pushed before the next mirror. The load pushes it first.
  ++changes_;
  catalogue_sync::markModifiersChanged();
  co_await loadModifiers();
}

IngredientsNotifier::IngredientsNotifier() : StateNotifier(RowsState::loading()) { loadIngredients(); }

QCoro::Task<void> IngredientsNotifier::loadIngredients() {
  co_await publishRows(QPointer<IngredientsNotifier>(this),
                       [] { return DatabaseHelper::instance().getIngredients(); }, "ingredients");
}

QCoro::Task<bool> IngredientsNotifier::updateIngredient(qint64 id, QVariantMap columns) {
  QPointer<IngredientsNotifier> self(this);
  columns.insert(QStringLiteral("id"), id);
  try {
    co_await DatabaseHelper::instance().updateIngredient(id, columns);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Updating ingredient " << id << " failed: " << describe(e);
    if (self) setState(RowsState::error(describe(e)));
    co_return false;
  }
  if (self) co_await loadIngredients();
  co_return true;
}

TagsNotifier::TagsNotifier() : StateNotifier(RowsState::loading()) { loadTags(); }

QCoro::Task<void> TagsNotifier::loadTags() {
  co_await publishRows(QPointer<TagsNotifier>(this), [] { return DatabaseHelper::instance().getTagsMaster(); },
                       "tags");
}

const Provider<ModifiersNotifier> modifiersProvider{
    QStringLiteral("modifiersProvider"),
    [](ProviderContainer& ref) { return std::make_shared<ModifiersNotifier>(ref); }};

const Provider<IngredientsNotifier> ingredientsProvider{
    QStringLiteral("ingredientsProvider"), [](ProviderContainer&) { return std::make_shared<IngredientsNotifier>(); }};

const Provider<TagsNotifier> tagsProvider{QStringLiteral("tagsProvider"),
                                          [](ProviderContainer&) { return std::make_shared<TagsNotifier>(); }};

}  // namespace tallimor
