#include "features/expenses/providers/expenses_provider.h"

#include "core/network/api_client.h"
#include "core/network/connection_status.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/state/shop_session.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "core/utils/paise.h"
#include "core/utils/pref_queue.h"
#include "core/utils/signal_or_gone.h"

#include <QJsonDocument>
#include <QPointer>
#include <cmath>
#include <exception>

namespace tallimor {
namespace {

const QString kExpenseUpdate = QStringLiteral("update");
const QString kExpenseDelete = QStringLiteral("delete");

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString idOf(const QJsonValue& entry) { return json::readText(entry.toObject().value(QStringLiteral("id")), {}); }

QString expensePath(const QString& id) { return ExpensesNotifier::kPath + QLatin1Char('/') + ApiClient::segment(id); }

// The expense's id rides along as the idempotency key, so a POST whose answer
// was lost and that is sent again is recognisable as the same one.

QSet<QString>& expensesPosting() {
  static QSet<QString> ids;
  return ids;
}

// Expenses whose edit this process is putting; the synchroniser leaves
// their waiting changes to the editor, so two never travel at once.
QSet<QString>& expensesPutting() {
  static QSet<QString> ids;
  return ids;
}

QJsonArray readExpenseQueue(const QString& key) { return pref_queue::read(key).value_or(QJsonArray()); }

// A queued add in the read form, so the list's reader takes it.
std::optional<ExpenseModel> readQueuedExpenseAdd(const QJsonValue& entry) {
  QJsonObject o = entry.toObject();
  o.insert(QStringLiteral("payment_mode"), o.value(QStringLiteral("paymentMode")));
  o.insert(QStringLiteral("created_at"), o.value(QStringLiteral("createdAt")));
  try {
    const QList<ExpenseModel> read = ExpenseModel::parseList({o});
    if (read.isEmpty()) return std::nullopt;
    return read.first();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<QJsonObject> queuedExpenseAdd(const QString& id) {
  for (const QJsonValue& v : readExpenseQueue(ExpensesNotifier::kPendingKey))
    if (idOf(v) == id) return v.toObject();
  return std::nullopt;
}

bool isQueuedExpenseAdd(const QString& id) { return queuedExpenseAdd(id).has_value(); }

bool expenseNeverSent(const QJsonObject& entry) {
  return entry.value(ExpensesNotifier::kNeverSentField).toBool(false);
}

QJsonObject markedExpenseAdd(QJsonObject entry, bool neverSent) {
  if (neverSent)
    entry.insert(ExpensesNotifier::kNeverSentField, true);
  else
    entry.remove(ExpensesNotifier::kNeverSentField);
  return entry;
}

// Replaces the queued add of `id` with `entry`; false when it could not be
// stored (or nothing of that id is queued).
bool replaceQueuedExpenseAdd(const QString& id, const QJsonObject& entry) {
  QJsonArray queue = readExpenseQueue(ExpensesNotifier::kPendingKey);
  for (qsizetype i = 0; i < queue.size(); ++i) {
    if (idOf(queue[i]) != id) continue;
    queue[i] = entry;
    return pref_queue::write(ExpensesNotifier::kPendingKey, queue);
  }
  return false;
}

// The change waiting for an expense: the latest replaces an earlier one, a
// delete replaces an edit. False when it could not be stored.
// An edit carries only the fields it changed, laid over those of an edit
// still waiting, so neither sends a field this till did not change.
bool queueExpenseChange(const QString& id, const QString& op, const QJsonObject& body) {
  QJsonArray changes = readExpenseQueue(ExpensesNotifier::kChangesKey);
  QJsonArray next;
  QJsonObject merged = body;
  for (const QJsonValue& v : changes) {
    if (idOf(v) != id) {
      next.append(v);
      continue;
    }
    if (op != kExpenseUpdate || v.toObject().value(QStringLiteral("op")).toString() != kExpenseUpdate) continue;
    merged = v.toObject().value(QStringLiteral("body")).toObject();
    for (auto it = body.begin(); it != body.end(); ++it) merged.insert(it.key(), it.value());
  }
  next.append(
      QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("op"), op}, {QStringLiteral("body"), merged}});
  return pref_queue::write(ExpensesNotifier::kChangesKey, next);
}

std::optional<QJsonObject> expenseChangeOf(const QString& id) {
  for (const QJsonValue& v : readExpenseQueue(ExpensesNotifier::kChangesKey))
    if (idOf(v) == id) return v.toObject();
  return std::nullopt;
}

// Removes `id`'s entry from `key` when it still holds `sent`; an
// entry changed meanwhile stays for the next pass.
void settleExpenseEntry(const QString& key, const QString& id, const QJsonValue& sent) {
  QJsonArray queue = readExpenseQueue(key);
  QJsonArray kept;
  for (const QJsonValue& v : queue)
    if (idOf(v) != id || v != sent) kept.append(v);
  if (kept.size() != queue.size()) pref_queue::write(key, kept);
}

void rewriteExpenseCache(const std::function<void(QJsonArray&)>& change) {
  auto prefs = PreferencesStore::instance();
  const auto text = prefs->getString(ExpensesNotifier::kCacheKey);
  if (!text) return;
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
  if (!doc.isArray()) return;
  QJsonArray cache = doc.array();
  change(cache);
  prefs->setString(ExpensesNotifier::kCacheKey, QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact)));
}

