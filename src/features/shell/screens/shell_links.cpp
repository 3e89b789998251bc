/*
 * Turns the shell's menu tiles, task names and Today page actions into builders that create the
 * matching screen when a navigator runs them. The three public functions only fill in structures
 * of callbacks; no screen is made until a builder is called. Task and Today callbacks for
 * restricted screens ask for permission at the moment of use, through one shared check. The
 * callbacks hold the provider container by reference, so it must outlive them.
 */
#include "features/shell/screens/shell_links.h"

#include <QHash>
#include <QPointer>
#include <QVBoxLayout>

#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/snack_bar.h"
#include "features/bills/screens/bills_screen.h"
#include "features/bills/screens/daily_orders_screen.h"
#include "features/cash/screens/cash_flow_screen.h"
#include "features/clients/screens/client_details_screen.h"
#include "features/credits/providers/settled_credits_provider.h"
#include "features/customers/screens/customers_screen.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/expenses/screens/expense_bills_screen.h"
#include "features/loyalty/screens/loyalty_screen.h"
#include "features/offers/screens/offers_screen.h"
#include "features/party_hall/screens/party_hall_list_screen.h"
#include "features/products/screens/inventory_management_screen.h"
#include "features/reports/screens/low_stock_report_screen.h"
#include "features/reports/screens/reports_screen.h"
#include "features/settings/screens/online_menu_settings_screen.h"
#include "features/staff/screens/payroll_screen.h"
#include "features/staff/screens/store_attendance_screen.h"
#include "features/wallet/screens/wallet_screen.h"

