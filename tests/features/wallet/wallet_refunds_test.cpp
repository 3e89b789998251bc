// The wallet money of a bill that is cancelled, returned or restored, against
// a back end that keeps balances and bills: a charge never sent is withdrawn,
// an applied one is owed back and paid once as a refill, whatever second
// presses, restarts and lost answers come.
#include "features/wallet/providers/wallet_refunds.h"

#include "core/network/api_client.h"
#include "core/network/sync_fixture.h"
#include "core/platform/app_paths.h"
#include "features/auth/data/logout.h"
#include "features/customers/logic/due_customers.h"
#include "features/orders/providers/orders_provider.h"
#include "features/wallet/providers/money_moves.h"
#include "features/wallet/providers/wallet_provider.h"
#include "support/backend_test.h"
#include "support/wallet_passbook.h"

#include <QJsonArray>

namespace tallimor {
namespace {

using test::Passbook;
using test::RecordedRequest;
using test::ScriptedResponse;

// Bill B-1 (id 11), ₹30 paid from Asha's wallet (customer 50, ₹100 before).
class WalletRefundsTest : public test::SyncTest {
 protected:
  void SetUp() override {
    SyncTest::SetUp();
    money_moves::resetForTesting();
    bill = QJsonObject{{"id", 11},         {"order_number", "B-1"}, {"payment_mode", "Wallet"},
                       {"total", 30},      {"subtotal", 30},        {"status", "Completed"},
                       {"customer_id", "Asha"}, {"created_at", "2025-05-30T08:00:00"}};
    backend().off("GET", "/api/orders");
    backend().setFallback([this](const RecordedRequest& r) { return answer(r); });
    ref->read(apiClientProvider).setTimeouts(5000, 200);
    test::runTask(wallets().fetchWallets());
  }
  void TearDown() override {
    money_moves::resetForTesting();
    SyncTest::TearDown();
  }
  // The bill as the back end keeps it: its status follows every change.
  ScriptedResponse answer(const RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/orders") return ScriptedResponse::json(deleted ? QJsonArray{} : QJsonArray{bill});
    if (r.method == "DELETE" && r.path == "/api/orders/11") {
      if (refuseDelete) return ScriptedResponse::json(500, QJsonObject{{"error", "Server error"}});
      deleted = true;
      return ScriptedResponse::json(QJsonObject{{"success", true}});
    }
    if (r.method == "PUT" && r.path == "/api/orders/11") {
      if (refuseRestore) return ScriptedResponse::json(422, QJsonObject{{"error", "closed day"}});
      // The till stops here: nothing more reaches its disk.
      if (stopAtTheBackEnd && PreferencesStore::instance()->writable())
        PreferencesStore::setInstance(PreferencesStore::openReadOnly(AppPaths::preferencesFilePath()));
      // A whole bill: the back end keeps it, and may lose its answer.
      const QJsonObject body = r.json().toObject();
      for (auto it = body.begin(); it != body.end(); ++it) bill.insert(it.key(), it.value());
      bill.insert("id", 11);
      if (putAnswersLost > 0) {
        --putAnswersLost;
        return ScriptedResponse::dropped();
      }
      ScriptedResponse stored = ScriptedResponse::json(bill);
      stored.delayMs = putDelayMs;
      return stored;
    }
    if (r.method == "PUT" && r.path.startsWith("/api/orders/11")) {
      bill.insert("status", r.json().toObject().value("status"));
      return ScriptedResponse::json(bill);
    }
    return book.answer(r);
  }
  WalletNotifier& wallets() { return ref->read(walletProvider); }
  OrdersNotifier& orders() {
    auto& o = ref->read(ordersProvider);
    EXPECT_TRUE(test::waitUntil([&] { return o.state().hasData() && !o.state().valueOrNull()->isEmpty() && !o.isFetching(); }));
    return o;
  }
  void restartTill() {
    money_moves::resetForTesting();
    restart();
    ref->read(apiClientProvider).setTimeouts(5000, 200);
    test::runTask(wallets().fetchWallets());
  }
  // A fresh till and back end for the next case of a table; the back end's
  // first wallet requests meet `faults`.
  void freshCase(QList<Passbook::Fault> faults = {}) {
    book = Passbook();
    deleted = false;
    refuseDelete = false;
    putAnswersLost = 0;
    putDelayMs = 0;
    fresh();
    book.faults = std::move(faults);
  }
  // ... with B-1's ₹30 charged to Asha's wallet, the charge meeting `payFault`.
  void chargedCase(Passbook::Fault payFault) {
    freshCase({payFault});
    test::runTask(wallets().processPayment("B-1", 50, "", "", 30));
  }
  void deliver(int passes) {
    for (int pass = 0; pass < passes; ++pass) test::runTask(wallets().deliverPendingMoves());
  }
  double balance() {
    const auto list = wallets().state().valueOrNull().value_or(QList<WalletCustomer>());
    return list.isEmpty() ? -1 : list.first().availableBalance;
  }
  qsizetype posts(const char* path) { return backend().requestsTo("POST", path).size(); }