// Puts a refusal for good on the shared list. False when that list could not
// be written: the change then stays in its queue.
bool listExpenseRefusal(const QString& key, const QJsonObject& body, const ApiException& e) {
  NotDelivered entry;
  entry.queue = QStringLiteral("expenses");
  entry.key = key;
  const QString name = body.value(QStringLiteral("name")).toString();
  entry.what = QStringLiteral("Expense ") + (name.isEmpty() ? key : name);
  const double rate = json::readReal(body.value(QStringLiteral("rate")), 0);
  entry.amountCents = std::isfinite(rate) ? paiseOf(rate) : 0;
  entry.reason = not_delivered::reasonOf(e);
  entry.status = e.statusCode();
  entry.at = Clock::instance().now();
  entry.body = body;
  return not_delivered::add(entry);
}

enum class ExpenseSent { Delivered, Refused, Waiting, NeverSent };

// The fields of the PUT body `edited` changes from `opened`.
QJsonObject changedFields(const ExpenseModel& opened, const ExpenseModel& edited) {
  const QJsonObject before = opened.updateBody();
  QJsonObject out;
  const QJsonObject after = edited.updateBody();
  for (auto it = after.begin(); it != after.end(); ++it)
    if (before.value(it.key()) != it.value()) out.insert(it.key(), it.value());
  return out;
}

// `changes` laid over the expense as the back end holds it now, so another
// till's change to the rest stands.
struct LaidOver {
  enum Kind { Body, Unread, Gone } kind = Unread;
  QJsonObject body;
};

// One read of the back end's list of expenses. The tried adds and the waiting
// edits of a pass share it, each reading its failures by its own rule.
struct ExpenseListRead {
  enum Kind {
    Listed,   // a list came
    NoList,   // refused for good: the back end keeps no such list
    NoAnswer  // nothing it can tell now: no answer, a wait, a failure, or a
              // failure answered as a 200 (no empty list)
  } kind = NoAnswer;
  QSet<QString> ids;  // every row's, read or not
  QList<ExpenseModel> held;  // the rows that could be read

  // The ids an add that may have arrived is looked up in. None while the back
  // end cannot tell: posting would fare no better. A back end without such a
  // list holds none, leaving the Idempotency-Key as the only guard.
  std::optional<QSet<QString>> addsThere() const {
    if (kind == NoAnswer) return std::nullopt;
    return ids;
  }

  // An edit goes only over a copy read: whatever keeps the list from it waits.
  LaidOver laidOver(const QString& id, const QJsonObject& changes) const {
    if (kind != Listed) return LaidOver{};
    for (const ExpenseModel& e : held) {
      if (e.id != id) continue;
      QJsonObject body = e.updateBody();
      for (auto it = changes.begin(); it != changes.end(); ++it) body.insert(it.key(), it.value());
      return LaidOver{LaidOver::Body, body};
    }
    // A row held but unreadable is not gone.
    if (ids.contains(id)) return LaidOver{};
    return LaidOver{LaidOver::Gone, {}};
  }
};

