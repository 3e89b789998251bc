#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What each wallet bill of this till holds on its holder's wallet, and the
// refunds it owes when the bill is cancelled, returned, lowered or moved to
// another payment mode. A refund owed waits in the wallet journal in the state
// "owed" (it moves no balance and holds up nobody) until a person pays it from
// the Wallets screen as a refill under its own reference.
//
// The ledger, one entry per bill number: the holder, the cents the back end
// applied, the cents given back (owed or paid) and whether the whole bill was
// given back. A bill gives back at most what was applied and not given back
// yet, however often it is cancelled, whatever restarts or lost answers come.
namespace tallimor::wallet_refunds {

// Cleared with the shop at logout, as the bills it describes are.
inline constexpr const char* kLedgerKey = "wallet_bill_charges";
inline const QString kOwed = QStringLiteral("owed");

// The fields that name a payment's holder in the journal.
QJsonObject holderFields(qint64 customerId, const QString& idNo, const QString& phone);

bool isRefund(const QJsonObject& move);
qint64 centsOf(const QJsonObject& move);

// Records whom a bill's payment move charges, as it is journaled; a new
// charge on a bill given back earlier makes it a live bill again.
bool noteCharge(const QJsonObject& payMove);

// Counts a payment the back end applied into `ledger`, to be written with the
// journal `rest` in one go; when its bill was given back meanwhile, a refund
// of it is added to `rest` as owed.
void countApplied(QJsonObject& ledger, QJsonArray& rest, const QJsonObject& payMove);
QJsonObject ledger();

// True when the bill was given back whole: its payments still waiting are
// withdrawn rather than sent.
bool isGivenBack(const QString& bill);

// Everything the bill holds on the wallet goes back: charges never sent are
// withdrawn, charges refused are let go, and what was applied and not yet
// given back is owed. A second call changes nothing. False when it could not
// be written.
bool giveBack(const QString& bill);
// A restored bill: refunds still owed are withdrawn.
bool takeBack(const QString& bill);

// Called after a bill's status change was sent or queued.
void billStatusChanged(const QString& bill, const QString& status);

// A lowered bill owes its holder `cents`; `holderOf` is a payment move of it.
bool owe(const QString& bill, const QJsonObject& holderOf, qint64 cents);

// The refund entries still owed, oldest first; only `bill`'s when given.
QList<QJsonObject> owedRefunds(const QString& bill = {});

// The refill body a refund is paid with.
QJsonObject refundBody(qint64 walletId, qint64 customerId, const QJsonObject& owed);

}  // namespace tallimor::wallet_refunds