  qint64 owedCents() {
    qint64 cents = 0;
    for (const QJsonObject& o : wallets().refundsOwed()) cents += wallet_refunds::centsOf(o);
    return cents;
  }
  // The shop leaves the till, its unsent work set aside, and signs in again.
  // The ledger goes aside with the shop and comes back with it; `ledgerLost`
  // drops it then, as for bills this till's record no longer holds (a ledger
  // trimmed, or set aside before it went with the shop): their past is read
  // from the passbook.
  void logoutAndSignIn(bool ledgerLost = true) {
    const QString token = test::tokenWith(R"({"shopId":1})");
    prefs().setString("shop_token", token);
    ASSERT_FALSE(test::runTask(logout::leaveAccount(*ref)).has_value());
    ASSERT_FALSE(prefs().contains(wallet_refunds::kLedgerKey));
    prefs().setString("shop_token", token);
    test::runTask(logout::takeBackSetAside("1"));
    // Not fatal: a row goes on to show what the wallet is charged without it.
    EXPECT_TRUE(prefs().contains(wallet_refunds::kLedgerKey)) << "the ledger did not come back with the shop";
    if (ledgerLost) {
      prefs().remove(wallet_refunds::kLedgerKey);
      prefs().remove(wallet_refunds::kClaimsKey);
    }
    restartTill();
  }
  // Pays every refund owed, as the accountant would.
  void payRefunds() {
    for (const QJsonObject& o : wallets().refundsOwed()) {
      const QVariantMap paid = test::runTask(wallets().payRefund(o.value("ref").toString(), "pw"));
      EXPECT_TRUE(paid.value("success").toBool()) << paid.value("error").toString().toStdString();
    }
  }
  QStringList payKeys() {
    QStringList keys;
    for (const RecordedRequest& r : backend().requestsTo("POST", "/api/wallet/pay"))
      keys << QString::fromUtf8(r.header("Idempotency-Key"));
    return keys;
  }