QCoro::Task<ExpenseListRead> readExpenseList(expense_delivery::Send send) {
  ApiRequest r;
  r.method = QStringLiteral("GET");
  r.path = ExpensesNotifier::kPath;
  r.body = QJsonValue::Undefined;
  ExpenseListRead read;
  try {
    const ApiResponse answer = co_await send(std::move(r));
    if (!answer.data.isArray()) co_return read;
    const QJsonArray rows = answer.data.toArray();
    for (const QJsonValue& v : rows) read.ids.insert(idOf(v));
    read.held = ExpenseModel::parseList(rows);
    read.kind = ExpenseListRead::Listed;
  } catch (const ApiException& e) {
    qCDebug(lcSync).noquote() << "The expenses could not be read: " + e.message;
    if (!e.neverSent && classifyRefusal(e.statusCode()) == RefusalClass::Refused) read.kind = ExpenseListRead::NoList;
  } catch (const std::exception& e) {
    qCDebug(lcSync).noquote() << "The expenses could not be read: " + describe(e);
  }
  co_return read;
}

QCoro::Task<LaidOver> laidOverHeld(expense_delivery::Send send, QString id, QJsonObject changes) {
  co_return (co_await readExpenseList(std::move(send))).laidOver(id, changes);
}

// One read of the back end's list serves every waiting change of a pass.
using PassRead = std::shared_ptr<const ExpenseListRead>;

QCoro::Task<ExpenseSent> sendExpenseChange(expense_delivery::Send send, ApiRequest request, QString listKey,
                                           QJsonObject body) {
  const QString method = request.method;
  const QString path = request.path;
  const ShopSession session;
  try {
    // Every answer that comes back is a 2xx (others throw): taken.
    co_await send(std::move(request));
    co_return ExpenseSent::Delivered;
  } catch (const ApiException& e) {
    if (e.neverSent) co_return ExpenseSent::NeverSent;
    // Answered after a logout: the Not delivered list is the next shop's.
    if (session.left()) co_return ExpenseSent::Waiting;
    if (method == QLatin1String("DELETE") && e.statusCode() == 404) co_return ExpenseSent::Delivered;
    if (keepsWaiting(e.statusCode())) co_return ExpenseSent::Waiting;
    if (!listExpenseRefusal(listKey, body, e)) co_return ExpenseSent::Waiting;
    TWARN(lcSync) << "Expense change refused for good: " << method << ' ' << path;
    co_return ExpenseSent::Refused;
  } catch (const std::exception&) {
    co_return ExpenseSent::Waiting;
  }
}

// Sends one waiting change and takes it out of its queue once the back end
// took it or refused it for good. One replaced while it travelled stays.
QCoro::Task<ExpenseSent> deliverWaitingChange(expense_delivery::Send send, QJsonObject change, PassRead read = {}) {
  const QString id = idOf(change);
  const bool remove = change.value(QStringLiteral("op")).toString() == kExpenseDelete;
  const ShopSession session;
  ApiRequest r;
  r.method = remove ? QStringLiteral("DELETE") : QStringLiteral("PUT");
  r.path = expensePath(id);
  if (!remove) {
    const QJsonObject changes = change.value(QStringLiteral("body")).toObject();
    LaidOver laid;
    if (read)
      laid = read->laidOver(id, changes);
    else
      laid = co_await laidOverHeld(send, id, changes);
    if (session.left() || laid.kind == LaidOver::Unread) co_return ExpenseSent::Waiting;
    if (laid.kind == LaidOver::Gone) {
      // Deleted elsewhere: there is nothing left for the edit to change.
      TWARN(lcSync) << "Expense " << id << " is no longer on the back end; its edit is dropped";
      settleExpenseEntry(ExpensesNotifier::kChangesKey, id, change);
      co_return ExpenseSent::Delivered;
    }
    r.body = laid.body;
  }
  const ExpenseSent result = co_await sendExpenseChange(std::move(send), r, QStringLiteral("change:") + id, change);
  if (session.left()) co_return ExpenseSent::Waiting;
  if (result == ExpenseSent::Delivered || result == ExpenseSent::Refused)
    settleExpenseEntry(ExpensesNotifier::kChangesKey, id, change);
  co_return result;
}

}  // namespace