namespace tallimor {

namespace {

template <typename Screen, typename... Args>
ScreenBuilder screen(ProviderContainer& ref, Args... args) {
  // The extra arguments are copied into the builder, because it can run long after the caller's
  // own variables are gone. Each run makes a fresh screen.
  return [&ref, args...](Navigator& nav) -> QWidget* { return new Screen(ref, nav, args...); };
}

// The reports are a page of the home screen; opened over it they need a way back.
ScreenBuilder reportsPage(ProviderContainer& ref) {
  return [&ref](Navigator& nav) -> QWidget* {
    auto* page = new QWidget;
    const ScreenFrame frame = pushedScreenFrame(page, nav, QStringLiteral("Reports"));
    // The reports belong to `page` and are deleted with it. Stretch 1 gives them the spare height
    // in the column.
    frame.column->addWidget(new ReportsScreen(ref, page), 1);
    return page;
  };
}

// The one gate of a restricted screen opened from outside the More page.
bool mayOpen(ProviderContainer& ref, const QString& key, QWidget* refusalOn) {
  // With no widget to show a message on, an empty callback is passed and only the true or false
  // answer remains.
  return checkPermission(ref, key, refusalOn ? refusalSnack(refusalOn) : std::function<void(const QString&)>());
}

// The permission key of a task's screen; empty for a screen anyone may open.
QString taskKey(const QString& action) {
  // These keys must stay in step with the actions handled in shellTaskTargets: one without a row
  // here gets an empty key and skips the permission check, as "orders" and "wallet" do.
  static const QHash<QString, QString> keys = {
      {QStringLiteral("expenses"), QStringLiteral("expenses")},
      {QStringLiteral("stock"), QStringLiteral("inventory")},
      {QStringLiteral("expiry"), QStringLiteral("inventory")},
      {QStringLiteral("credit"), QStringLiteral("credit_settlement")},
      {QStringLiteral("closing"), QStringLiteral("credit_settlement")},
      {QStringLiteral("attendance"), QStringLiteral("attendance")},
      {QStringLiteral("party_hall"), QStringLiteral("party_hall")},
      {QStringLiteral("birthdays"), QStringLiteral("customers")},
      {QStringLiteral("tax"), QStringLiteral("reports")},
  };
  return keys.value(action);
}

}  // namespace

MoreLinks shellMoreLinks(ProviderContainer& ref) {
  // Starting from the placeholders means a link not assigned below still has its default. No
  // permission is checked in this function.
  MoreLinks links = MoreLinks::placeholders();
  links.dailyOrders = screen<DailyOrdersScreen>(ref);
  links.onlineMenu = screen<OnlineMenuSettingsScreen>(ref);
  links.expenseBills = screen<ExpenseBillsScreen>(ref);
  links.attendance = screen<StoreAttendanceScreen>(ref);
  // Written out by hand because this screen takes only the navigator, while the template also
  // passes the container.
  links.payroll = [](Navigator& nav) -> QWidget* { return new PayrollScreen(nav); };
  links.customers = screen<CustomersScreen>(ref, 0);
  links.lowStock = screen<LowStockReportScreen>(ref);
  links.inventory = screen<InventoryManagementScreen>(ref, 0);
  links.partyHall = screen<PartyHallListScreen>(ref);
  links.loyalty = screen<LoyaltyScreen>(ref);
  links.wallet = screen<WalletScreen>(ref);
  links.offers = screen<OffersScreen>(ref);
  links.clients = screen<ClientDetailsScreen>(ref);
  return links;
}

TaskTargets shellTaskTargets(ProviderContainer& ref, QWidget* refusalOn) {
  const TaskTargets fallback = placeholderTaskTargets();
  // The returned callback may outlive this widget. QPointer turns null when the widget is
  // destroyed, so a later refusal is simply not shown instead of reaching a dead object.
  QPointer<QWidget> refusalWidget(refusalOn);
  return [&ref, fallback, refusalWidget](const QString& action, const QDate& day) -> ScreenBuilder {
    const QString key = taskKey(action);
    // A refused task yields an empty builder, so the caller must test the result before using it.
    // For example, "stock" maps to "inventory"; if that is refused, the low stock screen is never
    // reached.
    if (!key.isEmpty() && !mayOpen(ref, key, refusalWidget)) return {};
    if (action == QLatin1String("orders")) return screen<DailyOrdersScreen>(ref, day);
    // The day is passed as its midnight, so 5 March becomes 5 March 00:00.
    if (action == QLatin1String("expenses"))
      return screen<ExpenseBillsScreen>(ref, std::optional<QDateTime>(QDateTime(day, QTime(0, 0))));
    if (action == QLatin1String("stock")) return screen<LowStockReportScreen>(ref);
    if (action == QLatin1String("credit") || action == QLatin1String("closing")) return screen<CashFlowScreen>(ref);
    if (action == QLatin1String("attendance")) return screen<StoreAttendanceScreen>(ref);
    if (action == QLatin1String("party_hall")) return screen<PartyHallListScreen>(ref);
    if (action == QLatin1String("expiry")) return screen<InventoryManagementScreen>(ref, 0);
    if (action == QLatin1String("birthdays")) return screen<CustomersScreen>(ref, 0);
    if (action == QLatin1String("tax")) return reportsPage(ref);
    if (action == QLatin1String("wallet")) return screen<WalletScreen>(ref);
    // An action not matched above goes to the placeholder targets.
    return fallback(action, day);
  };
}

TodayLinks shellTodayLinks(ProviderContainer& ref) {
  TodayLinks links;
  links.openBills = [&ref](Navigator& n, const QDate& day, bool pendingOnly) {
    const QDateTime at(day, QTime(0, 0));
    const QString filter = pendingOnly ? QStringLiteral("Pending") : QStringLiteral("All");
    n.push([&ref, at, filter](Navigator& nav) { return new BillsScreen(ref, nav, at, filter); });
  };
  links.openCreditBook = [&ref](Navigator& n) {
    // The check runs on each call, not when the links are built, so it uses the permissions of
    // that moment. The navigator itself carries the refusal message.
    if (mayOpen(ref, QStringLiteral("credit_settlement"), &n)) n.push(screen<CashFlowScreen>(ref));
  };
  links.openExpenses = [&ref](Navigator& n, const QDate& day) {
    if (!mayOpen(ref, QStringLiteral("expenses"), &n)) return;
    n.push(screen<ExpenseBillsScreen>(ref, std::optional<QDateTime>(QDateTime(day, QTime(0, 0)))));
  };
  // Reads the provider anew on each call and returns its whole list, not filtered by day; choosing
  // a day's expenses is left to the caller.
  links.expenses = [&ref] {
    QList<DayExpense> out;
    for (const ExpenseModel& e : ref.read(expensesProvider).state())
      out.append(DayExpense{e.id, e.rate, e.paymentMode, e.createdAt});
    return out;
  };
  links.settledCreditIds = [&ref] { return ref.read(settledCreditsProvider).state(); };
  return links;
}

}  // namespace tallimor
