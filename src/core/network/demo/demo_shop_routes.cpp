/*
 * Serves the shop's everyday records from lists in DemoDatabase, so a change made by one request
 * is seen by the next. addShopRoutes appends rows that pair a path and its methods with a handler;
 * the handler reads the call, works on the stored lists and returns a status with JSON. Expected
 * refusals come back as 4xx answers, while a body of the wrong shape throws DemoStoreError to
 * whoever dispatched the call. Wallet sums are worked out in whole cents and stored as decimal
 * amounts.
 */
#include "core/network/demo/demo_database.h"
#include "core/network/demo/demo_routing.h"
#include "core/utils/paise.h"

#include <QJsonArray>
#include <cmath>

namespace tallimor::demo {

// Names kept in their own namespace: the unity build puts this file beside
// other route tables with helpers of the same names.
namespace shop_routes {

using Answer = std::optional<DemoAnswer>;

const QString kWallets = QStringLiteral("wallets");
const QString kWalletMoves = QStringLiteral("wallet_transactions");
const QString kSections = QStringLiteral("settings_sections");
const QString kHoldOrders = QStringLiteral("hold_orders");
const QString kClients = QStringLiteral("clients");
const QString kClientProducts = QStringLiteral("client_products");
const QString kShopProfile = QStringLiteral("shop_profile");
const QString kTableLayout = QStringLiteral("table_layout");
const QString kTaskMarks = QStringLiteral("task_marks");
// The most entries the sync log holds, the newest one included.
constexpr qsizetype kSyncLogKept = 50;

DemoAnswer okWith(const QJsonValue& data) { return {200, data}; }
DemoAnswer createdWith(const QJsonValue& data) { return {201, data}; }
DemoAnswer refusal(int status, const QString& why) { return {status, QJsonObject{{QStringLiteral("error"), why}}}; }
QJsonObject said(const QString& text) { return {{QStringLiteral("message"), text}}; }

// Only a missing or null body counts as empty. A list or a plain text still throws through
// bodyMap, so a malformed request is not taken for one without fields.
QJsonObject bodyOrEmpty(const DemoCall& c) {
  return c.body.isUndefined() || c.body.isNull() ? QJsonObject() : c.bodyMap();
}

// Throws instead of reading another shape as an empty list, because the caller overwrites a whole
// table with the result.
QJsonArray bodyList(const DemoCall& c) {
  if (!c.body.isArray()) throw DemoStoreError(QStringLiteral("The request body is not a JSON list"));
  return c.body.toArray();
}

// Compares the whole path, so "/api/wallet" does not also take "/api/wallet/pay" and the order of
// such rows does not matter. The text is captured by copy to outlive the argument.
std::function<bool(const DemoCall&)> pathIs(const QString& path) {
  return [path](const DemoCall& c) { return c.path == path; };
}

// A whole number from a number or a text; nullopt for anything else.
std::optional<qint64> idOf(const QJsonValue& v) {
  if (const auto n = DemoDatabase::wholeNumber(v)) return n;
  // Ids may arrive as text, so " 12 " and 12 name the same record.
  if (v.isString()) return parseWholeNumber(v.toString().trimmed());
  return std::nullopt;
}

// An amount in whole cents; nullopt for what is not a finite number.
std::optional<qint64> centsOf(const QJsonValue& v) {
  double d = 0;
  bool read = v.isDouble();
  if (read) d = v.toDouble();
  else if (v.isString()) d = v.toString().trimmed().toDouble(&read);
  // Besides unreadable text this turns away infinities and NaN. The bound keeps the result exact:
  // 1e13 units are 1e15 cents, which fits qint64 and stays below 2^53, the limit for exact whole
  // numbers in a double.
  if (!read || !std::isfinite(d) || std::abs(d) > 1e13) return std::nullopt;
  return paiseOf(d);
}

// Back from cents to the decimal amount the records carry: 1250 becomes 12.5.
double units(qint64 cents) { return double(cents) / 100.0; }

// A list with one record per `key` value: the new record replaces an old one
// with the same value, or is added with a new id.
QJsonObject upsertBy(const QString& table, const QStringList& keys, QJsonObject record) {
  QJsonArray list = DemoDatabase::getList(table);
  for (qsizetype i = 0; i < list.size(); ++i) {
    const QJsonObject old = list.at(i).toObject();
    bool same = true;
    // Values are compared as JSON, type included, so 5 and "5" are different keys. A key missing
    // on both sides counts as equal, and with no keys at all the first record matches.
    for (const QString& k : keys) same = same && old.value(k) == record.value(k);
    if (!same) continue;
    // The stored id wins over one sent in the record, so references to it stay valid. Apart from
    // the id, nothing of the old record is kept: this replaces, it does not merge.
    record.insert(QStringLiteral("id"), old.value(QStringLiteral("id")));
    list.replace(i, record);
    DemoDatabase::saveList(table, list);
    return record;
  }
  return DemoDatabase::insert(table, record);
}

// ---- Wallets ----

std::optional<QJsonObject> walletFor(const QJsonObject& body) {
  // A body may name the wallet in four ways, and one that fits is enough. The list is read in
  // stored order and the first wallet that meets a test is returned; the tests are not ranked
  // against each other.
  const auto walletId = idOf(body.value(QStringLiteral("wallet_id")));
  const auto customerId = idOf(body.value(QStringLiteral("customer_id")));
  const QString phone = body.value(QStringLiteral("phone")).toString().trimmed();
  const QString idNo = body.value(QStringLiteral("id_no")).toString().trimmed();
  for (const QJsonValue& v : DemoDatabase::getList(kWallets)) {
    const QJsonObject w = v.toObject();
    // Zero or negative ids and empty texts are ignored as clues. Otherwise a body without a phone
    // would match the first wallet that has none, and two unreadable ids, both nullopt, would
    // compare equal.
    if ((walletId && *walletId > 0 && idOf(w.value(QStringLiteral("id"))) == walletId) ||
        (customerId && *customerId > 0 && idOf(w.value(QStringLiteral("customer_id"))) == customerId) ||
        (!phone.isEmpty() && w.value(QStringLiteral("customer_phone")).toString() == phone) ||
        (!idNo.isEmpty() && w.value(QStringLiteral("id_no")).toString().compare(idNo, Qt::CaseInsensitive) == 0))
      return w;
  }
  return std::nullopt;
}

// The flag counts as set when it is true or the number 1. Other forms, such as the text "1", leave
// the wallet usable.
bool frozen(const QJsonObject& w) {
  const QJsonValue f = w.value(QStringLiteral("is_frozen"));
  return (f.isBool() && f.toBool()) || (f.isDouble() && f.toDouble() == 1);
}

// Moves a wallet's balance by `cents` (a refill up, a payment down), writes
// the passbook line and answers the wallet as it is afterwards.
QJsonObject moveBalance(QJsonObject wallet, qint64 cents, const QJsonObject& body, const DemoCall& c) {
  // Needs a wallet with a whole-number id and an amount other than zero; readMove has already
  // turned zero away. Example: a balance of 100.00 and a payment of 25.50 give before 10000, cents
  // -2550 and after 7450, stored as 74.5.
  const qint64 id = *idOf(wallet.value(QStringLiteral("id")));
  // A missing or unreadable balance counts as zero, so a first refill works on a wallet that has
  // no amount yet.
  const qint64 before = centsOf(wallet.value(QStringLiteral("available_balance"))).value_or(0);
  const qint64 after = before + cents;
  const bool refill = cents > 0;
  const QString totalKey = refill ? QStringLiteral("total_recharged") : QStringLiteral("total_spent");
  // Refills and payments have separate running totals. The size of the move is added without its
  // sign, so a payment raises total_spent as a refill raises total_recharged.
  const qint64 total = centsOf(wallet.value(totalKey)).value_or(0) + std::abs(cents);
  const QJsonObject changes{{QStringLiteral("available_balance"), units(after)},
                            {totalKey, units(total)},
                            {QStringLiteral("last_transaction_at"), c.now},
                            {QStringLiteral("last_transaction_amount"), units(std::abs(cents))},
                            {QStringLiteral("last_transaction_type"), refill ? QStringLiteral("REFILL") : QStringLiteral("PAYMENT")}};
  DemoDatabase::update(kWallets, id, changes);
  // The passbook line keeps the balance on both sides of the move, so the history can be read
  // without recomputing it. The amount has no sign; the type tells the direction.
  QJsonObject line{{QStringLiteral("wallet_id"), id},
                   {QStringLiteral("customer_id"), wallet.value(QStringLiteral("customer_id"))},
                   {QStringLiteral("type"), refill ? QStringLiteral("REFILL") : QStringLiteral("PAYMENT")},
                   {QStringLiteral("amount"), units(std::abs(cents))},
                   {QStringLiteral("balance_before"), units(before)},
                   {QStringLiteral("balance_after"), units(after)},
                   {QStringLiteral("created_at"), c.now}};
  // These details are copied only when the caller sent them, so a field that was left out stays
  // absent from the line.
  for (const char* k : {"payment_mode", "bill_number", "authorized_by", "notes"})
    if (body.contains(QLatin1String(k))) line.insert(QLatin1String(k), body.value(QLatin1String(k)));
  DemoDatabase::insert(kWalletMoves, line);
  // Read again because the local copy still holds the old balance; that copy serves only if the
  // record cannot be found. balance_after is added to the answer alone and is not stored on the
  // wallet.
  QJsonObject now = DemoDatabase::find(kWallets, id).value_or(wallet);
  now.insert(QStringLiteral("balance_after"), units(after));
  return now;
}

// The wallet a move names and its amount in cents, or the refusal that stops it.
struct WalletMove {
  QJsonObject wallet;
  qint64 cents = 0;
  // When this is set, the wallet and the cents are still at their defaults and must not be used,
  // so callers test it first.
  std::optional<DemoAnswer> refused;
};

WalletMove readMove(const QJsonObject& body) {
  WalletMove move;
  const auto wallet = walletFor(body);
  const auto cents = centsOf(body.value(QStringLiteral("amount")));
  // The order decides which refusal is seen: an unknown wallet gives 404 before a bad amount or a
  // frozen wallet gives 400. It also makes the dereferences valid, since the later branches run
  // only once the wallet, and then the amount, is known to be there.
  if (!wallet) move.refused = refusal(404, QStringLiteral("Wallet not found"));
  else if (!cents || *cents <= 0) move.refused = refusal(400, QStringLiteral("Enter an amount above zero"));
  else if (frozen(*wallet)) move.refused = refusal(400, QStringLiteral("This wallet is frozen"));
  if (move.refused) return move;
  move.wallet = *wallet;
  move.cents = *cents;
  return move;
}

Answer refill(const DemoCall& c) {
  const QJsonObject body = c.bodyMap();
  const WalletMove move = readMove(body);
  if (move.refused) return move.refused;
  // The amount goes in as a positive number, which moveBalance takes as a refill. The answer is
  // the wallet itself, whereas a payment wraps it in an object.
  return okWith(moveBalance(move.wallet, move.cents, body, c));
}

Answer pay(const DemoCall& c) {
  const QJsonObject body = c.bodyMap();
  const WalletMove move = readMove(body);
  if (move.refused) return move.refused;
  // Checked before anything is written. In whole cents the test is exact: 30.00 from a balance of
  // 30.00 passes, as 3000 < 3000 is false, and leaves zero. An unreadable balance counts as zero
  // and refuses the payment.
  if (centsOf(move.wallet.value(QStringLiteral("available_balance"))).value_or(0) < move.cents)
    return refusal(400, QStringLiteral("Insufficient wallet balance"));
  // The minus sign is what makes this a payment: moveBalance picks the type and the running total
  // by it.
  const QJsonObject after = moveBalance(move.wallet, -move.cents, body, c);
  return okWith(QJsonObject{{QStringLiteral("success"), true},
                            {QStringLiteral("balance_after"), after.value(QStringLiteral("balance_after"))},
                            {QStringLiteral("wallet"), after}});
}

Answer walletSearch(const DemoCall& c) {
  // The search text is percent-decoded before it is compared. An empty one finds nothing; without
  // the test below it would match each wallet, since any text contains the empty text.
  const QString q = c.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
  QJsonArray hits;
  for (const QJsonValue& v : DemoDatabase::getList(kWallets)) {
    const QJsonObject w = v.toObject();
    for (const char* k : {"customer_name", "customer_phone", "id_no"}) {
      if (!q.isEmpty() && w.value(QLatin1String(k)).toString().contains(q, Qt::CaseInsensitive)) {
        hits.append(w);
        // One matching field is enough; going on would list a wallet twice when both its name and
        // its id number contain the text.
        break;
      }
    }
  }
  return okWith(hits);
}

Answer walletMoves(const DemoCall& c) {
  // An id that is absent or not a whole number becomes nullopt and selects nothing, so a request
  // with neither id gets an empty list, not the moves of other wallets.
  const auto walletId = parseWholeNumber(c.query.queryItemValue(QStringLiteral("wallet_id")));
  const auto customerId = parseWholeNumber(c.query.queryItemValue(QStringLiteral("customer_id")));
  QJsonArray out;
  for (const QJsonValue& v : DemoDatabase::getList(kWalletMoves)) {
    const QJsonObject m = v.toObject();
    // The test for a given id comes first because two nullopt values compare equal: without it, a
    // line with no readable id would match a request with none.
    if ((walletId && idOf(m.value(QStringLiteral("wallet_id"))) == walletId) ||
        (customerId && idOf(m.value(QStringLiteral("customer_id"))) == customerId))
      out.prepend(m);  // newest first, as a passbook reads
  }
  return okWith(out);
}

// Asking again for a customer who already has a wallet answers that wallet with 200 and leaves its
// balance alone. Only when no clue in the body fits is a new one made, with 201.
Answer activate(const DemoCall& c) {
  const QJsonObject body = c.bodyMap();
  if (const auto found = walletFor(body)) return okWith(*found);
  // The body's name and phone are stored as customer_name and customer_phone, the keys that
  // walletFor and walletSearch read. A field missing from the body is left out of the record,
  // because Qt drops undefined values from an object.
  return createdWith(DemoDatabase::insert(
      kWallets, QJsonObject{{QStringLiteral("customer_id"), body.value(QStringLiteral("customer_id"))},
                            {QStringLiteral("id_no"), body.value(QStringLiteral("id_no"))},
                            {QStringLiteral("customer_name"), body.value(QStringLiteral("name"))},
                            {QStringLiteral("customer_phone"), body.value(QStringLiteral("phone"))},
                            {QStringLiteral("available_balance"), 0.0},
                            {QStringLiteral("total_recharged"), 0.0},
                            {QStringLiteral("total_spent"), 0.0},
                            {QStringLiteral("is_frozen"), false}}));
}

Answer freeze(const DemoCall& c) {
  const QJsonObject body = c.bodyMap();
  // Only the wallet_id is passed on, so a phone or customer id in the same body cannot pick
  // another wallet.
  const auto wallet = walletFor(QJsonObject{{QStringLiteral("wallet_id"), body.value(QStringLiteral("wallet_id"))}});
  if (!wallet) return refusal(404, QStringLiteral("Wallet not found"));
  // Only a JSON true freezes; toBool gives false for a missing field or another type, which
  // unfreezes.
  const bool on = body.value(QStringLiteral("freeze")).toBool();
  DemoDatabase::update(kWallets, *idOf(wallet->value(QStringLiteral("id"))), {{QStringLiteral("is_frozen"), on}});
  return okWith(QJsonObject{{QStringLiteral("success"), true}, {QStringLiteral("is_frozen"), on}});
}

// ---- Settings: one stored section per type, read by both settings routes ----

QJsonObject section(const QString& type) {
  for (const QJsonValue& v : DemoDatabase::getList(kSections))
    if (v.toObject().value(QStringLiteral("type")).toString() == type)
      return v.toObject().value(QStringLiteral("payload")).toObject();
  // A type that was never saved reads as an empty object, so the settings route answers 200 with
  // {} and not an error.
  return {};
}

// Both checks run before the store is touched, so a refused save leaves the old section as it was.
// The payload replaces the earlier one whole; keys missing from the new payload are gone.
void storeSection(const QString& type, const QJsonValue& payload) {
  if (type.isEmpty()) throw DemoStoreError(QStringLiteral("The settings name no type"));
  if (!payload.isObject()) throw DemoStoreError(QStringLiteral("The settings are not a JSON object"));
  upsertBy(kSections, {QStringLiteral("type")},
           QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("payload"), payload}});
}