ExpensesNotifier::ExpensesNotifier(std::shared_ptr<ApiClient> api, ProviderContainer& ref)
    : api_(std::move(api)), ref_(ref), sendEnded_(new SignalOrGoneWake) {
  sendEnded_->setParent(this);
  loadExpenses();
}

QList<ExpenseModel> ExpensesNotifier::withLocalChanges(QList<ExpenseModel> list) {
  QSet<QString> shown;
  for (const ExpenseModel& e : list) shown.insert(e.id);
  for (const QJsonValue& v : readExpenseQueue(kPendingKey)) {
    if (shown.contains(idOf(v))) continue;
    if (auto e = readQueuedExpenseAdd(v)) list.append(*e);
  }
  for (const QJsonValue& v : readExpenseQueue(kChangesKey)) {
    const QJsonObject change = v.toObject();
    const QString id = idOf(change);
    if (change.value(QStringLiteral("op")).toString() == kExpenseDelete) {
      list.removeIf([&](const ExpenseModel& e) { return e.id == id; });
      continue;
    }
    const QJsonObject body = change.value(QStringLiteral("body")).toObject();
    for (ExpenseModel& e : list) {
      if (e.id != id) continue;
      e.name = body.value(QStringLiteral("name")).toString(e.name);
      e.product = body.value(QStringLiteral("product")).toString(e.product);
      e.rate = json::readReal(body.value(QStringLiteral("rate")), e.rate);
      e.paymentMode = body.value(QStringLiteral("paymentMode")).toString(e.paymentMode);
    }
  }
  return list;
}

QCoro::Task<void> ExpensesNotifier::loadExpenses() {
  QPointer<ExpensesNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  const ShopSession session;
  try {
    const ApiResponse r = co_await api->get(kPath);
    // The list of a shop that left is not the cache of the one signed in now.
    if (session.left()) co_return;
    if (r.statusCode != 200) co_return;
    if (!r.data.isArray()) throw ExpenseFormatError("the answer holds no list");
    // Read before it is cached: an answer that cannot be read must not
    // replace a cache that can.
    QList<ExpenseModel> list = parseExpenses(r.data.toArray());
    PreferencesStore::instance()->setString(
        kCacheKey, QString::fromUtf8(QJsonDocument(r.data.toArray()).toJson(QJsonDocument::Compact)));
    if (self) setState(withLocalChanges(std::move(list)));
    co_return;
  } catch (const std::exception& e) {
    qCDebug(lcSync).noquote() << "Error loading expenses: " + describe(e);
  }
  if (!self || session.left()) co_return;
  QList<ExpenseModel> cached;
  try {
    const auto text = PreferencesStore::instance()->getString(kCacheKey);
    const QJsonDocument doc = text ? QJsonDocument::fromJson(text->toUtf8()) : QJsonDocument();
    if (doc.isArray()) cached = parseExpenses(doc.array());
  } catch (const std::exception&) {
  }
  setState(withLocalChanges(std::move(cached)));
}

void ExpensesNotifier::showLocally(const std::function<void(QList<ExpenseModel>&)>& change) {
  QList<ExpenseModel> next = state();
  change(next);
  setState(std::move(next));
}

