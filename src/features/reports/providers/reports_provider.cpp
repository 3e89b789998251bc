#include "features/reports/providers/reports_provider.h"

#include <QTimer>
#include <cmath>

#include "core/platform/clock.h"
#include "core/services/app_cache_service.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/json_read.h"
#include "core/utils/paise.h"
#include "features/bills/logic/bill_payment.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/orders/providers/bill_history.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"
#include "features/wallet/providers/refills_taken.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace tallimor {
namespace {

// Case-blind comparison without making a lower-case copy: it runs for every bill.
bool is(QStringView text, QLatin1String word) { return text.compare(word, Qt::CaseInsensitive) == 0; }

bool isRemoved(const QString& status) {
  return is(status, QLatin1String("cancelled")) || is(status, QLatin1String("deleted")) ||
         is(status, QLatin1String("returned"));
}

struct BillLine {
  std::optional<QString> name;
  qint64 quantity = 1;
  double price = 0;
};

// The lines of one `items_json` text. Every run of the engine reads the lines
// of every bill again (the fillers read all of them), and decoding the JSON is
// most of a run's cost, so the decoded lines are kept per text. One table
// per thread: a long period is counted on the bill history's worker.
const QList<BillLine>& linesOf(const QString& itemsJson) {
  thread_local QHash<QString, QList<BillLine>> cache;
  if (auto it = cache.constFind(itemsJson); it != cache.constEnd()) return *it;
  if (cache.size() > 200000) cache.clear();
  QList<BillLine> lines;
  const QJsonDocument doc = QJsonDocument::fromJson(itemsJson.toUtf8());
  if (doc.isArray()) {
    for (const QJsonValue& v : doc.array()) {
      const QJsonObject line = v.toObject();
      BillLine l;
      l.name = json::readText(line.value(QStringLiteral("name")));
      const QJsonValue q = line.value(QStringLiteral("quantity"));
      if (!q.isUndefined() && !q.isNull()) {
        bool ok = false;
        const qint64 n = json::readText(q, {}).trimmed().toLongLong(&ok);
        l.quantity = ok ? n : 1;
      }
      l.price = json::readReal(line.value(QStringLiteral("price")), 0);
      lines.append(l);
    }
  }
  return *cache.insert(itemsJson, std::move(lines));
}

// The bill lines of `items_json`, gathered by exact name in first-seen order.
// A line without a name is no item anybody could restock or sell again.
void gatherItems(const OrderModel& o, QList<TopItem>& items, QHash<QString, qsizetype>& at) {
  if (!o.itemsJson || o.itemsJson->isEmpty()) return;
  for (const BillLine& l : linesOf(*o.itemsJson)) {
    if (!l.name || l.name->trimmed().isEmpty()) continue;
    const QString& name = *l.name;
    auto it = at.find(name);
    if (it == at.end()) {
      at.insert(name, items.size());
      items.append({name, l.quantity, l.quantity * l.price});
    } else {
      items[*it].quantity += l.quantity;
      items[*it].revenue += l.quantity * l.price;
    }
  }
}

double billValue(const OrderModel& o) {
  const QString si = o.specialInstructions.value_or(QString());
  if (o.specialInstructions && si.contains(order_tags::kAdvance)) {
    const QStringList parts = si.split(order_tags::kAdvance);
    if (parts.size() < 2) return o.total;
    QString value = parts[1];
    const qsizetype cut = value.indexOf(QRegularExpression(QStringLiteral("[ |]")));
    if (cut >= 0) value = value.left(cut);
    bool ok = false;
    const double v = value.trimmed().toDouble(&ok);
    return ok ? v : 0;
  }
  if (o.advancePayment && *o.advancePayment > 0) return *o.advancePayment;
  return o.total;
}

QList<ChartPoint> chartOf(const std::map<int, double>& buckets, TimeFilter filter) {
  QList<ChartPoint> out;
  if (filter == TimeFilter::Daily) {
    for (int h = 0; h < 24; ++h) {
      const auto it = buckets.find(h);
      out.append({double(h), it == buckets.end() ? 0.0 : it->second});
    }
    return out;
  }
  for (const auto& [x, y] : buckets) out.append({double(x), y});
  return out;
}

}  // namespace

QString timeFilterText(TimeFilter f) {
  switch (f) {
    case TimeFilter::Daily: return QStringLiteral("TimeFilter.daily");
    case TimeFilter::Weekly: return QStringLiteral("TimeFilter.weekly");
    case TimeFilter::Monthly: return QStringLiteral("TimeFilter.monthly");
    case TimeFilter::Custom: return QStringLiteral("TimeFilter.custom");
  }
  return {};
}