Answer allSections(const DemoCall&) {
  QJsonObject sections;
  // Builds one object keyed by type, so a section saved through either settings route shows up
  // here under its type name.
  for (const QJsonValue& v : DemoDatabase::getList(kSections))
    sections.insert(v.toObject().value(QStringLiteral("type")).toString(), v.toObject().value(QStringLiteral("payload")));
  return okWith(QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}, {QStringLiteral("settings"), sections}});
}

// ---- Held bills: ids are the till's own texts ----

Answer holdOrderRemoved(const DemoCall& c) {
  // Takes the segment after "hold-orders". Segments are decoded after the split, so
  // "/api/hold-orders/T1%2F7" yields the id "T1/7" and not just "T1".
  const QString id = c.segments.value(c.segments.indexOf(QStringLiteral("hold-orders")) + 1);
  QJsonArray list = DemoDatabase::getList(kHoldOrders);
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list.at(i).toObject().value(QStringLiteral("id")).toString() != id) continue;
    // Removing shifts the later elements, which does no harm here because the function returns
    // without going on through the list.
    list.removeAt(i);
    DemoDatabase::saveList(kHoldOrders, list);
    return okWith(said(QStringLiteral("Deleted")));
  }
  return refusal(404, QStringLiteral("Held bill not found"));
}