QCoro::Task<DeliveryAnswer> ExpensesNotifier::addExpense(ExpenseModel expense) {
  QPointer<ExpensesNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  const QJsonObject body = expense.toJson();
  const ShopSession session;
  bool neverSent = false;
  try {
    // Any answer that comes back is a 2xx (others throw): the back end took
    // it, and without the reload the row would not show until something else
    // reloads.
    co_await api->post(kPath, body, {}, write_key::headerFor(expense.id));
    if (self) loadExpenses();
    co_return DeliveryAnswer::recorded();
  } catch (const ApiException& e) {
    if (!keepsWaiting(e.statusCode())) co_return DeliveryAnswer::refused(not_delivered::reasonOf(e));
    neverSent = e.neverSent;
    qCDebug(lcSync).noquote() << "Error adding expense (storing offline): " + e.message;
  } catch (const std::exception& e) {
    qCDebug(lcSync).noquote() << "Error adding expense (storing offline): " + describe(e);
  }
  if (session.left()) co_return DeliveryAnswer::refused(ShopSession::leftText());
  // Read, change and write with no wait in between, so the synchroniser's own
  // write-back of this key cannot interleave.
  QJsonArray queue = readExpenseQueue(kPendingKey);
  queue.append(markedExpenseAdd(body, neverSent));
  if (!pref_queue::write(kPendingKey, queue)) {
    TWARN(lcStorage) << "Could not queue the expense " << expense.id << " for delivery";
    co_return DeliveryAnswer::refused(QStringLiteral("The expense could not be saved on this device."));
  }
  if (!self) co_return DeliveryAnswer::queued();
  showLocally([&](QList<ExpenseModel>& list) { list.append(expense); });
  try {
    ref_.read(connectionStatusProvider).checkStatus();
  } catch (const std::exception&) {
  }
  co_return DeliveryAnswer::queued();
}

QCoro::Task<DeliveryAnswer> ExpensesNotifier::updateExpense(ExpenseModel expense) {
  // Only what this edit changed goes: the rest is the back end's to keep.
  // An expense not on show here has nothing to compare with, so all of it is
  // the change.
  QJsonObject changes = expense.updateBody();
  for (const ExpenseModel& e : state())
    if (e.id == expense.id) changes = changedFields(e, expense);
  if (changes.isEmpty()) {
    const bool waits = sending_.contains(expense.id) || expenseChangeOf(expense.id) || queuedExpenseAdd(expense.id);
    co_return waits ? DeliveryAnswer::queued() : DeliveryAnswer::recorded();
  }
  showLocally([&](QList<ExpenseModel>& list) {
    for (ExpenseModel& e : list)
      if (e.id == expense.id) e = expense;
  });
  rewriteExpenseCache([&](QJsonArray& cache) {
    for (qsizetype i = 0; i < cache.size(); ++i)
      if (idOf(cache[i]) == expense.id) cache[i] = expense.editedCacheEntry();
  });

  // Not known to be on the back end: the queued add goes with the latest
  // values (one being posted takes them as a change once it is delivered).
  if (const auto queued = queuedExpenseAdd(expense.id)) {
    // An earlier post of it may have reached the back end with its answer
    // lost, and the back end keeps what the first post of a key made: the
    // edit also waits as a change, sent once the add is delivered. An add
    // never sent has nothing there to change.
    const bool neverSent = expenseNeverSent(*queued);
    if (!neverSent && !queueExpenseChange(expense.id, kExpenseUpdate, changes))
      co_return DeliveryAnswer::refused(QStringLiteral("The change could not be saved on this device."));
    if (!replaceQueuedExpenseAdd(expense.id, markedExpenseAdd(expense.toJson(), neverSent)))
      co_return DeliveryAnswer::refused(QStringLiteral("The change could not be saved on this device."));
    co_return DeliveryAnswer::queued();
  }
  // A change already waiting is replaced, never overtaken by a direct send.
  // One made while an earlier edit travels waits on disk too, so a stop
  // before that edit's answer cannot lose it.
  if (sending_.contains(expense.id) || expenseChangeOf(expense.id)) {
    if (!queueExpenseChange(expense.id, kExpenseUpdate, changes))
      co_return DeliveryAnswer::refused(QStringLiteral("The change could not be saved on this device."));
    co_return DeliveryAnswer::queued();
  }
  co_return co_await sendUpdate(expense.id, std::move(changes));
}

