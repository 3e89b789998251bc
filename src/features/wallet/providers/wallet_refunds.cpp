#include "features/wallet/providers/wallet_refunds.h"

#include "core/network/not_delivered.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "core/utils/paise.h"
#include "features/orders/models/order_model.h"
#include "features/orders/providers/order_delivery.h"
#include "features/wallet/models/wallet_model.h"
#include "features/wallet/providers/money_moves.h"

#include <QHash>
#include <QSet>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

namespace tallimor::wallet_refunds {
namespace {

const QString kJournal = QLatin1String(money_moves::kWalletKey);
const QString kLedger = QLatin1String(kLedgerKey);
// Bills older than the newest this many leave the ledger: a till cancels
// recent bills, and the whole ledger is rewritten with each bill.
constexpr qsizetype kLedgerBills = 3000;

QString str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }
qint64 whole(const QJsonObject& o, const char* key) { return json::readWhole(o.value(QLatin1String(key)), 0); }

QJsonObject entryFor(const QJsonObject& ledger, const QString& bill, const QJsonObject& holderOf) {
  QJsonObject e = ledger.value(bill).toObject();
  if (e.isEmpty()) {
    for (const char* k : {"holder", "customer_id", "phone", "id_no"}) e.insert(QLatin1String(k), holderOf.value(QLatin1String(k)));
    e.insert(QStringLiteral("applied"), 0);
    e.insert(QStringLiteral("refunded"), 0);
    e.insert(QStringLiteral("given_back"), false);
  }
  e.insert(QStringLiteral("at"), Clock::instance().nowMs());
  return e;
}

void trim(QJsonObject& ledger) {
  if (ledger.size() <= kLedgerBills) return;
  QList<QPair<qint64, QString>> ages;
  for (auto it = ledger.begin(); it != ledger.end(); ++it) ages.append({whole(it.value().toObject(), "at"), it.key()});
  std::sort(ages.begin(), ages.end());
  for (qsizetype i = 0; i < ages.size() - kLedgerBills; ++i) ledger.remove(ages.at(i).second);
}

QJsonObject refundEntry(const QJsonObject& e, const QString& bill, qint64 cents, const QString& state) {
  return {{QStringLiteral("ref"), money_moves::newReference()},
          {QStringLiteral("kind"), QStringLiteral("refill")},
          {QStringLiteral("refund"), true},
          {QStringLiteral("holder"), e.value(QStringLiteral("holder"))},
          {QStringLiteral("customer_id"), e.value(QStringLiteral("customer_id"))},
          {QStringLiteral("phone"), e.value(QStringLiteral("phone"))},
          {QStringLiteral("id_no"), e.value(QStringLiteral("id_no"))},
          {QStringLiteral("bill"), bill},
          {QStringLiteral("amount"), double(cents) / 100.0},
          {QStringLiteral("state"), state},
          {QStringLiteral("created_at"), Clock::instance().nowMs()}};
}

QJsonObject owedEntry(const QJsonObject& e, const QString& bill, qint64 cents) {
  return refundEntry(e, bill, cents, kOwed);
}

// A restored bill whose past is unknown here: what it is to take again is
// read from the passbook, and charged then. What the bill is worth when it
// was restored goes with it: the passbook shows only what it first took, and
// a bill lowered since (on another till, or before the ledger forgot it)
// takes less.
QJsonObject chargeToLearn(const QJsonObject& e, const QString& bill, const QJsonObject& holderOf) {
  QJsonObject entry = refundEntry(e, bill, 0, kLearn);
  entry.remove(QStringLiteral("refund"));
  entry.insert(QStringLiteral("kind"), QStringLiteral("pay"));
  if (holderOf.contains(QStringLiteral("worth"))) entry.insert(QStringLiteral("worth"), holderOf.value(QStringLiteral("worth")));
  return entry;
}
bool isToLearn(const QJsonObject& o, const QString& bill) {
  return str(o, "bill") == bill && str(o, "state") == kLearn;
}

// A bill charged before the ledger last lost it: what it took before is read
// from the passbook before anything of it is reckoned.
void markPastUnknown(QJsonObject& e) { e.insert(QStringLiteral("learn"), true); }
bool pastUnknown(const QJsonObject& e) { return e.value(QStringLiteral("learn")).toBool(); }

// The ledger and the journal in one write: a refund is never owed without
// being counted as given back, nor counted without being owed.
bool writeBoth(QJsonObject ledger, const QJsonArray& journal) {
  trim(ledger);
  auto prefs = PreferencesStore::instance();
  const QJsonObject both{{kLedger, ledger}, {kJournal, QString::fromUtf8(QJsonDocument(journal).toJson(QJsonDocument::Compact))}};
  if (prefs->setMany(both)) return true;
  TWARN(lcSync) << "Could not record a wallet refund: " << prefs->lastError();
  return false;
}

bool isPay(const QJsonObject& move) { return str(move, "kind") == QLatin1String("pay"); }

// What the bill, while live, is meant to take from the wallet; an entry
// written before this was kept counts what the back end applied.
qint64 dueOf(const QJsonObject& e) {
  return e.contains(QStringLiteral("due")) ? whole(e, "due") : whole(e, "applied");
}
void addDue(QJsonObject& e, qint64 cents) { e.insert(QStringLiteral("due"), dueOf(e) + cents); }

bool holdsRef(const QJsonArray& journal, const QString& ref) {
  for (const QJsonValue& v : journal)
    if (str(v.toObject(), "ref") == ref) return true;
  return false;
}

// The journal without the bill's refunds still owed; their cents are taken
// off `refunded`.
QJsonArray withoutOwed(const QJsonArray& journal, const QString& bill, qint64* refunded) {
  QJsonArray rest;
  for (const QJsonValue& v : journal) {
    const QJsonObject o = v.toObject();
    if (str(o, "bill") == bill && isRefund(o) && str(o, "state") == kOwed) {
      *refunded -= centsOf(o);
      continue;
    }
    rest.append(v);
  }
  return rest;
}

}  // namespace

