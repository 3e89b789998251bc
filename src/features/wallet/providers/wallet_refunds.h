#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tallimor {
struct OrderModel;
}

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
//
// The ledger only speeds things up: it is cleared with the shop at logout,
// and the holder's passbook at the back end is the record. A bill the ledger
// meets again without knowing its past (charged before the ledger was
// cleared) is marked to be learnt: none of its charges leaves and nothing it
// owes is reckoned until its passbook was read. A cancel of such a bill waits
// in the journal as a refund "learn", a restore as a charge "learn", each
// shown as pending until then.
namespace tallimor::wallet_refunds {

// Cleared with the shop at logout, as the bills it describes are.
inline constexpr const char* kLedgerKey = "wallet_bill_charges";
// How many purchases of each holder, bill and amount the journal has matched
// to moves already (see claimKey); cleared at logout with the ledger.
inline constexpr const char* kClaimsKey = "wallet_moves_claimed";
inline const QString kOwed = QStringLiteral("owed");
inline const QString kLearn = QStringLiteral("learn");

// "holder|bill|amount" of a payment move.
QString claimKey(const QJsonObject& move);

// Whom a wallet bill charged, read from the bill itself (its customer id and
// phone), and what the bill is worth now ("worth", in cents); empty when the
// bill took nothing from a wallet.
QJsonObject holderOfBill(const OrderModel& bill);

// The fields that name a payment's holder in the journal.
QJsonObject holderFields(qint64 customerId, const QString& idNo, const QString& phone);

bool isRefund(const QJsonObject& move);
qint64 centsOf(const QJsonObject& move);

// Journals a bill's payment move together with whom it charges, in one
// write; `addsToDue` when it raises what the bill is meant to take from the
// wallet (a first charge or an edit's difference, not a charge made again in
// place of a refused one). A new charge on a bill given back earlier makes it
// a live bill again. A move of a reference already journaled changes nothing.
// False when it could not be written: then nothing may be sent.
bool journalCharge(const QJsonObject& payMove, bool addsToDue);

// A refused charge its bill no longer asks of the wallet (moved to credit).
bool dropFromDue(const QJsonObject& payMove);

// The payment move of `cents` on `bill` for the holder of `holderOf`, under `reference`.
QJsonObject chargeMove(const QString& bill, const QJsonObject& holderOf, double amount, const QString& reference);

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
// given back is owed. A second call changes nothing. `leavesWallet` when the
// bill is paid another way now: a later restore then charges nothing. A bill
// the ledger lacks gives back only when `holderOf` names its holder
// (holderOfBill): what it owes is then learnt from the passbook. False when
// it could not be written.
bool giveBack(const QString& bill, bool leavesWallet = false, const QJsonObject& holderOf = {});
// A restored bill takes from the wallet what it is meant to again: refunds
// still owed are withdrawn, and what was refunded or withdrawn meanwhile is
// charged again under a reference of its own. A bill the ledger knows only
// from this status step learns from its passbook what went back (a charge
// "learn", shown as pending until then) and charges that, up to what the
// bill is worth now when `holderOf` (holderOfBill) tells it.
bool takeBack(const QString& bill, const QJsonObject& holderOf = {});

// The status step of a bill is about to start: recorded before anything
// changes, so a stop before billStatusChanged is mended at the next start.
// `holderOf` (holderOfBill) names the holder of a wallet bill the ledger lacks.
inline const QString kDeleted = QStringLiteral("deleted");
void statusStepStarting(const QString& bill, const QString& status, const QJsonObject& holderOf = {});
// Called when a bill's status step ended: `stands` when the change was sent
// or queued (the wallet follows it), false when it was refused.
void billStatusChanged(const QString& bill, const QString& status, bool stands = true,
                       const QJsonObject& holderOf = {});
// A status step a stop cut short: it is followed when the stored bill shows
// it (a deleted bill: when it is gone), else forgotten.
void recoverStatusSteps();

// What the wallet holds for the bill, in cents: applied and not given back,
// and its charges still on their way (a charge refused and listed for a
// person is not). A bill moved to credit owes only the rest.
qint64 heldCents(const QString& bill);

// A lowered bill owes its holder `cents`; `holderOf` is a payment move of it.
bool owe(const QString& bill, const QJsonObject& holderOf, qint64 cents);

// The refund entries still owed, oldest first; only `bill`'s when given.
QList<QJsonObject> owedRefunds(const QString& bill = {});

// True when the payment's bill has a past on the wallet still to be read from
// the passbook: a charge of it must not leave before.
bool needsLearning(const QJsonObject& payMove);
// The ledger entry of the bill (its holder's fields among them); empty when none.
QJsonObject entryOf(const QString& bill);
// Bills given back whose refund waits for their passbook, oldest first.
QList<QJsonObject> refundsToLearn();
// Bills restored whose charge waits for their passbook, oldest first.
QList<QJsonObject> chargesToLearn();
// Takes what the holder's passbook `entries` say of the bill into the ledger:
// what it took and what went back, the refund a give-back still owes, and
// the purchases already matched. `holderOf` names the holder when the ledger
// has no entry for the bill; `leaving` is a charge of it about to be sent,
// known not to be in the passbook. False, changing nothing, when another move
// of the bill is on the way or in doubt (it waits for that one), or the write
// failed.
bool learn(const QString& bill, const QJsonArray& entries, const QJsonObject& holderOf = {},
           const QString& leaving = {});

// The refill body a refund is paid with.
QJsonObject refundBody(qint64 walletId, qint64 customerId, const QJsonObject& owed);

}  // namespace tallimor::wallet_refunds