QCoro::Task<DeliveryAnswer> ExpensesNotifier::sendUpdate(QString id, QJsonObject changes) {
  QPointer<ExpensesNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  const ShopSession session;
  sending_.insert(id);
  expensesPutting().insert(id);
  DeliveryAnswer answer = DeliveryAnswer::recorded();
  bool answered = false;
  const expense_delivery::Send send = [api](ApiRequest r) { return api->send(std::move(r)); };
  try {
    // Unread, the edit waits with its changes like any offline edit.
    const LaidOver laid = co_await laidOverHeld(send, id, changes);
    if (laid.kind == LaidOver::Gone) {
      answer = DeliveryAnswer::refused(QStringLiteral("This expense is no longer on the server, so nothing was changed."));
      answered = true;
    } else if (laid.kind == LaidOver::Body) {
      co_await api->put(expensePath(id), laid.body);
      answered = true;
    }
  } catch (const ApiException& e) {
    if (!keepsWaiting(e.statusCode())) {
      answer = DeliveryAnswer::refused(not_delivered::reasonOf(e));
      answered = true;
    } else {
      qCDebug(lcSync).noquote() << "Error updating expense on server (queued): " + e.message;
    }
  } catch (const std::exception& e) {
    qCDebug(lcSync).noquote() << "Error updating expense on server (queued): " + describe(e);
  }
  if (!answered) {
    // A logout ran meanwhile: queued now, the change would be the next shop's.
    if (session.left()) {
      answer = DeliveryAnswer::refused(ShopSession::leftText());
    } else if (!expenseChangeOf(id)) {
      // The store may have gone (a logout dropped it) with the shop still
      // here: the edit waits in its queue, and the logout sets that aside.
      // An edit made while it travelled waits there already, and is newer.
      answer = queueExpenseChange(id, kExpenseUpdate, changes)
                   ? DeliveryAnswer::queued()
                   : DeliveryAnswer::refused(QStringLiteral("The change could not be saved on this device."));
    } else {
      answer = DeliveryAnswer::queued();
    }
  }
  // Edits made while it travelled go next, the latest once, each leaving the
  // queue only as it was sent. Their callers were told "queued": a refusal
  // goes to the "Not delivered" list, a failure leaves them for the next pass.
  while (answered && self && !session.left()) {
    const std::optional<QJsonObject> change = expenseChangeOf(id);
    if (!change || change->value(QStringLiteral("op")).toString() != kExpenseUpdate) break;
    const ExpenseSent sent = co_await deliverWaitingChange(send, *change);
    if (sent != ExpenseSent::Delivered && sent != ExpenseSent::Refused) break;
  }
  expensesPutting().remove(id);
  if (self) {
    sending_.remove(id);
    emit sendEnded_->woken();
  }
  if (self && answer.kind == DeliveryAnswer::Kind::Refused) loadExpenses();  // shows what the back end holds
  co_return answer;
}

