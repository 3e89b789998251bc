// A till killed at any moment of a working day: it sells and restocks, adds,
// edits and deletes expenses and takes payments on credit bills, with the
// synchroniser delivering beside it. Some rounds the back end stores what it
// gets and loses its answers, some it is away. After a restart and a flush
// the back end holds the starting stock moved by each returned sale and
// restock once, each returned expense once as last edited (deleted ones gone)
// and each returned payment once. A payment whose answer was lost waits on a
// person's list instead of being taken as delivered: the settle route ignores
// keys, so its record's growth cannot tell it from another till's payment of as
// much. The day with payments runs as its own test.
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/sync_service.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/utils/pref_queue.h"
#include "features/credits/logic/credit_settle.h"
#include "features/expenses/providers/expenses_provider.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/products/providers/products_provider.h"
#include "features/wallet/providers/money_moves.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/keyed_creations.h"
#include "support/kill_harness.h"
#include "support/stock_moves.h"
#include "support/task_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <cmath>
#include <map>
#include <unistd.h>

namespace tallimor {
namespace {

const char* const kShopDayChildVar = "TALLIMOR_SHOP_DAY_KILL_CHILD";
const char* const kShopDayPaysVar = "TALLIMOR_SHOP_DAY_KILL_PAYS";
constexpr qint64 kShopDayStartCount = 1000;
constexpr double kShopDayCreditTotal = 10'000'000;

// The day's work in a cycle of eight steps; step n's own number names what it
// adds, and an edit or delete names an expense added earlier in the same run.
enum class ShopDayStep { Sale, AddExpense, Pay, Restock, EditExpense, DeleteExpense };

ShopDayStep shopDayStepOf(int n) {
  static const ShopDayStep cycle[] = {ShopDayStep::Sale,        ShopDayStep::AddExpense, ShopDayStep::Pay,
                                      ShopDayStep::Restock,     ShopDayStep::EditExpense, ShopDayStep::AddExpense,
                                      ShopDayStep::Pay,         ShopDayStep::DeleteExpense};
  return cycle[n % 8];
}
qint64 shopDayStockMove(int n) {
  const ShopDayStep s = shopDayStepOf(n);
  return s == ShopDayStep::Sale ? -1 : s == ShopDayStep::Restock ? 2 : 0;
}
// The edit at n changes the expense added three steps before; the delete at n
// removes the one added two steps before (never one that is edited).
int shopDayEditedAdd(int n) { return n - 3; }
int shopDayDeletedAdd(int n) { return n - 2; }
QString shopDayExpenseId(int n) { return QStringLiteral("kx-%1").arg(n); }
qint64 shopDayAddedCents(int n) { return 10'000 + (n % 50) * 100; }
qint64 shopDayEditedCents(int n) { return 500'000 + n; }
// Payments alternate between two credit bills; every one has its own amount.
qint64 shopDayRecordOf(int n) { return n % 8 == 2 ? 1 : 2; }
qint64 shopDayPaymentCents(int n) { return 1000 + n; }

SettleTarget shopDayTarget(qint64 record) {
  return {QStringLiteral("CR-%1").arg(record), 500 + record, record, std::nullopt};
}

// The child's side: sends what an earlier run left, as the synchroniser does
// at start, then works until killed, starting deliveries of expenses and stock
// beside the work every few steps and printing the number of each step whose
// call returned.
TEST(ShopDayKillChild, WorksUntilKilled) {
  const auto first = test::killChildStart(kShopDayChildVar);
  if (!first) GTEST_SKIP() << "runs only as the child of the kill test";
  ProviderContainer ref;
  test::openTillInChild(ref);
  ref.read(apiClientProvider).setTimeouts(5000, 2000);
  auto& sync = ref.read(syncServiceProvider);
  test::runTask(sync.runStep(QStringLiteral("stock")));
  test::runTask(sync.runStep(QStringLiteral("pending_expenses")));
  test::runTask(sync.runStep(QStringLiteral("credit settlements")));
  auto& products = ref.read(productsProvider);
  if (!test::waitUntil([&] { return !products.productsForStock().isEmpty(); }, 20000)) _exit(4);
  auto& expenses = ref.read(expensesProvider);
  const bool pays = qgetenv(kShopDayPaysVar) == "1";
  std::map<int, ExpenseModel> added;  // no empty expense to default to
  test::stepUntilKilled(*first, [&](int n) {
    bool ok = true;
    switch (shopDayStepOf(n)) {
      case ShopDayStep::Sale:
      case ShopDayStep::Restock: {
        const Product now = products.productsForStock().first();
        test::runTask(products.updateStock(now, now.stockAvailable + shopDayStockMove(n)));
        break;
      }
      case ShopDayStep::AddExpense: {
        ExpenseModel e(QStringLiteral("Cash"), Clock::instance().now(), shopDayExpenseId(n),
                       QStringLiteral("Supplies %1").arg(n), QString(), shopDayAddedCents(n) / 100.0);
        added.insert_or_assign(n, e);
        ok = test::runTask(expenses.addExpense(e)).ok();
        break;
      }
      case ShopDayStep::EditExpense:
        if (added.count(shopDayEditedAdd(n)))
          ok = test::runTask(expenses.updateExpense(
                                 added.at(shopDayEditedAdd(n))
                                     .copyWith(std::nullopt, std::nullopt, shopDayEditedCents(n) / 100.0)))
                   .ok();
        break;
      case ShopDayStep::DeleteExpense:
        if (added.count(shopDayDeletedAdd(n)))
          ok = test::runTask(expenses.deleteExpense(shopDayExpenseId(shopDayDeletedAdd(n)))).ok();
        break;
      case ShopDayStep::Pay:
        if (!pays) break;
        ok = test::runTask(settleBill(ref, shopDayTarget(shopDayRecordOf(n)), shopDayPaymentCents(n) / 100.0,
                                      QStringLiteral("Cash")))
                 .ok();
        break;
    }
    // The synchroniser's passes run beside the counter's work, not after it.
    if (n % 4 == 3) {
      sync.runStep(QStringLiteral("pending_expenses"));
      sync.runStep(QStringLiteral("stock"));
    }
    return ok;
  });
}

qint64 shopDayCents(const QJsonValue& v) { return std::llround(v.toDouble() * 100); }

// One product, two credit bills and the expenses. Counts and expenses are
// kept once per idempotency key, and a key seen again changes nothing (the
// first request made it); settlements ignore the key. A "lossy" round stores each change
// and drops its answer; an "away" round drops every request unread; the
// others answer writes late, so a kill often falls between the two.
class ShopDayBackEnd {
 public:
  ShopDayBackEnd() {
    for (qint64 id : {1, 2}) settled[id] = 0;
  }

  test::ScriptedResponse answer(const test::RecordedRequest& r) {
    using test::ScriptedResponse;
    if (away) return ScriptedResponse::dropped();
    const bool write = r.method != "GET";
    const auto reply = [&](int status, const QJsonValue& body) {
      if (write && lossy && status < 300) return ScriptedResponse::dropped();
      ScriptedResponse out = ScriptedResponse::json(status, body);
      if (write) out.delayMs = 20;
      return out;
    };
    if (r.path == "/api/products" && r.method == "GET")
      return reply(200, QJsonArray{QJsonObject{{"id", 1}, {"name", "Cake"}, {"price", 100},
                                               {"stock_available", count}, {"auto_update_stock", 1}}});
    if (r.path == "/api/products/1" && r.method == "PUT") {
      if (stockKeys.seenBefore(r)) return test::SeenKeys::replayed(reply(200, r.json()));
      count = r.json().toObject().value("stock_available").toInteger();
      return reply(200, r.json());
    }
    if (r.path == "/api/expenses" && r.method == "GET") {
      QJsonArray list;
      for (auto it = expenses.cbegin(); it != expenses.cend(); ++it) list.append(it.value());
      return reply(200, list);
    }
    if (r.path == "/api/expenses" && r.method == "POST") {
      const QString key = QString::fromUtf8(r.header("Idempotency-Key"));
      ++posts[key];
      if (key.isEmpty()) return reply(400, QJsonObject{{"error", "no key"}});
      if (!keys.contains(key)) {
        keys.insert(key);
        const QJsonObject b = r.json().toObject();
        expenses.insert(key, QJsonObject{{"id", key},
                                         {"name", b.value("name")},
                                         {"product", b.value("product")},
                                         {"rate", b.value("rate")},
                                         {"payment_mode", b.value("paymentMode")},
                                         {"created_at", b.value("createdAt")}});
      }
      return reply(201, QJsonObject{{"id", key}});
    }
    if (r.path.startsWith("/api/expenses/")) {
      const QString id = r.path.mid(QStringLiteral("/api/expenses/").size());
      if (!expenses.contains(id)) return reply(404, QJsonObject{{"error", "Expense not found"}});
      if (r.method == "DELETE") {
        expenses.remove(id);
        return reply(200, QJsonObject{});
      }
      QJsonObject e = expenses.value(id);
      const QJsonObject b = r.json().toObject();
      for (const char* field : {"name", "product", "rate"})
        if (b.contains(field)) e.insert(field, b.value(field));
      if (b.contains("paymentMode")) e.insert("payment_mode", b.value("paymentMode"));
      expenses.insert(id, e);
      return reply(200, e);
    }
    if (r.path == "/api/credit-settlements" && r.method == "GET") {
      QJsonArray list;
      for (qint64 id : {1, 2}) list.append(record(id));
      return reply(200, list);
    }
    if (r.path.startsWith("/api/credit-settlements/") && r.path.endsWith("/settle") && r.method == "PUT") {
      const qint64 id = r.path.section('/', 3, 3).toLongLong();
      if (!settled.contains(id)) return reply(404, QJsonObject{{"error", "Not found"}});
      const qint64 cents = shopDayCents(r.json().toObject().value("paying_amount"));
      settled[id] += cents;
      payments[id].append(cents);
      return reply(200, record(id));
    }
    if (r.method == "GET") return reply(200, QJsonArray{});
    return reply(200, QJsonObject{});
  }

  QJsonObject record(qint64 id) const {
    return {{"id", id},
            {"order_id", 500 + id},
            {"order_number", QStringLiteral("CR-%1").arg(id)},
            {"customer_name", "Asha"},
            {"total_amount", kShopDayCreditTotal},
            {"settled_amount", settled.value(id) / 100.0},
            {"status", settled.value(id) > 0 ? "Partially Paid" : "Pending"},
            {"created_at", "2026-03-10T09:00:00.000Z"}};
  }

  bool lossy = false;
  bool away = false;
  qint64 count = kShopDayStartCount;
  QMap<QString, QJsonObject> expenses;
  QSet<QString> keys;
  test::SeenKeys stockKeys;
  QHash<QString, int> posts;
  QHash<qint64, qint64> settled;          // cents per credit record
  QHash<qint64, QList<qint64>> payments;  // the amounts each record took, in cents
};

// What one run of the child did: the steps that returned and the one under
// way when it was killed, which may or may not have happened.
struct ShopDayRun {
  int first = 0;
  QList<int> returned;
  int underWay() const { return returned.last() + 1; }
};

// The final states an expense may be in: its rate in cents, or absent (-1).
using ShopDayAllowed = QHash<QString, QSet<qint64>>;

ShopDayAllowed shopDayAllowedExpenses(const QList<ShopDayRun>& runs) {
  ShopDayAllowed allowed;
  for (const ShopDayRun& run : runs) {
    const auto done = [&](int n) { return n >= run.first && n < run.underWay(); };
    // Steps that returned set the state; the one under way adds a second.
    for (int n = run.first; n <= run.underWay(); ++n) {
      const bool sure = n != run.underWay();
      switch (shopDayStepOf(n)) {
        case ShopDayStep::AddExpense:
          allowed[shopDayExpenseId(n)] = sure ? QSet<qint64>{shopDayAddedCents(n)}
                                              : QSet<qint64>{-1, shopDayAddedCents(n)};
          break;
        case ShopDayStep::EditExpense:
          if (!done(shopDayEditedAdd(n))) break;
          if (sure) allowed[shopDayExpenseId(shopDayEditedAdd(n))] = {shopDayEditedCents(n)};
          else allowed[shopDayExpenseId(shopDayEditedAdd(n))].insert(shopDayEditedCents(n));
          break;
        case ShopDayStep::DeleteExpense:
          if (!done(shopDayDeletedAdd(n))) break;
          if (sure) allowed[shopDayExpenseId(shopDayDeletedAdd(n))] = {-1};
          else allowed[shopDayExpenseId(shopDayDeletedAdd(n))].insert(-1);
          break;
        default:
          break;
      }
    }
  }
  return allowed;
}

// What still waits in each queue; empty when everything was delivered.
QString shopDayQueuesLeft() {
  QString out;
  const auto note = [&](const char* name, qsizetype n) {
    if (n > 0) out += QStringLiteral("%1: %2; ").arg(QLatin1String(name)).arg(n);
  };
  note("stock", pending_stock::entries().size());
  note("expense adds", pref_queue::read(ExpensesNotifier::kPendingKey).value_or(QJsonArray()).size());
  note("expense changes", pref_queue::read(ExpensesNotifier::kChangesKey).value_or(QJsonArray()).size());
  const QJsonArray moves = money_moves::entries(QLatin1String(money_moves::kCreditKey)).value_or(QJsonArray());
  note("payments", moves.size());
  if (!moves.isEmpty()) out += QString::fromUtf8(QJsonDocument(moves).toJson(QJsonDocument::Compact));
  return out;
}

class ShopDayKillTest : public test::AppTest {
 protected:
  // The whole day, with or without payments on credit; see the file's head.
  void runShopDay(bool pays);
};

TEST_F(ShopDayKillTest, AKilledTillsSalesAndExpensesReachTheBackEndOnceWhateverItsAnswers) { runShopDay(false); }

// A payment whose answer was lost is judged by how far its record grew from
// what the back end held right before it went out; the till's own copy can be
// stale (the payment would be lost) or count one twice (it would be paid twice).
// Grown by less, it is sent again; grown by as much, it is listed, never sent twice.
TEST_F(ShopDayKillTest, AKilledTillsCreditPaymentsReachTheBackEndOnce) { runShopDay(true); }

void ShopDayKillTest::runShopDay(bool pays) {
  test::FakeBackend backend;
  ShopDayBackEnd shop;
  backend.setFallback([&](const test::RecordedRequest& r) { return shop.answer(r); });

  test::KillHarness kills("ShopDayKillChild.*", kShopDayChildVar, dataDir(), backend);
  auto* rng = QRandomGenerator::global();
  QList<ShopDayRun> runs;
  constexpr int kRounds = 32;
  for (int round = 0; round < kRounds; ++round) {
    shop.lossy = round % 4 == 1;
    shop.away = round % 4 == 3;
    ShopDayRun run;
    // Each run starts at another step of the cycle, so kills fall on every kind.
    run.first = round * 1000 + static_cast<int>(rng->bounded(0, 8));
    test::KillRound kill{.first = run.first, .atLeast = rng->bounded(2, 10)};
    kill.more.insert(kShopDayPaysVar, pays ? "1" : "0");
    ASSERT_TRUE(kills.run(kill)) << "round " << round;
    run.returned = kills.reported();
    for (qsizetype i = 0; i < run.returned.size(); ++i)
      ASSERT_EQ(run.returned[i], run.first + i) << "round " << round << ": steps out of order";
    runs << run;
    ASSERT_TRUE(test::preferencesWhole()) << "round " << round;
  }

  // The last start-up: every queue is delivered until none holds anything.
  shop.lossy = shop.away = false;
  {
    test::KillRestart till(backend);
    ASSERT_TRUE(till.deliverUntil(
        [](SyncService& sync) {
          test::runTask(sync.runStep(QStringLiteral("stock")));
          test::runTask(sync.runStep(QStringLiteral("pending_expenses")));
          test::runTask(sync.runStep(QStringLiteral("credit settlements")));
        },
        [] { return shopDayQueuesLeft().isEmpty(); }));
  }
  EXPECT_EQ(shopDayQueuesLeft(), QString());
  // Nothing is refused here; the only entries are payments in doubt.
  QList<NotDelivered> inDoubt;
  for (const NotDelivered& e : not_delivered::all()) {
    if (pays && e.queue == QLatin1String("credit_settlements") && e.status == 0) inDoubt << e;
    else ADD_FAILURE() << "refused for good: " << e.what.toStdString() << " (" << e.reason.toStdString() << ")";
  }

  // Stock: every returned movement once; of those under way, each at most once.
  qint64 confirmedMoves = 0, sales = 0, restocks = 0;
  for (const ShopDayRun& run : std::as_const(runs)) {
    for (int n : run.returned) confirmedMoves += shopDayStockMove(n);
    const qint64 m = shopDayStockMove(run.underWay());
    sales += m < 0;
    restocks += m > 0;
  }
  EXPECT_TRUE(test::stockCountReachable(shop.count, kShopDayStartCount + confirmedMoves, sales, restocks))
      << "the back end holds " << shop.count << ", the returned movements make "
      << kShopDayStartCount + confirmedMoves << "; under way at the kills: " << sales
      << " sales, " << restocks << " restocks";

  // Expenses: each as its last returned step left it.
  const ShopDayAllowed allowed = shopDayAllowedExpenses(runs);
  for (auto it = allowed.cbegin(); it != allowed.cend(); ++it) {
    const qint64 held = shop.expenses.contains(it.key()) ? shopDayCents(shop.expenses.value(it.key()).value("rate")) : -1;
    EXPECT_TRUE(it.value().contains(held)) << it.key().toStdString() << " is " << held << " at the back end";
  }
  for (auto it = shop.expenses.cbegin(); it != shop.expenses.cend(); ++it)
    EXPECT_TRUE(allowed.contains(it.key())) << "an expense the till never added: " << it.key().toStdString();

  if (!pays) {
    EXPECT_TRUE(shop.payments.isEmpty());
    return;
  }
  // Payments: each returned one applied once, one under way at most once, no other.
  QHash<qint64, int> applied;
  for (auto it = shop.payments.cbegin(); it != shop.payments.cend(); ++it)
    for (qint64 cents : it.value()) ++applied[cents];
  QSet<qint64> mayApply;
  int paid = 0;
  for (const ShopDayRun& run : std::as_const(runs)) {
    for (int n : run.returned) {
      if (shopDayStepOf(n) != ShopDayStep::Pay) continue;
      ++paid;
      EXPECT_EQ(applied.value(shopDayPaymentCents(n)), 1) << "payment of step " << n;
      EXPECT_TRUE(shop.payments.value(shopDayRecordOf(n)).contains(shopDayPaymentCents(n)))
          << "payment of step " << n << " went to another bill";
      mayApply.insert(shopDayPaymentCents(n));
    }
    if (shopDayStepOf(run.underWay()) == ShopDayStep::Pay) {
      EXPECT_LE(applied.value(shopDayPaymentCents(run.underWay())), 1) << "payment of step " << run.underWay();
      mayApply.insert(shopDayPaymentCents(run.underWay()));
    }
  }
  for (auto it = applied.cbegin(); it != applied.cend(); ++it)
    EXPECT_TRUE(mayApply.contains(it.key())) << "a payment the till never took: " << it.key();
  // No other till pays here and every amount differs, so a payment listed in
  // doubt is one the back end holds, once: a person comparing lets it go.
  for (const NotDelivered& e : inDoubt)
    EXPECT_EQ(applied.value(e.amountCents), 1) << "listed in doubt: " << e.what.toStdString() << ", "
                                               << e.amountCents << " paise (" << e.reason.toStdString() << ")";
  EXPECT_GT(paid, kRounds / 2);
}

}  // namespace
}  // namespace tallimor
