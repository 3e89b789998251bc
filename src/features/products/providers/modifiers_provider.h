#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantMap>
#include <optional>

namespace tallimor {

class ProviderContainer;

using RowsState = AsyncValue<QList<QVariantMap>>;

// The priced add-ons offered on cart lines: the local table "modifiers_master",
// mirrored from the back end when it loads, by name.
class ModifiersNotifier : public StateNotifier<RowsState> {
 public:
  // Loads at once.
  explicit ModifiersNotifier(ProviderContainer& ref);

  // Pushes a local change the back end has not taken yet, then mirrors the
  // back end's list into the table (in one transaction: a refused row leaves
  // the table as it was), then publishes the table.
  QCoro::Task<void> loadModifiers();
  // Change the table, push it, reload. A failed local write publishes the error.
  QCoro::Task<void> addModifier(QString name, std::optional<qint64> categoryId, double price);
  QCoro::Task<void> deleteModifier(qint64 id);
  // "Send again" of a refused list: the table as it now stands goes. False
  // when the list could not be written.
  bool sendRefusedAgain();
  // "Let go": nothing more is sent for it; the table here stays as it is.
  bool letRefusalGo();

 private:
  QCoro::Task<void> afterChange();
  ProviderContainer& ref_;
  int changes_ = 0;  // changes made here: a mirror read before one is older than the table
};

// Raw stock that recipes consume: the local table "ingredients", by name.
class IngredientsNotifier : public StateNotifier<RowsState> {
 public:
  IngredientsNotifier();
  QCoro::Task<void> loadIngredients();
  // Writes the given columns of that row, then reloads. False when the row
  // could not be written.
  QCoro::Task<bool> updateIngredient(qint64 id, QVariantMap columns);
};

// Labels offered by the item editors: the local table "tags_master", by name.
class TagsNotifier : public StateNotifier<RowsState> {
 public:
  TagsNotifier();
  QCoro::Task<void> loadTags();
};

extern const Provider<ModifiersNotifier> modifiersProvider;
extern const Provider<IngredientsNotifier> ingredientsProvider;
extern const Provider<TagsNotifier> tagsProvider;

}  // namespace tallimor