QCoro::Task<DeliveryAnswer> ExpensesNotifier::deleteExpense(QString id) {
  QPointer<ExpensesNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  const ShopSession session;
  const auto removeHere = [this, &id] {
    showLocally([&](QList<ExpenseModel>& list) { list.removeIf([&](const ExpenseModel& e) { return e.id == id; }); });
    rewriteExpenseCache([&](QJsonArray& cache) {
      QJsonArray kept;
      for (const QJsonValue& v : cache)
        if (idOf(v) != id) kept.append(v);
      cache = kept;
    });
  };
  removeHere();
  // An edit of it still travelling ends first. Sent beside it, the delete
  // could be overtaken by the edit, or replaced by it when both must wait.
  if (self && sending_.contains(id)) {
    while (self && sending_.contains(id))
      if (!co_await signalOrGone(sendEnded_, &SignalOrGoneWake::woken)) break;
    if (self) removeHere();  // a refused edit reloads the list
    if (session.left()) co_return DeliveryAnswer::refused(ShopSession::leftText());
  }

  // Not known to be delivered: it leaves the queue and is never posted again.
  // An earlier post may have reached the back end with its answer lost, so a
  // delete waits too (one for an expense the back end never got answers 404,
  // which counts as done); it is queued first, so a stop between the two
  // still deletes. An add never sent is gone once it leaves the queue.
  const std::optional<QJsonObject> queued = queuedExpenseAdd(id);
  if (queued && !expense_delivery::isPosting(id)) {
    const bool neverSent = expenseNeverSent(*queued);
    if (neverSent) {
      if (const auto change = expenseChangeOf(id)) settleExpenseEntry(kChangesKey, id, *change);
    } else if (!queueExpenseChange(id, kExpenseDelete, {})) {
      co_return DeliveryAnswer::refused(QStringLiteral("The delete could not be saved on this device."));
    }
    QJsonArray queue = readExpenseQueue(kPendingKey);
    QJsonArray kept;
    for (const QJsonValue& v : queue)
      if (idOf(v) != id) kept.append(v);
    if (!pref_queue::write(kPendingKey, kept))
      co_return DeliveryAnswer::refused(QStringLiteral("The expense could not be removed on this device."));
    co_return neverSent ? DeliveryAnswer::recorded() : DeliveryAnswer::queued();
  }
  // Its post is travelling, or an edit waits: the delete waits behind it.
  if (queued || expenseChangeOf(id)) {
    if (!queueExpenseChange(id, kExpenseDelete, {}))
      co_return DeliveryAnswer::refused(QStringLiteral("The delete could not be saved on this device."));
    co_return DeliveryAnswer::queued();
  }
  try {
    co_await api->del(expensePath(id));
    co_return DeliveryAnswer::recorded();
  } catch (const ApiException& e) {
    if (e.statusCode() == 404) co_return DeliveryAnswer::recorded();  // gone already
    if (!keepsWaiting(e.statusCode())) {
      if (self) loadExpenses();  // it is still there
      co_return DeliveryAnswer::refused(not_delivered::reasonOf(e));
    }
  } catch (const std::exception& e) {
    qCDebug(lcSync).noquote() << "Error deleting expense (queued): " + describe(e);
  }
  if (session.left()) co_return DeliveryAnswer::refused(ShopSession::leftText());
  if (!queueExpenseChange(id, kExpenseDelete, {}))
    co_return DeliveryAnswer::refused(QStringLiteral("The delete could not be saved on this device."));
  co_return DeliveryAnswer::queued();
}

