#include "features/customers/providers/customer_provider.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/refused_delivery.h"
#include "core/platform/clock.h"
#include "core/network/store_headers.h"
#include "core/state/provider_container.h"
#include "core/state/shop_session.h"
#include "core/utils/changed_keys.h"
#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "core/utils/pref_queue.h"
#include "features/customers/logic/customer_names.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <exception>

namespace tallimor {
namespace {

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

bool isList(const QJsonValue& body) {
  return body.isArray() || (body.isObject() && body.toObject().value(QStringLiteral("data")).isArray());
}

QJsonArray listOf(const QJsonValue& body) {
  if (body.isArray()) return body.toArray();
  if (isList(body)) return body.toObject().value(QStringLiteral("data")).toArray();
  return {};
}

// The saves waiting in the queue: the fields each changes of a customer the
// back end lists, by id, and the ids of the rows made here.
struct Waiting {
  QHash<qint64, QJsonObject> changes;
  QSet<qint64> made;
};

Waiting waitingSaves() {
  Waiting out;
  for (const QJsonValue& v : pref_queue::read(QLatin1String(customer_sync::kQueueKey)).value_or(QJsonArray())) {
    const QJsonObject entry = v.toObject();
    const qint64 local = json::readWhole(entry.value(QStringLiteral("local_id")), 0);
    if (local < 0) {
      out.made.insert(local);
      continue;
    }
    const QJsonObject body = entry.value(QStringLiteral("body")).toObject();
    const qint64 id = json::readWhole(body.value(QStringLiteral("id")), 0);
    if (id <= 0) continue;
    // A change names its fields; a save without that list is a whole record.
    QStringList fields = body.keys();
    if (entry.value(QStringLiteral("fields")).isArray()) {
      fields.clear();
      for (const QJsonValue& f : entry.value(QStringLiteral("fields")).toArray()) fields << f.toString();
    }
    QJsonObject& over = out.changes[id];
    for (const QString& f : fields)
      if (f != QStringLiteral("id") && body.contains(f)) over.insert(f, body.value(f));
  }
  return out;
}

}  // namespace

namespace customer_sync {

QString rowKey(const Customer& c) {
  if (c.id != 0) return QString::number(c.id);
  return QStringLiteral("phone:") + c.mobileNumber;
}

namespace {

// Marks of a queued save: its creation was sent (it may have arrived), and
// the row was removed here since.
inline const QString kTried = QStringLiteral("tried");
inline const QString kRemoved = QStringLiteral("removed");

// Puts `now` where `was` stands in the queue; false when `was` is no longer
// there or the queue could not be written.
bool replaceEntry(const QJsonValue& was, const QJsonObject& now) {
  auto queue = pref_queue::read(QLatin1String(kQueueKey));
  if (!queue) return false;
  for (qsizetype i = 0; i < queue->size(); ++i) {
    if (queue->at(i) != was) continue;
    queue->replace(i, now);
    return pref_queue::write(QLatin1String(kQueueKey), *queue);
  }
  return false;
}

}  // namespace

void queueSave(const Customer& c) {
  const QString key = rowKey(c);
  QJsonArray queue = pref_queue::read(QLatin1String(kQueueKey)).value_or(QJsonArray());
  QJsonObject entry{{QStringLiteral("key"), key},
                    {QStringLiteral("local_id"), c.id < 0 ? c.id : 0},
                    {QStringLiteral("body"), c.toApiBody()}};
  for (qsizetype i = queue.size() - 1; i >= 0; --i) {
    if (queue.at(i).toObject().value(QStringLiteral("key")).toString() != key) continue;
    // A creation already sent may have arrived, whatever save follows it.
    if (queue.at(i).toObject().value(kTried).toBool()) entry.insert(kTried, true);
    queue.removeAt(i);
  }
  queue.append(entry);
  pref_queue::write(QLatin1String(kQueueKey), queue);
}

QCoro::Task<qint64> keepNew(Customer customer, QVariantMap row) {
  DatabaseHelper& db = DatabaseHelper::instance();
  qint64 low = co_await db.lowestCustomerId();
  // Read after the table, with no wait before the queue takes this one: a
  // customer made meanwhile holds its id in the queue, its row maybe not yet written.
  for (const QJsonValue& v : pref_queue::read(QLatin1String(kQueueKey)).value_or(QJsonArray()))
    low = std::min(low, json::readWhole(v.toObject().value(QStringLiteral("local_id")), 0));
  customer.id = low - 1;
  queueSave(customer);
  row.insert(QStringLiteral("id"), customer.id);
  try {
    co_await db.insertCustomer(row);
  } catch (...) {
    forgetRow(customer.id);
    throw;
  }
  co_return customer.id;
}

void forgetRow(qint64 id) {
  const QString key = QString::number(id);
  auto queue = pref_queue::read(QLatin1String(kQueueKey));
  if (!queue) return;
  bool changed = false;
  for (qsizetype i = queue->size() - 1; i >= 0; --i) {
    if (queue->at(i).toObject().value(QStringLiteral("key")).toString() != key) continue;
    queue->removeAt(i);
    changed = true;
  }
  if (changed) pref_queue::write(QLatin1String(kQueueKey), *queue);
}

void removeMadeRow(qint64 id) {
  const std::optional<QJsonObject> entry = queuedEntry(QString::number(id));
  if (!entry || !entry->value(kTried).toBool()) {
    forgetRow(id);
    return;
  }
  QJsonObject removal = *entry;
  removal.insert(kRemoved, true);
  replaceEntry(*entry, removal);
}

QList<qint64> forgetSentCreationsOf(const QString& phone) {
  QList<qint64> out;
  auto queue = pref_queue::read(QLatin1String(kQueueKey));
  if (!queue || phone.isEmpty()) return out;
  for (qsizetype i = queue->size() - 1; i >= 0; --i) {
    const QJsonObject entry = queue->at(i).toObject();
    const qint64 local = json::readWhole(entry.value(QStringLiteral("local_id")), 0);
    if (local >= 0 || !entry.value(kTried).toBool() ||
        !phonesMatch(entry.value(QStringLiteral("body")).toObject().value(QStringLiteral("phone")).toString(), phone))
      continue;
    out.append(local);
    queue->removeAt(i);
  }
  if (!out.isEmpty()) pref_queue::write(QLatin1String(kQueueKey), *queue);
  return out;
}

QStringList changedFields(const Customer& opened, const Customer& edited) {
  return changedKeys(opened.toApiBody(), edited.toApiBody());
}

QJsonObject overRecord(const QJsonObject& held, const QJsonObject& body, const QJsonArray& fields) {
  QJsonObject out = Customer::fromApi(held).toApiBody();
  for (const QJsonValue& f : fields) {
    const QString key = f.toString();
    if (body.contains(key)) out.insert(key, body.value(key));
  }
  return out;
}

std::optional<QJsonObject> queuedEntry(const QString& key) {
  const QJsonArray queue = pref_queue::read(QLatin1String(kQueueKey)).value_or(QJsonArray());
  for (qsizetype i = queue.size() - 1; i >= 0; --i)
    if (queue.at(i).toObject().value(QStringLiteral("key")).toString() == key) return queue.at(i).toObject();
  return std::nullopt;
}

QJsonObject queueChanges(const Customer& edited, const QStringList& fields) {
  const QString key = rowKey(edited);
  const std::optional<QJsonObject> earlier = queuedEntry(key);
  // An earlier save still waiting keeps what it changed; this one goes over it.
  QJsonObject body = earlier ? earlier->value(QStringLiteral("body")).toObject() : edited.toApiBody();
  const QJsonObject now = edited.toApiBody();
  for (const QString& f : fields) body.insert(f, now.value(f));
  body.insert(QStringLiteral("id"), edited.id);
  QJsonObject entry{{QStringLiteral("key"), key}, {QStringLiteral("local_id"), 0}, {QStringLiteral("body"), body}};
  // Without a list of fields an earlier entry is a whole record, and stays one.
  if (!earlier || earlier->value(QStringLiteral("fields")).isArray()) {
    QStringList all;
    if (earlier)
      for (const QJsonValue& f : earlier->value(QStringLiteral("fields")).toArray()) all << f.toString();
    for (const QString& f : fields)
      if (!all.contains(f)) all << f;
    entry.insert(QStringLiteral("fields"), QJsonArray::fromStringList(all));
  }
  QJsonArray queue = pref_queue::read(QLatin1String(kQueueKey)).value_or(QJsonArray());
  for (qsizetype i = queue.size() - 1; i >= 0; --i)
    if (queue.at(i).toObject().value(QStringLiteral("key")).toString() == key) queue.removeAt(i);
  queue.append(entry);
  pref_queue::write(QLatin1String(kQueueKey), queue);
  return entry;
}

namespace {

bool delivering = false;

// Puts back the entry a refused change folded itself into: the earlier save
// still waits, the refused one is gone.
void restoreEntry(const QJsonObject& merged, const std::optional<QJsonObject>& earlier) {
  QJsonArray queue = pref_queue::read(QLatin1String(kQueueKey)).value_or(QJsonArray());
  for (qsizetype i = 0; i < queue.size(); ++i) {
    if (queue.at(i) != merged) continue;
    if (earlier) queue.replace(i, *earlier);
    else queue.removeAt(i);
    pref_queue::write(QLatin1String(kQueueKey), queue);
    return;
  }
}

// Takes the delivered entry out of the queue as it is now: a newer save of the
// same row queued meanwhile is a different entry and stays.
void removeEntry(const QJsonValue& entry) {
  auto queue = pref_queue::read(QLatin1String(kQueueKey));
  if (!queue) return;
  for (qsizetype i = 0; i < queue->size(); ++i) {
    if (queue->at(i) != entry) continue;
    queue->removeAt(i);
    pref_queue::write(QLatin1String(kQueueKey), *queue);
    return;
  }
}

NotDelivered refusedSave(const QJsonObject& entry, const ApiException& e) {
  const QJsonObject body = entry.value(QStringLiteral("body")).toObject();
  const QString name = body.value(QStringLiteral("name")).toString();
  const QString phone = body.value(QStringLiteral("phone")).toString();
  NotDelivered refused;
  refused.queue = kNotDeliveredQueue;
  refused.key = entry.value(QStringLiteral("key")).toString();
  QString who = name.isEmpty() ? phone : name;
  if (!name.isEmpty() && !phone.isEmpty()) who += QStringLiteral(", ") + phone;
  refused.what = QStringLiteral("Customer ") + who;
  refused.reason = not_delivered::reasonOf(e);
  refused.status = e.statusCode();
  refused.at = Clock::instance().now();
  refused.body = entry;
  return refused;
}

}  // namespace

bool sendAgain(const QString& fromQueue, const QString& key) {
  if (fromQueue != kNotDeliveredQueue) return false;
  std::optional<NotDelivered> refused;
  for (const NotDelivered& e : not_delivered::all(fromQueue))
    if (e.key == key) refused = e;
  if (!refused) return true;  // already resolved elsewhere
  QJsonArray queue = pref_queue::read(QLatin1String(kQueueKey)).value_or(QJsonArray());
  bool newer = false;
  for (const QJsonValue& v : std::as_const(queue))
    newer = newer || v.toObject().value(QStringLiteral("key")).toString() == key;
  // A save of the same row queued since carries what the row holds now.
  if (!newer) {
    queue.append(refused->body);
    if (!pref_queue::write(QLatin1String(kQueueKey), queue)) return false;
  }
  if (not_delivered::resolve(fromQueue, key)) return true;
  // Still on the list: a person may send it again, so it must not be queued twice.
  if (!newer) removeEntry(refused->body);
  return false;
}

QCoro::Task<QHash<QString, QJsonValue>> deliverPending(std::shared_ptr<ApiClient> api) {
  QHash<QString, QJsonValue> answers;
  if (delivering) co_return answers;
  const std::optional<QJsonArray> queue = pref_queue::read(QLatin1String(kQueueKey));
  if (!queue || queue->isEmpty()) co_return answers;
  delivering = true;
  struct Release {
    ~Release() { delivering = false; }
  } release;
  // Its queue went aside with a shop that left meanwhile: nothing of the
  // answers may land in the next shop's queue, list or ids.
  const ShopSession shop;

  // The back end's list first: a create it has taken already (its answer
  // lost on the way) must become a change, not a twin.
  QHash<QString, qint64> idByPhone;
  QHash<qint64, QJsonObject> heldById;
  try {
    const ApiResponse list = co_await api->get(QStringLiteral("/api/customers"), {}, storeAuthHeaders());
    if (shop.left()) co_return answers;
    // A failure the back end answers as a 200: what arrived cannot be told.
    if (!isList(list.data)) {
      TWARN(lcSync) << "Queued customers wait: the customer list could not be read - it is no list";
      co_return answers;
    }
    for (const QJsonValue& v : listOf(list.data)) {
      if (!v.isObject()) continue;
      const Customer c = Customer::fromApi(v.toObject());
      if (c.id > 0 && !c.mobileNumber.isEmpty() && !idByPhone.contains(c.mobileNumber))
        idByPhone.insert(c.mobileNumber, c.id);
      if (c.id > 0) heldById.insert(c.id, v.toObject());
    }
  } catch (const std::exception& e) {
    TWARN(lcSync) << "Queued customers wait: the customer list could not be read - " << describe(e);
    co_return answers;
  }

  for (QJsonValue entry : *queue) {
    QJsonObject o = entry.toObject();
    const QString key = o.value(QStringLiteral("key")).toString();
    const qint64 localId = json::readWhole(o.value(QStringLiteral("local_id")), 0);
    QJsonObject body = o.value(QStringLiteral("body")).toObject();
    if (!entry.isObject() || key.isEmpty() || !o.value(QStringLiteral("body")).isObject()) {
      TWARN(lcSync) << "A queued customer cannot be read; it stays queued";
      continue;
    }
    const bool removal = o.value(kRemoved).toBool();
    const QString phone = body.value(QStringLiteral("phone")).toString();
    if (json::readWhole(body.value(QStringLiteral("id")), 0) <= 0) {
      body.remove(QStringLiteral("id"));
      if (idByPhone.contains(phone)) body.insert(QStringLiteral("id"), idByPhone.value(phone));
    }
    // A creation is noted as sent before it goes: removed here after that, the
    // row's copy the back end may hold is removed too.
    if (!removal && localId < 0 && !body.contains(QStringLiteral("id")) && !o.value(kTried).toBool()) {
      QJsonObject tried = o;
      tried.insert(kTried, true);
      if (!replaceEntry(entry, tried)) continue;
      entry = o = tried;
    }
    // A change names the fields it made: the others stay as the back end holds
    // them now, another till's change meanwhile included.
    const qint64 changing = json::readWhole(body.value(QStringLiteral("id")), 0);
    if (o.value(QStringLiteral("fields")).isArray() && heldById.contains(changing))
      body = overRecord(heldById.value(changing), body, o.value(QStringLiteral("fields")).toArray());
    try {
      if (removal) {
        // Its creation went and may have arrived: the back end's copy, if the
        // list holds one, is removed; if not, the creation never got there.
        if (const qint64 there = idByPhone.value(phone, 0); there > 0)
          co_await api->del(QStringLiteral("/api/customers/") + QString::number(there), QJsonValue::Undefined, {},
                            storeAuthHeaders());
        if (shop.left()) co_return answers;
        idByPhone.remove(phone);
        removeEntry(entry);
        continue;
      }
      const ApiResponse r = co_await api->post(QStringLiteral("/api/customers"), body, {}, storeAuthHeaders());
      if (shop.left()) co_return answers;
      const qint64 answered = r.data.isObject() ? json::readWhole(r.data.toObject().value(QStringLiteral("id")), 0) : 0;
      const qint64 backendId = answered > 0 ? answered : json::readWhole(body.value(QStringLiteral("id")), 0);
      if (localId < 0 && backendId > 0) {
        try {
          co_await DatabaseHelper::instance().adoptCustomerId(localId, backendId);
        } catch (const std::exception& e) {
          TWARN(lcDatabase) << "The local customer " << localId << " keeps its id: " << describe(e);
        }
      }
      if (backendId > 0) idByPhone.insert(body.value(QStringLiteral("phone")).toString(), backendId);
      answers.insert(key, r.data);
      removeEntry(entry);
    } catch (const ApiException& e) {
      if (shop.left()) co_return answers;
      // A removal that finds the customer gone is done.
      if (removal && e.statusCode() == 404) {
        removeEntry(entry);
        continue;
      }
      if (classifyRefusal(e.statusCode()) != RefusalClass::Refused) {
        TWARN(lcSync) << "Queued customers wait: " << e.message;
        break;
      }
      TWARN(lcSync) << "The back end refused the queued customer " << key << " (status " << e.statusCode()
                    << "); it waits on the not delivered list";
      // Kept in the queue when the list cannot take it: a refusal is never silently lost.
      if (not_delivered::add(refusedSave(o, e))) removeEntry(entry);
      continue;
    } catch (const std::exception& e) {
      TWARN(lcSync) << "Queued customers wait: " << describe(e);
      break;
    }
  }
  co_return answers;
}

}  // namespace customer_sync

CustomerNotifier::CustomerNotifier(std::shared_ptr<ApiClient> api)
    : StateNotifier(AsyncValue<QList<Customer>>::loading()), api_(std::move(api)), reload_([this] { return loadOnce(); }) {
  QPointer<CustomerNotifier> self(this);
  QMetaObject::invokeMethod(
      this, [self] {
        if (self) self->fetchCustomers();
      },
      Qt::QueuedConnection);
}

QCoro::Task<void> CustomerNotifier::fetchCustomers() { co_await reload_.run(); }

QCoro::Task<void> CustomerNotifier::loadOnce() {
  QPointer<CustomerNotifier> self(this);
  if (!state().isLoading()) setState(AsyncValue<QList<Customer>>::loading());
  std::shared_ptr<ApiClient> api = api_;
  const ShopSession shop;
  QString failure;
  try {
    const ApiResponse r = co_await api->get(QStringLiteral("/api/customers"), {}, storeAuthHeaders());
    // The list of a shop that left is not the next one's mirror.
    if (shop.left()) co_return;
    // A save still waiting to be sent is this till's newest word on its
    // customer: it is shown over the back end's older copy, and a customer
    // made here is listed before the back end has it.
    const Waiting waiting = waitingSaves();
    QList<Customer> list;
    QList<QVariantMap> rows;
    for (const QJsonValue& v : listOf(r.data)) {
      if (!v.isObject()) continue;
      QJsonObject held = v.toObject();
      const QJsonObject over = waiting.changes.value(json::readWhole(held.value(QStringLiteral("id")), 0));
      for (auto it = over.begin(); it != over.end(); ++it) held.insert(it.key(), it.value());
      list.append(Customer::fromApi(held));
      rows.append(list.last().toMap());
    }
    try {
      co_await DatabaseHelper::instance().mirrorCustomers(rows);
      if (!waiting.made.isEmpty()) {
        QSet<qint64> shown;
        for (const Customer& c : list) shown.insert(c.id);
        for (const QVariantMap& row : co_await DatabaseHelper::instance().getCustomers()) {
          const Customer c = Customer::fromMap(row);
          if (waiting.made.contains(c.id) && !shown.contains(c.id)) list.append(c);
        }
      }
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "The customer mirror kept the earlier rows: " << describe(e);
    }
    if (self) setState(AsyncValue<QList<Customer>>::data(std::move(list)));
    co_return;
  } catch (const std::exception& e) {
    failure = describe(e);
  }
  try {
    const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getCustomers();
    QList<Customer> list;
    list.reserve(rows.size());
    for (const QVariantMap& row : rows) list.append(Customer::fromMap(row));
    if (self) setState(AsyncValue<QList<Customer>>::data(std::move(list)));
  } catch (const std::exception&) {
    if (self) setState(AsyncValue<QList<Customer>>::error(failure));
  }
}

QCoro::Task<QJsonValue> CustomerNotifier::addOrUpdateCustomer(Customer customer) {
  QPointer<CustomerNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  const QString key = customer_sync::rowKey(customer);
  const ShopSession shop;
  QJsonValue answer;
  if (customer.id > 0) {
    try {
      const ApiResponse r = co_await api->post(QStringLiteral("/api/customers"), customer.toApiBody(), {},
                                               storeAuthHeaders());
      if (shop.left()) co_return r.data;
      answer = r.data;
      customer_sync::forgetRow(customer.id);
    } catch (const ApiException& e) {
      TWARN(lcNetwork) << "Error saving customer: " << describe(e);
      // Queued or listed now, it would be the next shop's to send.
      if (shop.left()) throw CustomerSaveRefused(ShopSession::leftText());
      if (classifyRefusal(e.statusCode()) != RefusalClass::Refused) {
        customer_sync::queueSave(customer);
        throw;
      }
      // Sending it again would meet the same answer: it waits for a person,
      // and the form says why in the back end's words.
      const QJsonObject entry{{QStringLiteral("key"), key},
                              {QStringLiteral("local_id"), 0},
                              {QStringLiteral("body"), customer.toApiBody()}};
      // The refused save carries every field of an older one still queued:
      // delivered later, that one would put back what the person changed.
      if (not_delivered::add(customer_sync::refusedSave(entry, e)))
        customer_sync::forgetRow(customer.id);
      else
        customer_sync::queueSave(customer);
      throw CustomerSaveRefused(not_delivered::reasonOf(e));
    } catch (const std::exception& e) {
      TWARN(lcNetwork) << "Error saving customer: " << describe(e);
      if (shop.left()) throw CustomerSaveRefused(ShopSession::leftText());
      customer_sync::queueSave(customer);
      throw;
    }
  } else {
    // A row made here reaches the back end only through the queue, which
    // looks the phone up first.
    customer_sync::queueSave(customer);
    const QJsonValue queuedBody = customer.toApiBody();
    const QHash<QString, QJsonValue> answers = co_await customer_sync::deliverPending(api);
    if (shop.left()) {
      if (answers.contains(key)) co_return answers.value(key);
      throw CustomerSaveRefused(ShopSession::leftText());
    }
    if (!answers.contains(key)) {
      // Refused for good at once: the delivery moved it to the list.
      for (const NotDelivered& refused : not_delivered::all(customer_sync::kNotDeliveredQueue))
        if (refused.key == key && refused.body.value(QStringLiteral("body")) == queuedBody) {
          if (self) co_await fetchCustomers();
          throw CustomerSaveRefused(refused.reason);
        }
      const QString why = QStringLiteral("the customer is queued until the back end takes it");
      TWARN(lcNetwork) << "Error saving customer: " << why;
      if (self) co_await fetchCustomers();
      throw std::runtime_error(why.toStdString());
    }
    answer = answers.value(key);
  }
  if (self && shop.holds()) co_await fetchCustomers();
  co_return answer;
}

QCoro::Task<QJsonValue> CustomerNotifier::saveChanges(Customer opened, Customer edited) {
  if (edited.id <= 0) co_return co_await addOrUpdateCustomer(std::move(edited));
  QPointer<CustomerNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  const QStringList fields = customer_sync::changedFields(opened, edited);
  const std::optional<QJsonObject> earlier = customer_sync::queuedEntry(customer_sync::rowKey(edited));
  if (fields.isEmpty() && !earlier) co_return QJsonValue();
  const ShopSession shop;
  // Kept first: a save cut off anywhere below is still delivered later.
  const QJsonObject entry = customer_sync::queueChanges(edited, fields);
  QJsonObject held;
  try {
    const ApiResponse list = co_await api->get(QStringLiteral("/api/customers"), {}, storeAuthHeaders());
    if (shop.left()) throw CustomerSaveRefused(ShopSession::leftText());
    for (const QJsonValue& v : listOf(list.data))
      if (v.isObject() && json::readWhole(v.toObject().value(QStringLiteral("id")), 0) == edited.id) held = v.toObject();
  } catch (const CustomerSaveRefused&) {
    throw;
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Error saving customer: the customer list could not be read - " << describe(e);
    if (shop.left()) throw CustomerSaveRefused(ShopSession::leftText());
    throw;
  }
  if (held.isEmpty()) {
    customer_sync::restoreEntry(entry, earlier);
    throw CustomerSaveRefused(QStringLiteral("This customer is no longer on the server, so nothing was changed."));
  }
  const QJsonObject body = customer_sync::overRecord(held, entry.value(QStringLiteral("body")).toObject(),
                                                     entry.value(QStringLiteral("fields")).isArray()
                                                         ? entry.value(QStringLiteral("fields")).toArray()
                                                         : QJsonArray::fromStringList(entry.value(QStringLiteral("body")).toObject().keys()));
  QJsonValue answer;
  try {
    const ApiResponse r = co_await api->post(QStringLiteral("/api/customers"), body, {}, storeAuthHeaders());
    if (shop.left()) co_return r.data;
    answer = r.data;
    customer_sync::removeEntry(entry);
  } catch (const ApiException& e) {
    TWARN(lcNetwork) << "Error saving customer: " << describe(e);
    if (shop.left()) throw CustomerSaveRefused(ShopSession::leftText());
    if (classifyRefusal(e.statusCode()) != RefusalClass::Refused) throw;
    // A person waits with the form open: the refusal is said there, and
    // nothing of it is kept to be refused again.
    customer_sync::restoreEntry(entry, earlier);
    throw CustomerSaveRefused(not_delivered::reasonOf(e));
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Error saving customer: " << describe(e);
    if (shop.left()) throw CustomerSaveRefused(ShopSession::leftText());
    throw;
  }
  if (self && shop.holds()) co_await fetchCustomers();
  co_return answer;
}

QCoro::Task<std::optional<QString>> CustomerNotifier::deleteCustomer(qint64 id) {
  QPointer<CustomerNotifier> self(this);
  std::shared_ptr<ApiClient> api = api_;
  if (state().hasError() && !state().valueOrNull()) {
    TWARN(lcNetwork) << "Error deleting customer: the customer list is not loaded";
    co_await fetchCustomers();
    co_return QStringLiteral("Could not read the customers, so nothing was deleted. Please try again in a moment.");
  }
  const auto takeOffTheList = [this, id] {
    QList<Customer> kept;
    for (const Customer& c : currentCustomers())
      if (c.id != id) kept.append(c);
    setState(AsyncValue<QList<Customer>>::data(std::move(kept)));
  };

  if (id < 0) {
    // Not on the back end yet, or only by a creation whose answer is still
    // owed: the queue takes its removal there.
    takeOffTheList();
    customer_sync::removeMadeRow(id);
    try {
      co_await DatabaseHelper::instance().deleteCustomer(id);
    } catch (const std::exception& e) {
      TWARN(lcDatabase) << "Error deleting customer: " << describe(e);
    }
    co_return std::nullopt;
  }
  QString phone;
  for (const Customer& c : currentCustomers())
    if (c.id == id) phone = c.mobileNumber;
  std::optional<QString> refused;
  const ShopSession shop;
  try {
    co_await api->del(QStringLiteral("/api/customers/") + QString::number(id), QJsonValue::Undefined, {},
                      storeAuthHeaders());
  } catch (const ApiException& e) {
    TWARN(lcNetwork) << "Error deleting customer: " << describe(e);
    refused = e.statusCode() ? not_delivered::reasonOf(e)
                             : QStringLiteral("Could not reach the server, so the customer was not deleted.");
  } catch (const std::exception& e) {
    TWARN(lcNetwork) << "Error deleting customer: " << describe(e);
    refused = QStringLiteral("The customer was not deleted: ") + describe(e);
  }
  // The row and its queue went with the shop that left.
  if (shop.left()) co_return refused;
  if (refused) co_return refused;
  if (self) takeOffTheList();
  customer_sync::forgetRow(id);
  // A read had taken her made row into this copy; its sent creation goes with it.
  const QList<qint64> made = customer_sync::forgetSentCreationsOf(phone);
  try {
    co_await DatabaseHelper::instance().deleteCustomer(id);
    for (const qint64 row : made) co_await DatabaseHelper::instance().deleteCustomer(row);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Error deleting customer: " << describe(e);
  }
  co_return std::nullopt;
}

const Provider<CustomerNotifier> customerProvider{
    QStringLiteral("customerProvider"),
    [](ProviderContainer& ref) { return std::make_shared<CustomerNotifier>(ref.readShared(apiClientProvider)); }};

}  // namespace tallimor
