#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tallimor {

class ApiClient;

class CashCountFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One saved count of the till as the history shows it.
struct CashCountRecord {
  qint64 id = 0;
  QString date;
  double totalAmount = 0;
  // Face value text → count, in the order the count was written.
  QList<QPair<QString, QJsonValue>> denominations;

  // Throws CashCountFormatError when `date` is not a text or
  // `denominations_json` is not a text holding a JSON object.
  static CashCountRecord fromJson(const QJsonObject& json);
};

// Face value → count, largest face value first as the calculator gives them.
using CashCounts = QList<QPair<int, qint64>>;

// The text of one count object, keys in the order the back end and the
// synchroniser expect: `id` (cache copies only), `date`, `total_amount` with a
// decimal point, and `denominations_json` as a text holding the counts above 0
// in the caller's order.
QByteArray cashCountObjectText(const QDateTime& when, const CashCounts& counts, double total,
                               std::optional<qint64> id = std::nullopt);

// The shop's saved cash counts: the back end's list, a copy of it kept for use
// without a connection, and the queue of counts still to be delivered.
class CashCountsNotifier : public StateNotifier<AsyncValue<QList<CashCountRecord>>> {
 public:
  static inline const QString kPath = QStringLiteral("/api/cash-counts");
  static inline const QString kCacheKey = QStringLiteral("cache_cash_counts");
  static inline const QString kPendingKey = QStringLiteral("pending_cash_counts");
  // Where a queue that no longer reads as a JSON list is kept, so that a
  // save can still queue without destroying what was there.
  static inline const QString kUnreadablePendingKey = QStringLiteral("pending_cash_counts_unreadable");
  // A request that neither answers nor breaks must not hold a count back:
  // after this long it counts as a failure and the count is queued.
  static constexpr int kRequestTimeoutMs = 15000;

  // Starts loading the history at once.
  explicit CashCountsNotifier(int requestTimeoutMs = kRequestTimeoutMs);
  ~CashCountsNotifier() override;

  QCoro::Task<void> fetchHistory();
  // True when the count was saved on the back end or queued for it.
  QCoro::Task<bool> saveCount(QDateTime when, CashCounts counts, double total);

 private:
  // `queued` goes to the queue; the count shows at once in the history.
  bool storeOffline(const QByteArray& queued, const QDateTime& when, const CashCounts& counts, double total);
  void loadFromCache(const QString& failure);

  std::shared_ptr<ApiClient> client_;
  quint64 fetchGeneration_ = 0;
  // The back end's list as last loaded: how many counts like a new one it
  // held before that one was sent.
  std::optional<QJsonArray> backEndList_;
};

extern const Provider<CashCountsNotifier> cashCountsProvider;

}  // namespace tallimor
