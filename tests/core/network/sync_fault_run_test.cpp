#include "core/network/api_client.h"
#include "support/bills.h"
#include "sync_fixture.h"

#include <QLoggingCategory>

namespace tallimor {
namespace {

using test::RecordedRequest;
using test::ScriptedResponse;

// A back end with its own order table that refuses a number it holds with
// "Duplicate entry", and that cycles through failures: 500s, answers slower
// than the client waits, connections dropped before and (for bills) after the
// bill was stored.
class FaultyBackend {
 public:
  static constexpr int kSlowMs = 600;

  ScriptedResponse answer(const RecordedRequest& r) {
    if (r.path == "/api/sync-log") return ScriptedResponse::json(200, QJsonObject{});
    const int fault = tick_++ % 10;
    if (r.method == "GET" && r.path == "/api/orders") {
      if (fault == 1) return ScriptedResponse::json(500, QJsonObject{});
      return ScriptedResponse::json(QJsonArray::fromVariantList(QVariantList(orders_.begin(), orders_.end())));
    }
    if (fault == 1) return ScriptedResponse::json(500, QJsonObject{{"details", "Deadlock found"}});
    if (fault == 3) return ScriptedResponse::dropped();
    if (r.method == "POST" && r.path == "/api/orders") return order(r, fault);
    if (fault == 5) return slow(ScriptedResponse::json(500, QJsonObject{}));
    // The two table pushes send the whole table: not queue items. A read (a
    // look-up before a resend) finds none of them there.
    if (r.path == "/api/raw_materials" || r.path == "/api/modifiers_master")
      return ScriptedResponse::json(201, QJsonObject{});
    if (r.method == "GET") return ScriptedResponse::json(QJsonArray{});
    const QString item = r.path + QLatin1Char(' ') + QString::number(r.json().toObject().value("n").toInt());
    ++arrivals_[item];
    return ScriptedResponse::json(201, QJsonObject{});
  }

  int billsStored() const { return orders_.size(); }
  int billArrivals() const { return billArrivals_; }
  QHash<QString, int> itemArrivals() const { return arrivals_; }

 private:
  static ScriptedResponse slow(ScriptedResponse r) {
    r.delayMs = kSlowMs;
    return r;
  }
  ScriptedResponse order(const RecordedRequest& r, int fault) {
    const QJsonObject bill = r.json().toObject();
    const QString number = bill.value("order_number").toString();
    if (orders_.contains(number)) {
      return ScriptedResponse::json(
          409, QJsonObject{{"details", QStringLiteral("Duplicate entry '%1' for key 'order_number'").arg(number)}});
    }
    orders_.insert(number, bill.toVariantMap());
    ++billArrivals_;
    if (fault == 5) return slow(ScriptedResponse::json(201, QJsonObject{}));
    if (fault == 7) return ScriptedResponse::dropped();
    return ScriptedResponse::json(201, QJsonObject{});
  }

  int tick_ = 0;
  QHash<QString, QVariant> orders_;
  int billArrivals_ = 0;
  QHash<QString, int> arrivals_;
};

class SyncFaultRunTest : public test::SyncTest {};

TEST_F(SyncFaultRunTest, EveryBillAndItemArrivesExactlyOnce) {
  constexpr int kBills = 200;
  constexpr int kItemsPerQueue = 20;
  // Hundreds of failure lines would only slow the run down.
  QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));

  // A back end without the fixture's standing answers: the faulty one answers everything.
  backend_ = std::make_unique<test::FakeBackend>();
  qputenv("TALLIMOR_API_BASE", backend().baseUrl().toUtf8());
  FaultyBackend faulty;
  backend().setFallback([&](const RecordedRequest& r) { return faulty.answer(r); });
  // Room for a busy machine: an item answered late but inside the wait is not
  // a time-out, and only the deliberately slow answers are.
  ref->read(apiClientProvider).setTimeouts(5000, 250);

  QJsonArray bills;
  for (int n = kBills; n >= 1; --n) bills.append(test::sampleBill(n));
  setQueue("pending_orders", bills);
  const QStringList queues{"pending_expenses", "pending_staff", "pending_bookings", "pending_cash_counts",
                           "pending_attendance", "pending_salary_slips"};
  for (const QString& key : queues) {
    QJsonArray items;
    for (int n = 1; n <= kItemsPerQueue; ++n) items.append(QJsonObject{{"n", n}, {"name", key + QString::number(n)}});
    setQueue(key, items);
  }
  prefs().setString("shop_token", "demo");

  auto allEmpty = [&] {
    if (!queue("pending_orders").isEmpty()) return false;
    for (const QString& key : queues)
      if (!queue(key).isEmpty()) return false;
    return true;
  };
  int passes = 0;
  while (!allEmpty() && passes < 400) {
    flush();
    ++passes;
  }
  QLoggingCategory::setFilterRules(QString());

  EXPECT_TRUE(allEmpty()) << "after " << passes << " passes";
  EXPECT_EQ(faulty.billsStored(), kBills);
  EXPECT_EQ(faulty.billArrivals(), kBills);
  const QHash<QString, int> items = faulty.itemArrivals();
  EXPECT_EQ(items.size(), queues.size() * kItemsPerQueue);
  for (auto it = items.cbegin(); it != items.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
  RecordProperty("passes", passes);
}

}  // namespace
}  // namespace tallimor