QString claimKey(const QJsonObject& move) {
  return str(move, "holder") + QLatin1Char('|') + str(move, "bill") + QLatin1Char('|') +
         moneyText(move.value(QStringLiteral("amount")).toDouble());
}

QJsonObject holderOfBill(const OrderModel& bill) {
  const bool wallet = bill.paymentMode.value_or(QString()).compare(QLatin1String("Wallet"), Qt::CaseInsensitive) == 0 ||
                      bill.specialInstructions.value_or(QString()).contains(QLatin1String(" via Wallet on "));
  if (!wallet) return {};
  bool whole = false;
  const qint64 customerId = bill.customerId.trimmed().toLongLong(&whole);
  QJsonObject holder =
      holderFields(whole && customerId > 0 ? customerId : 0, QString(), bill.customerPhone.value_or(QString()).trimmed());
  holder.insert(QStringLiteral("worth"), paiseOf(bill.total));
  return holder;
}

QJsonObject holderFields(qint64 customerId, const QString& idNo, const QString& phone) {
  const QString holder = customerId > 0 ? QStringLiteral("c_") + QString::number(customerId)
                         : !phone.trimmed().isEmpty() ? QStringLiteral("p_") + phone.trimmed()
                                                      : QStringLiteral("i_") + idNo.trimmed().toLower();
  return {{QStringLiteral("holder"), holder},
          {QStringLiteral("customer_id"), customerId},
          {QStringLiteral("phone"), phone},
          {QStringLiteral("id_no"), idNo}};
}

bool isRefund(const QJsonObject& move) { return move.value(QStringLiteral("refund")).toBool(); }

qint64 centsOf(const QJsonObject& move) {
  return paiseOf(json::readReal(move.value(QStringLiteral("amount")), 0));
}

QJsonObject ledger() { return PreferencesStore::instance()->value(kLedger).toObject(); }