  QJsonObject bill;
  Passbook book;
  bool deleted = false;
  bool refuseDelete = false;
  bool refuseRestore = false;
  bool stopAtTheBackEnd = false;
  int putAnswersLost = 0;
  int putDelayMs = 0;
};

// Whatever became of the charge, the holder ends with what they had before
// the bill, and only money the back end took is refunded, once.
TEST_F(WalletRefundsTest, WhatABillTookFromTheWalletGoesBackOnce) {
  struct Case {
    const char* name;
    Passbook::Fault payFault;
    bool returned;  // "RETURN" rather than a cancel
    qsizetype payPosts;
    bool owed;
  };
  const Case cases[] = {
      {"applied, then cancelled", Passbook::Fault::None, false, 1, true},
      {"applied, then returned", Passbook::Fault::None, true, 1, true},
      {"never sent, then cancelled", Passbook::Fault::Busy, false, 1, false},
      {"applied with its answer lost, then cancelled", Passbook::Fault::DropAfterApply, false, 1, true},
      {"lost before it was applied, then returned", Passbook::Fault::DropBeforeApply, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chargedCase(c.payFault);

    auto giveBack = [&] {
      const auto error = test::runTask(c.returned ? orders().refundOrder(11) : orders().cancelOrder(11));
      EXPECT_FALSE(error.has_value()) << error.value_or(QString()).toStdString();
    };
    giveBack();
    deliver(3);
    giveBack();  // a second press
    restartTill();
    deliver(3);
    giveBack();  // and another after the restart

    const QList<QJsonObject> owed = wallets().refundsOwed();
    ASSERT_EQ(owed.size(), c.owed ? 1 : 0);
    EXPECT_EQ(posts("/api/wallet/pay"), c.payPosts) << "a charge of a cancelled bill was sent";
    if (c.owed) {
      EXPECT_EQ(owed.first().value("amount").toDouble(), 30);
      EXPECT_DOUBLE_EQ(balance(), 70) << "an unpaid refund moved the balance";
      const QString refundRef = owed.first().value("ref").toString();
      const QVariantMap paid = test::runTask(wallets().payRefund(refundRef, "pw"));
      EXPECT_TRUE(paid.value("success").toBool()) << paid.value("error").toString().toStdString();
      EXPECT_FALSE(paid.value("pending").toBool());
      EXPECT_FALSE(test::runTask(wallets().payRefund(refundRef, "pw")).value("success").toBool()) << "paid twice";

      const QJsonObject body = backend().requestsTo("POST", "/api/wallet/refill").first().json().toObject();
      EXPECT_EQ(body.value("payment_mode").toString(), "Refund");
      EXPECT_EQ(body.value("notes").toString(), "Refund of bill B-1");
      EXPECT_EQ(body.value("password").toString(), "pw");
      EXPECT_EQ(body.value("wallet_id").toInteger(), 5);
      EXPECT_EQ(QString::fromUtf8(backend().requestsTo("POST", "/api/wallet/refill").first().header("Idempotency-Key")),
                refundRef);
      EXPECT_NE(refundRef, "B-1") << "the refund shares the charge's key";
    }
    giveBack();
    restartTill();
    deliver(2);
    EXPECT_TRUE(wallets().refundsOwed().isEmpty());
    EXPECT_EQ(posts("/api/wallet/refill"), c.owed ? 1 : 0);
    EXPECT_DOUBLE_EQ(book.balance, 100);
    EXPECT_DOUBLE_EQ(balance(), 100);
    EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
  }
}

// A refund whose answer is lost is not sent again without a person, so it is
// applied once even by a back end that ignores the key; one refused stays
// owed with the reason and is paid by the next press.
TEST_F(WalletRefundsTest, ARefundIsPaidOnceWhateverItsAnswer) {
  struct Case {
    const char* name;
    Passbook::Fault refundFault;
    bool honourKeys;
    qsizetype refillPosts;
  };
  const Case cases[] = {
      {"answer lost after it was applied", Passbook::Fault::DropAfterApply, false, 1},
      {"answer lost after it was applied; the back end honours keys", Passbook::Fault::DropAfterApply, true, 1},
      {"refused, then paid by a second press", Passbook::Fault::Refuse, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    book = Passbook();
    book.honourKeys = c.honourKeys;
    fresh();
    test::runTask(wallets().processPayment("B-1", 50, "", "", 30));
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
    ASSERT_EQ(wallets().refundsOwed().size(), 1);
    const QString refundRef = wallets().refundsOwed().first().value("ref").toString();

    book.faults = {c.refundFault};
    const QVariantMap first = test::runTask(wallets().payRefund(refundRef, "pw"));
    if (c.refundFault == Passbook::Fault::Refuse) {
      EXPECT_FALSE(first.value("success").toBool());
      ASSERT_EQ(wallets().refundsOwed().size(), 1) << "a refused refund was dropped";
      EXPECT_EQ(wallets().refundsOwed().first().value("reason").toString(), "Insufficient balance");
      EXPECT_TRUE(test::runTask(wallets().payRefund(refundRef, "pw")).value("success").toBool());
    } else {
      EXPECT_TRUE(first.value("pending").toBool());
      deliver(3);
      restartTill();
      deliver(3);
      ASSERT_EQ(wallets().unconfirmedMoves().size(), 1);
      EXPECT_DOUBLE_EQ(balance(), 100) << "an unconfirmed refund is shown beside the balance, not in it";
      wallets().resolveUnconfirmed(refundRef, true);
    }
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
    deliver(2);
    EXPECT_EQ(posts("/api/wallet/refill"), c.refillPosts);
    EXPECT_DOUBLE_EQ(book.balance, 100);
    EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
    EXPECT_TRUE(wallets().refundsOwed().isEmpty());
  }
}

// A cancelled bill brought back owes nothing any more; cancelled again, it
// owes its charge once more, once.
TEST_F(WalletRefundsTest, ARestoredBillNoLongerOwesItsRefund) {
  test::runTask(wallets().processPayment("B-1", 50, "", "", 30));
  ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
  ASSERT_EQ(wallets().refundsOwed().size(), 1);
  ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());
  EXPECT_TRUE(wallets().refundsOwed().isEmpty());
  EXPECT_FALSE(wallet_refunds::isGivenBack("B-1"));
  ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
  ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
  ASSERT_EQ(wallets().refundsOwed().size(), 1);
  EXPECT_EQ(wallets().refundsOwed().first().value("amount").toDouble(), 30);
}

// A bill brought back after what it took went back (a refund paid, a charge
// withdrawn before it went out) is a sale paid from the wallet again: it is
// charged once more under a key of its own; a refund still owed is simply
// withdrawn, and a lowering made before the cancel stays owed.
TEST_F(WalletRefundsTest, ARestoredBillTakesFromTheWalletWhatWentBackMeanwhile) {
  struct Case {
    const char* name;
    Passbook::Fault payFault;
    bool refundPaid;
    qint64 loweredCents;  // an edit lowered the bill by this before the cancel
    bool chargedAgain;
  };
  const Case cases[] = {
      {"refund paid, then restored", Passbook::Fault::None, true, 0, true},
      {"charge withdrawn before it went out, then restored", Passbook::Fault::Busy, false, 0, true},
      {"refund still owed, then restored", Passbook::Fault::None, false, 0, false},
      {"lowered by 10, cancelled, then restored", Passbook::Fault::None, false, 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chargedCase(c.payFault);
    if (c.loweredCents > 0) {
      ASSERT_TRUE(wallet_refunds::owe("B-1", wallet_refunds::holderFields(50, "", ""), c.loweredCents));
    }
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
    deliver(2);
    if (c.refundPaid) {
      ASSERT_EQ(wallets().refundsOwed().size(), 1);
      const QString refundRef = wallets().refundsOwed().first().value("ref").toString();
      ASSERT_TRUE(test::runTask(wallets().payRefund(refundRef, "pw")).value("success").toBool());
      ASSERT_DOUBLE_EQ(book.balance, 100);
    }

    ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());
    ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());  // a second press
    deliver(3);
    restartTill();
    deliver(3);
    ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());  // and one after the restart
    deliver(2);

    EXPECT_DOUBLE_EQ(book.balance, 70) << "the restored sale is not paid once from the wallet";
    EXPECT_DOUBLE_EQ(balance(), 70);
    EXPECT_EQ(owedCents(), c.loweredCents);
    EXPECT_TRUE(queue("pending_wallet_moves").isEmpty() || c.loweredCents > 0);
    EXPECT_TRUE(wallets().refusedMoves().isEmpty());
    const QStringList keys = payKeys();
    ASSERT_FALSE(keys.isEmpty());
    if (c.chargedAgain)
      EXPECT_NE(keys.last(), "B-1") << "charged again under the first charge's key";
    else
      EXPECT_EQ(keys, QStringList{"B-1"});

    // Cancelled once more, it owes back what it holds, once.
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
    EXPECT_EQ(owedCents(), 3000);
  }
}

// A bill deleted for good gives back what it took, as a cancel does; a
// delete the back end refused gives nothing, even after a restart.
TEST_F(WalletRefundsTest, ADeletedBillGivesBackWhatItTook) {
  struct Case {
    const char* name;
    Passbook::Fault payFault;
    bool deleteRefused;
    qint64 owed;
  };
  const Case cases[] = {
      {"applied, then deleted", Passbook::Fault::None, false, 3000},
      {"applied with its answer lost, then deleted", Passbook::Fault::DropAfterApply, false, 3000},
      {"never sent, then deleted", Passbook::Fault::Busy, false, 0},
      {"applied, then a delete the back end refused", Passbook::Fault::None, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chargedCase(c.payFault);
    refuseDelete = c.deleteRefused;
    const auto error = test::runTask(orders().hardDeleteOrder(11));
    EXPECT_EQ(error.has_value(), c.deleteRefused);
    deliver(3);
    restartTill();
    deliver(3);

    EXPECT_EQ(owedCents(), c.owed);
    EXPECT_EQ(posts("/api/wallet/pay"), 1) << "a charge of a deleted bill was sent";
    EXPECT_FALSE(wallet_refunds::ledger().value("B-1").toObject().contains("step")) << "a finished delete left its mark";
    if (c.owed > 0) {
      EXPECT_DOUBLE_EQ(balance(), 70) << "an unpaid refund moved the balance";
      EXPECT_EQ(wallets().refundsOwed().first().value("bill").toString(), "B-1");
    }
  }
}

// A charge refused after the bill went out as paid, moved to credit: what
// the wallet took of the bill stays taken and only the rest is owed on
// credit, so the holder pays the bill once, however the move is pressed.
TEST_F(WalletRefundsTest, ABillMovedToCreditOwesOnlyWhatTheWalletDidNotTake) {
  struct Case {
    const char* name;
    bool wholeChargeRefused;  // else 30 applied, then an edit's 20 refused
    bool restoredAfterCancel;  // the 20 was withdrawn by a cancel; the restore's charge is refused
    bool answerLost;  // the back end stores the first move but its answer never arrives
    qint64 walletCents;
    qint64 creditCents;
  };
  const Case cases[] = {
      {"an edit's difference refused", false, false, false, 3000, 2000},
      {"an edit's difference refused; the first move's answer lost", false, false, true, 3000, 2000},
      {"the whole charge refused", true, false, false, 0, 5000},
      {"a restore's charge refused", false, true, false, 3000, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    using F = Passbook::Fault;
    if (c.wholeChargeRefused) {
      freshCase({F::Unavailable, F::Refuse});
      bill.insert("total", 50);
      test::runTask(wallets().processPayment("B-1", 50, "", "", 50));
    } else {
      chargedCase(F::None);
      book.faults = {c.restoredAfterCancel ? F::Busy : F::Unavailable, F::Refuse};
      bill.insert("total", 50);  // edited up by 20
      test::runTask(wallets().processPayment("B-1", 50, "", "", 20, "B-1#2"));
    }
    if (c.restoredAfterCancel) {
      ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
      ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());
    }
    deliver(2);
    test::runTask(orders().fetchOrders());
    const QList<NotDelivered> refused = wallets().refusedMoves();
    ASSERT_EQ(refused.size(), 1);
    const QString key = refused.first().key;
    ASSERT_EQ(wallet_refunds::heldCents("B-1"), c.walletCents);

    const auto expectPaidOnce = [&] {
      EXPECT_TRUE(wallets().refusedMoves().isEmpty());
      EXPECT_EQ(bill.value("payment_mode").toString(), "Credit");
      const QList<due_customers::DueBill> due = due_customers::collectBills({OrderModel::fromJson(bill)}, {});
      ASSERT_EQ(due.size(), 1);
      EXPECT_EQ(std::llround(due.first().remainingDue * 100), c.creditCents);
      EXPECT_EQ(std::llround((100 - book.balance) * 100), c.walletCents);
      EXPECT_EQ(c.walletCents + c.creditCents, 5000) << "the bill is not paid exactly once";
      EXPECT_EQ(bill.value("special_instructions").toString().count("PARTIAL_PAYMENT"), c.walletCents > 0 ? 1 : 0);
    };
    if (c.answerLost) {
      putAnswersLost = 1000;  // the transport's own resend is lost too
      // The move waits on disk and is sent again: done, and paid once.
      EXPECT_TRUE(test::runTask(wallets().moveToCredit(key, orders())).value("success").toBool());
      putAnswersLost = 0;
      ASSERT_TRUE(test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); }));
      deliver(2);
      expectPaidOnce();
      continue;
    }
    const qsizetype putsBefore = backend().requestsTo("PUT", "/api/orders/11").size();
    // While the move travels, neither a second move nor a charge goes out.
    putDelayMs = 300;
    ref->read(apiClientProvider).setTimeouts(5000, 5000);  // the answer is late, not lost
    std::optional<QVariantMap> moved;
    auto move = [](WalletNotifier& w, QString k, OrdersNotifier& o, std::optional<QVariantMap>& out) -> QCoro::Task<void> {
      out = co_await w.moveToCredit(k, o);
    };
    OrdersNotifier& store = orders();
    QCoro::Task<void> first = move(wallets(), key, store, moved);
    EXPECT_FALSE(test::runTask(wallets().moveToCredit(key, store)).value("success").toBool());
    EXPECT_FALSE(test::runTask(wallets().chargeAgain(key)).value("success").toBool());
    EXPECT_FALSE(moved.has_value()) << "the move ended before the back end answered";
    test::runTask(std::move(first));
    ASSERT_TRUE(moved && moved->value("success").toBool()) << (moved ? moved->value("error").toString().toStdString() : "");
    ASSERT_TRUE(test::waitUntil([&] { return !ref->read(ordersProvider).isFetching(); }));
    deliver(2);