DateRange reportDays(TimeFilter filter, std::optional<DateRange> range, const QDateTime& nowIn) {
  const QDate today = nowIn.toLocalTime().date();
  switch (filter) {
    case TimeFilter::Daily: break;
    case TimeFilter::Weekly: return {today.addDays(-(today.dayOfWeek() - 1)), today};
    case TimeFilter::Monthly: return {QDate(today.year(), today.month(), 1), today};
    case TimeFilter::Custom:
      if (range) return *range;
      break;
  }
  return {today, today};
}

ReportsData computeReportsData(const ReportInputs& in, TimeFilter filter, std::optional<DateRange> range,
                               const QDateTime& nowIn) {
  // Every period runs from a day's first moment to a day's last, so comparing
  // local calendar dates is the same test, and far cheaper than comparing times.
  const DateRange days = reportDays(filter, range, nowIn);
  const QDate first = days.first;
  const QDate last = days.second;
  auto local = [](const QDateTime& t) { return t.timeSpec() == Qt::LocalTime ? t : t.toLocalTime(); };
  auto inRange = [&](const QDateTime& t) {
    const QDate d = local(t).date();
    return first <= d && d <= last;
  };
  // Days count on from the first month's first day, so a range across a month
  // end plots in date order (31 March, then 1 April as 32) and never merges
  // two months' same day.
  const qint64 dayZero = QDate(first.year(), first.month(), 1).toJulianDay() - 1;
  auto bucketOf = [&](const QDateTime& t) {
    const QDateTime l = local(t);
    return filter == TimeFilter::Daily ? l.time().hour() : int(l.date().toJulianDay() - dayZero);
  };

  ReportsData d;
  qint64 billedCents = 0;
  std::map<int, double> sales;
  QList<TopItem> items;
  QHash<QString, qsizetype> itemAt;
  auto count = [&](const OrderModel& o) {
    const QString& status = o.status;
    const bool online = o.orderNumber.startsWith(QLatin1String("ONL"));
    if (online && !is(status, QLatin1String("completed"))) return;
    if (isRemoved(status)) {
      if (inRange(o.createdAt)) {
        ++d.cancelledCount;
        d.cancelledAmount += o.total;
      }
      return;
    }
    if (is(status, QLatin1String("hold")) || !inRange(o.createdAt)) return;
    // The advance bill was billed and its goods sold on its own day; this is
    // the rest of its money coming in.
    if (bills::isBalanceReceipt(o)) {
      sales[bucketOf(o.createdAt)] += o.total;
      ++d.salesCount;
      ++d.creditPaymentsCount;
      d.totalSales += o.total;
      return;
    }
    ++d.billsCount;
    billedCents += paiseOf(o.total);
    // Goods sold on credit were sold: they count among the sellers, though
    // their money counts only as it is repaid.
    gatherItems(o, items, itemAt);
    // A credit bill counts through its repayments and settlement, never by
    // itself; a wallet sale spends money taken in at the refill.
    if (bills::isCreditBill(o) || bills::isWalletBill(o)) return;
    const double value = billValue(o);
    sales[bucketOf(o.createdAt)] += value;
    ++d.salesCount;
    d.totalSales += value;
  };
  // Repayments written only on a bill's tags count on their own day, whatever
  // the bill's: every bill carrying such tags is looked at, kept ones
  // included; the others hold none to read.
  QList<OrderModel> tagged;
  auto take = [&](const OrderModel& o) {
    count(o);
    if (bills::carriesRepaymentTags(o)) tagged.append(o);
  };
  for (const OrderModel& o : in.orders) take(o);
  forEachKeptBeyond(in.orders, in.kept, take);

  QSet<QString> repaid;
  const QList<CreditPaymentTransactionModel> repayments =
      in.repayments + bills::repaymentsOfUnrecordedBills(tagged, in.repayments, in.settlements);
  for (const CreditPaymentTransactionModel& t : repayments) {
    if (!inRange(t.paymentDate)) continue;
    sales[bucketOf(t.paymentDate)] += t.amountPaid;
    ++d.salesCount;
    ++d.creditPaymentsCount;
    d.totalSales += t.amountPaid;
    if (!t.orderNumber.isEmpty()) repaid.insert(t.orderNumber);
  }

  for (const CreditSettlementModel& r : in.settlements) {
    if (repaid.contains(r.orderNumber)) continue;
    const bool counts = r.isSettled() || r.settledAmount > 0.01;
    if (!counts || !r.settledAt || !inRange(*r.settledAt)) continue;
    const double amount = r.settledAmount > 0 ? r.settledAmount : r.totalAmount;
    sales[bucketOf(*r.settledAt)] += amount;
    ++d.salesCount;
    ++d.creditPaymentsCount;
    d.totalSales += amount;
  }
  for (const TakenRefill& r : in.refills) {
    if (!inRange(r.at)) continue;
    sales[bucketOf(r.at)] += r.paise / 100.0;
    ++d.salesCount;
    ++d.refillsCount;
    d.totalSales += r.paise / 100.0;
  }
  d.billed = billedCents / 100.0;

  std::stable_sort(items.begin(), items.end(), [](const TopItem& a, const TopItem& b) { return a.quantity > b.quantity; });
  d.topItems = items;
  d.salesChart = chartOf(sales, filter);

  std::map<int, double> spent;
  QList<QString> categoryOrder;
  QHash<QString, double> byCategory;
  for (const ExpenseModel& e : in.expenses) {
    // A row with no amount is no expense: counted, it would lower the average.
    if (!inRange(e.createdAt) || !(e.rate > 0)) continue;
    d.totalExpenses += e.rate;
    d.expenses.append(e);
    const QString category = e.product.isEmpty() ? QStringLiteral("Miscellaneous") : e.product;
    if (!byCategory.contains(category)) categoryOrder.append(category);
    byCategory[category] += e.rate;
    spent[bucketOf(e.createdAt)] += e.rate;
    ++d.expenseCount;
  }
  std::stable_sort(d.expenses.begin(), d.expenses.end(),
                   [](const ExpenseModel& a, const ExpenseModel& b) { return a.createdAt > b.createdAt; });
  for (const QString& c : categoryOrder)
    d.categoryExpenses.append(
        {c, byCategory[c], d.totalExpenses > 0 ? byCategory[c] / d.totalExpenses * 100 : 0.0});
  std::stable_sort(d.categoryExpenses.begin(), d.categoryExpenses.end(),
                   [](const CategoryExpense& a, const CategoryExpense& b) { return a.amount > b.amount; });
  d.expenseChart = chartOf(spent, filter);

  d.averageOrderValue = d.salesCount > 0 ? d.totalSales / d.salesCount : 0;
  d.averageExpense = d.expenseCount > 0 ? d.totalExpenses / d.expenseCount : 0;
  d.netProfit = d.totalSales - d.totalExpenses;
  return d;
}