QJsonObject chargeMove(const QString& bill, const QJsonObject& holderOf, double amount, const QString& reference) {
  const qint64 customerId = whole(holderOf, "customer_id");
  const QString phone = str(holderOf, "phone");
  const QString idNo = str(holderOf, "id_no");
  QJsonObject body;
  if (customerId > 0) body.insert(QStringLiteral("customer_id"), customerId);
  if (!phone.isEmpty()) body.insert(QStringLiteral("phone"), phone);
  if (!idNo.isEmpty()) body.insert(QStringLiteral("id_no"), idNo);
  body.insert(QStringLiteral("amount"), amount);
  body.insert(QStringLiteral("bill_number"), bill);
  QJsonObject move = holderFields(customerId, idNo, phone);
  move.insert(QStringLiteral("ref"), reference.isEmpty() ? bill : reference);
  move.insert(QStringLiteral("kind"), QStringLiteral("pay"));
  move.insert(QStringLiteral("bill"), bill);
  move.insert(QStringLiteral("amount"), amount);
  move.insert(QStringLiteral("body"), body);
  move.insert(QStringLiteral("state"), QStringLiteral("queued"));
  move.insert(QStringLiteral("created_at"), Clock::instance().nowMs());
  return move;
}

bool journalCharge(const QJsonObject& payMove, bool addsToDue) {
  const auto journal = money_moves::entries(kJournal);
  if (!journal) return false;
  // Asked again under the same reference: it is on its way already.
  if (holdsRef(*journal, str(payMove, "ref"))) return true;
  QJsonArray rest = *journal;
  rest.append(payMove);
  QJsonObject all = ledger();
  const QString bill = str(payMove, "bill");
  if (!bill.isEmpty()) {
    const bool fresh = !all.contains(bill);
    QJsonObject e = entryFor(all, bill, payMove);
    // Only a bill's first charge (its reference is the bill) can be sure it has no past.
    if (fresh && str(payMove, "ref") != bill) markPastUnknown(e);
    e.insert(QStringLiteral("given_back"), false);
    if (addsToDue) addDue(e, centsOf(payMove));
    all.insert(bill, e);
  }
  return writeBoth(all, rest);
}

bool dropFromDue(const QJsonObject& payMove) {
  const QString bill = str(payMove, "bill");
  QJsonObject all = ledger();
  if (bill.isEmpty() || !all.contains(bill)) return true;
  QJsonObject e = all.value(bill).toObject();
  addDue(e, -centsOf(payMove));
  all.insert(bill, e);
  auto prefs = PreferencesStore::instance();
  if (prefs->setMany({{kLedger, all}})) return true;
  TWARN(lcSync) << "Could not record that bill " << bill << " left the wallet: " << prefs->lastError();
  return false;
}

void countApplied(QJsonObject& all, QJsonArray& rest, const QJsonObject& payMove) {
  const QString bill = str(payMove, "bill");
  if (bill.isEmpty()) return;
  const bool fresh = !all.contains(bill);
  QJsonObject e = entryFor(all, bill, payMove);
  if (fresh && str(payMove, "ref") != bill) markPastUnknown(e);
  const qint64 cents = centsOf(payMove);
  e.insert(QStringLiteral("applied"), whole(e, "applied") + cents);
  if (e.value(QStringLiteral("given_back")).toBool()) {
    // Applied after its bill was cancelled: it goes back too.
    rest.append(owedEntry(e, bill, cents));
    e.insert(QStringLiteral("refunded"), whole(e, "refunded") + cents);
  }
  all.insert(bill, e);
  trim(all);
}

bool isGivenBack(const QString& bill) { return ledger().value(bill).toObject().value(QStringLiteral("given_back")).toBool(); }

