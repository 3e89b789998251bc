#pragma once

#include "core/network/not_delivered.h"
#include "core/state/async_value.h"
#include "core/state/coalesced_reload.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/orders/models/order_model.h"
#include "features/wallet/models/wallet_model.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace tallimor {

class ApiClient;
class OrdersNotifier;

// The wallet holders, their local copy in `wallets`, and the money moves on
// them. Changing operations answer {success, data | error}; a move that has
// not been confirmed yet answers success with `pending` true and is applied
// exactly once later (journal "pending_wallet_moves").
inline const QString kActivationWaitsForCustomer =
    QStringLiteral("The wallet can be activated once this customer has reached the server.");

class WalletNotifier : public StateNotifier<AsyncValue<QList<WalletCustomer>>> {
 public:
  // The bill of a number as the bills list has it, when known.
  using BillLookup = std::function<std::optional<OrderModel>(const QString&)>;
  explicit WalletNotifier(std::shared_ptr<ApiClient> api, BillLookup billOf = {});

  QCoro::Task<void> fetchWallets();
  // One search runs at a time and one waits; a waiting search that a newer one
  // replaces answers an empty list, so an older answer never wins.
  QCoro::Task<QList<QJsonObject>> searchCustomers(QString query);
  // `reference` tells moves on one bill apart (an edit's difference); the
  // bill number is the reference otherwise.
  QCoro::Task<QVariantMap> processPayment(QString billNumber, std::optional<qint64> customerId, QString idNo,
                                          QString phone, double amount, QString reference = {});
  QCoro::Task<QVariantMap> refillWallet(qint64 walletId, qint64 customerId, double amount, QString password,
                                        QString paymentMode, QString notes);
  // Opens the wallet of the back end's customer `customerId`; the holder is
  // listed only once the back end took it. A refusal answers its words; a
  // customer known only here (id 0 or below) gets kActivationWaitsForCustomer.
  QCoro::Task<QVariantMap> activateWalletCustomer(qint64 customerId, QString idNo, QString name, QString phone);
  QCoro::Task<QList<WalletTransaction>> fetchTransactions(qint64 customerId, qint64 walletId);
  QCoro::Task<QVariantMap> toggleFreeze(bool freeze, qint64 walletId);

  // Refills that went out without a clear answer: a person looks at the
  // passbook and says whether each was applied. They hold up no later move;
  // "not applied" queues the same reference, to be sent by the next delivery.
  QList<QJsonObject> unconfirmedMoves() const;
  void resolveUnconfirmed(const QString& ref, bool applied);

  // Moves the back end refused after they had been queued (the bill went out
  // as paid), on the shared "Not delivered" list until a person resolves each.
  // A payment whose bill is on credit now is not offered.
  QList<NotDelivered> refusedMoves() const;
  // Charges the refused payment again under a reference made from the entry's
  // key, so a second press or a restart never charges it twice; the entry
  // leaves the list before the request, and comes back if refused again.
  QCoro::Task<QVariantMap> chargeAgain(QString key);
  // Sends the refused refill again on the password just typed (its own was
  // dropped when it was refused), under a reference made from the entry's key
  // as for a charge made again. Refused again, it is listed again, under the
  // key the answer names as "listed_as".
  QCoro::Task<QVariantMap> sendRefillAgain(QString key, QString password);
  // The refused payment's bill becomes a credit bill of the same holder for
  // what the wallet did not take of it; then the entry leaves the list. While
  // it runs, the entry can be neither charged again nor moved a second time.
  QCoro::Task<QVariantMap> moveToCredit(QString key, OrdersNotifier& orders);
  // Refunds owed to holders for bills cancelled, returned, lowered or paid
  // another way; each is paid once, as a refill on the accountant's password.
  QList<QJsonObject> refundsOwed() const;
  // Refunds of bills whose charges this till no longer knows: each waits for
  // the holder's passbook to tell its amount, then becomes owed.
  QList<QJsonObject> refundsToLearn() const;
  // Restored bills whose charges this till no longer knows: each waits for
  // the holder's passbook to tell what went back, then charges it again.
  QList<QJsonObject> chargesToLearn() const;
  // The holder on the list a move names (by customer id, wallet, phone or ID
  // number); none while the list is not read.
  std::optional<WalletCustomer> holderNamedBy(const QJsonObject& move) const;
  // Why the refund owed cannot be paid as a refill: no holder on the list is
  // its holder, or the holder's wallet is not on the server's list. Empty when
  // it can be paid, and while the list is not read.
  QString whyUnpayable(const QJsonObject& owed) const;
  // A person settled the bill's money by hand (its holder cannot be found,
  // say): the refund or charge waiting for the passbook, or the refund owed,
  // leaves the journal. False when it is no longer waiting or owed (a refund
  // on its way, say) or could not be removed.
  bool settleByHand(const QString& ref);
  QCoro::Task<QVariantMap> payRefund(QString ref, QString password);
  // Takes the entry off the list (the bill was moved to credit, or let go).
  bool letGo(const QString& key);

