#pragma once

#include "core/network/delivery_answer.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/credits/models/credit_settlement_model.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;
class ProviderContainer;

// The repayments against credit bills, with a cached copy for offline use.
class CreditPaymentTransactionsNotifier : public StateNotifier<AsyncValue<QList<CreditPaymentTransactionModel>>> {
 public:
  static constexpr const char* kCacheKey = "cache_credit_payment_transactions";

  explicit CreditPaymentTransactionsNotifier(std::shared_ptr<ApiClient> api);
  QCoro::Task<void> loadTransactions();
  // Shows the settlements still in the journal again, after it changed. Each
  // is one repayment of the amount it applies, dated when it was taken; the
  // cache keeps only what the back end said, so none counts twice.
  void showOpenSettlements();

 private:
  void publishLoaded(QList<CreditPaymentTransactionModel> list);

  std::shared_ptr<ApiClient> api_;
  std::optional<QList<CreditPaymentTransactionModel>> loaded_;
};

// The credit bills' settlement records. A settlement is journalled in
// "pending_credit_settlements" before it is sent and applies exactly once;
// until the back end confirms it, the records show it applied.
class CreditSettlementsNotifier : public StateNotifier<AsyncValue<QList<CreditSettlementModel>>> {
 public:
  static constexpr const char* kCacheKey = "cache_credit_settlements";

  CreditSettlementsNotifier(std::shared_ptr<ApiClient> api, ProviderContainer& ref);

  QCoro::Task<void> loadCreditSettlements();
  // Recorded when the back end applied it; queued when journalled and shown
  // applied here until the back end confirms it; refused with its words.
  QCoro::Task<DeliveryAnswer> settleCredit(qint64 settlementId, QString paymentMode, QString billNumber,
                                           double payingAmount);
  // Sends the journal, oldest first, one move per record at a time; a move in
  // doubt is sent again when its record has not grown by it, and listed for a
  // person when it has (the growth may be another till's payment).
  QCoro::Task<void> deliverPendingSettlements();

  QList<CreditSettlementModel> currentList() const {
    return state().hasData() ? state().value() : QList<CreditSettlementModel>();
  }

 private:
  enum class Sent { Applied, Refused, Listed, Waiting };
  QCoro::Task<Sent> send(QJsonObject move, QString* refusal = nullptr);
  QCoro::Task<void> afterApplied();
  void publish(QList<CreditSettlementModel> base);

  std::shared_ptr<ApiClient> api_;
  ProviderContainer& ref_;
  // What the back end (or the cache) said, before the open moves are applied.
  std::optional<QList<CreditSettlementModel>> base_;
  // The read whose answer is shown: an older read answered later is not.
  quint64 loads_ = 0;
  bool delivering_ = false;
};

// The local step of a settlement on `records`: the record of that id, else
// the first open one of that bill number, takes the payment (the whole
// remainder when `payingAmount` is 0 or less) as paid `at`. Answers the
// repayment when an amount was applied.
std::optional<CreditPaymentTransactionModel> applySettlement(QList<CreditSettlementModel>& records, qint64 settlementId,
                                                             const QString& paymentMode, const QString& billNumber,
                                                             double payingAmount, const QDateTime& at);

extern const Provider<CreditSettlementsNotifier> creditSettlementsProvider;
extern const Provider<CreditPaymentTransactionsNotifier> creditPaymentTransactionsProvider;

}  // namespace tallimor