Answer holdOrderSaved(const DemoCall& c) {
  const QJsonObject bill = c.bodyMap();
  // The id is not assigned by the store, so it must come with the bill, and as text, because the
  // removal above looks it up as text.
  if (!bill.value(QStringLiteral("id")).isString()) throw DemoStoreError(QStringLiteral("A held bill needs a text id"));
  QJsonArray list = DemoDatabase::getList(kHoldOrders);
  bool replaced = false;
  for (qsizetype i = 0; i < list.size() && !replaced; ++i) {
    if (list.at(i).toObject().value(QStringLiteral("id")) != bill.value(QStringLiteral("id"))) continue;
    // Saving a held bill again overwrites it in its old place, so the order of the list does not
    // change. The answer is 201 in both cases.
    list.replace(i, bill);
    replaced = true;
  }
  if (!replaced) list.append(bill);
  DemoDatabase::saveList(kHoldOrders, list);
  return createdWith(bill);
}

// ---- Clients with the products they take ----

Answer clientList(const DemoCall&) {
  // Read once, ahead of the loop, as the same product list is searched for each client.
  const QJsonArray products = DemoDatabase::getList(kClientProducts);
  QJsonArray out;
  for (const QJsonValue& v : DemoDatabase::getList(kClients)) {
    QJsonObject client = v.toObject();
    QJsonArray own;
    for (const QJsonValue& p : products)
      if (p.toObject().value(QStringLiteral("client_id")) == client.value(QStringLiteral("id"))) own.append(p);
    // The list is attached to the copy being answered; the stored client does not carry it.
    client.insert(QStringLiteral("products"), own);
    out.append(client);
  }
  return okWith(QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}, {QStringLiteral("data"), out}});
}

