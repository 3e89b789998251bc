/*
 * Keeps the client list in memory in step with the back end and carries changes to it over HTTP.
 * Free functions build the JSON bodies, readClients() turns the listing into items, and send()
 * turns a request into a yes or no with a reason; the notifier's coroutines combine these and
 * publish through setState(). Additions and edits read the list anew once accepted, while
 * deletions and quantity changes alter the shown list themselves. The notifier can go while a
 * request is under way, so the coroutines that touch its state after an await hold a QPointer and
 * test it first.
 */
#include "features/clients/providers/clients_provider.h"

#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/logging.h"

#include <QJsonArray>
#include <QPointer>
#include <QUrlQuery>

namespace tallimor {

namespace {

// Bodies are built outside the coroutines: GCC cannot keep string literals of
// a braced list in a coroutine frame.
QString trimmedOrEmpty(const std::optional<QString>& v) { return v.value_or(QString()).trimmed(); }

// Optional texts left out go as empty strings, so the body has the same seven keys whatever was
// filled in: a missing phone and a phone of two blanks are both sent as "".
QJsonObject addClientBody(const QString& name, const std::optional<QString>& phone, const std::optional<QString>& email,
                          const std::optional<QString>& address, const std::optional<QString>& websiteUrl,
                          const std::optional<QString>& productName, double quantity) {
  return QJsonObject({{QStringLiteral("name"), name.trimmed()},
                      {QStringLiteral("phone"), trimmedOrEmpty(phone)},
                      {QStringLiteral("email"), trimmedOrEmpty(email)},
                      {QStringLiteral("address"), trimmedOrEmpty(address)},
                      {QStringLiteral("website_url"), trimmedOrEmpty(websiteUrl)},
                      {QStringLiteral("product_name"), trimmedOrEmpty(productName)},
                      {QStringLiteral("quantity"), quantity}});
}

// The contact as the back end takes it in a change, texts as they are.
QJsonObject contactBody(const ClientItem& c) {
  // These keys decide more than the body: changedClientFields() walks them to find edits, and
  // editClient() sends the ones it finds. The comparison there reads values with toString(), which
  // is empty for a JSON number, so a field added here that is not text would not be seen as
  // changed.
  return QJsonObject({{QStringLiteral("id"), c.id},
                      {QStringLiteral("name"), c.name},
                      {QStringLiteral("phone"), c.phone},
                      {QStringLiteral("email"), c.email},
                      {QStringLiteral("address"), c.address},
                      {QStringLiteral("website_url"), c.websiteUrl}});
}

QJsonObject idBody(qint64 id) { return QJsonObject({{QStringLiteral("id"), id}}); }

QJsonObject addProductBody(qint64 clientId, const QString& productName, double quantity) {
  return QJsonObject({{QStringLiteral("client_id"), clientId},
                      {QStringLiteral("product_name"), productName.trimmed()},
                      {QStringLiteral("quantity"), quantity}});
}

QJsonObject editProductBody(qint64 clientId, const std::optional<QString>& clientName, qint64 productId,
                            const std::optional<QString>& productName, std::optional<double> quantity) {
  // The "id" here is the product's, not the client's. An absent optional leaves its key out, while
  // a text that is present but blank is sent as "". With client 3, product 7 and just a quantity
  // of 2.5, the body is id 7, client_id 3, quantity 2.5.
  QJsonObject body({{QStringLiteral("id"), productId}, {QStringLiteral("client_id"), clientId}});
  if (productName) body.insert(QStringLiteral("product_name"), productName->trimmed());
  if (quantity) body.insert(QStringLiteral("quantity"), *quantity);
  if (clientName) body.insert(QStringLiteral("client_name"), clientName->trimmed());
  return body;
}

QJsonObject quantityBody(qint64 productId, double quantity) {
  return QJsonObject({{QStringLiteral("id"), productId}, {QStringLiteral("quantity"), quantity}});
}

const QString kClients = QStringLiteral("/api/clients");
const QString kProducts = QStringLiteral("/api/clients/products");
const QString kPost = QStringLiteral("POST");
const QString kPut = QStringLiteral("PUT");
const QString kDelete = QStringLiteral("DELETE");
// POST requests pass with 200 or 201. PUT and DELETE pass with 200 alone, so a 204 answer to a
// deletion counts as a refusal.
const QList<int> kAdded{200, 201};
const QList<int> kOk{200};
const QString kIdKey = QStringLiteral("id");
const QString kDataKey = QStringLiteral("data");

}  // namespace

// Both contacts go through contactBody() so that they are compared key by key, with the id left
// out. A phone typed as " 555 " over "555" is no change; a name turned from "Ada" into "Ada Ltd"
// gives the list "name". QJsonObject iterates in key order, so the result is sorted by key.
QStringList changedClientFields(const ClientItem& opened, const ClientItem& edited) {
  const QJsonObject before = contactBody(opened);
  const QJsonObject after = contactBody(edited);
  QStringList out;
  for (auto it = after.begin(); it != after.end(); ++it)
    if (it.key() != kIdKey && before.value(it.key()).toString().trimmed() != it.value().toString().trimmed())
      out << it.key();
  return out;
}

QList<ClientItem> ClientsState::filteredClients() const {
  const QString q = searchQuery.trimmed().toLower();
  if (q.isEmpty()) return clients;
  QList<ClientItem> out;
  for (const ClientItem& c : clients) {
    bool match = c.name.toLower().contains(q);
    // Products are looked at when the name did not match, and the loop stops at the first hit, so
    // a client is listed once however many of its lines match.
    for (qsizetype i = 0; !match && i < c.products.size(); ++i) match = c.products[i].productName.toLower().contains(q);
    if (match) out << c;
  }
  return out;
}

ClientsNotifier::ClientsNotifier(std::shared_ptr<ApiClient> api) : StateNotifier(ClientsState{}), api_(std::move(api)) {
  // A QCoro task starts at once and runs on after its handle is dropped, so the first listing is
  // under way when the constructor returns.
  fetchClients();
}

// Static, with its own share of the ApiClient, so that the read can finish after the notifier is
// gone. The answer may be an object with the array under "data" or a bare array; another body with
// status 200 gives an empty list, which callers must tell apart from nullopt, a failed read.
QCoro::Task<std::optional<QList<ClientItem>>> ClientsNotifier::readClients(std::shared_ptr<ApiClient> api) {
  try {
    const ApiResponse r = co_await api->get(kClients);
    if (r.statusCode != 200) co_return std::nullopt;
    QJsonArray items;
    const QJsonValue data = r.data.isObject() ? r.data.toObject().value(kDataKey) : QJsonValue();
    if (data.isArray()) items = data.toArray();
    else if (r.data.isArray()) items = r.data.toArray();
    QList<ClientItem> read;
    for (const QJsonValue& v : items) {
      // One malformed entry ends the whole read instead of giving a shorter list, in which a
      // client would seem to have been deleted.
      if (!v.isObject()) throw ClientReadError("a client is not an object");
      read << ClientItem::fromJson(v.toObject());
    }
    co_return read;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Clients could not be loaded: " << e.what();
  }
  co_return std::nullopt;
}

QCoro::Task<void> ClientsNotifier::fetchClients() {
  QPointer<ClientsNotifier> self(this);
  // Remembers how many local changes the request already knows of. If it starts at 4 and a
  // deletion raises the counter to 5 before the answer, the numbers differ below and the listing
  // is dropped.
  const quint64 asked = localChanges_;
  {
    ClientsState s = state();
    s.isLoading = true;
    setState(s);
  }
  const std::optional<QList<ClientItem>> list = co_await readClients(api_);
  if (!self) co_return;
  // The state is read again after the await, because the search text or the list may have changed
  // meanwhile. A failed or outdated listing leaves the clients as they are, but the loading flag
  // is cleared in both cases.
  ClientsState s = state();
  if (list && asked == localChanges_) s.clients = *list;
  s.isLoading = false;
  setState(s);
}

void ClientsNotifier::setSearchQuery(const QString& query) {
  ClientsState s = state();
  s.searchQuery = query;
  setState(s);
}

// Parameters are taken by value because they must live in the coroutine frame across the await.
// `refusal` is a bare pointer: the caller has to keep its target alive until the task ends. A
// method other than POST or PUT is sent as a DELETE.
QCoro::Task<bool> ClientsNotifier::send(QString method, QString path, QJsonObject body, QList<int> accepted,
                                        QString queryId, QString* refusal) {
  // A copy of the pointer keeps the client alive during the request, and nothing after the await
  // needs the notifier itself.
  std::shared_ptr<ApiClient> api = api_;
  QUrlQuery query;
  if (!queryId.isEmpty()) query.addQueryItem(kIdKey, queryId);
  try {
    ApiResponse r;
    if (method == kPost) r = co_await api->post(path, body, query);
    else if (method == kPut) r = co_await api->put(path, body, query);
    else r = co_await api->del(path, body, query);
    const bool ok = accepted.contains(r.statusCode);
    if (!ok && refusal) *refusal = QStringLiteral("Refused (status %1)").arg(r.statusCode);
    // A refused status is not an exception here, so it is reported above; the handlers below cover
    // requests that threw. ApiException is caught first because its reason is worded by
    // reasonOf().
    co_return ok;
  } catch (const ApiException& e) {
    TWARN(lcNetwork) << method << " " << path << " failed: " << e.what();
    if (refusal) *refusal = not_delivered::reasonOf(e);
    co_return false;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << method << " " << path << " failed: " << e.what();
    if (refusal) *refusal = QString::fromUtf8(e.what());
    co_return false;
  }
}

QCoro::Task<bool> ClientsNotifier::addClient(QString name, std::optional<QString> phone, std::optional<QString> email,
                                             std::optional<QString> address, std::optional<QString> websiteUrl,
                                             std::optional<QString> productName, double quantity, QString* refusal) {
  QPointer<ClientsNotifier> self(this);
  const QJsonObject body = addClientBody(name, phone, email, address, websiteUrl, productName, quantity);
  const bool ok = co_await send(kPost, kClients, body, kAdded, {}, refusal);
  // The new client's id comes from the back end, so the list is read again instead of being
  // extended here. That read is awaited, which means the caller hears true after the refresh has
  // ended.
  if (ok && self) co_await fetchClients();
  co_return ok;
}

QCoro::Task<bool> ClientsNotifier::editClient(ClientItem opened, ClientItem edited, QString* refusal) {
  QPointer<ClientsNotifier> self(this);
  const QStringList fields = changedClientFields(opened, edited);
  if (fields.isEmpty()) co_return true;
  // The fresh listing serves as the base of the body and is not shown: state is left alone until
  // the change was accepted.
  const std::optional<QList<ClientItem>> listed = co_await readClients(api_);
  if (!listed) {
    if (refusal) *refusal = QStringLiteral("the clients could not be read, so nothing was changed. Please try again.");
    co_return false;
  }
  std::optional<ClientItem> held;
  for (const ClientItem& c : *listed)
    if (c.id == edited.id) held = c;
  if (!held) {
    if (refusal) *refusal = QStringLiteral("this client is no longer on the server, so nothing was changed.");
    if (self) co_await fetchClients();
    co_return false;
  }
  // The body starts from the client as just listed, then takes over the edited keys. If the user
  // changed the phone to "222" while another till changed the address, the PUT carries the new
  // address together with "222".
  QJsonObject body = contactBody(*held);
  const QJsonObject typed = contactBody(edited);
  for (const QString& f : fields) body.insert(f, typed.value(f).toString().trimmed());
  const bool ok = co_await send(kPut, kClients, body, kOk, {}, refusal);
  if (ok && self) co_await fetchClients();
  co_return ok;
}

QCoro::Task<bool> ClientsNotifier::deleteClient(qint64 id, QString* refusal) {
  QPointer<ClientsNotifier> self(this);
  const QList<ClientItem> previous = state().clients;
  ClientsState without = state();
  without.clients.removeIf([id](const ClientItem& c) { return c.id == id; });
  // Raised before the shorter list is published, so a listing already on its way, which may still
  // hold the client, is not shown afterwards.
  ++localChanges_;
  setState(without);
  // The id goes both in the body and as the "id" query parameter.
  const bool ok = co_await send(kDelete, kClients, idBody(id), kOk, QString::number(id), refusal);
  if (!ok && self) {
    ClientsState s = state();
    s.clients = previous;
    setState(s);
  }
  co_return ok;
}

QCoro::Task<bool> ClientsNotifier::addProduct(qint64 clientId, QString productName, double quantity, QString* refusal) {
  QPointer<ClientsNotifier> self(this);
  const bool ok =
      co_await send(kPost, kProducts, addProductBody(clientId, productName, quantity), kAdded, {}, refusal);
  if (ok && self) co_await fetchClients();
  co_return ok;
}

QCoro::Task<bool> ClientsNotifier::editProduct(qint64 clientId, std::optional<QString> clientName, qint64 productId,
                                               std::optional<QString> productName, std::optional<double> quantity,
                                               QString* refusal) {
  QPointer<ClientsNotifier> self(this);
  const QJsonObject body = editProductBody(clientId, clientName, productId, productName, quantity);
  const bool ok = co_await send(kPut, kProducts, body, kOk, {}, refusal);
  if (ok && self) co_await fetchClients();
  co_return ok;
}

QCoro::Task<bool> ClientsNotifier::deleteProduct(qint64 productId) {
  QPointer<ClientsNotifier> self(this);
  const QList<ClientItem> previous = state().clients;
  ClientsState without = state();
  // Just the product id is known, so the lines of all clients are gone through; a client without
  // that line keeps the same products.
  for (ClientItem& c : without.clients) {
    QList<ClientDeductedProduct> lines = c.products;
    lines.removeIf([productId](const ClientDeductedProduct& p) { return p.id == productId; });
    c = c.copyWith(lines);
  }
  ++localChanges_;
  setState(without);
  const bool ok = co_await send(kDelete, kProducts, idBody(productId), kOk);
  if (!ok && self) {
    ClientsState s = state();
    s.clients = previous;
    setState(s);
  }
  co_return ok;
}

QCoro::Task<bool> ClientsNotifier::updateQuantity(qint64 productId, double quantity, QString* refusal) {
  QPointer<ClientsNotifier> self(this);
  // The list keeps the back end's quantity until it took the new one: a
  // refused or unanswered change never shows as made.
  const bool ok = co_await send(kPut, kProducts, quantityBody(productId, quantity), kOk, {}, refusal);
  if (!ok || !self) co_return ok;
  // The accepted number is written into the current list without a new fetch, so the screen does
  // not pass through its loading state for a quantity.
  ClientsState changed = state();
  for (ClientItem& c : changed.clients)
    for (ClientDeductedProduct& p : c.products)
      if (p.id == productId) p.quantity = quantity;
  // A list asked for before the answer is older than this quantity.
  ++localChanges_;
  setState(changed);
  co_return ok;
}

const Provider<ClientsNotifier> clientsProvider{
    QStringLiteral("clientsProvider"), [](ProviderContainer& ref) {
      // The notifier shares ownership of the ApiClient, so requests it has begun can be finished
      // with the same client.
      auto notifier = std::make_shared<ClientsNotifier>(ref.readShared(apiClientProvider));
      rebuildWhenInvalidated(ref, apiClientProvider, clientsProvider, notifier.get());
      return notifier;
    }};

}  // namespace tallimor