bool giveBack(const QString& bill, bool leavesWallet, const QJsonObject& holderOf) {
  if (bill.isEmpty()) return true;
  const auto journal = money_moves::entries(kJournal);
  if (!journal) return false;
  QJsonObject all = ledger();
  std::optional<QJsonObject> firstMove;
  for (const QJsonValue& v : *journal)
    if (!firstMove && str(v.toObject(), "bill") == bill && isPay(v.toObject())) firstMove = v.toObject();
  // A bill neither known here nor named a wallet bill has nothing to give back.
  const bool fresh = !all.contains(bill);
  if (fresh && !firstMove && holderOf.isEmpty()) return true;
  QJsonObject e = entryFor(all, bill, firstMove.value_or(holderOf));
  // Unknown here, and no first charge of it waiting: it may have taken from
  // the wallet before this till's record of it was cleared.
  if (fresh && !(firstMove && str(*firstMove, "ref") == bill)) markPastUnknown(e);
  if (e.value(QStringLiteral("given_back")).toBool()) {
    if (!leavesWallet || dueOf(e) == 0) return true;
    e.insert(QStringLiteral("due"), 0);
    if (pastUnknown(e)) e.insert(QStringLiteral("left_wallet"), true);
    all.insert(bill, e);
    return writeBoth(all, *journal);
  }
  const bool unknown = pastUnknown(e);
  qint64 refunded = whole(e, "refunded");
  // Refunds still owed are gathered into one below, unless the past is
  // unknown: then they stay as they are and the passbook tells the rest.
  QJsonArray rest = unknown ? *journal : withoutOwed(*journal, bill, &refunded);
  QJsonArray kept;
  bool waiting = false;
  for (const QJsonValue& v : std::as_const(rest)) {
    const QJsonObject o = v.toObject();
    // Never sent: withdrawn, so nothing is charged and nothing owed for it.
    if (str(o, "bill") == bill && isPay(o) && str(o, "state") == QLatin1String("queued") &&
        !money_moves::isSending(str(o, "ref")))
      continue;
    // Restored and cancelled again before the passbook was read: the
    // restore charged nothing, so nothing of it is to be learnt any more.
    if (isToLearn(o, bill) && !isRefund(o)) continue;
    waiting |= isToLearn(o, bill);
    kept.append(v);
  }
  if (unknown) {
    // What it owes waits for the passbook, listed meanwhile: never "nothing".
    if (!waiting) kept.append(refundEntry(e, bill, 0, kLearn));
    if (leavesWallet) e.insert(QStringLiteral("left_wallet"), true);
  } else {
    const qint64 owed = whole(e, "applied") - refunded;
    if (owed > 0) {
      kept.append(owedEntry(e, bill, owed));
      refunded += owed;
    }
    e.insert(QStringLiteral("refunded"), refunded);
  }
  e.insert(QStringLiteral("given_back"), true);
  if (leavesWallet) e.insert(QStringLiteral("due"), 0);
  all.insert(bill, e);
  if (!writeBoth(all, kept)) return false;
  // A charge refused at delivery was never taken: there is nothing left to charge.
  for (const NotDelivered& nd : not_delivered::all(QStringLiteral("wallet")))
    if (str(nd.body, "bill") == bill && isPay(nd.body)) not_delivered::resolve(QStringLiteral("wallet"), nd.key);
  return true;
}

bool takeBack(const QString& bill, const QJsonObject& holderOf) {
  QJsonObject all = ledger();
  QJsonObject e = all.value(bill).toObject();
  if (e.isEmpty()) return true;
  // Paid another way now: the restored bill takes nothing from the wallet.
  if (pastUnknown(e) && e.value(QStringLiteral("left_wallet")).toBool()) return true;
  // A bill whose past is unknown here may have been cancelled, and refunded,
  // before this till's record of it was cleared: only the passbook can tell.
  if (!pastUnknown(e) && !e.value(QStringLiteral("given_back")).toBool()) return true;
  const auto journal = money_moves::entries(kJournal);
  if (!journal) return false;
  if (pastUnknown(e)) {
    // Refunds never paid are withdrawn; what went back is read from the
    // passbook and charged again then, once however often it is restored.
    QJsonArray rest;
    bool marked = false;
    for (const QJsonValue& v : *journal) {
      const QJsonObject o = v.toObject();
      if (str(o, "bill") == bill && isRefund(o) && (str(o, "state") == kLearn || str(o, "state") == kOwed)) continue;
      marked |= isToLearn(o, bill);
      rest.append(v);
    }
    if (!marked) rest.append(chargeToLearn(e, bill, holderOf));
    e.insert(QStringLiteral("given_back"), false);
    all.insert(bill, e);
    return writeBoth(all, rest);
  }
  qint64 refunded = whole(e, "refunded");
  QJsonArray rest = withoutOwed(*journal, bill, &refunded);
  // What the holder has given for the bill now: applied and not given back,
  // and charges still on their way.
  qint64 held = whole(e, "applied") - refunded;
  std::optional<QJsonObject> lastPay;
  for (const QJsonValue& v : std::as_const(rest)) {
    const QJsonObject o = v.toObject();
    if (str(o, "bill") != bill || !isPay(o)) continue;
    held += centsOf(o);
    lastPay = o;
  }
  const qint64 missing = dueOf(e) - held;
  if (missing > 0) {
    // A refund paid, or a charge withdrawn, while the bill was cancelled:
    // the sale stands again, so the wallet pays it again.
    rest.append(chargeMove(bill, lastPay.value_or(e), double(missing) / 100.0, money_moves::newReference()));
  } else if (missing < 0) {
    // Lowered before it was cancelled: the lowering is still owed.
    rest.append(owedEntry(e, bill, -missing));
    refunded -= missing;
  }
  e.insert(QStringLiteral("refunded"), refunded);
  e.insert(QStringLiteral("given_back"), false);
  all.insert(bill, e);
  return writeBoth(all, rest);
}