// Gives product lines the same fields whether they come with a new client or are added later. A
// missing quantity stays absent from the record.
QJsonObject productLine(const QJsonValue& clientId, const QJsonObject& body) {
  return {{QStringLiteral("shop_id"), 1},
          {QStringLiteral("client_id"), clientId},
          {QStringLiteral("product_name"), body.value(QStringLiteral("product_name"))},
          {QStringLiteral("quantity"), body.value(QStringLiteral("quantity"))}};
}

Answer clientAdded(const DemoCall& c) {
  QJsonObject body = c.bodyMap();
  if (body.value(QStringLiteral("name")).toString().trimmed().isEmpty())
    return refusal(400, QStringLiteral("A client needs a name"));
  // take removes the two product fields from the body, which keeps them from being stored on the
  // client as well as on its product line.
  const QString product = body.take(QStringLiteral("product_name")).toString();
  const QJsonValue quantity = body.take(QStringLiteral("quantity"));
  body.insert(QStringLiteral("shop_id"), 1);
  // The client must go in first, since the product line needs the id the store gives it.
  const QJsonObject client = DemoDatabase::insert(kClients, body);
  if (!product.isEmpty())
    DemoDatabase::insert(kClientProducts, productLine(client.value(QStringLiteral("id")),
                                                      {{QStringLiteral("product_name"), product},
                                                       {QStringLiteral("quantity"), quantity}}));
  return createdWith(client);
}