ReportsNotifier::ReportsNotifier(ProviderContainer& ref)
    : StateNotifier(AsyncValue<ReportsData>::loading()), ref_(ref), kept_(new KeptBills(ref, this)) {
  // A year of kept bills takes a second to decode: the screen shows its ring
  // meanwhile rather than the till standing still.
  kept_->readLongSpansAside();
  // Changes that come together (a sale and its stock, a sync merge) make one
  // report, worked out after the change that caused it has finished.
  auto rerun = [this] {
    if (rerunQueued_) return;
    rerunQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      rerunQueued_ = false;
      computeReports(filter_, range_);
    });
  };
  // A loading or error value of the bills without a list starts nothing.
  watch(ref_, ordersProvider, this, [this, rerun] {
    const OrdersState& s = ref_.read(ordersProvider).state();
    if (s.hasData()) rerun();
  });
  connect(kept_, &KeptBills::changed, this, [this, rerun] {
    if (!following_) rerun();
  });
  watch(ref_, creditPaymentTransactionsProvider, this, rerun);
  watch(ref_, creditSettlementsProvider, this, rerun);
  watch(ref_, refillsTakenProvider, this, rerun);
  watch(ref_, expensesProvider, this, rerun);
  fetchReports(TimeFilter::Daily);
}

QCoro::Task<void> ReportsNotifier::fetchReports(TimeFilter filter, std::optional<DateRange> customRange) {
  filter_ = filter;
  range_ = customRange;
  co_await computeReports(filter, customRange);
}