namespace expense_delivery {

bool isPosting(const QString& id) { return expensesPosting().contains(id); }

namespace {

// Takes the delivered (or refused) add out of the queue. Exactly the entry
// sent leaves; one of the same id that differs was edited while it
// travelled, and the edit goes as a change of the delivered expense.
void settleExpenseAdd(const QString& id, const QJsonObject& sent, ExpenseSent result) {
  // A change waiting for an add refused for good has nothing to change.
  if (result == ExpenseSent::Refused && !id.isEmpty())
    if (const auto change = expenseChangeOf(id)) settleExpenseEntry(ExpensesNotifier::kChangesKey, id, *change);
  QJsonArray kept;
  bool removed = false;
  for (const QJsonValue& e : readExpenseQueue(ExpensesNotifier::kPendingKey)) {
    if (!removed && (e == sent || (!id.isEmpty() && idOf(e) == id))) {
      removed = true;
      if (e != sent && result == ExpenseSent::Delivered) {
        const auto posted = readQueuedExpenseAdd(sent);
        const auto edited = readQueuedExpenseAdd(e);
        if (posted && edited) {
          const QJsonObject changes = changedFields(*posted, *edited);
          if (!changes.isEmpty()) queueExpenseChange(id, kExpenseUpdate, changes);
        }
      }
      continue;
    }
    kept.append(e);
  }
  if (removed) pref_queue::write(ExpensesNotifier::kPendingKey, kept);
}

}  // namespace

QCoro::Task<void> deliver(Send send) {
  // A pass a logout overtook stops: its queues went aside with the shop, and
  // what it would write now would be the next shop's.
  const ShopSession session;
  // Read at most once a pass, by the first add or edit that needs it.
  PassRead read;
  // Added after the read: not in it, so their edits wait for the next pass
  // rather than be taken for edits of expenses deleted elsewhere.
  QSet<QString> postedSinceRead;
  for (const QJsonValue& v : readExpenseQueue(ExpensesNotifier::kPendingKey)) {
    if (!v.isObject()) continue;  // stays queued, as it always has
    const QString id = idOf(v);
    QJsonObject entry = v.toObject();
    if (!id.isEmpty()) {
      // As it is now: edited or deleted while earlier ones travelled.
      std::optional<QJsonObject> current = queuedExpenseAdd(id);
      if (!current) continue;
      // Whether an earlier post got there is asked before posting it again.
      if (!expenseNeverSent(*current)) {
        if (!read) {
          read = std::make_shared<const ExpenseListRead>(co_await readExpenseList(send));
          if (session.left()) co_return;
        }
        const std::optional<QSet<QString>> onBackEnd = read->addsThere();
        if (!onBackEnd) continue;
        current = queuedExpenseAdd(id);
        if (!current) continue;
        if (onBackEnd->contains(id)) {
          TLOG(lcSync) << "Expense " << id << " is already on the back end; not posted again";
          settleExpenseAdd(id, *current, ExpenseSent::Delivered);
          continue;
        }
      }
      entry = *current;
    }
    const bool neverSentBefore = !id.isEmpty() && expenseNeverSent(entry);
    // Unmarked before it leaves, so a stop while it travels looks it up.
    if (neverSentBefore) {
      entry = markedExpenseAdd(entry, false);
      if (!replaceQueuedExpenseAdd(id, entry)) continue;
    }
    ApiRequest r;
    r.method = QStringLiteral("POST");
    r.path = ExpensesNotifier::kPath;
    r.body = entry;
    r.headers = write_key::headerFor(id);
    const QString listKey =
        !id.isEmpty() ? id
                      : QStringLiteral("expense-") +
                            QString::number(qHash(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
    if (!id.isEmpty()) expensesPosting().insert(id);
    const ExpenseSent result = co_await sendExpenseChange(send, r, listKey, entry);
    if (!id.isEmpty()) expensesPosting().remove(id);
    if (session.left()) co_return;
    if (result == ExpenseSent::NeverSent && neverSentBefore)
      if (const auto current = queuedExpenseAdd(id)) replaceQueuedExpenseAdd(id, markedExpenseAdd(*current, true));
    if (result == ExpenseSent::Waiting || result == ExpenseSent::NeverSent) continue;
    if (read && result == ExpenseSent::Delivered) postedSinceRead.insert(id);
    settleExpenseAdd(id, entry, result);
  }
  for (const QJsonValue& v : readExpenseQueue(ExpensesNotifier::kChangesKey)) {
    const QString id = idOf(v);
    if (id.isEmpty() || isQueuedExpenseAdd(id)) continue;  // its add goes first
    if (expensesPutting().contains(id)) continue;           // the editor sends it after its own
    // As it is now: sent by the editor or replaced since the pass began.
    const std::optional<QJsonObject> change = expenseChangeOf(id);
    if (!change) continue;
    const bool edit = change->value(QStringLiteral("op")).toString() == kExpenseUpdate;
    if (edit && postedSinceRead.contains(id)) continue;
    if (!read && edit) {
      read = std::make_shared<const ExpenseListRead>(co_await readExpenseList(send));
      if (session.left()) co_return;
    }
    co_await deliverWaitingChange(send, *change, read);
    if (session.left()) co_return;
  }
}

}  // namespace expense_delivery

const Provider<ExpensesNotifier> expensesProvider{QStringLiteral("expensesProvider"), [](ProviderContainer& ref) {
                                                    auto notifier = std::make_shared<ExpensesNotifier>(
                                                        ref.readShared(apiClientProvider), ref);
                                                    rebuildWhenInvalidated(ref, apiClientProvider, expensesProvider,
                                                                           notifier.get());
                                                    return notifier;
                                                  }};

}  // namespace tallimor
