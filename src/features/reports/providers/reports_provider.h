#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/credits/models/credit_settlement_model.h"
#include "features/expenses/models/expense_model.h"
#include "features/orders/models/order_model.h"
#include "features/wallet/models/wallet_model.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace tallimor {

class KeptBills;

class ProviderContainer;

enum class TimeFilter { Daily, Weekly, Monthly, Custom };
QString timeFilterText(TimeFilter f);

struct TopItem {
  QString name;
  qint64 quantity = 0;
  double revenue = 0;
};

struct ChartPoint {
  double x = 0;
  double y = 0;
  bool operator==(const ChartPoint&) const = default;
};

struct CategoryExpense {
  QString category;
  double amount = 0;
  double percentage = 0;
};

// The figures of one report period.
struct ReportsData {
  double netProfit = 0;
  // The money received: bills paid at the sale, credit paid back and wallets
  // refilled at this till, one entry each.
  double totalSales = 0;
  int salesCount = 0;
  // The period's bills, credit ones included, and what they come to; the
  // credit payments received in it.
  int billsCount = 0;
  double billed = 0;
  int creditPaymentsCount = 0;
  int refillsCount = 0;
  double averageOrderValue = 0;
  QList<TopItem> topItems;
  QList<ChartPoint> salesChart;
  int cancelledCount = 0;
  double cancelledAmount = 0;
  double totalExpenses = 0;
  int expenseCount = 0;
  double averageExpense = 0;
  QList<CategoryExpense> categoryExpenses;
  QList<ChartPoint> expenseChart;
  QList<ExpenseModel> expenses;  // newest first

  static ReportsData empty() { return {}; }
};

using DateRange = std::pair<QDate, QDate>;

struct ReportInputs {
  QList<OrderModel> orders;
  // The period's bills kept by day; the ones `orders` holds (by id) count
  // there. Apart from `orders`, so that a year of them is never copied into
  // one list.
  QList<OrderModel> kept;
  QList<CreditPaymentTransactionModel> repayments;
  QList<CreditSettlementModel> settlements;
  QList<TakenRefill> refills;
  QList<ExpenseModel> expenses;
};

// The report of one period at `now` (local time). Pure: the same inputs give
// the same figures.
ReportsData computeReportsData(const ReportInputs& in, TimeFilter filter, std::optional<DateRange> range,
                               const QDateTime& now);
// The first and last day a period at `now` (local time) covers.
DateRange reportDays(TimeFilter filter, std::optional<DateRange> range, const QDateTime& now);

// Recomputes the report whenever the bills, repayments, settlement records or
// expenses change, for the period last asked for.
class ReportsNotifier : public StateNotifier<AsyncValue<ReportsData>> {
 public:
  explicit ReportsNotifier(ProviderContainer& ref);

  QCoro::Task<void> fetchReports(TimeFilter filter, std::optional<DateRange> customRange = std::nullopt);
  QCoro::Task<void> computeReports(TimeFilter filter, std::optional<DateRange> customRange);

  TimeFilter filter() const { return filter_; }
  std::optional<DateRange> customRange() const { return range_; }

 private:
  ProviderContainer& ref_;
  // The period's bills the store no longer holds, kept by day.
  KeptBills* kept_ = nullptr;
  bool following_ = false;
  TimeFilter filter_ = TimeFilter::Daily;
  std::optional<DateRange> range_;
  quint64 runs_ = 0;
  bool rerunQueued_ = false;
  // What a report's figures are of: the same days bucketed otherwise are
  // another report.
  struct Period {
    TimeFilter filter = TimeFilter::Daily;
    DateRange days;
    bool operator==(const Period&) const = default;
  };
  void show(ReportsData data, Period period);
  // The period of the figures in the state, while it holds figures.
  std::optional<Period> shown_;
  // A long period's count runs on the history's worker; a change meanwhile
  // asks for another once it ends.
  bool counting_ = false;
  bool recount_ = false;
};

extern const Provider<ReportsNotifier> reportsEngineProvider;

}  // namespace tallimor