    EXPECT_EQ(backend().requestsTo("PUT", "/api/orders/11").size(), putsBefore + 1);
    expectPaidOnce();
  }
}

// The till's record of what each bill took is cleared by a logout: after the
// same shop signs in again, a cancel refunds what the passbook shows the bill
// took and has not had back, once, and waits while the passbook is unreadable.
TEST_F(WalletRefundsTest, ABillChargedBeforeALogoutGivesBackWhatItTookOnce) {
  struct Case {
    const char* name;
    bool editedBy20;          // an edit's 20 charged too, before the logout
    bool refundedAndRestored; // cancelled, refund paid, restored (charged again) before the logout
    bool owedBeforeLogout;    // cancelled before the logout, its refund still owed
    bool passbookDown;        // unreadable when the cancel comes, readable after a restart
    qint64 refundCents;
  };
  const Case cases[] = {
      {"charged, logout, cancelled", false, false, false, false, 3000},
      {"charged and edited up, logout, cancelled", true, false, false, false, 5000},
      {"refunded and restored, logout, cancelled", false, true, false, false, 3000},
      {"cancelled with its refund owed, logout, cancelled again", false, false, true, false, 3000},
      {"charged, logout, cancelled while the passbook is unreadable", false, false, false, true, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chargedCase(Passbook::Fault::None);
    bill.insert("customer_id", 50);  // as the checkout writes a wallet bill
    if (c.editedBy20) {
      bill.insert("total", 50);
      test::runTask(wallets().processPayment("B-1", 50, "", "", 20, "B-1-edit-1"));
    }
    if (c.refundedAndRestored) {
      ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
      payRefunds();
      ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());
      deliver(2);
      ASSERT_DOUBLE_EQ(book.balance, 70);
    }
    if (c.owedBeforeLogout) {
      ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
      ASSERT_EQ(owedCents(), 3000);
    }
    logoutAndSignIn();

    book.passbookDown = c.passbookDown;
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
    deliver(3);
    if (c.passbookDown) {
      EXPECT_EQ(owedCents(), 0);
      ASSERT_EQ(wallets().refundsToLearn().size(), 1) << "the refund is neither owed nor shown as pending";
      EXPECT_EQ(wallets().refundsToLearn().first().value("bill").toString(), "B-1");
      restartTill();
      book.passbookDown = false;
      deliver(3);
    }
    EXPECT_TRUE(wallets().refundsToLearn().isEmpty());
    EXPECT_EQ(owedCents(), c.refundCents) << "the refund is not what the bill took";
    payRefunds();
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());  // a second press
    restartTill();
    deliver(3);
    EXPECT_EQ(owedCents(), 0) << "refunded twice";
    EXPECT_DOUBLE_EQ(book.balance, 100) << "the holder did not get back exactly what the bill took";
  }
}

