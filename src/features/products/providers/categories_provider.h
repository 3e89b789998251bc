#pragma once

#include "core/network/api_types.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/products/models/category.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;

// The catalogue's categories, in the back end's order (or the one set by reorderCategories).
class CategoriesNotifier : public StateNotifier<AsyncValue<QList<Category>>> {
 public:
  explicit CategoriesNotifier(std::shared_ptr<ApiClient> api);

  QCoro::Task<void> fetchCategories();
  QCoro::Task<std::optional<QString>> createCategory(QString name, double advancePayment);
  // Sends only what `edited` changed from `opened`, laid over the category as
  // the back end holds it at the press: another till's change to the rest
  // stands. Nothing goes when nothing changed, or when the back end's copy
  // cannot be read (the reason is answered).
  QCoro::Task<std::optional<QString>> updateCategory(Category opened, Category edited);
  QCoro::Task<std::optional<QString>> deleteCategory(qint64 id);
  // Shows the new order at once, then sends it; a failed send is only logged.
  QCoro::Task<void> reorderCategories(QList<qint64> orderedIds);
  // The stored image's address, or none (and, when `refusal` is given, what
  // the back end said or why nothing came). In demo mode a data address, with no request.
  QCoro::Task<std::optional<QString>> uploadImage(QByteArray bytes, QString fileName, QString* refusal = nullptr);

  QList<Category> currentCategories() const;

 private:
  // Sends a change, fetches the list again, and answers the reason of a failure.
  QCoro::Task<std::optional<QString>> sendChange(ApiRequest request, int op);
  std::shared_ptr<ApiClient> api_;
  // A list fetched while the user reordered may predate the new order, and an
  // older fetch may answer after a newer one: neither may put an old order back.
  quint64 fetchesStarted_ = 0;
  quint64 newestShownFetch_ = 0;
  quint64 reorders_ = 0;
  int reordersInFlight_ = 0;
  QList<qint64> localOrder_;
};

extern const Provider<CategoriesNotifier> categoriesProvider;

}  // namespace tallimor