QCoro::Task<void> ReportsNotifier::computeReports(TimeFilter filter, std::optional<DateRange> customRange) {
  QPointer<ReportsNotifier> self(this);
  const quint64 run = ++runs_;
  try {
    ReportInputs in;
    // The period's kept bills are read first, so this run counts them; a
    // long period's come later, and until then the report is loading: a
    // figure without them would be short, and the last period's would be
    // another period's.
    {
      const DateRange days = reportDays(filter, customRange, Clock::instance().now());
      following_ = true;
      kept_->followDays(days.first, days.second);
      following_ = false;
    }
    if (!kept_->hasRead()) {
      if (!state().isLoading()) setState(AsyncValue<ReportsData>::loading());
      shown_.reset();
      co_return;
    }
    const OrdersState& orders = ref_.read(ordersProvider).state();
    if (orders.hasData()) in.orders = orders.value();
    if (in.orders.isEmpty()) {
      try {
        const QString text = AppCacheService::getOrdersJsonString();
        if (!text.isEmpty() && text != QLatin1String("[]")) {
          const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
          QList<OrderModel> cached;
          if (doc.isArray()) {
            for (const QJsonValue& v : doc.array()) {
              if (!v.isObject()) throw std::runtime_error("a cached order is not an object");
              cached.append(OrderModel::fromJson(v.toObject()));
            }
            in.orders = cached;
          }
        }
      } catch (const std::exception&) {
        in.orders.clear();
      }
      if (in.orders.isEmpty()) {
        try {
          co_await ref_.read(ordersProvider).fetchOrders();
          if (!self) co_return;
          const OrdersState& again = ref_.read(ordersProvider).state();
          if (again.hasData()) in.orders = again.value();
        } catch (const std::exception&) {
        }
      }
    }
    if (!self) co_return;
    // Another period was chosen while the bills were fetched: its run counts.
    if (!kept_->hasRead()) co_return;
    in.kept = kept_->kept();
    const auto& repayments = ref_.read(creditPaymentTransactionsProvider).state();
    if (repayments.hasData()) in.repayments = repayments.value();
    in.settlements = ref_.read(creditSettlementsProvider).currentList();
    in.refills = ref_.read(refillsTakenProvider).state();
    in.expenses = ref_.read(expensesProvider).state();
    const QDateTime now = Clock::instance().now();
    const Period period{filter, reportDays(filter, customRange, now)};
    if (!BillHistory::countsAside(in.orders.size() + in.kept.size())) {
      ReportsData data = computeReportsData(in, filter, customRange, now);
      // A run that waited for the bills must not replace a newer run's report.
      if (run < runs_ && state().hasData()) co_return;
      show(std::move(data), period);
      co_return;
    }
    // A long period (a year of bills) is counted on the history's worker: the
    // till's thread only hands it the lists and takes the figures back. One
    // count at a time; whatever changes meanwhile is counted again after it,
    // so the figures that land hold every bill written while it ran.
    if (counting_) {
      recount_ = true;
      if (shown_ != period && !state().isLoading()) setState(AsyncValue<ReportsData>::loading());
      co_return;
    }
    counting_ = true;
    // Another period's figures are not left under this one's title.
    if (shown_ != period && !state().isLoading()) setState(AsyncValue<ReportsData>::loading());
    auto counted = std::make_shared<ReportsData>();
    BillHistory& history = BillHistory::instance();
    const quint64 generation = history.generation();
    // Made before it is awaited: a temporary inside a co_await expression is
    // destroyed twice by this compiler.
    QCoro::Task<void> counting = history.runAside([counted, in = std::move(in), filter, customRange, now] {
      *counted = computeReportsData(in, filter, customRange, now);
    });
    co_await std::move(counting);
    if (!self) co_return;
    counting_ = false;
    // Bills written, or a shop that left, while it counted: counted again
    // from what the stores hold now.
    if (std::exchange(recount_, false) || generation != history.generation()) {
      computeReports(filter_, range_);
      co_return;
    }
    // A later run counted at once, or for another period.
    if (run < runs_) co_return;
    show(std::move(*counted), period);
  } catch (const std::exception& e) {
    if (!self) co_return;
    counting_ = false;
    shown_.reset();
    setState(AsyncValue<ReportsData>::error(QString::fromUtf8(e.what())));
  }
}

void ReportsNotifier::show(ReportsData data, Period period) {
  shown_ = period;
  setState(AsyncValue<ReportsData>::data(std::move(data)));
}

const Provider<ReportsNotifier> reportsEngineProvider{
    QStringLiteral("reportsEngineProvider"),
    [](ProviderContainer& ref) { return std::make_shared<ReportsNotifier>(ref); }};

}  // namespace tallimor