// A wallet bill cancelled before a logout and restored after the sign-in:
// the till's record of it went with the logout, so the restore reads the
// passbook and charges again, once, what went back while it was cancelled
// (nothing when its refund never went), waiting while the passbook cannot
// be read. A charge turned away busy and withdrawn by the cancel never took
// anything: the ledger that came back with the shop says so, and the restore
// charges the sale once.
TEST_F(WalletRefundsTest, ABillCancelledBeforeALogoutAndRestoredAfterTakesWhatWentBackOnce) {
  struct Case {
    const char* name;
    bool refundPaid;      // before the logout; else still owed at it
    bool passbookDown;    // when restored; readable after a restart
    bool cancelledAgain;  // cancelled again before the passbook was read
    double balance;       // the holder's in the end
    Passbook::Fault payFault = Passbook::Fault::None;
    bool ledgerLost = true;
  };
  const Case cases[] = {
      {"refund paid, logout, restored", true, false, false, 70},
      {"refund owed, logout, restored", false, false, false, 70},
      {"refund paid, logout, restored while the passbook is unreadable", true, true, false, 70},
      {"refund owed, logout, restored while the passbook is unreadable", false, true, false, 70},
      {"refund paid, logout, restored and cancelled again before the passbook was read", true, true, true, 100},
      {"charge turned away busy, withdrawn by the cancel, logout, restored", false, false, false, 70,
       Passbook::Fault::Busy, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool withdrawn = c.payFault == Passbook::Fault::Busy;
    chargedCase(c.payFault);
    bill.insert("customer_id", 50);
    if (withdrawn) ASSERT_EQ(queue("pending_wallet_moves").size(), 1) << "the busy charge is not queued";
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
    ASSERT_EQ(owedCents(), withdrawn ? 0 : 3000);
    if (withdrawn) {
      deliver(2);
      ASSERT_DOUBLE_EQ(book.balance, 100) << "a withdrawn charge went out";
    }
    if (c.refundPaid) payRefunds();
    logoutAndSignIn(c.ledgerLost);

    book.passbookDown = c.passbookDown;
    ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());
    ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());  // a second press
    deliver(3);
    if (c.passbookDown) {
      EXPECT_EQ(posts("/api/wallet/pay"), 1) << "charged before the bill's past was read";
      EXPECT_EQ(owedCents(), 0) << "a refund of a restored bill is still owed";
      ASSERT_EQ(wallets().chargesToLearn().size(), 1) << "the restore's charge is not shown as pending";
      EXPECT_EQ(wallets().chargesToLearn().first().value("bill").toString(), "B-1");
      if (c.cancelledAgain) ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
      restartTill();
      book.passbookDown = false;
    }
    deliver(3);
    restartTill();
    deliver(3);

    EXPECT_EQ(owedCents(), 0);
    EXPECT_TRUE(wallets().chargesToLearn().isEmpty());
    EXPECT_TRUE(wallets().refundsToLearn().isEmpty());
    EXPECT_DOUBLE_EQ(book.balance, c.balance) << "the restored sale is not paid once from the wallet";
    EXPECT_DOUBLE_EQ(balance(), c.balance);
    EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
    const QStringList keys = payKeys();
    ASSERT_FALSE(keys.isEmpty());
    if (withdrawn) {
      // The busy try took nothing; the restore's charge is the one that did.
      EXPECT_EQ(book.entries.size(), 1) << "the bill is not charged once";
    } else if (c.refundPaid && !c.cancelledAgain) {
      ASSERT_EQ(keys.size(), 2);
      EXPECT_NE(keys.last(), "B-1") << "charged again under the first charge's key";
    } else {
      EXPECT_EQ(keys, QStringList{"B-1"});
    }
    if (c.cancelledAgain) continue;
    // Cancelled once more, it owes back what it holds, once.
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
    deliver(2);
    EXPECT_EQ(owedCents(), 3000);
  }
}