  // Set while a move the back end applied could not be taken off the journal
  // on this device; empty otherwise.
  QString journalProblem() const { return journalProblem_; }

  // Sends what the journal holds, oldest first and one move per holder at a
  // time; a move in doubt is first looked up in the holder's passbook.
  QCoro::Task<void> deliverPendingMoves();

  // At most kLocalHitsShown customers of this device that match, newest first.
  QCoro::Task<QList<QJsonObject>> searchLocalCustomers(QString query);
  static constexpr int kLocalHitsShown = 50;
  // How many more local customers matched the last search than it returned.
  qsizetype localHitsMore() const { return localHitsMore_; }

 private:
  struct Sent;
  QCoro::Task<void> loadOnce();
  // Claims the move, sends it and writes what became of it into the journal.
  // `atDelivery`: the move was queued earlier, so a refusal is listed for a person.
  QCoro::Task<Sent> send(QJsonObject move, bool atDelivery = false);
  // Brings journalProblem() up to date after a journal write; answers `written`.
  bool noteSettled(bool written);
  QCoro::Task<Sent> exchange(QJsonObject move, QJsonObject body);
  void recoverInterruptedMoves();
  QCoro::Task<std::optional<bool>> appliedAlready(QJsonObject move);
  // The passbook of the move's holder as the back end lists it now: no
  // entries when the holder cannot be named or the passbook read, and
  // `unreachable` when the back end could not be reached.
  struct Passbook {
    std::optional<QJsonArray> entries;
    bool unreachable = false;
    // Without entries: why, for a person.
    QString why;
  };
  QCoro::Task<Passbook> passbookOf(QJsonObject move);
  // Reads what the bill took before from its holder's passbook; false when
  // the passbook cannot be read (`why` then says why) or a move of the bill
  // is still in doubt.
  QCoro::Task<bool> learnBill(QString bill, QJsonObject holderOf, QString leaving = {}, QString* why = nullptr);
  void dropChargedAgain();
  std::optional<OrderModel> billNamed(const QString& number) const;
  // The purchases of a payment's bill and amount on its holder's passbook:
  // no count when there is no passbook to read (see passbookOf).
  struct Purchases {
    std::optional<int> count;
    bool unreachable = false;
  };
  QCoro::Task<Purchases> purchasesLike(QJsonObject move);
  QCoro::Task<QVariantMap> runMove(QJsonObject move);
  QList<WalletCustomer> withOpenMoves(QList<WalletCustomer> list) const;
  bool listed(qint64 walletId) const;

  std::shared_ptr<ApiClient> api_;
  BillLookup billOf_;
  CoalescedReload reload_;
  // Wallet ids of the back end's last list; none before one was read.
  std::optional<QSet<qint64>> backendIds_;
  quint64 searchTicket_ = 0;
  bool searching_ = false;
  Pulse searchDone_;
  bool delivering_ = false;
  // Entries of the "Not delivered" list a person's action is working on.
  QSet<QString> resolving_;
  QString journalProblem_;
  qsizetype localHitsMore_ = 0;
};

extern const Provider<WalletNotifier> walletProvider;

}  // namespace tallimor