namespace {

bool clearStep(const QString& bill) {
  QJsonObject all = ledger();
  QJsonObject e = all.value(bill).toObject();
  if (!e.contains(QStringLiteral("step"))) return true;
  e.remove(QStringLiteral("step"));
  all.insert(bill, e);
  return PreferencesStore::instance()->setMany({{kLedger, all}});
}

}  // namespace

void statusStepStarting(const QString& bill, const QString& status, const QJsonObject& holderOf) {
  QJsonObject all = ledger();
  // Only a wallet bill has money to follow its status.
  if (bill.isEmpty() || (!all.contains(bill) && holderOf.isEmpty())) return;
  const bool fresh = !all.contains(bill);
  QJsonObject e = entryFor(all, bill, holderOf);
  if (fresh) markPastUnknown(e);
  e.insert(QStringLiteral("step"), status.toLower());
  all.insert(bill, e);
  if (!PreferencesStore::instance()->setMany({{kLedger, all}}))
    TWARN(lcSync) << "Could not note the status step of bill " << bill;
}

void billStatusChanged(const QString& bill, const QString& status, bool stands, const QJsonObject& holderOf) {
  const QString s = status.toLower();
  bool written = true;
  if (stands && (s == QLatin1String("cancelled") || s == QLatin1String("returned") || s == kDeleted))
    written = giveBack(bill, false, holderOf);
  else if (stands && s == QLatin1String("completed"))
    written = takeBack(bill, holderOf);
  // Kept when the wallet's side could not be written, so the next start does it.
  if (written) written = clearStep(bill);
  if (!written) TWARN(lcSync) << "The wallet side of bill " << bill << " becoming " << status << " was not recorded";
}

void recoverStatusSteps() {
  const QJsonObject all = ledger();
  QHash<QString, QString> steps;
  for (auto it = all.begin(); it != all.end(); ++it) {
    const QString step = str(it.value().toObject(), "step");
    if (!step.isEmpty()) steps.insert(it.key(), step);
  }
  if (steps.isEmpty()) return;
  // The bills as this till stored them, with the status changes queued for
  // them: the status step stores both before it sends.
  const QSet<QString> bills(steps.keyBegin(), steps.keyEnd());
  const QHash<QString, QString> stored = storedBillStatuses(bills);
  for (auto it = steps.cbegin(); it != steps.cend(); ++it) {
    const bool reached =
        it.value() == kDeleted ? !stored.contains(it.key()) : stored.value(it.key()).toLower() == it.value();
    billStatusChanged(it.key(), it.value(), reached);
  }
}