// A bill lowered from 30 to 20, cancelled before a logout and restored after
// the same shop signs in again takes what the bill is worth now (20), once.
// With the ledger back, whether its refunds went back into the wallet or
// were settled by hand outside it; with the ledger gone (restored on another
// till, or trimmed), the passbook shows what went back and the bill what it
// is worth. A refund settled by hand leaves no trace there, so that case
// needs the ledger.
TEST_F(WalletRefundsTest, ALoweredBillCancelledBeforeALogoutIsChargedWhatItIsWorthOnceWhenRestored) {
  struct Case {
    const char* name;
    bool byHand;
    bool ledgerLost;
  };
  const Case cases[] = {
      {"refunds paid into the wallet", false, false},
      {"refunds settled by hand", true, false},
      {"refunds paid into the wallet, the ledger gone", false, true},
  };
  for (const auto& [name, byHand, ledgerLost] : cases) {
    SCOPED_TRACE(name);
    chargedCase(Passbook::Fault::None);
    bill.insert("customer_id", 50);
    // Lowered at the checkout: the bill is stored at 20 and its holder owed 10.
    ASSERT_TRUE(wallet_refunds::owe("B-1", wallet_refunds::holderFields(50, "", ""), 1000));
    bill.insert("total", 20);
    bill.insert("subtotal", 20);
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
    ASSERT_EQ(owedCents(), 3000);
    if (byHand) {
      for (const QJsonObject& o : wallets().refundsOwed()) ASSERT_TRUE(wallets().settleByHand(o.value("ref").toString()));
    } else {
      payRefunds();
    }
    const double before = book.balance;
    logoutAndSignIn(ledgerLost);

    ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());
    ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());  // a second press
    deliver(3);
    restartTill();
    deliver(3);
    EXPECT_DOUBLE_EQ(book.balance, before - 20) << "the restored bill is not charged what it is worth now";
    EXPECT_EQ(payKeys().size(), 2) << "charged more than once";
    EXPECT_EQ(owedCents(), 0);
    EXPECT_TRUE(wallets().chargesToLearn().isEmpty());
  }
}