// PUT and DELETE name the record by the body's `id` (a delete also by the query).
Answer changedById(const DemoCall& c, const QString& table) {
  const QJsonObject body = bodyOrEmpty(c);
  auto id = idOf(body.value(QStringLiteral("id")));
  // The query is consulted only when the body holds no usable id, so the body wins if both name
  // one.
  if (!id) id = parseWholeNumber(c.query.queryItemValue(QStringLiteral("id")));
  // Looking the record up first gives an unknown id a 404 and lets the code below count on the
  // record being there.
  if (!id || !DemoDatabase::find(table, *id)) return refusal(404, QStringLiteral("Not found"));
  if (c.method == QLatin1String("DELETE")) {
    DemoDatabase::remove(table, *id);
    // A client's product lines go with it; otherwise they would stay in their table with no client
    // to show them under.
    if (table == kClients) {
      QJsonArray kept;
      for (const QJsonValue& p : DemoDatabase::getList(kClientProducts))
        if (idOf(p.toObject().value(QStringLiteral("client_id"))) != id) kept.append(p);
      DemoDatabase::saveList(kClientProducts, kept);
    }
    return okWith(said(QStringLiteral("Deleted")));
  }
  QJsonObject changes = body;
  // The id serves only to find the record and must not be written as a change. client_name is
  // dropped too, so it is not stored on the record.
  changes.remove(QStringLiteral("id"));
  changes.remove(QStringLiteral("client_name"));
  DemoDatabase::update(table, *id, changes);
  return okWith(*DemoDatabase::find(table, *id));
}

// ---- Task checklist marks, laid over the fixed list ----