qint64 heldCents(const QString& bill) {
  const QJsonObject e = ledger().value(bill).toObject();
  qint64 held = whole(e, "applied") - whole(e, "refunded");
  for (const QJsonValue& v : money_moves::entries(kJournal).value_or(QJsonArray())) {
    const QJsonObject o = v.toObject();
    if (str(o, "bill") == bill && isPay(o) && !isRefund(o)) held += centsOf(o);
  }
  return std::max<qint64>(held, 0);
}

bool owe(const QString& bill, const QJsonObject& holderOf, qint64 cents) {
  if (cents <= 0) return true;
  const auto journal = money_moves::entries(kJournal);
  if (!journal) return false;
  QJsonObject all = ledger();
  const bool fresh = !all.contains(bill);
  QJsonObject e = entryFor(all, bill, holderOf);
  if (fresh) markPastUnknown(e);
  QJsonArray rest = *journal;
  rest.append(owedEntry(e, bill, cents));
  e.insert(QStringLiteral("refunded"), whole(e, "refunded") + cents);
  addDue(e, -cents);
  all.insert(bill, e);
  return writeBoth(all, rest);
}

QList<QJsonObject> owedRefunds(const QString& bill) {
  QList<QJsonObject> out;
  for (const QJsonValue& v : money_moves::entries(kJournal).value_or(QJsonArray())) {
    const QJsonObject o = v.toObject();
    if (isRefund(o) && str(o, "state") == kOwed && (bill.isEmpty() || str(o, "bill") == bill)) out.append(o);
  }
  return out;
}

bool needsLearning(const QJsonObject& payMove) {
  const QString bill = str(payMove, "bill");
  if (bill.isEmpty()) return false;
  const QJsonObject e = ledger().value(bill).toObject();
  return e.isEmpty() ? str(payMove, "ref") != bill : pastUnknown(e);
}

QJsonObject entryOf(const QString& bill) { return ledger().value(bill).toObject(); }

namespace {

QList<QJsonObject> toLearn(bool refunds) {
  QList<QJsonObject> out;
  for (const QJsonValue& v : money_moves::entries(kJournal).value_or(QJsonArray()))
    if (str(v.toObject(), "state") == kLearn && isRefund(v.toObject()) == refunds) out.append(v.toObject());
  return out;
}

}  // namespace

QList<QJsonObject> refundsToLearn() { return toLearn(true); }
QList<QJsonObject> chargesToLearn() { return toLearn(false); }

