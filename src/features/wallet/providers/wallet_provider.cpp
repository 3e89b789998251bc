#include "features/wallet/providers/wallet_provider.h"

#include "core/database/database_helper.h"
#include "core/database/sql_support.h"
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/store_headers.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/state/provider_container.h"
#include "core/state/shop_session.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "core/utils/paise.h"
#include "features/orders/models/order_model.h"
#include "features/orders/providers/orders_provider.h"
#include "features/wallet/providers/money_moves.h"
#include "features/wallet/providers/refills_taken.h"
#include "features/wallet/providers/wallet_lists.h"
#include "features/wallet/providers/wallet_refunds.h"

#include <QJsonArray>
#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QUrlQuery>
#include <cmath>
#include <exception>

namespace tallimor {
namespace {

const QString kJournal = QLatin1String(money_moves::kWalletKey);
const QString kClaimsKey = QLatin1String(wallet_refunds::kClaimsKey);
// In a payment's journal entry: the purchases of its bill and amount on the
// passbook right before it went out.
const QString kPurchasesBefore = QStringLiteral("purchases_before");

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The customers of this device whose phone, name, ID / roll number or card
// code holds `text` (ASCII letters in either case), newest first, at most
// `limit`, and how many match in all. SQLite filters, so a key costs the
// rows that match rather than every customer; a typed % or _ is a character.
struct LocalCustomerHits {
  QList<QVariantMap> rows;
  qsizetype total = 0;
};
QCoro::Task<LocalCustomerHits> localCustomersMatching(QString text, int limit) {
  const QSqlDatabase db = co_await DatabaseHelper::instance().database();
  QString escaped = text.trimmed();
  escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
      .replace(QLatin1Char('%'), QStringLiteral("\\%"))
      .replace(QLatin1Char('_'), QStringLiteral("\\_"));
  const QString like = QLatin1Char('%') + escaped + QLatin1Char('%');
  const QString where = QStringLiteral(
      " FROM customers WHERE mobile_number LIKE ? ESCAPE '\\' OR full_name LIKE ? ESCAPE '\\'"
      " OR trim(id_no) LIKE ? ESCAPE '\\' OR rfid_qr_code LIKE ? ESCAPE '\\'");
  const QVariantList values{like, like, like, like};
  LocalCustomerHits hits;
  const QList<QVariantMap> counted = sql::select(db, QStringLiteral("SELECT COUNT(*) AS n") + where, values);
  hits.total = counted.isEmpty() ? 0 : counted.first().value(QStringLiteral("n")).toLongLong();
  QVariantList limited = values;
  limited << std::max(limit, 0);
  hits.rows = sql::select(db, QStringLiteral("SELECT *") + where + QStringLiteral(" ORDER BY created_at DESC LIMIT ?"), limited);
  co_return hits;
}

// The wallet rows of these customers or of these ID / roll numbers.
QCoro::Task<QList<QVariantMap>> localWalletsOf(QList<qint64> customerIds, QStringList idNos) {
  const QSqlDatabase db = co_await DatabaseHelper::instance().database();
  if (customerIds.isEmpty() && idNos.isEmpty()) co_return QList<QVariantMap>();
  QStringList tests;
  QVariantList values;
  if (!customerIds.isEmpty()) {
    tests << QStringLiteral("customer_id IN (") + QStringList(customerIds.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                 QLatin1Char(')');
    for (qint64 id : customerIds) values << id;
  }
  if (!idNos.isEmpty()) {
    tests << QStringLiteral("lower(id_no) IN (") + QStringList(idNos.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                 QLatin1Char(')');
    for (const QString& idNo : idNos) values << idNo.toLower();
  }
  co_return sql::select(db,
                        QStringLiteral("SELECT * FROM wallets WHERE ") + tests.join(QStringLiteral(" OR ")) +
                            QStringLiteral(" ORDER BY last_transaction_at DESC, id DESC"),
                        values);
}
QString passwordKey(const QString& ref) { return QStringLiteral("wallet_refill_password_") + ref; }

QVariantMap succeeded(const QJsonValue& body) {
  return {{QStringLiteral("success"), true}, {QStringLiteral("data"), body.toVariant()}};
}
QVariantMap failed(const QVariant& error) { return {{QStringLiteral("success"), false}, {QStringLiteral("error"), error}}; }
QVariantMap pending(const QString& ref) {
  return {{QStringLiteral("success"), true},
          {QStringLiteral("pending"), true},
          {QStringLiteral("data"), QVariantMap{{QStringLiteral("reference"), ref}}}};
}

ApiClient::Headers headersFor(const QString& ref) {
  ApiClient::Headers h = storeAuthHeaders();
  h.insert(write_key::headerFor(ref));
  return h;
}

// The back end's `error` of a failed answer, else the client's message, else `fallback`.
QVariant errorOf(const ApiException& e, const QString& fallback) {
  const QJsonValue error = e.response.data.isObject() ? e.response.data.toObject().value(QStringLiteral("error"))
                                                      : QJsonValue();
  if (!error.isUndefined() && !error.isNull()) return error.toVariant();
  return e.message.isEmpty() ? fallback : e.message;
}

// The purchases of one bill and amount that the journal has matched to moves
// already, so that a move in doubt is never matched to another's movement.
using wallet_refunds::claimKey;
int claimed(const QJsonObject& move) {
  return PreferencesStore::instance()->value(kClaimsKey).toObject().value(claimKey(move)).toInt();
}

// The reference of a refused move made again: the same whatever press or
// restart makes it, so a repeat finds the first one and charges nothing.
QString againRef(const QString& key) { return key + QStringLiteral("/again"); }

// The wallet's entry on the "Not delivered" list under `key`, when it is a move of `kind`.
std::optional<NotDelivered> listedMove(const QString& key, QLatin1String kind) {
  for (const NotDelivered& e : not_delivered::all(QStringLiteral("wallet")))
    if (e.key == key) return e.body.value(QStringLiteral("kind")).toString() == kind ? std::optional(e) : std::nullopt;
  return std::nullopt;
}

bool onCredit(const std::optional<OrderModel>& bill) {
  return bill && bill->paymentMode.value_or(QString()).compare(QLatin1String("Credit"), Qt::CaseInsensitive) == 0;
}

QString holderText(const QJsonObject& move) {
  for (const char* k : {"phone", "id_no"}) {
    const QString t = move.value(QLatin1String(k)).toString().trimmed();
    if (!t.isEmpty()) return t;
  }
  const qint64 customerId = json::readWhole(move.value(QStringLiteral("customer_id")), 0);
  if (customerId > 0) return QStringLiteral("customer %1").arg(customerId);
  return QStringLiteral("wallet %1").arg(json::readWhole(move.value(QStringLiteral("wallet_id")), 0));
}

// A move refused after the till was told it would be delivered: the bill was
// handed over as paid, so a person must charge it again or move it to credit.
// False when the list could not be written; the move then stays in the journal.
bool listRefusal(const QJsonObject& move, const QString& why, int status) {
  TWARN(lcSync) << "Wallet " << move.value(QStringLiteral("kind")).toString() << " "
                << move.value(QStringLiteral("ref")).toString() << " refused: " << why;
  const bool refill = move.value(QStringLiteral("kind")).toString() == QLatin1String("refill");
  NotDelivered entry;
  entry.queue = QStringLiteral("wallet");
  entry.key = move.value(QStringLiteral("ref")).toString();
  entry.what = refill ? QStringLiteral("Refill for %1").arg(holderText(move))
                      : QStringLiteral("Bill %1 for %2").arg(move.value(QStringLiteral("bill")).toString(), holderText(move));
  entry.amountCents = paiseOf(json::readReal(move.value(QStringLiteral("amount")), 0));
  entry.reason = why;
  entry.status = status;
  entry.at = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs());
  entry.body = move;
  entry.body.remove(QStringLiteral("state"));
  return not_delivered::add(entry);
}

void forget(const QJsonObject& move) {
  const QString ref = move.value(QStringLiteral("ref")).toString();
  money_moves::remove(kJournal, ref);
  if (move.value(QStringLiteral("kind")).toString() == QLatin1String("refill"))
    SecretStore::instance()->remove(passwordKey(ref));
}

// A move the back end refused for good leaves the journal; a refill taken at
// this till leaves the day's money in the same write, as it never reached the wallet.
void forgetRefused(const QJsonObject& move) {
  if (move.value(QStringLiteral("kind")).toString() != QLatin1String("refill") || wallet_refunds::isRefund(move)) {
    forget(move);
    return;
  }
  const QString ref = move.value(QStringLiteral("ref")).toString();
  if (refills_taken::dropWith(kJournal, ref)) SecretStore::instance()->remove(passwordKey(ref));
}

// A refund the back end refused stays owed, without its password, and says why.
void owedAgain(QJsonObject move, const QString& why) {
  const QString ref = move.value(QStringLiteral("ref")).toString();
  SecretStore::instance()->remove(passwordKey(ref));
  move.insert(QStringLiteral("state"), wallet_refunds::kOwed);
  move.insert(QStringLiteral("reason"), why);
  money_moves::replaceIf(kJournal, QStringLiteral("sending"), move);
}

// An applied move leaves the journal; a payment's purchase is claimed in the
// same write, so a run ending in between can neither resend it nor let its
// purchase confirm another move.
bool settle(const QJsonObject& move) {
  const QString ref = move.value(QStringLiteral("ref")).toString();
  if (move.value(QStringLiteral("kind")).toString() != QLatin1String("pay")) {
    forget(move);
    if (money_moves::find(kJournal, ref)) {
      money_moves::keepApplied(ref);
      return false;
    }
    money_moves::dropApplied(ref);
    return true;
  }
  auto prefs = PreferencesStore::instance();
  QJsonObject claims = prefs->value(kClaimsKey).toObject();
  claims.insert(claimKey(move), claims.value(claimKey(move)).toInt() + 1);
  QJsonArray rest;
  for (const QJsonValue& v : money_moves::entries(kJournal).value_or(QJsonArray()))
    if (v.toObject().value(QStringLiteral("ref")).toString() != ref) rest.append(v);
  // What the bill holds on the wallet is counted in the same write, so a
  // refund can neither miss it nor count it twice.
  QJsonObject ledger = wallet_refunds::ledger();
  wallet_refunds::countApplied(ledger, rest, move);
  const QJsonObject both{{kClaimsKey, claims},
                         {QLatin1String(wallet_refunds::kLedgerKey), ledger},
                         {kJournal, QString::fromUtf8(QJsonDocument(rest).toJson(QJsonDocument::Compact))}};
  if (!prefs->setMany(both)) {
    // The back end has it: until the write succeeds this run neither sends nor counts it again.
    TWARN(lcSync) << "Could not record an applied wallet move: " << prefs->lastError();
    money_moves::keepApplied(ref);
    return false;
  }
  money_moves::dropApplied(ref);
  return true;
}

bool sameHolder(const WalletCustomer& w, const QJsonObject& move) {
  const qint64 customerId = json::readWhole(move.value(QStringLiteral("customer_id")), 0);
  const qint64 walletId = json::readWhole(move.value(QStringLiteral("wallet_id")), 0);
  if (customerId > 0) return w.customerId == customerId;
  if (walletId > 0) return w.id == walletId;
  const QString phone = move.value(QStringLiteral("phone")).toString().trimmed();
  if (!phone.isEmpty()) return w.customerPhone.trimmed() == phone;
  const QString idNo = move.value(QStringLiteral("id_no")).toString().trimmed();
  return !idNo.isEmpty() && w.idNo.trimmed().compare(idNo, Qt::CaseInsensitive) == 0;
}

// Why no holder on the list is the one the move names.
QString noHolderWhy(const QJsonObject& move) {
  const qint64 customerId = json::readWhole(move.value(QStringLiteral("customer_id")), 0);
  const qint64 walletId = json::readWhole(move.value(QStringLiteral("wallet_id")), 0);
  const QString phone = move.value(QStringLiteral("phone")).toString().trimmed();
  const QString idNo = move.value(QStringLiteral("id_no")).toString().trimmed();
  if (customerId > 0) return QStringLiteral("no wallet holder is customer %1").arg(customerId);
  if (walletId > 0) return QStringLiteral("no wallet holder has wallet %1").arg(walletId);
  if (!phone.isEmpty()) return QStringLiteral("no wallet holder has phone ") + phone;
  if (!idNo.isEmpty()) return QStringLiteral("no wallet holder has ID ") + idNo;
  return QStringLiteral("the bill names no wallet holder");
}

QJsonObject paymentMove(const QString& billNumber, qint64 customerId, const QString& idNo, const QString& phone,
                        double amount, const QString& reference) {
  return wallet_refunds::chargeMove(billNumber, wallet_refunds::holderFields(customerId, idNo, phone), amount, reference);
}

QJsonObject refillMove(qint64 walletId, qint64 customerId, double amount, const QString& paymentMode,
                       const QString& notes) {
  const QJsonObject body{{QStringLiteral("wallet_id"), walletId},
                         {QStringLiteral("customer_id"), customerId},
                         {QStringLiteral("amount"), amount},
                         {QStringLiteral("payment_mode"), paymentMode},
                         {QStringLiteral("authorized_by"), QStringLiteral("Accountant")},
                         {QStringLiteral("notes"), notes}};
  const QString holder = customerId > 0 ? QStringLiteral("c_") + QString::number(customerId)
                                        : QStringLiteral("w_") + QString::number(walletId);
  return {{QStringLiteral("ref"), money_moves::newReference()},
          {QStringLiteral("kind"), QStringLiteral("refill")},
          {QStringLiteral("holder"), holder},
          {QStringLiteral("customer_id"), customerId},
          {QStringLiteral("wallet_id"), walletId},
          {QStringLiteral("amount"), amount},
          {QStringLiteral("body"), body},
          {QStringLiteral("state"), QStringLiteral("queued")},
          {QStringLiteral("created_at"), Clock::instance().nowMs()}};
}

// The refill body with the password, keys in the back end's documented order.
QJsonObject refillBody(const QJsonObject& body, const QString& password) {
  QJsonObject out;
  for (const char* k : {"wallet_id", "customer_id", "amount"}) out.insert(QLatin1String(k), body.value(QLatin1String(k)));
  out.insert(QStringLiteral("password"), password);
  for (const char* k : {"payment_mode", "authorized_by", "notes"}) out.insert(QLatin1String(k), body.value(QLatin1String(k)));
  return out;
}

// The local row an activation writes: the found row's id and money, if any.
QVariantMap activationRow(const std::optional<QVariantMap>& found, qint64 customerId, const QString& idNo,
                          const QString& name, const QString& phone) {
  auto real = [&](const char* key, const char* alternative) {
    if (!found) return 0.0;
    return json::readReal(found->value(QLatin1String(key)))
        .value_or(alternative ? json::readReal(found->value(QLatin1String(alternative))).value_or(0) : 0);
  };
  QVariantMap row{{QStringLiteral("customer_id"), customerId},
                  {QStringLiteral("id_no"), idNo},
                  {QStringLiteral("customer_name"), name},
                  {QStringLiteral("customer_phone"), phone},
                  {QStringLiteral("available_balance"), real("balance_after", "available_balance")},
                  {QStringLiteral("balance_after"), real("balance_after", "available_balance")},
                  {QStringLiteral("total_recharged"), real("total_recharged", nullptr)},
                  {QStringLiteral("total_spent"), real("total_spent", nullptr)}};
  // The wallet's id is the back end's to give: a customer id in its place
  // would make a later refill or freeze reach another holder's wallet.
  if (found && !found->value(QStringLiteral("id")).isNull()) row.insert(QStringLiteral("id"), found->value(QStringLiteral("id")));
  return row;
}

QJsonObject activationBody(qint64 customerId, const QString& idNo, const QString& name, const QString& phone) {
  return {{QStringLiteral("customer_id"), customerId},
          {QStringLiteral("id_no"), idNo},
          {QStringLiteral("name"), name},
          {QStringLiteral("phone"), phone}};
}

// The bill as a credit bill owing what the wallet did not take: the wallet's
// part is written as a part payment, in place of one an earlier move wrote,
// so moving the bill again (or after a lost answer) never counts it twice.
QJsonObject creditCopyOf(const OrderModel& order, qint64 heldCents) {
  QStringList kept;
  for (const QString& segment : order_tags::segments(order.specialInstructions.value_or(QString())))
    if (!(segment.startsWith(order_tags::kPartialPayment) && segment.contains(QLatin1String(" via Wallet on "))))
      kept << segment;
  std::optional<QString> text;
  if (!kept.isEmpty()) text = kept.join(QStringLiteral(" | "));
  if (heldCents > 0) {
    const double held = double(heldCents) / 100.0;
    const double rest = double(paiseOf(order.total) - heldCents) / 100.0;
    text = order_tags::appendPartialPayment(text, held, QStringLiteral("Wallet"),
                                            QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs()), rest);
    if (kept.isEmpty()) text = text->mid(3);  // no empty segment before the first
  }
  QJsonObject out = order.toJson();
  out.insert(QStringLiteral("payment_mode"), QStringLiteral("Credit"));
  out.insert(QStringLiteral("special_instructions"), text ? QJsonValue(*text) : QJsonValue());
  return out;
}

QJsonObject freezeBody(qint64 walletId, bool freeze) {
  return {{QStringLiteral("wallet_id"), walletId}, {QStringLiteral("freeze"), freeze}};
}

}  // namespace

struct WalletNotifier::Sent {
  money_moves::Outcome outcome = money_moves::Outcome::Doubt;
  QJsonValue body;
  QVariant error;
  int status = 0;
};

WalletNotifier::WalletNotifier(std::shared_ptr<ApiClient> api, BillLookup billOf)
    : StateNotifier(AsyncValue<QList<WalletCustomer>>::loading()),
      api_(std::move(api)),
      billOf_(std::move(billOf)),
      reload_([this] { return loadOnce(); }) {
  recoverInterruptedMoves();
  dropChargedAgain();
  wallet_refunds::recoverStatusSteps();
  fetchWallets();
}

void WalletNotifier::recoverInterruptedMoves() {
  // A refill cut off mid-request cannot be looked up: a person says.
  money_moves::recoverInterrupted(kJournal, [](const QJsonObject& move) {
    return move.value(QStringLiteral("kind")).toString() == QLatin1String("refill") ? QStringLiteral("unconfirmed")
                                                                                     : QStringLiteral("doubt");
  });
}

void WalletNotifier::dropChargedAgain() {
  // A run stopped after a "Charge again" was saved and before its entry left
  // the list: the charge is on its way, so the entry goes now.
  for (const QJsonValue& v : money_moves::entries(kJournal).value_or(QJsonArray())) {
    const QString of = v.toObject().value(QStringLiteral("again_of")).toString();
    if (!of.isEmpty()) not_delivered::resolve(QStringLiteral("wallet"), of);
  }
}

std::optional<OrderModel> WalletNotifier::billNamed(const QString& number) const {
  return billOf_ ? billOf_(number) : std::nullopt;
}

QCoro::Task<void> WalletNotifier::fetchWallets() { co_await reload_.run(); }

// Only a move known not to have reached the back end changes the balance it
// gave; one that may have reached it is shown beside, never counted.
QList<WalletCustomer> WalletNotifier::withOpenMoves(QList<WalletCustomer> list) const {
  const auto moves = money_moves::entries(kJournal);
  if (!moves) return list;
  for (const QJsonValue& v : *moves) {
    const QJsonObject move = v.toObject();
    if (money_moves::isKeptApplied(move.value(QStringLiteral("ref")).toString())) continue;
    const double amount = json::readReal(move.value(QStringLiteral("amount")), 0);
    const bool refill = move.value(QStringLiteral("kind")).toString() == QLatin1String("refill");
    const QString phase = move.value(QStringLiteral("state")).toString();
    // A refund nobody has paid yet moves nothing.
    if (phase == wallet_refunds::kOwed || phase == wallet_refunds::kLearn) continue;
    const bool unsent = phase == QLatin1String("queued");
    for (WalletCustomer& w : list) {
      if (!sameHolder(w, move)) continue;
      if (!unsent) {
        (refill ? w.unconfirmedRefills : w.doubtfulPayments) += amount;
      } else if (refill) {
        w.availableBalance += amount;
        w.totalRecharged += amount;
      } else {
        w.availableBalance -= amount;
        w.totalSpent += amount;
      }
      break;
    }
  }
  return list;
}

QCoro::Task<void> WalletNotifier::loadOnce() {
  QPointer<WalletNotifier> self(this);
  setState(AsyncValue<QList<WalletCustomer>>::loading());
  std::shared_ptr<ApiClient> api = api_;
  DatabaseHelper& db = DatabaseHelper::instance();
  QString failure;
  std::optional<QList<WalletCustomer>> backend;
  try {
    const ApiResponse r = co_await api->get(QStringLiteral("/api/wallet"), {}, storeAuthHeaders());
    QList<WalletCustomer> list;
    for (const QJsonValue& v : wallet_lists::listOf(r.data))
      if (v.isObject()) list.append(WalletCustomer::fromJson(v.toObject()));
    backend = std::move(list);
  } catch (const std::exception& e) {
    failure = describe(e);
  }
  if (!self) co_return;
  if (backend) {
    QSet<qint64> ids;
    for (const WalletCustomer& w : *backend) ids.insert(w.id);
    backendIds_ = ids;
    QList<QVariantMap> rows;
    try {
      rows = co_await db.getWallets();
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "The local wallets could not be read: " << describe(e);
    }
    QList<WalletCustomer> merged = wallet_lists::merge(*backend, rows);
    QList<QVariantMap> save;
    save.reserve(merged.size());
    for (const WalletCustomer& w : merged) save.append(w.toMap());
    try {
      co_await db.saveWallets(save);
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "The local wallets could not be saved: " << describe(e);
    }
    if (self) setState(AsyncValue<QList<WalletCustomer>>::data(withOpenMoves(std::move(merged))));
    co_return;
  }
  try {
    const QList<QVariantMap> rows = co_await db.getWallets();
    QList<WalletCustomer> list;
    for (const QVariantMap& row : rows) list.append(WalletCustomer::fromJson(QJsonObject::fromVariantMap(row)));
    if (self) setState(AsyncValue<QList<WalletCustomer>>::data(withOpenMoves(std::move(list))));
  } catch (const std::exception&) {
    if (self) setState(AsyncValue<QList<WalletCustomer>>::error(failure));
  }
}

QCoro::Task<QList<QJsonObject>> WalletNotifier::searchCustomers(QString query) {
  QPointer<WalletNotifier> self(this);
  const QString q = query.trimmed();
  if (q.isEmpty()) co_return QList<QJsonObject>();
  const quint64 ticket = ++searchTicket_;
  // One in flight: a later search waits for it, and only the newest waiting one runs.
  while (self && searching_) {
    co_await qCoro(&searchDone_, &Pulse::fired);
    if (!self || ticket != searchTicket_) co_return QList<QJsonObject>();
  }
  if (!self) co_return QList<QJsonObject>();
  searching_ = true;
  std::shared_ptr<ApiClient> api = api_;
  QList<QJsonObject> hits;
  try {
    QUrlQuery params;
    params.addQueryItem(QStringLiteral("q"), q);
    const ApiResponse r = co_await api->get(QStringLiteral("/api/wallet/search"), params, storeAuthHeaders());
    for (const QJsonValue& v : wallet_lists::listOf(r.data))
      if (v.isObject()) hits.append(v.toObject());
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Wallet search falls back to the local customers: " << describe(e);
  }
  // The store may have gone with its shop while the answer travelled.
  if (!self) co_return hits;
  localHitsMore_ = 0;
  if (hits.isEmpty()) hits = co_await searchLocalCustomers(q);
  if (!self) co_return hits;
  searching_ = false;
  searchDone_.fire();
  co_return hits;
}

QCoro::Task<QList<QJsonObject>> WalletNotifier::searchLocalCustomers(QString query) {
  QPointer<WalletNotifier> self(this);
  try {
    // The store filters: a key costs the rows that match, not every customer.
    const LocalCustomerHits found = co_await localCustomersMatching(query, kLocalHitsShown);
    const QList<QVariantMap>& customers = found.rows;
    const qsizetype total = found.total;
    QList<qint64> ids;
    QStringList idNos;
    for (const QVariantMap& row : customers) {
      ids << json::readWhole(row.value(QStringLiteral("id"))).value_or(0);
      const QString idNo = row.value(QStringLiteral("id_no")).toString().trimmed();
      if (!idNo.isEmpty()) idNos << idNo;
    }
    const QList<QVariantMap> wallets = co_await localWalletsOf(ids, idNos);
    if (self) self->localHitsMore_ = std::max<qsizetype>(0, total - customers.size());
    co_return wallet_lists::searchLocal(customers, wallets, query);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "The local wallet search failed: " << describe(e);
  }
  if (self) self->localHitsMore_ = 0;
  co_return QList<QJsonObject>();
}

bool WalletNotifier::listed(qint64 walletId) const {
  if (walletId <= 0) return false;
  return !backendIds_ || backendIds_->contains(walletId);
}

QCoro::Task<QVariantMap> WalletNotifier::processPayment(QString billNumber, std::optional<qint64> customerId,
                                                        QString idNo, QString phone, double amount,
                                                        QString reference) {
  const QJsonObject move = paymentMove(billNumber, customerId.value_or(0), idNo, phone, amount, reference);
  if (!wallet_refunds::journalCharge(move, true)) co_return failed(QStringLiteral("Wallet payment failed"));
  co_return co_await runMove(move);
}

QCoro::Task<QVariantMap> WalletNotifier::refillWallet(qint64 walletId, qint64 customerId, double amount,
                                                      QString password, QString paymentMode, QString notes) {
  // A holder the back end has not listed has no wallet there to refill.
  if (!listed(walletId)) co_return failed(QStringLiteral("Refill failed"));
  const QJsonObject move = refillMove(walletId, customerId, amount, paymentMode, notes);
  const QString ref = move.value(QStringLiteral("ref")).toString();
  // The password never reaches the journal or a log: it waits in the secret store.
  if (!SecretStore::instance()->write(passwordKey(ref), password)) co_return failed(QStringLiteral("Refill failed"));
  // Its day's money counts it from the write that journals it.
  if (!refills_taken::journalWith(kJournal, move, paymentMode)) {
    SecretStore::instance()->remove(passwordKey(ref));
    co_return failed(QStringLiteral("Refill failed"));
  }
  co_return co_await runMove(move);
}

QCoro::Task<WalletNotifier::Sent> WalletNotifier::send(QJsonObject move, bool atDelivery) {
  const QString ref = move.value(QStringLiteral("ref")).toString();
  const bool refill = move.value(QStringLiteral("kind")).toString() == QLatin1String("refill");
  QJsonObject body = move.value(QStringLiteral("body")).toObject();
  const QString from = move.value(QStringLiteral("state")).toString();
  QPointer<WalletNotifier> self(this);
  const ShopSession shop;
  Sent sent;
  // A charge of a bill whose past is unknown here leaves only once the
  // passbook told what the bill took before (a move in doubt comes here only
  // once its look-up found it not applied, so it is not among them).
  bool learnt = true;
  if (!refill && wallet_refunds::needsLearning(move))
    learnt = co_await learnBill(move.value(QStringLiteral("bill")).toString(), move, ref);
  if (!learnt) {
    sent.outcome = money_moves::Outcome::NotSent;
    sent.error = QStringLiteral("The wallet's passbook could not be read");
    co_return sent;
  }
  if (!self) {
    sent.outcome = money_moves::Outcome::NotSent;
    co_return sent;
  }
  bool taken = false;
  if (refill || from == QLatin1String("sending") || money_moves::isSending(ref) || money_moves::isKeptApplied(ref)) {
    taken = money_moves::startSending(kJournal, ref, from);
  } else {
    // The passbook right before the payment leaves, kept with it: a lost
    // answer is judged later by whether its purchases grew from here.
    const Purchases before = co_await purchasesLike(move);
    if (!self || before.unreachable || shop.left()) {
      // Its own request could not have reached the back end either.
      sent.outcome = money_moves::Outcome::NotSent;
      co_return sent;
    }
    if (before.count)
      move.insert(kPurchasesBefore, *before.count);
    else
      move.remove(kPurchasesBefore);
    taken = money_moves::startSendingAs(kJournal, from, move);
  }
  if (!taken) {
    sent.outcome = money_moves::Outcome::Busy;
    co_return sent;
  }
  sent = co_await exchange(move, body);
  if (shop.left()) {
    // The journal went aside with the move marked as on its way: the shop's
    // next sign-in looks it up. Nothing of the answer is the next shop's.
    money_moves::endSending(ref);
    co_return sent;
  }
  switch (sent.outcome) {
    case money_moves::Outcome::Applied:
      noteSettled(settle(move));
      break;
    case money_moves::Outcome::Refused:
      if (wallet_refunds::isRefund(move)) {
        // Still owed to the holder: it waits to be paid again, with the reason.
        owedAgain(move, sent.error.toString());
        break;
      }
      // A charge of a bill given back meanwhile: nothing is left to charge.
      if (wallet_refunds::isGivenBack(move.value(QStringLiteral("bill")).toString()) && !refill) {
        forget(move);
        break;
      }
      // Refused at the till, the cashier reads it there; later, it waits on the Wallets screen.
      if (!atDelivery || listRefusal(move, sent.error.toString(), sent.status)) forgetRefused(move);
      break;
    case money_moves::Outcome::NotSent:
      money_moves::setState(kJournal, ref, QStringLiteral("queued"));
      break;
    case money_moves::Outcome::Doubt:
      money_moves::setState(kJournal, ref, refill ? QStringLiteral("unconfirmed") : QStringLiteral("doubt"));
      break;
    case money_moves::Outcome::Busy:
      break;
  }
  money_moves::endSending(ref);
  co_return sent;
}

QCoro::Task<WalletNotifier::Sent> WalletNotifier::exchange(QJsonObject move, QJsonObject body) {
  std::shared_ptr<ApiClient> api = api_;
  const QString ref = move.value(QStringLiteral("ref")).toString();
  const bool refill = move.value(QStringLiteral("kind")).toString() == QLatin1String("refill");
  Sent sent;
  if (refill) {
    const SecretRead password = SecretStore::instance()->read(passwordKey(ref));
    if (password.unreadable()) {
      sent.outcome = money_moves::Outcome::NotSent;
      sent.error = QStringLiteral("Refill failed");
      co_return sent;
    }
    if (!password.found()) {
      sent.outcome = money_moves::Outcome::Refused;
      sent.error = QStringLiteral("The refill's password is no longer stored");
      co_return sent;
    }
    body = refillBody(body, password.value);
  }
  const QString path = refill ? QStringLiteral("/api/wallet/refill") : QStringLiteral("/api/wallet/pay");
  const QString fallback = refill ? QStringLiteral("Refill failed") : QStringLiteral("Payment failed");
  try {
    const ApiResponse r = co_await api->post(path, body, {}, headersFor(ref));
    sent.body = r.data;
    sent.status = r.statusCode;
    const QJsonObject o = r.data.toObject();
    const bool ok = refill ? (r.data.isObject() || r.data.isArray()) && !o.contains(QStringLiteral("error"))
                           : o.value(QStringLiteral("success")).toBool();
    if (ok && r.statusCode == 200) {
      sent.outcome = money_moves::Outcome::Applied;
    } else if (r.statusCode == 200) {
      sent.outcome = money_moves::Outcome::Refused;
      const QJsonValue error = o.value(QStringLiteral("error"));
      sent.error = error.isUndefined() || error.isNull() ? QVariant(fallback) : error.toVariant();
    } else {
      // Taken, but not with the answer that says so: looked up before another try.
      sent.outcome = money_moves::Outcome::Doubt;
    }
  } catch (const ApiException& e) {
    sent.outcome = money_moves::outcomeOf(e);
    sent.status = e.statusCode();
    sent.error = errorOf(e, refill ? QStringLiteral("Refill failed") : QStringLiteral("Wallet payment failed"));
  } catch (const std::exception& e) {
    sent.outcome = money_moves::Outcome::Doubt;
    sent.error = describe(e);
  }
  co_return sent;
}

QCoro::Task<QVariantMap> WalletNotifier::runMove(QJsonObject move) {
  QPointer<WalletNotifier> self(this);
  const QString ref = move.value(QStringLiteral("ref")).toString();
  const bool refill = move.value(QStringLiteral("kind")).toString() == QLatin1String("refill");
  // Another move of the same holder goes first; this one follows in the next pass.
  if (!money_moves::isFirstOfHolder(kJournal, ref)) {
    if (self) co_await fetchWallets();
    co_return pending(ref);
  }
  const ShopSession shop;
  const Sent sent = co_await send(move);
  if (shop.left()) {
    if (sent.outcome == money_moves::Outcome::Applied) co_return succeeded(sent.body);
    co_return failed(sent.outcome == money_moves::Outcome::Refused ? sent.error : QVariant(ShopSession::leftText()));
  }
  switch (sent.outcome) {
    case money_moves::Outcome::Applied:
      if (refill && sent.body.isObject() && !sent.body.toObject().isEmpty()) {
        try {
          co_await DatabaseHelper::instance().saveWallets(QList<QVariantMap>() << sent.body.toObject().toVariantMap());
        } catch (const std::exception& e) {
          TWARN(lcDatabase) << "The refilled wallet could not be saved locally: " << describe(e);
        }
      }
      if (self) co_await fetchWallets();
      co_return succeeded(sent.body);
    case money_moves::Outcome::Refused:
      co_return failed(sent.error);
    case money_moves::Outcome::NotSent:
    case money_moves::Outcome::Doubt:
    case money_moves::Outcome::Busy:
      break;
  }
  if (self) co_await fetchWallets();
  co_return pending(ref);
}

QCoro::Task<WalletNotifier::Passbook> WalletNotifier::passbookOf(QJsonObject move) {
  QPointer<WalletNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  qint64 walletId = json::readWhole(move.value(QStringLiteral("wallet_id")), 0);
  const qint64 customerId = json::readWhole(move.value(QStringLiteral("customer_id")), 0);
  Passbook out;
  out.why = QStringLiteral("the passbook could not be read");
  // A holder known by phone or ID number is found in the holders' list.
  if (walletId <= 0 && customerId <= 0 && !state().hasData()) co_await fetchWallets();
  if (!self) co_return out;
  if (walletId <= 0 && customerId <= 0) {
    if (!state().hasData()) {
      out.why = QStringLiteral("the wallet holders could not be read");
      co_return out;
    }
    if (const auto holder = holderNamedBy(move)) walletId = holder->id;
  }
  if (walletId <= 0 && customerId <= 0) {
    out.why = noHolderWhy(move);
    co_return out;
  }
  QUrlQuery query;
  if (walletId > 0) query.addQueryItem(QStringLiteral("wallet_id"), QString::number(walletId));
  if (customerId > 0) query.addQueryItem(QStringLiteral("customer_id"), QString::number(customerId));
  try {
    const ApiResponse r = co_await api->get(QStringLiteral("/api/wallet/transactions"), query, storeAuthHeaders());
    if (!r.data.isArray() && !(r.data.isObject() && r.data.toObject().value(QStringLiteral("data")).isArray()))
      co_return out;
    out.entries = wallet_lists::listOf(r.data);
  } catch (const ApiException& e) {
    TWARN(lcSync) << "A wallet passbook could not be read - " << describe(e);
    out.unreachable = e.neverSent;
  } catch (const std::exception& e) {
    TWARN(lcSync) << "A wallet passbook could not be read - " << describe(e);
  }
  co_return out;
}

QCoro::Task<WalletNotifier::Purchases> WalletNotifier::purchasesLike(QJsonObject move) {
  const Passbook passbook = co_await passbookOf(move);
  Purchases out;
  out.unreachable = passbook.unreachable;
  if (!passbook.entries) co_return out;
  const QString bill = move.value(QStringLiteral("bill")).toString();
  const double amount = json::readReal(move.value(QStringLiteral("amount")), 0);
  int found = 0;
  for (const QJsonValue& v : *passbook.entries) {
    if (!v.isObject()) continue;
    const WalletTransaction t = WalletTransaction::fromJson(v.toObject());
    if (!t.isRefill() && t.billNumber.value_or(QString()) == bill && std::abs(t.amount - amount) < 0.005) ++found;
  }
  out.count = found;
  co_return out;
}

QCoro::Task<bool> WalletNotifier::learnBill(QString bill, QJsonObject holderOf, QString leaving, QString* why) {
  QJsonObject of = wallet_refunds::entryOf(bill);
  if (of.isEmpty()) of = holderOf;
  const ShopSession shop;
  const Passbook passbook = co_await passbookOf(of);
  if (!passbook.entries) {
    if (why) *why = passbook.why;
    co_return false;
  }
  co_return shop.holds() && wallet_refunds::learn(bill, *passbook.entries, holderOf, leaving);
}

QCoro::Task<std::optional<bool>> WalletNotifier::appliedAlready(QJsonObject move) {
  const Purchases now = co_await purchasesLike(move);
  if (!now.count) {
    TWARN(lcSync) << "A wallet move in doubt waits: its passbook could not be read";
    co_return std::nullopt;
  }
  // Judged by whether the purchases grew from the passbook as it stood right
  // before the payment went out. The till's own count of the purchases it
  // matched can be behind the back end (another till charged the same bill)
  // or ahead of it, and would then drop a payment that never arrived or pay
  // one twice; it judges only a payment that went out without that reading.
  if (const auto before = json::readWhole(move.value(kPurchasesBefore))) co_return *now.count > *before;
  co_return *now.count > claimed(move);
}

QCoro::Task<void> WalletNotifier::deliverPendingMoves() {
  QPointer<WalletNotifier> self(this);
  if (delivering_) co_return;
  const auto moves = money_moves::entries(kJournal);
  if (!moves || moves->isEmpty()) co_return;
  delivering_ = true;
  // The journal went aside with a shop that left meanwhile: what is left of
  // the pass would write into the next shop's.
  const ShopSession shop;
  QSet<QString> blocked;
  bool changed = false;
  for (const QJsonValue& v : *moves) {
    if (!self) co_return;
    if (shop.left()) break;
    QJsonObject move = v.toObject();
    const QString holder = move.value(QStringLiteral("holder")).toString();
    const QString ref = move.value(QStringLiteral("ref")).toString();
    if (ref.isEmpty() || blocked.contains(holder)) continue;
    if (money_moves::isKeptApplied(ref)) {
      // Applied already: only its removal from the journal is tried again.
      changed |= noteSettled(settle(move));
      continue;
    }
    if (money_moves::isSending(ref)) {
      blocked.insert(holder);
      continue;
    }
    QString state = move.value(QStringLiteral("state")).toString();
    const bool refill = move.value(QStringLiteral("kind")).toString() == QLatin1String("refill");
    if (state == QLatin1String("sending")) {
      // Out before, and nobody carries it now: looked up, never sent again as it is.
      state = refill ? QStringLiteral("unconfirmed") : QStringLiteral("doubt");
      money_moves::setState(kJournal, ref, state);
      move.insert(QStringLiteral("state"), state);
    }
    if (refill && state == QLatin1String("doubt")) {
      // A passbook cannot tell one refill from another: a person says.
      state = QStringLiteral("unconfirmed");
      money_moves::setState(kJournal, ref, state);
      changed = true;
    }
    if (state == wallet_refunds::kLearn) {
      // An amount only the passbook tells: it waits while that cannot be
      // read, saying why on the Wallets screen, and holds up nobody.
      QString why;
      const QString bill = move.value(QStringLiteral("bill")).toString();
      if (co_await learnBill(bill, move, {}, &why)) {
        changed = true;
      } else if (!why.isEmpty() && why != move.value(QStringLiteral("reason")).toString()) {
        move.insert(QStringLiteral("reason"), why);
        changed |= money_moves::replaceIf(kJournal, wallet_refunds::kLearn, move);
      }
      continue;
    }
    if (state == QLatin1String("unconfirmed") || state == wallet_refunds::kOwed) continue;
    if (state == QLatin1String("doubt")) {
      const std::optional<bool> applied = co_await appliedAlready(move);
      if (shop.left()) break;
      if (!applied) {
        blocked.insert(holder);
        continue;
      }
      if (*applied) {
        noteSettled(settle(move));
        changed = true;
        continue;
      }
    }
    if (!refill && wallet_refunds::isGivenBack(move.value(QStringLiteral("bill")).toString())) {
      // Its bill was cancelled before this charge was taken: it is withdrawn, never sent.
      money_moves::remove(kJournal, ref);
      changed = true;
      continue;
    }
    const Sent sent = co_await send(move, true);
    switch (sent.outcome) {
      case money_moves::Outcome::Applied:
      case money_moves::Outcome::Refused:
        changed = true;
        break;
      case money_moves::Outcome::NotSent:
      case money_moves::Outcome::Doubt:
      case money_moves::Outcome::Busy:
        blocked.insert(holder);
        break;
    }
  }
  if (!self) co_return;
  delivering_ = false;
  if (changed && shop.holds()) co_await fetchWallets();
}

QList<QJsonObject> WalletNotifier::unconfirmedMoves() const {
  QList<QJsonObject> out;
  for (const QJsonValue& v : money_moves::entries(kJournal).value_or(QJsonArray())) {
    QJsonObject o = v.toObject();
    if (o.value(QStringLiteral("state")).toString() == QLatin1String("unconfirmed")) out.append(o);
  }
  return out;
}

void WalletNotifier::resolveUnconfirmed(const QString& ref, bool applied) {
  const auto move = money_moves::find(kJournal, ref);
  // A second answer, or one from a banner older than the journal, changes nothing.
  if (!move || move->value(QStringLiteral("state")).toString() != QLatin1String("unconfirmed")) return;
  if (applied) {
    noteSettled(settle(*move));
  } else {
    money_moves::setState(kJournal, ref, QStringLiteral("queued"));
  }
  fetchWallets();
}

bool WalletNotifier::noteSettled(bool written) {
  journalProblem_ = money_moves::keptApplied().isEmpty()
                        ? QString()
                        : QStringLiteral("Applied wallet moves could not be recorded on this device; retrying.");
  return written;
}

QList<NotDelivered> WalletNotifier::refusedMoves() const {
  QList<NotDelivered> out;
  for (const NotDelivered& e : not_delivered::all(QStringLiteral("wallet"))) {
    // A bill on credit now was moved there, whatever became of the answer.
    const bool pay = e.body.value(QStringLiteral("kind")).toString() == QLatin1String("pay");
    if (pay && onCredit(billNamed(e.body.value(QStringLiteral("bill")).toString()))) continue;
    out.append(e);
  }
  return out;
}

QCoro::Task<QVariantMap> WalletNotifier::chargeAgain(QString key) {
  QPointer<WalletNotifier> self(this);
  const std::optional<NotDelivered> entry = listedMove(key, QLatin1String("pay"));
  if (!entry) co_return failed(QStringLiteral("Nothing to charge"));
  if (resolving_.contains(key)) co_return failed(QStringLiteral("This bill is being moved to credit"));
  const QJsonObject old = entry->body;
  const QString bill = old.value(QStringLiteral("bill")).toString();
  if (onCredit(billNamed(bill))) {
    letGo(key);
    co_return failed(QStringLiteral("Bill %1 is on credit already").arg(bill));
  }
  // Not the refused reference, which would only meet its refusal again, but
  // one made from it: a repeat of this charge is the same move.
  const QString ref = againRef(key);
  if (money_moves::find(kJournal, ref)) {
    not_delivered::resolve(QStringLiteral("wallet"), key);
    emit changed();
    co_return pending(ref);
  }
  QJsonObject move = paymentMove(bill, json::readWhole(old.value(QStringLiteral("customer_id")), 0),
                                 old.value(QStringLiteral("id_no")).toString(), old.value(QStringLiteral("phone")).toString(),
                                 json::readReal(old.value(QStringLiteral("amount")), 0), ref);
  move.insert(QStringLiteral("again_of"), key);
  // Journaled and off the list in one step, so a second press finds nothing to charge.
  // In place of the refused charge: the bill asks no more of the wallet than before.
  if (!wallet_refunds::journalCharge(move, false)) co_return failed(QStringLiteral("Wallet payment failed"));
  if (!not_delivered::resolve(QStringLiteral("wallet"), key)) {
    money_moves::remove(kJournal, move.value(QStringLiteral("ref")).toString());
    co_return failed(QStringLiteral("Wallet payment failed"));
  }
  const QVariantMap result = co_await runMove(move);
  if (!result.value(QStringLiteral("success")).toBool()) listRefusal(move, result.value(QStringLiteral("error")).toString(), 0);
  if (self) emit changed();
  co_return result;
}

QCoro::Task<QVariantMap> WalletNotifier::sendRefillAgain(QString key, QString password) {
  QPointer<WalletNotifier> self(this);
  const std::optional<NotDelivered> entry = listedMove(key, QLatin1String("refill"));
  if (!entry) co_return failed(QStringLiteral("Nothing to send again"));
  const QString ref = againRef(key);
  if (money_moves::find(kJournal, ref)) {
    not_delivered::resolve(QStringLiteral("wallet"), key);
    emit changed();
    co_return pending(ref);
  }
  // The refill as it was taken at the till, its money back in its day.
  QJsonObject move = entry->body;
  move.insert(QStringLiteral("ref"), ref);
  move.insert(QStringLiteral("state"), QStringLiteral("queued"));
  move.insert(QStringLiteral("again_of"), key);
  const QString mode = move.value(QStringLiteral("body")).toObject().value(QStringLiteral("payment_mode")).toString();
  if (!SecretStore::instance()->write(passwordKey(ref), password)) co_return failed(QStringLiteral("Refill failed"));
  // Journaled, then off the list: a run stopped in between drops the entry
  // at the next start (`dropChargedAgain`), so it is never sent twice.
  if (!refills_taken::journalWith(kJournal, move, mode)) {
    SecretStore::instance()->remove(passwordKey(ref));
    co_return failed(QStringLiteral("Refill failed"));
  }
  if (!not_delivered::resolve(QStringLiteral("wallet"), key)) {
    if (refills_taken::dropWith(kJournal, ref)) SecretStore::instance()->remove(passwordKey(ref));
    co_return failed(QStringLiteral("Refill failed"));
  }
  if (self) emit changed();
  const ShopSession shop;
  QVariantMap result = co_await runMove(move);
  // Refused again, it waits on the list once more; a shop that left took it aside on its way.
  if (!result.value(QStringLiteral("success")).toBool() && !shop.left() &&
      listRefusal(move, result.value(QStringLiteral("error")).toString(), 0))
    result.insert(QStringLiteral("listed_as"), ref);
  if (self) emit changed();
  co_return result;
}

QList<QJsonObject> WalletNotifier::refundsOwed() const { return wallet_refunds::owedRefunds(); }

QList<QJsonObject> WalletNotifier::refundsToLearn() const { return wallet_refunds::refundsToLearn(); }

QList<QJsonObject> WalletNotifier::chargesToLearn() const { return wallet_refunds::chargesToLearn(); }

std::optional<WalletCustomer> WalletNotifier::holderNamedBy(const QJsonObject& move) const {
  for (const WalletCustomer& w : state().valueOrNull().value_or(QList<WalletCustomer>()))
    if (sameHolder(w, move)) return w;
  return std::nullopt;
}

QString WalletNotifier::whyUnpayable(const QJsonObject& owed) const {
  if (!state().hasData()) return {};
  const auto holder = holderNamedBy(owed);
  if (!holder) return noHolderWhy(owed);
  if (!listed(holder->id)) return QStringLiteral("the holder's wallet is not on the server's list");
  return {};
}

bool WalletNotifier::settleByHand(const QString& ref) {
  const auto move = money_moves::find(kJournal, ref);
  const QString state = move ? move->value(QStringLiteral("state")).toString() : QString();
  // A refund already on its way is the back end's to settle now.
  if (state != wallet_refunds::kLearn && !(state == wallet_refunds::kOwed && wallet_refunds::isRefund(*move))) return false;
  money_moves::remove(kJournal, ref);
  const bool gone = !money_moves::find(kJournal, ref);
  emit changed();
  return gone;
}

QCoro::Task<QVariantMap> WalletNotifier::payRefund(QString ref, QString password) {
  const auto owed = money_moves::find(kJournal, ref);
  if (!owed || !wallet_refunds::isRefund(*owed) || owed->value(QStringLiteral("state")).toString() != wallet_refunds::kOwed)
    co_return failed(QStringLiteral("This refund is already paid or being paid"));
  const std::optional<WalletCustomer> holder = holderNamedBy(*owed);
  if (!holder || !listed(holder->id))
    co_return failed(QStringLiteral("The holder's wallet is not on the server's list yet; refresh and try again"));
  QJsonObject move = *owed;
  move.remove(QStringLiteral("reason"));
  move.insert(QStringLiteral("wallet_id"), holder->id);
  move.insert(QStringLiteral("customer_id"), holder->customerId);
  move.insert(QStringLiteral("body"), wallet_refunds::refundBody(holder->id, holder->customerId, *owed));
  move.insert(QStringLiteral("state"), QStringLiteral("queued"));
  if (!SecretStore::instance()->write(passwordKey(ref), password)) co_return failed(QStringLiteral("Refund failed"));
  // Only an owed refund becomes a refill: a second press finds it on its way.
  if (!money_moves::replaceIf(kJournal, wallet_refunds::kOwed, move)) {
    SecretStore::instance()->remove(passwordKey(ref));
    co_return failed(QStringLiteral("This refund is already paid or being paid"));
  }
  emit changed();
  co_return co_await runMove(move);
}

QCoro::Task<QVariantMap> WalletNotifier::moveToCredit(QString key, OrdersNotifier& orders) {
  QPointer<WalletNotifier> self(this);
  std::optional<QJsonObject> move;
  for (const NotDelivered& e : not_delivered::all(QStringLiteral("wallet")))
    if (e.key == key) move = e.body;
  if (!move || move->value(QStringLiteral("kind")).toString() != QLatin1String("pay"))
    co_return failed(QStringLiteral("Nothing to move to credit"));
  if (resolving_.contains(key)) co_return failed(QStringLiteral("This bill is already being moved to credit"));
  const QString bill = move->value(QStringLiteral("bill")).toString();
  std::optional<OrderModel> order;
  const auto listed = orders.state();
  for (const OrderModel& o : listed.valueOrNull().value_or(QList<OrderModel>()))
    if (o.orderNumber == bill) order = o;
  if (!order) co_return failed(QStringLiteral("Bill %1 is not in the bills list").arg(bill));

  resolving_.insert(key);
  // What the wallet took stays taken: only the rest of the bill is owed on
  // credit, so a bill whose past is unknown here reads its passbook first.
  bool learnt = true;
  if (wallet_refunds::needsLearning(*move)) learnt = co_await learnBill(bill, *move);
  if (!learnt) {
    if (self) resolving_.remove(key);
    co_return failed(QStringLiteral("The wallet's passbook could not be read; try again"));
  }
  if (!self) co_return failed(QStringLiteral("Wallet closed"));
  const qint64 held = wallet_refunds::heldCents(bill);
  std::optional<QString> error;
  if (held < paiseOf(order->total)) error = co_await orders.updateFullOrder(order->id, creditCopyOf(*order, held));
  if (!self) co_return failed(QStringLiteral("Wallet closed"));
  resolving_.remove(key);
  if (error) co_return failed(*error);
  if (!letGo(key)) co_return failed(QStringLiteral("The list could not be saved"));
  co_return QVariantMap{{QStringLiteral("success"), true}};
}

bool WalletNotifier::letGo(const QString& key) {
  std::optional<QJsonObject> body;
  for (const NotDelivered& e : not_delivered::all(QStringLiteral("wallet")))
    if (e.key == key) body = e.body;
  // Paid another way now: a restore of its bill must not charge it to the wallet.
  bool done = !body || wallet_refunds::dropFromDue(*body);
  done = done && not_delivered::resolve(QStringLiteral("wallet"), key);
  emit changed();
  return done;
}

QCoro::Task<QVariantMap> WalletNotifier::activateWalletCustomer(qint64 customerId, QString idNo, QString name,
                                                                QString phone) {
  QPointer<WalletNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  // A local id is this device's only: the back end would open the wallet on
  // whichever customer holds that number, or on none.
  if (customerId <= 0) co_return failed(kActivationWaitsForCustomer);
  QJsonValue body;
  try {
    const QJsonObject request = activationBody(customerId, idNo, name, phone);
    body = (co_await api->post(QStringLiteral("/api/wallet/activate"), request, {}, storeAuthHeaders())).data;
  } catch (const ApiException& e) {
    co_return failed(errorOf(e, QStringLiteral("Wallet activation failed")).toString());
  } catch (const std::exception& e) {
    co_return failed(describe(e));
  }
  // Listed only once the back end took it: a holder row written before the
  // answer would stay listed, also after a restart, for a wallet that was refused.
  try {
    const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getWallets();
    std::optional<QVariantMap> found;
    for (const QVariantMap& row : rows) {
      if (row.value(QStringLiteral("customer_id")).toString() == QString::number(customerId) ||
          (!phone.isEmpty() && row.value(QStringLiteral("customer_phone")).toString() == phone)) {
        found = row;
        break;
      }
    }
    const QVariantMap row = activationRow(found, customerId, idNo, name, phone);
    co_await DatabaseHelper::instance().saveWallets(QList<QVariantMap>() << row);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "The activated wallet could not be saved locally: " << describe(e);
  }
  if (self) co_await fetchWallets();
  co_return succeeded(body);
}

QCoro::Task<QList<WalletTransaction>> WalletNotifier::fetchTransactions(qint64 customerId, qint64 walletId) {
  std::shared_ptr<ApiClient> api = api_;
  QList<WalletTransaction> list;
  try {
    QUrlQuery query;
    if (walletId > 0) query.addQueryItem(QStringLiteral("wallet_id"), QString::number(walletId));
    if (customerId > 0) query.addQueryItem(QStringLiteral("customer_id"), QString::number(customerId));
    const ApiResponse r = co_await api->get(QStringLiteral("/api/wallet/transactions"), query, storeAuthHeaders());
    for (const QJsonValue& v : wallet_lists::listOf(r.data))
      if (v.isObject()) list.append(WalletTransaction::fromJson(v.toObject()));
    co_return list;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "The passbook falls back to the local movements: " << describe(e);
  }
  try {
    const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getWalletTransactions(customerId, walletId);
    for (const QVariantMap& row : rows) list.append(WalletTransaction::fromJson(QJsonObject::fromVariantMap(row)));
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "The local movements could not be read: " << describe(e);
  }
  co_return list;
}

QCoro::Task<QVariantMap> WalletNotifier::toggleFreeze(bool freeze, qint64 walletId) {
  QPointer<WalletNotifier> self(this);
  if (!listed(walletId)) co_return failed(QStringLiteral("This wallet is not known to the server yet"));
  std::shared_ptr<ApiClient> api = api_;
  QJsonValue body;
  try {
    body = (co_await api->post(QStringLiteral("/api/wallet/toggle-freeze"),
                               freezeBody(walletId, freeze),
                               {}, storeAuthHeaders()))
               .data;
  } catch (const std::exception& e) {
    co_return failed(describe(e));
  }
  if (self) co_await fetchWallets();
  co_return succeeded(body);
}

const Provider<WalletNotifier> walletProvider{
    QStringLiteral("walletProvider"), [](ProviderContainer& ref) {
      ProviderContainer* container = &ref;
      // The bills as the bills list has them, when it is open; never opened for this.
      auto billOf = [container](const QString& number) -> std::optional<OrderModel> {
        if (number.isEmpty() || !container->exists(ordersProvider)) return std::nullopt;
        const auto state = container->read(ordersProvider).state();
        for (const OrderModel& o : state.valueOrNull().value_or(QList<OrderModel>()))
          if (o.orderNumber == number) return o;
        return std::nullopt;
      };
      return std::make_shared<WalletNotifier>(ref.readShared(apiClientProvider), billOf);
    }};

}  // namespace tallimor