Answer taskMarked(const DemoCall& c) {
  const QJsonObject body = c.bodyMap();
  // One mark for each date and task: marking the same task again that day replaces the status,
  // while another day gets its own record.
  upsertBy(kTaskMarks, {QStringLiteral("date"), QStringLiteral("task_key")},
           QJsonObject{{QStringLiteral("date"), body.value(QStringLiteral("date"))},
                       {QStringLiteral("task_key"), body.value(QStringLiteral("task_key"))},
                       {QStringLiteral("status"), body.value(QStringLiteral("status"))}});
  return okWith(said(QStringLiteral("Status updated")));
}

// ---- Refusals: what needs a real shop or a real back end ----

const QString kNeedsRealShop = QStringLiteral("Sign out of the demo and sign in to your shop to do this");

}  // namespace shop_routes

// The rows go after those already in the table, and dispatch takes the first answer, so an earlier
// row for the same path and method wins. The handlers here answer whatever they match, with data
// or a refusal.
void addShopRoutes(std::vector<DemoRoute>& r) {
  using namespace shop_routes;
  const QStringList GET{QStringLiteral("GET")}, POST{QStringLiteral("POST")}, PUT{QStringLiteral("PUT")},
      DEL{QStringLiteral("DELETE")};

  r.push_back({pathIs(QStringLiteral("/api/wallet")), GET,
               [](const DemoCall&) -> Answer { return okWith(DemoDatabase::getList(kWallets)); }});
  r.push_back({pathIs(QStringLiteral("/api/wallet/search")), GET, walletSearch});
  r.push_back({pathIs(QStringLiteral("/api/wallet/transactions")), GET, walletMoves});
  r.push_back({pathIs(QStringLiteral("/api/wallet/refill")), POST, refill});
  r.push_back({pathIs(QStringLiteral("/api/wallet/pay")), POST, pay});
  r.push_back({pathIs(QStringLiteral("/api/wallet/activate")), POST, activate});
  r.push_back({pathIs(QStringLiteral("/api/wallet/toggle-freeze")), POST, freeze});

  r.push_back({pathIs(QStringLiteral("/api/table_management")), GET, [](const DemoCall&) -> Answer {
                 const QJsonArray stored = DemoDatabase::getList(kTableLayout);
                 // Before the first save both keys are still answered, with empty lists, so a
                 // reader finds the same shape either way.
                 if (stored.isEmpty())
                   return okWith(QJsonObject{{QStringLiteral("spaces"), QJsonArray()}, {QStringLiteral("tables"), QJsonArray()}});
                 QJsonObject layout = stored.first().toObject();
                 // The id belongs to the storage only and is not part of the layout the caller
                 // saved.
                 layout.remove(QStringLiteral("id"));
                 return okWith(layout);
               }});
  r.push_back({pathIs(QStringLiteral("/api/table_management")), POST, [](const DemoCall& c) -> Answer {
                 const QJsonObject body = c.bodyMap();
                 // The layout is one record, replaced whole by each save. toArray turns a missing
                 // or wrongly typed field into an empty list, so posting only the spaces clears
                 // the tables.
                 const QJsonObject layout{{QStringLiteral("id"), 1},
                                          {QStringLiteral("spaces"), body.value(QStringLiteral("spaces")).toArray()},
                                          {QStringLiteral("tables"), body.value(QStringLiteral("tables")).toArray()}};
                 DemoDatabase::saveList(kTableLayout, QJsonArray{layout});
                 return okWith(said(QStringLiteral("Saved")));
               }});

  r.push_back({pathIs(QStringLiteral("/api/attendance")), GET,
               [](const DemoCall&) -> Answer { return okWith(DemoDatabase::getList(QStringLiteral("attendance"))); }});
  r.push_back({pathIs(QStringLiteral("/api/attendance")), POST, [](const DemoCall& c) -> Answer {
                 // One record per staff member and day. A second post replaces the first
                 // completely, so it must repeat what should be kept, such as an arrival time when
                 // the departure is added.
                 return createdWith(upsertBy(QStringLiteral("attendance"), {QStringLiteral("staff_id"), QStringLiteral("date")},
                                             c.bodyMap()));
               }});

  r.push_back({pathIs(QStringLiteral("/api/cash-counts")), GET,
               [](const DemoCall&) -> Answer { return okWith(DemoDatabase::getList(QStringLiteral("cash_counts"))); }});
  r.push_back({pathIs(QStringLiteral("/api/cash-counts")), POST, [](const DemoCall& c) -> Answer {
                 // Unlike attendance, each post adds a record, so several counts on one day stand
                 // side by side.
                 return createdWith(DemoDatabase::insert(QStringLiteral("cash_counts"), c.bodyMap()));
               }});

  r.push_back({pathIs(QStringLiteral("/api/support/me")), GET, [](const DemoCall&) -> Answer {
                 return okWith(QJsonObject{{QStringLiteral("ticket_status"), QStringLiteral("open")},
                                           {QStringLiteral("messages"), DemoDatabase::getList(QStringLiteral("support_messages"))}});
               }});
  r.push_back({pathIs(QStringLiteral("/api/support/me")), POST, [](const DemoCall& c) -> Answer {
                 const QJsonObject body = c.bodyMap();
                 // Only the text and the attachment come from the body. Sender and time are set
                 // here, so the caller cannot choose them.
                 return createdWith(DemoDatabase::insert(
                     QStringLiteral("support_messages"),
                     QJsonObject{{QStringLiteral("sender"), QStringLiteral("shop")},
                                 {QStringLiteral("message_text"), body.value(QStringLiteral("message_text"))},
                                 {QStringLiteral("attachment_url"), body.value(QStringLiteral("attachment_url"))},
                                 {QStringLiteral("created_at"), c.now}}));
               }});

  // The whole local table goes up and comes back as sent.
  for (const QString table : {QStringLiteral("raw_materials"), QStringLiteral("modifiers_master")}) {
    // The table name is captured by value, because the handlers run after the loop variable is
    // gone.
    r.push_back({pathIs(QStringLiteral("/api/") + table), GET,
                 [table](const DemoCall&) -> Answer { return okWith(DemoDatabase::getList(table)); }});
    r.push_back({pathIs(QStringLiteral("/api/") + table), POST, [table](const DemoCall& c) -> Answer {
                   // bodyList runs before the save, so a body that is not a list throws and the
                   // stored table stays as it was.
                   DemoDatabase::saveList(table, bodyList(c));
                   return okWith(said(QStringLiteral("Saved")));
                 }});
  }

  // No other till sends jobs to a demo: the queue holds only what was put in it.
  r.push_back({pathIs(QStringLiteral("/api/print_queue")), GET,
               [](const DemoCall&) -> Answer { return okWith(DemoDatabase::getList(QStringLiteral("print_queue"))); }});
  r.push_back({pathIs(QStringLiteral("/api/print_queue")), PUT, [](const DemoCall& c) -> Answer {
                 const auto id = idOf(c.bodyMap().value(QStringLiteral("id")));
                 if (!id) return refusal(400, QStringLiteral("The print job names no id"));
                 // A printed job is taken off the queue, not flagged. The handler does not check
                 // whether the id was still queued.
                 DemoDatabase::remove(QStringLiteral("print_queue"), *id);
                 return okWith(said(QStringLiteral("Marked printed")));
               }});
  r.push_back({pathIs(QStringLiteral("/api/print_queue")), DEL, [](const DemoCall&) -> Answer {
                 DemoDatabase::saveList(QStringLiteral("print_queue"), QJsonArray());
                 return okWith(said(QStringLiteral("Cleared")));
               }});

  r.push_back({pathIs(QStringLiteral("/api/app_settings")), GET, [](const DemoCall& c) -> Answer {
                 return okWith(section(c.query.queryItemValue(QStringLiteral("type"))));
               }});
  r.push_back({pathIs(QStringLiteral("/api/app_settings")), PUT, [](const DemoCall& c) -> Answer {
                 // Here the type comes from the query and the whole body is the payload; the other
                 // settings route carries both inside the body.
                 storeSection(c.query.queryItemValue(QStringLiteral("type")), c.body);
                 return okWith(said(QStringLiteral("Settings saved")));
               }});
  r.push_back({pathIs(QStringLiteral("/api/settings.php")), GET, allSections});
  r.push_back({pathIs(QStringLiteral("/api/settings.php")), POST, [](const DemoCall& c) -> Answer {
                 const QJsonObject body = c.bodyMap();
                 storeSection(body.value(QStringLiteral("setting_type")).toString(), body.value(QStringLiteral("payload")));
                 return okWith(QJsonObject{{QStringLiteral("status"), QStringLiteral("success")}});
               }});

  r.push_back({pathIs(QStringLiteral("/api/sync-log")), POST, [](const DemoCall& c) -> Answer {
                 // Trimmed to one below the limit before the new entry goes in: 50 stored entries
                 // lose the oldest, leaving 49, and the insert brings the log back to 50.
                 QJsonArray log = DemoDatabase::getList(QStringLiteral("sync_log"));
                 while (log.size() >= kSyncLogKept) log.removeFirst();
                 DemoDatabase::saveList(QStringLiteral("sync_log"), log);
                 QJsonObject entry = bodyOrEmpty(c);
                 // Set after the body is read, so the local time of the request replaces a
                 // created_at that was sent.
                 entry.insert(QStringLiteral("created_at"), c.now);
                 return createdWith(DemoDatabase::insert(QStringLiteral("sync_log"), entry));
               }});

  r.push_back({pathIs(QStringLiteral("/api/hold-orders")), GET,
               [](const DemoCall&) -> Answer { return okWith(DemoDatabase::getList(kHoldOrders)); }});
  r.push_back({pathIs(QStringLiteral("/api/hold-orders")), POST, holdOrderSaved});
  // The trailing slash keeps the bare list path out, so a DELETE that names no bill is not taken
  // by this row.
  r.push_back({[](const DemoCall& c) { return c.path.startsWith(QStringLiteral("/api/hold-orders/")); }, DEL,
               holdOrderRemoved});

  r.push_back({pathIs(QStringLiteral("/api/clients")), GET, clientList});
  r.push_back({pathIs(QStringLiteral("/api/clients")), POST, clientAdded});
  // One row serves both methods; changedById tells them apart by the call's method, which DemoCall
  // has put in upper case.
  r.push_back({pathIs(QStringLiteral("/api/clients")), {QStringLiteral("PUT"), QStringLiteral("DELETE")},
               [](const DemoCall& c) -> Answer { return changedById(c, kClients); }});
  r.push_back({pathIs(QStringLiteral("/api/clients/products")), POST, [](const DemoCall& c) -> Answer {
                 const QJsonObject body = c.bodyMap();
                 const auto clientId = idOf(body.value(QStringLiteral("client_id")));
                 if (!clientId || !DemoDatabase::find(kClients, *clientId)) return refusal(404, QStringLiteral("Client not found"));
                 // The parsed id is stored, not the body's value, so a client_id sent as "5" is
                 // saved as the number 5 and clientList can join it.
                 return createdWith(DemoDatabase::insert(kClientProducts, productLine(*clientId, body)));
               }});
  r.push_back({pathIs(QStringLiteral("/api/clients/products")), {QStringLiteral("PUT"), QStringLiteral("DELETE")},
               [](const DemoCall& c) -> Answer { return changedById(c, kClientProducts); }});

  r.push_back({pathIs(QStringLiteral("/api/shops/me")), GET,
               [](const DemoCall&) -> Answer {
                 // at(0) on an empty array gives an undefined value and not an error, so the test
                 // below falls to the default profile until one is saved.
                 const QJsonValue stored = DemoDatabase::getList(kShopProfile).at(0);
                 return okWith(stored.isObject() ? stored.toObject() : QJsonObject{{QStringLiteral("name"), QStringLiteral("Demo Shop")}});
               }});
  r.push_back({pathIs(QStringLiteral("/api/shops/me")), PUT, [](const DemoCall& c) -> Answer {
                 // The profile is a single record, and the first save has to create it before the
                 // update has anything to change.
                 if (!DemoDatabase::find(kShopProfile, 1)) upsertBy(kShopProfile, {}, QJsonObject{{QStringLiteral("id"), 1}});
                 DemoDatabase::update(kShopProfile, 1, c.bodyMap());
                 return okWith(*DemoDatabase::find(kShopProfile, 1));
               }});

  r.push_back({pathIs(QStringLiteral("/api/task-manager/status")), POST, taskMarked});
  r.push_back({pathIs(QStringLiteral("/api/task-manager/reminders")), POST, [](const DemoCall& c) -> Answer {
                 return createdWith(DemoDatabase::insert(QStringLiteral("task_reminders"), c.bodyMap()));
               }});

  r.push_back({pathIs(QStringLiteral("/api/upload-voicenote")), POST, [](const DemoCall&) -> Answer {
                 // Refused openly, so the caller does not take a note for delivered when nothing
                 // was kept.
                 return refusal(403, QStringLiteral("Voice notes are not uploaded in demo mode"));
               }});
  r.push_back({pathIs(QStringLiteral("/api/web-auth/session/approve")), POST, [](const DemoCall&) -> Answer {
                 return refusal(403, QStringLiteral("The demo cannot sign a browser in: ") + kNeedsRealShop.toLower());
               }});
  // These need a real account, so one loop gives them the same refusal without reading the body.
  for (const char* path : {"/api/shops/login", "/api/shops/register", "/api/shops/forgot-password/send-code",
                           "/api/shops/forgot-password/verify-and-reset"})
    r.push_back({pathIs(QLatin1String(path)), POST,
                 [](const DemoCall&) -> Answer { return refusal(403, kNeedsRealShop); }});
  r.push_back({pathIs(QStringLiteral("/api/app-updates/latest")), GET, [](const DemoCall&) -> Answer {
                 return refusal(403, QStringLiteral("Updates are checked outside the demo"));
               }});
}

}  // namespace tallimor::demo
