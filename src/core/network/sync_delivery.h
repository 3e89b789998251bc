#pragma once

#include "core/network/api_types.h"
#include "core/network/sync_step.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

// What the synchroniser's steps share to read, send and write back their queues.
namespace tallimor::sync_delivery {

// Thrown when the service was destroyed while a request of it travelled:
// nothing of the service may be touched any more. Not a std::exception, so
// no step's own error handling swallows it.
struct ServiceGone {};

// Thrown when the shop a request went for left (a logout, another shop
// signed in) while it travelled: what the pass would write with its answer
// belongs to the next shop's stores. The service lives on; the step ends
// quietly, and the shop's queues went aside with it.
struct ShopLeft {};

// Keeps the stored token out of texts that may be logged or stored (a back
// end may echo a request), and long bodies short.
QString safeText(QString text);
QString bodyText(const ApiResponse& r);
QString errorText(const std::exception& e);

// A queue as a list. Absent counts as empty. A value that is not a JSON list
// is moved aside under "<key>_corrupt_<ms>" so that it neither blocks the
// flush nor is lost; nothing is answered then.
std::optional<QJsonArray> readQueue(const QString& key);

// What the queue holds now without the delivered elements: each delivered
// element takes away one equal element, so elements added meanwhile, and
// others that merely share a name, stay.
QJsonArray withoutDelivered(QJsonArray current, const QJsonArray& delivered);

// Re-reads the queue and removes what was delivered. An emptied queue is
// removed when `removeWhenEmpty`, else kept as "[]".
void writeBack(const QString& key, const QJsonArray& delivered, bool removeWhenEmpty);
// Writes `with` over the first element of the queue equal to `element`;
// false when it is no longer there or the queue cannot be written.
bool replaceQueued(const QString& key, const QJsonValue& element, const QJsonValue& with);

ApiRequest makeRequest(const QString& method, const QString& path, const QJsonValue& body,
                       const QUrlQuery& query = {});
// A queued creation goes out with the key it was first tried with, so a resend
// after a lost answer is the same write for the back end.
ApiRequest keyedPost(const QString& path, QJsonObject body);
bool postedOk(const ApiResponse& r);

// A queue whose elements are plain values (ids) keeps a refused one on the
// "Not delivered" list as {"element": value}; objects are kept as they are.
QJsonObject refusedBody(const QJsonValue& element);
QJsonValue queuedElement(const QJsonObject& refusedBody, bool elementsAreObjects);

}  // namespace tallimor::sync_delivery

namespace tallimor {

// What one list queue's delivery sends and logs. Pattern "by status" counts
// 200 and 201 as delivered (any 2xx for a queue with a "Not delivered" list)
// and keeps an emptied queue as "[]"; the pattern
// "keep the failures" counts any answer without error and removes an emptied
// queue.
struct SyncListStep {
  QString key;
  bool byStatus = false;
  bool elementsAreObjects = true;
  bool needsShopToken = false;
  // The request for one element; nothing for an element that cannot be sent.
  std::function<std::optional<ApiRequest>(const QJsonValue&)> request;
  QString foundLine;
  std::function<QString(const QJsonValue&)> successLine;
  QString failureLine;
  bool failureWithError = false;
  QString stepErrorLine;
  // Set for a queue whose refusals for good go to the "Not delivered" list
  // under this queue name (and whose 401/403 hold the rest of the queue).
  QString notDeliveredQueue;
  std::function<QString(const QJsonObject&)> notDeliveredWhat;
  // Runs once a refusal for good is on that list: what the change did on this
  // device is taken back there (sending it again redoes it).
  std::function<QCoro::Task<void>(QJsonObject element)> afterRefusal;
  // Runs once the back end took an element, before it leaves the queue.
  std::function<QCoro::Task<void>(QJsonObject element, ApiResponse answer)> afterDelivery;
  // Before an element is sent: true when the back end has it already (it
  // leaves the queue unsent), false to send it, nothing when that cannot be
  // told now (it stays queued).
  std::function<QCoro::Task<std::optional<bool>>(QJsonObject element)> alreadyThere;
  // What an element keeps from its first try on (its key), or nothing when it
  // has it already. It is written over the element in the queue before the
  // element leaves, so a try cut off on the way is known for one; not written,
  // the element waits for the next pass.
  std::function<std::optional<QJsonObject>(const QJsonObject& element)> firstTry;
};

// A step whose runs under `name` are guarded: one called while it runs makes
// it run once more.
SyncStep guardedStep(QString name, std::function<QCoro::Task<void>(SyncService&)> body,
                     std::function<bool()> hasWork = {});

// The step of one list queue under its key, guarded by that key. `describe`
// tells, for each run, how the queue goes out (its key is filled in).
SyncStep listQueueStep(QString key, std::function<SyncListStep(SyncService&)> describe);

}  // namespace tallimor
