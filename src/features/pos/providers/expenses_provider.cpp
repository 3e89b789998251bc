/*
 * Keeps the expense list in the notifier's state, backed by a cached copy and a queue of
 * undelivered expenses in the preferences. After a successful change the list is loaded again, so
 * the back end's answer replaces what is shown. An edit shows before the server is asked, an added
 * expense after its answer or failure, a deletion only through the reload. The coroutines may
 * outlive the notifier, so they check for it after each wait before touching its state.
 */
#include "features/pos/providers/expenses_provider.h"

#include "core/network/api_client.h"
#include "core/network/connection_status.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "core/utils/pref_queue.h"

#include <QJsonDocument>
#include <QPointer>
#include <exception>

namespace tallimor {
namespace {

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString idOf(const QJsonValue& entry) { return json::readText(entry.toObject().value(QStringLiteral("id")), {}); }

// The expense's id rides along as the idempotency key, so a POST whose answer
// was lost and that the synchroniser sends again is recognisable as the same one.
ApiClient::Headers keyHeader(const QString& id) { return {{QByteArrayLiteral("Idempotency-Key"), id.toUtf8()}}; }

}  // namespace

ExpensesNotifier::ExpensesNotifier(std::shared_ptr<ApiClient> api, ProviderContainer& ref)
    : api_(std::move(api)), ref_(ref) {
  // The task is not awaited: QCoro runs it at once up to its first wait, and it goes on by itself
  // after the Task object is dropped.
  loadExpenses();
}

QCoro::Task<void> ExpensesNotifier::loadExpenses() {
  // Taken before the first wait: self turns null if the notifier is destroyed meanwhile, and the
  // local pointer keeps the client alive until the answer is handled.
  QPointer<ExpensesNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  try {
    const ApiResponse r = co_await api->get(kPath);
    // Another status leaves state and cache as they are; only an exception leads on to the cached
    // list.
    if (r.statusCode != 200) co_return;
    // Throwing takes a 200 with the wrong body down the same path as a lost connection, to the
    // cache.
    if (!r.data.isArray()) throw ExpenseFormatError("the answer holds no list");
    // Stored before the check of self, so the cache is refreshed even when nobody is left to show
    // the list.
    PreferencesStore::instance()->setString(
        kCacheKey, QString::fromUtf8(QJsonDocument(r.data.toArray()).toJson(QJsonDocument::Compact)));
    QList<ExpenseModel> list = parseExpenses(r.data.toArray());
    if (self) setState(std::move(list));
    co_return;
  } catch (const std::exception& e) {
    qCDebug(lcSync).noquote() << "Error loading expenses: " + describe(e);
  }
  if (!self) co_return;
  try {
    const auto text = PreferencesStore::instance()->getString(kCacheKey);
    if (!text) co_return;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    // A missing or broken cache leaves the present state alone instead of emptying it.
    if (!doc.isArray()) co_return;
    setState(parseExpenses(doc.array()));
  } catch (const std::exception&) {
  }
}

QCoro::Task<void> ExpensesNotifier::addExpense(ExpenseModel expense) {
  QPointer<ExpensesNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  // Built once, so the queue later holds the very JSON that was posted.
  const QJsonObject body = expense.toJson();
  try {
    const ApiResponse r = co_await api->post(kPath, body, {}, keyHeader(expense.id));
    // A 200 also means the back end took it; without the reload the row would
    // never show until something else reloads.
    if (self && (r.statusCode == 201 || r.statusCode == 200)) loadExpenses();
    co_return;
  } catch (const std::exception& e) {
    qCDebug(lcSync).noquote() << "Error adding expense (storing offline): " + describe(e);
  }
  // Read, change and write with no wait in between, so the synchroniser's own
  // write-back of this key cannot interleave.
  QJsonArray queue = pref_queue::read(kPendingKey).value_or(QJsonArray());
  queue.append(body);
  if (!pref_queue::write(kPendingKey, queue))
    TWARN(lcStorage) << "Could not queue the expense " << expense.id << " for delivery";
  // Comes after the queue write, so the expense is kept for delivery even if the notifier is gone.
  if (!self) co_return;
  QList<ExpenseModel> next = state();
  next.append(expense);
  setState(std::move(next));
  try {
    // A failed POST hints at a lost connection, so a check is asked for now. The expense is
    // already queued and shown, so a failure here may be ignored.
    ref_.read(connectionStatusProvider).checkStatus();
  } catch (const std::exception&) {
  }
}

QCoro::Task<void> ExpensesNotifier::updateExpense(ExpenseModel expense) {
  QPointer<ExpensesNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  // State and cache take the edit before the first wait, so it shows at once and a later fall back
  // to the cache still has it.
  QList<ExpenseModel> next = state();
  for (ExpenseModel& e : next)
    if (e.id == expense.id) e = expense;
  setState(std::move(next));

  auto prefs = PreferencesStore::instance();
  if (const auto text = prefs->getString(kCacheKey)) {
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (doc.isArray()) {
      QJsonArray cache = doc.array();
      for (qsizetype i = 0; i < cache.size(); ++i)
        if (idOf(cache[i]) == expense.id) cache[i] = expense.editedCacheEntry();
      prefs->setString(kCacheKey, QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact)));
    }
  }

  try {
    const ApiResponse r = co_await api->put(kPath + QLatin1Char('/') + ApiClient::segment(expense.id),
                                            expense.updateBody());
    if (self && r.statusCode == 200) loadExpenses();
    co_return;
  } catch (const std::exception& e) {
    qCDebug(lcSync).noquote() << "Error updating expense on server (updating locally): " + describe(e);
  }
  // A still queued expense is delivered with its latest values.
  auto queue = pref_queue::read(kPendingKey);
  // Reached only when the PUT threw.
  if (!queue) co_return;
  bool matched = false;
  for (qsizetype i = 0; i < queue->size(); ++i) {
    if (idOf((*queue)[i]) != expense.id) continue;
    (*queue)[i] = expense.toJson();
    matched = true;
  }
  // Written only after a match: an expense that is not waiting in the queue does not get into it
  // through an edit.
  if (matched) pref_queue::write(kPendingKey, *queue);
}

// The state is not touched here: the row goes when the reload after a 200 brings a list without
// it, and stays if the request fails.
QCoro::Task<void> ExpensesNotifier::deleteExpense(QString id) {
  QPointer<ExpensesNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  try {
    const ApiResponse r = co_await api->del(kPath + QLatin1Char('/') + ApiClient::segment(id));
    if (self && r.statusCode == 200) loadExpenses();
  } catch (const std::exception& e) {
    qCDebug(lcSync).noquote() << "Error deleting expense: " + describe(e);
  }
}

// The client is taken as a shared pointer, because the notifier and its running coroutines each
// hold on to it.
const Provider<ExpensesNotifier> expensesProvider{QStringLiteral("expensesProvider"), [](ProviderContainer& ref) {
                                                    auto notifier = std::make_shared<ExpensesNotifier>(
                                                        ref.readShared(apiClientProvider), ref);
                                                    rebuildWhenInvalidated(ref, apiClientProvider, expensesProvider,
                                                                           notifier.get());
                                                    return notifier;
                                                  }};

}  // namespace tallimor