// After the sign-in, a restore the back end refused leaves the bill
// cancelled and charges nothing, and a restore pressed again later charges
// once; one it took whose answer was lost, with the till stopped before the
// wallet's side was written, charges once after the next start.
TEST_F(WalletRefundsTest, ARestoreAfterALogoutChargesOnlyWhatTheBackEndTook) {
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused, then restored again" : "answer lost and the till stopped");
    chargedCase(Passbook::Fault::None);
    bill.insert("customer_id", 50);
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
    payRefunds();
    logoutAndSignIn();

    if (refused) {
      refuseRestore = true;
      EXPECT_TRUE(test::runTask(orders().restoreDeletedOrder(11)).has_value());
      refuseRestore = false;
      deliver(3);
      EXPECT_EQ(posts("/api/wallet/pay"), 1) << "a refused restore charged the wallet";
      EXPECT_TRUE(wallets().chargesToLearn().isEmpty());
      EXPECT_EQ(orders().state().valueOrNull()->first().status, "Cancelled");
      EXPECT_EQ(bill.value("status").toString(), "Cancelled");
      ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());
    } else {
      stopAtTheBackEnd = true;
      putAnswersLost = 1000;
      test::runTask(orders().restoreDeletedOrder(11));
      stopAtTheBackEnd = false;
      putAnswersLost = 0;
      ASSERT_EQ(bill.value("status").toString(), "Completed");
      ASSERT_TRUE(wallet_refunds::ledger().value("B-1").toObject().contains("step")) << "not stopped mid-step";
      PreferencesStore::setInstance(PreferencesStore::open(AppPaths::preferencesFilePath()));
      restartTill();
    }
    deliver(3);
    restartTill();
    deliver(3);
    EXPECT_DOUBLE_EQ(book.balance, 70) << "the restored sale is not paid once from the wallet";
    EXPECT_EQ(posts("/api/wallet/pay"), 2);
    EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
  }
}

// A bill the till knows only from after a logout, paid another way at the
// checkout, then cancelled and restored before its passbook could be read:
// it still takes nothing from the wallet and owes back what the wallet took.
TEST_F(WalletRefundsTest, ABillPaidAnotherWayAfterALogoutStillOwesWhatTheWalletTookWhenRestored) {
  chargedCase(Passbook::Fault::None);
  bill.insert("customer_id", 50);
  logoutAndSignIn();
  book.passbookDown = true;
  ASSERT_TRUE(wallet_refunds::giveBack("B-1", true, wallet_refunds::holderOfBill(OrderModel::fromJson(bill))));
  bill.insert("payment_mode", "Cash");
  test::runTask(orders().fetchOrders());
  ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
  ASSERT_FALSE(test::runTask(orders().restoreDeletedOrder(11)).has_value());
  deliver(2);
  book.passbookDown = false;
  restartTill();
  deliver(3);
  EXPECT_EQ(owedCents(), 3000) << "the wallet's part of a bill paid another way is not owed back";
  EXPECT_EQ(posts("/api/wallet/pay"), 1);
}

