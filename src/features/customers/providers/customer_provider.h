#pragma once

#include <stdexcept>

#include "core/state/async_value.h"
#include "core/state/coalesced_reload.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/customers/models/customer.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QList>
#include <optional>
#include <memory>

namespace tallimor {

class ApiClient;

// The shop's customers: the back end's list, mirrored into the local table
// `customers`, which stands in for it without a connection.
class CustomerNotifier : public StateNotifier<AsyncValue<QList<Customer>>> {
 public:
  explicit CustomerNotifier(std::shared_ptr<ApiClient> api);

  // Reloads; never fails. One reload runs at a time: calls meanwhile share one
  // more reload after it, so an older answer never replaces a newer one.
  QCoro::Task<void> fetchCustomers();
  // Saves on the back end, then reloads; answers the back end's body. A row
  // made here, and any save that fails, waits in "pending_customers" (the
  // newest save per row) and the failure reaches the caller; a save refused
  // for good goes on the "Not delivered" list instead and throws
  // CustomerSaveRefused.
  QCoro::Task<QJsonValue> addOrUpdateCustomer(Customer customer);
  // A change made in a form opened on `opened`: only the fields that differ
  // go over the back end's copy, read just before, so another till's change
  // meanwhile stands. Without a reply it waits in "pending_customers" (the
  // fields it changed named) and the failure reaches the caller. A refusal,
  // or a customer the back end no longer lists, throws CustomerSaveRefused and
  // keeps nothing of the change. Nothing changed sends nothing. A row not yet
  // delivered is saved as addOrUpdateCustomer does.
  QCoro::Task<QJsonValue> saveChanges(Customer opened, Customer edited);
  // The customer leaves the list and the local row once the back end agreed;
  // until then both stay as they were. None when deleted, else why not (the
  // back end's words for a refusal).
  QCoro::Task<std::optional<QString>> deleteCustomer(qint64 id);

  QList<Customer> currentCustomers() const {
    return state().valueOrNull().value_or(QList<Customer>());
  }

 private:
  QCoro::Task<void> loadOnce();

  std::shared_ptr<ApiClient> api_;
  CoalescedReload reload_;
};

extern const Provider<CustomerNotifier> customerProvider;

// A save the back end refused for good: it is not sent again on its own and
// waits on the "Not delivered" list; `reason` is the back end's text.
class CustomerSaveRefused : public std::runtime_error {
 public:
  explicit CustomerSaveRefused(QString why) : std::runtime_error(why.toStdString()), reason(std::move(why)) {}
  QString reason;
};

namespace customer_sync {

inline constexpr const char* kQueueKey = "pending_customers";

// Queues the newest save of a row (a row made here, or a save that failed).
void queueSave(const Customer& customer);
// A customer made here: its save is queued under the id its row then takes,
// before the row is written, so that a stop between the two still sends it
// (and the next read brings it back) instead of leaving a row no send
// carries. Answers the row's (negative) id. A row the database refuses takes
// its queued save with it, and the error is thrown.
QCoro::Task<qint64> keepNew(Customer customer, QVariantMap row);
// Drops what waits for the row of `id`.
void forgetRow(qint64 id);
// A row made here is removed: what waits for it is dropped, unless its
// creation was sent and may have arrived. Then the queued save becomes its
// removal, which the delivery sends to the back end's copy once found.
void removeMadeRow(qint64 id);
// The back end's customer of `phone` was removed: a creation of a row made
// here under that phone, sent already, had arrived as that customer and is
// not sent again. Answers the ids of those rows.
QList<qint64> forgetSentCreationsOf(const QString& phone);
// Delivers the queue after reading the back end's list: a new customer whose
// phone the back end holds already is sent as a change of that customer, and
// the id answered replaces the row's negative one. Answers the bodies of the
// saves delivered, by row key. One delivery runs at a time. A save refused
// for good leaves the queue for the "Not delivered" list, blocking nothing.
QCoro::Task<QHash<QString, QJsonValue>> deliverPending(std::shared_ptr<ApiClient> api);
QString rowKey(const Customer& customer);
// The body keys whose values differ between the two.
QStringList changedFields(const Customer& opened, const Customer& edited);
// The back end's copy `held` with `fields` taken from `body`.
QJsonObject overRecord(const QJsonObject& held, const QJsonObject& body, const QJsonArray& fields);
// Queues a change of a delivered customer naming the fields it changed, folded
// into a save of the row still waiting; answers the entry queued.
QJsonObject queueChanges(const Customer& edited, const QStringList& fields);
std::optional<QJsonObject> queuedEntry(const QString& key);

// Where a queued save the back end refused for good waits for a person.
inline const QString kNotDeliveredQueue = QStringLiteral("customers");
// Puts a refused save back in the queue and takes it off the "Not delivered"
// list; a newer save of the same row queued since is kept instead. False when
// the entry could not be queued or taken off the list.
bool sendAgain(const QString& queue, const QString& key);

}  // namespace customer_sync

}  // namespace tallimor