bool learn(const QString& bill, const QJsonArray& entries, const QJsonObject& holderOf, const QString& leaving) {
  const auto journal = money_moves::entries(kJournal);
  if (!journal || bill.isEmpty()) return false;
  QJsonObject all = ledger();
  // What the journal holds of the bill: refunds not applied yet, charges not
  // sent yet; anything whose fate is open makes the passbook ambiguous.
  qint64 journaledBack = 0;
  qint64 pending = 0;
  std::optional<QJsonObject> waiting;
  std::optional<QJsonObject> restored;
  QSet<QString> chargedAgain;
  QJsonArray rest;
  for (const QJsonValue& v : *journal) {
    const QJsonObject o = v.toObject();
    if (str(o, "bill") != bill) {
      rest.append(v);
      continue;
    }
    const QString state = str(o, "state");
    if (state == kLearn) {
      (isRefund(o) ? waiting : restored) = o;
      continue;
    }
    const QString ref = str(o, "ref");
    const bool open = (state != QLatin1String("queued") && state != kOwed) || money_moves::isSending(ref) ||
                      money_moves::isKeptApplied(ref);
    if (open && ref != leaving) return false;
    if (isRefund(o)) {
      journaledBack += centsOf(o);
    } else if (isPay(o)) {
      pending += centsOf(o);
      chargedAgain.insert(str(o, "again_of"));
    }
    rest.append(v);
  }
  QJsonObject e = all.value(bill).toObject();
  if (e.isEmpty()) {
    // Set aside with the shop's work and back, its entry cleared meanwhile.
    e = entryFor(all, bill, waiting.value_or(restored.value_or(holderOf)));
    if (waiting) e.insert(QStringLiteral("given_back"), true);
  } else if (!pastUnknown(e) && !waiting && !restored) {
    return true;
  }
  for (const NotDelivered& nd : not_delivered::all(QStringLiteral("wallet")))
    if (str(nd.body, "bill") == bill && isPay(nd.body) && !chargedAgain.contains(nd.key)) pending += nd.amountCents;

  qint64 charged = 0;
  qint64 paidBack = 0;
  QHash<qint64, int> purchases;
  const QString refundNote = QStringLiteral("Refund of bill ") + bill;
  for (const QJsonValue& v : entries) {
    if (!v.isObject()) continue;
    const WalletTransaction t = WalletTransaction::fromJson(v.toObject());
    const qint64 cents = paiseOf(t.amount);
    if (!t.isRefill() && t.billNumber.value_or(QString()) == bill) {
      charged += cents;
      ++purchases[cents];
    } else if (t.isRefill() && t.notes.value_or(QString()).trimmed() == refundNote) {
      paidBack += cents;
    }
  }
  // What the bill holds on the wallet now, by the passbook and the journal.
  const qint64 held = std::max<qint64>(charged - paidBack - journaledBack, 0);
  const qint64 dueHere = whole(e, "due");
  e.insert(QStringLiteral("applied"), charged);
  if (e.value(QStringLiteral("given_back")).toBool()) {
    if (held > 0) rest.append(owedEntry(e, bill, held));
    e.insert(QStringLiteral("refunded"), paidBack + journaledBack + held);
    // Restored later, it takes again what it held (nothing when paid another way now).
    if (!e.value(QStringLiteral("left_wallet")).toBool()) e.insert(QStringLiteral("due"), dueHere + held);
  } else {
    qint64 due = held + pending;
    // Restored: the sale takes again what it is worth now, and what went
    // back while it was cancelled is missing from that; a bill lowered since
    // it was first charged is worth less than the passbook's charge.
    const qint64 worth =
        restored && restored->contains(QStringLiteral("worth")) ? std::min(whole(*restored, "worth"), charged) : charged;
    const qint64 wentBack = restored ? std::max<qint64>(worth - held, 0) : 0;
    if (wentBack > 0) {
      rest.append(chargeMove(bill, e, double(wentBack) / 100.0, money_moves::newReference()));
      due += wentBack;
    }
    e.insert(QStringLiteral("refunded"), paidBack + journaledBack);
    e.insert(QStringLiteral("due"), due);
  }
  e.remove(QStringLiteral("learn"));
  e.remove(QStringLiteral("left_wallet"));
  all.insert(bill, e);
  trim(all);

  // The purchases the passbook shows are matched to moves already: a move in
  // doubt is never confirmed by one of them.
  auto prefs = PreferencesStore::instance();
  QJsonObject claims = prefs->value(QLatin1String(kClaimsKey)).toObject();
  const QString prefix = str(e, "holder") + QLatin1Char('|') + bill + QLatin1Char('|');
  for (const QString& key : claims.keys())
    if (key.startsWith(prefix)) claims.remove(key);
  for (auto it = purchases.cbegin(); it != purchases.cend(); ++it)
    claims.insert(prefix + QString::number(double(it.key()) / 100.0, 'f', 2), it.value());
  const QJsonObject values{{kLedger, all},
                           {QLatin1String(kClaimsKey), claims},
                           {kJournal, QString::fromUtf8(QJsonDocument(rest).toJson(QJsonDocument::Compact))}};
  if (prefs->setMany(values)) return true;
  TWARN(lcSync) << "Could not record what the passbook says of bill " << bill << ": " << prefs->lastError();
  return false;
}

QJsonObject refundBody(qint64 walletId, qint64 customerId, const QJsonObject& owed) {
  return {{QStringLiteral("wallet_id"), walletId},
          {QStringLiteral("customer_id"), customerId},
          {QStringLiteral("amount"), owed.value(QStringLiteral("amount"))},
          {QStringLiteral("payment_mode"), QStringLiteral("Refund")},
          {QStringLiteral("authorized_by"), QStringLiteral("Accountant")},
          {QStringLiteral("notes"), QStringLiteral("Refund of bill ") + str(owed, "bill")}};
}

}  // namespace tallimor::wallet_refunds