// After a logout the record of purchases already matched is gone: a charge
// of the same bill and amount whose answer is lost is looked up against the
// purchases the passbook showed before it left, never confirmed by the older
// one, and waits while the passbook cannot be read.
TEST_F(WalletRefundsTest, AChargeInDoubtAfterALogoutIsNotConfirmedByAnEarlierChargeOfTheBill) {
  struct Case {
    const char* name;
    Passbook::Fault fault;
    bool passbookDown;      // when the charge is made, readable after a restart
    bool beforeTheLogout;   // made (and in doubt) before the logout, set aside with the shop's work
  };
  const Case cases[] = {
      {"lost before it was applied", Passbook::Fault::DropBeforeApply, false, false},
      {"applied with its answer lost", Passbook::Fault::DropAfterApply, false, false},
      {"made while the passbook is unreadable", Passbook::Fault::None, true, false},
      {"lost before it was applied, in doubt at the logout", Passbook::Fault::DropBeforeApply, false, true},
      {"applied with its answer lost, in doubt at the logout", Passbook::Fault::DropAfterApply, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chargedCase(Passbook::Fault::None);
    if (!c.beforeTheLogout) logoutAndSignIn();

    // The bill edited up by the same amount again.
    bill.insert("total", 60);
    book.faults = {c.fault};
    book.passbookDown = c.passbookDown;
    const QVariantMap paid = test::runTask(wallets().processPayment("B-1", 50, "", "", 30, "B-1-edit-1"));
    EXPECT_TRUE(paid.value("pending").toBool());
    if (c.beforeTheLogout) logoutAndSignIn();
    deliver(3);
    if (c.passbookDown) {
      EXPECT_EQ(posts("/api/wallet/pay"), 1) << "charged before its bill's past was read";
      restartTill();
      book.passbookDown = false;
    }
    deliver(3);
    EXPECT_DOUBLE_EQ(book.balance, 40) << "the bill is not charged exactly 60";
    EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
    EXPECT_TRUE(wallets().unconfirmedMoves().isEmpty());

    // And cancelled, it gives back all it took.
    ASSERT_FALSE(test::runTask(orders().cancelOrder(11)).has_value());
    deliver(2);
    EXPECT_EQ(owedCents(), 6000);
  }
}

// A refused charge moved to credit after a logout: what the wallet took of
// the bill before it is read from the passbook, so the credit bill owes only
// the rest and the holder pays the bill once.
TEST_F(WalletRefundsTest, ABillMovedToCreditAfterALogoutOwesOnlyWhatTheWalletDidNotTake) {
  chargedCase(Passbook::Fault::None);
  bill.insert("customer_id", 50);
  book.faults = {Passbook::Fault::Unavailable, Passbook::Fault::Refuse};
  bill.insert("total", 50);  // edited up by 20
  test::runTask(wallets().processPayment("B-1", 50, "", "", 20, "B-1#2"));
  deliver(2);
  ASSERT_EQ(wallets().refusedMoves().size(), 1);
  logoutAndSignIn();

  test::runTask(orders().fetchOrders());
  ASSERT_EQ(wallets().refusedMoves().size(), 1) << "the refused charge did not come back with the shop";
  const QVariantMap moved = test::runTask(wallets().moveToCredit(wallets().refusedMoves().first().key, orders()));
  ASSERT_TRUE(moved.value("success").toBool()) << moved.value("error").toString().toStdString();
  const QList<due_customers::DueBill> due = due_customers::collectBills({OrderModel::fromJson(bill)}, {});
  ASSERT_EQ(due.size(), 1);
  EXPECT_EQ(std::llround(due.first().remainingDue * 100), 2000);
  EXPECT_DOUBLE_EQ(book.balance, 70);
}

// A run stopped after "Charge again" saved its charge and before the entry
// left the list: after the restart the entry is gone and a press charges
// nothing more, even against a back end that ignores the key.
TEST_F(WalletRefundsTest, ChargeAgainStoppedBeforeTheEntryLeftChargesOnce) {
  freshCase({Passbook::Fault::Unavailable, Passbook::Fault::Refuse});
  test::runTask(wallets().processPayment("B-1", 50, "", "", 30));
  deliver(2);
  ASSERT_EQ(wallets().refusedMoves().size(), 1);
  const QString key = wallets().refusedMoves().first().key;

  // The stop: once the journal holds the charge, nothing more reaches the disk.
  const QString path = AppPaths::preferencesFilePath();
  std::shared_ptr<PreferencesStore> before = PreferencesStore::instance();
  const QMetaObject::Connection stop =
      QObject::connect(before.get(), &PreferencesStore::changed, before.get(), [path](const QString& k) {
        if (k == "pending_wallet_moves" && PreferencesStore::instance()->writable())
          PreferencesStore::setInstance(PreferencesStore::openReadOnly(path));
      });
  book.faults = {Passbook::Fault::Busy};  // the charge stays on this till
  test::runTask(wallets().chargeAgain(key));
  QObject::disconnect(stop);
  PreferencesStore::setInstance(PreferencesStore::open(path));
  restartTill();

  for (const NotDelivered& e : wallets().refusedMoves()) test::runTask(wallets().chargeAgain(e.key));
  deliver(2);
  for (const NotDelivered& e : wallets().refusedMoves()) test::runTask(wallets().chargeAgain(e.key));
  EXPECT_FALSE(test::runTask(wallets().chargeAgain(key)).value("success").toBool());
  deliver(2);
  EXPECT_TRUE(wallets().refusedMoves().isEmpty());
  EXPECT_DOUBLE_EQ(book.balance, 70) << "the refused payment was charged again more than once";
  EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
}

// A "Move to credit" the back end stored but whose answer was lost: once the
// bills list shows the bill on credit, "Charge again" is no longer offered
// and charges nothing, so the bill is paid once.
TEST_F(WalletRefundsTest, ABillOnCreditIsNotChargedAgainAfterALostMoveAndARestart) {
  freshCase({Passbook::Fault::Unavailable, Passbook::Fault::Refuse});
  test::runTask(wallets().processPayment("B-1", 50, "", "", 30));
  deliver(2);
  test::runTask(orders().fetchOrders());
  ASSERT_EQ(wallets().refusedMoves().size(), 1);
  const QString key = wallets().refusedMoves().first().key;
  putAnswersLost = 1000;
  // A lost answer leaves the change waiting on disk, so the move stands.
  test::runTask(wallets().moveToCredit(key, orders()));
  putAnswersLost = 0;
  ASSERT_EQ(bill.value("payment_mode").toString(), "Credit");

  restartTill();
  orders();
  EXPECT_TRUE(wallets().refusedMoves().isEmpty()) << "charge again is offered for a bill on credit";
  EXPECT_FALSE(test::runTask(wallets().chargeAgain(key)).value("success").toBool());
  deliver(2);
  EXPECT_DOUBLE_EQ(book.balance, 100) << "a bill on credit was charged to the wallet too";
  EXPECT_TRUE(queue("pending_wallet_moves").isEmpty());
}

}  // namespace
}  // namespace tallimor
