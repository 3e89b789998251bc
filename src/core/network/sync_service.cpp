#include "core/network/sync_service.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/network/raw_materials_mark.h"
#include "core/network/whole_list.h"
#include "core/network/refused_delivery.h"
#include "core/network/write_key.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/layout_settings_provider.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/settings_sync.h"
#include "core/state/provider_container.h"
#include "core/state/shop_session.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <algorithm>
#include <stdexcept>

namespace tallimor {
namespace sync_delivery {
namespace {

constexpr int kBodyCut = 300;

QString listText(const QJsonArray& list) {
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

}  // namespace

// Keeps the stored token out of texts that may be logged or stored (a back
// end may echo a request), and long bodies short.
QString safeText(QString text) {
  if (const auto token = AuthInterceptor::storedToken(); token && !token->isEmpty())
    text.replace(*token, QStringLiteral("[token]"));
  if (text.size() > kBodyCut) text = text.left(kBodyCut) + QStringLiteral("…");
  return text;
}

QString bodyText(const ApiResponse& r) {
  if (!r.rawBody.isEmpty()) return QString::fromUtf8(r.rawBody);
  return isAbsentJson(r.data) ? QString() : jsonValueText(r.data);
}

QString errorText(const std::exception& e) { return safeText(QString::fromUtf8(e.what())); }

// A queue as a list. Absent counts as empty. A value that is not a JSON list
// is moved aside under "<key>_corrupt_<ms>" so that it neither blocks the
// flush nor is lost; nothing is answered then.
std::optional<QJsonArray> readQueue(const QString& key) {
  auto prefs = PreferencesStore::instance();
  const QJsonValue stored = prefs->value(key);
  if (isAbsentJson(stored)) return QJsonArray();
  if (stored.isArray()) return stored.toArray();
  QString text = stored.isString() ? stored.toString() : jsonValueText(stored);
  if (stored.isString()) {
    if (text.trimmed().isEmpty()) return QJsonArray();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isArray()) return doc.array();
  }
  const QString aside = key + QStringLiteral("_corrupt_") + QString::number(Clock::instance().nowMs());
  if (prefs->setString(aside, text) && prefs->remove(key)) {
    TWARN(lcSync) << "SyncService: " << key << " is not a JSON list; moved aside to " << aside;
  } else {
    TWARN(lcSync) << "SyncService: " << key << " is not a JSON list and could not be moved aside: "
                  << prefs->lastError();
  }
  return std::nullopt;
}


// What the queue holds now without the delivered elements: each delivered
// element takes away one equal element, so elements added meanwhile, and
// others that merely share a name, stay.
QJsonArray withoutDelivered(QJsonArray current, const QJsonArray& delivered) {
  for (const QJsonValue& gone : delivered) {
    for (qsizetype i = 0; i < current.size(); ++i) {
      if (current.at(i) == gone) {
        current.removeAt(i);
        break;
      }
    }
  }
  return current;
}

// Re-reads the queue and removes what was delivered. An emptied queue is
// removed when `removeWhenEmpty`, else kept as "[]".
void writeBack(const QString& key, const QJsonArray& delivered, bool removeWhenEmpty) {
  if (delivered.isEmpty()) return;
  const std::optional<QJsonArray> current = readQueue(key);
  if (!current) return;
  const QJsonArray rest = withoutDelivered(*current, delivered);
  auto prefs = PreferencesStore::instance();
  const bool ok = rest.isEmpty() && removeWhenEmpty ? prefs->remove(key) : prefs->setString(key, listText(rest));
  if (!ok) TWARN(lcSync) << "SyncService: Could not rewrite " << key << ": " << prefs->lastError();
}

bool replaceQueued(const QString& key, const QJsonValue& element, const QJsonValue& with) {
  std::optional<QJsonArray> current = readQueue(key);
  if (!current) return false;
  const auto at = std::find(current->begin(), current->end(), element);
  if (at == current->end()) return false;
  *at = with;
  auto prefs = PreferencesStore::instance();
  if (prefs->setString(key, listText(*current))) return true;
  TWARN(lcSync) << "SyncService: Could not rewrite " << key << ": " << prefs->lastError();
  return false;
}

ApiRequest makeRequest(const QString& method, const QString& path, const QJsonValue& body,
                       const QUrlQuery& query) {
  ApiRequest r;
  r.method = method;
  r.path = path;
  r.query = query;
  r.body = body;
  return r;
}

bool postedOk(const ApiResponse& r) { return r.statusCode == 200 || r.statusCode == 201; }

ApiRequest keyedPost(const QString& path, QJsonObject body) {
  const QString key = write_key::take(body);
  ApiRequest r = makeRequest(QStringLiteral("POST"), path, body);
  if (!key.isEmpty()) r.headers.insert(write_key::kHeader, key.toUtf8());
  return r;
}

QJsonObject refusedBody(const QJsonValue& element) {
  return element.isObject() ? element.toObject() : QJsonObject{{QStringLiteral("element"), element}};
}

QJsonValue queuedElement(const QJsonObject& refusedBody, bool elementsAreObjects) {
  return elementsAreObjects ? QJsonValue(refusedBody) : refusedBody.value(QStringLiteral("element"));
}

}  // namespace sync_delivery

using namespace sync_delivery;

namespace {

const QString kOrdersKey = QStringLiteral("pending_orders");
const QString kShopTokenKey = QStringLiteral("shop_token");

QCoro::Task<void> settingsThenCheck(ProviderContainer& ref, std::weak_ptr<int> alive) {
  co_await syncPendingSettings(ref);
  if (alive.expired()) throw ServiceGone{};
}

bool hasWork(const SyncStep& step) { return !step.hasWork || step.hasWork(); }

}  // namespace

SyncStep guardedStep(QString name, std::function<QCoro::Task<void>(SyncService&)> body,
                     std::function<bool()> hasWork) {
  return {name, std::move(hasWork), [name, body](SyncService& sync) {
            return sync.guarded(name, [&sync, body] { return body(sync); });
          }};
}

SyncStep listQueueStep(QString key, std::function<SyncListStep(SyncService&)> describe) {
  return {key, {}, [key, describe](SyncService& sync) {
            SyncListStep step = describe(sync);
            step.key = key;
            return sync.guarded(key, [&sync, step] { return sync.deliverList(step); });
          }};
}

// --- cycle ---------------------------------------------------------------

SyncService::SyncService(ProviderContainer& ref, SyncTable steps, QObject* parent)
    : QObject(parent), ref_(ref), steps_(std::move(steps)) {
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &SyncService::runOnce);
  // A new sign-in may be what the held queues waited for; the next pass says
  // again if it was not.
  connect(PreferencesStore::instance().get(), &PreferencesStore::changed, this, [this](const QString& key) {
    if (key == kShopTokenKey) forgetHeld();
  });
}

SyncService::~SyncService() = default;

void SyncService::startBackgroundSync() {
  timer_.stop();
  stopped_ = false;
  forgetHeld();
  ++startCount_;
  timer_.start();
  runOnce();
  // Queues left from the last run need not wait for a change of connection.
  if (hasOtherQueuedData()) {
    if (status_)
      status_->checkStatus();
    else
      syncAllOfflineData();
  }
}

void SyncService::stopBackgroundSync() {
  timer_.stop();
  stopped_ = true;
  forgetHeld();
}

void SyncService::watchConnection(ConnectionStatusNotifier& status) {
  status_ = &status;
  lastStatus_ = status.state();
  connect(&status, &ConnectionStatusNotifier::changed, this, [this] {
    if (!status_) return;
    const ConnectionDotStatus was = lastStatus_;
    lastStatus_ = status_->state();
    if (lastStatus_ == ConnectionDotStatus::online && was != ConnectionDotStatus::online) syncAllOfflineData();
  });
  // A flush under way (one the change above just started, say) covers the check.
  connect(&status, &ConnectionStatusNotifier::checked, this, [this](bool reachable) {
    const bool justFailed = leftWorkSince_.isValid() && leftWorkSince_.elapsed() < kIntervalMs;
    if (reachable && !flushing_ && !justFailed && hasOtherQueuedData()) syncAllOfflineData();
  });
}

void SyncService::askConnectionCheck() {
  if (status_) status_->checkStatus();
}

void SyncService::runOnce() {
  if (stopped_) return;
  for (const SyncStep& step : steps_.everyPeriod) {
    if (hasWork(step)) step.deliver(*this);
  }
}

bool SyncService::hasOtherQueuedData() {
  auto prefs = PreferencesStore::instance();
  for (const QString& key : prefs->keys()) {
    // The "Not delivered" list waits for a person, not for the back end: it
    // would start a flush at every check, each ending in another check.
    if (!key.startsWith(QLatin1String("pending_")) || key == kOrdersKey || key == not_delivered::kKey ||
        key.contains(QLatin1String("_corrupt_")))
      continue;
    const QJsonValue v = prefs->value(key);
    if (isAbsentJson(v)) continue;
    const QString text = v.isString() ? v.toString().trimmed() : jsonValueText(v);
    if (!text.isEmpty() && text != QLatin1String("[]")) return true;
  }
  const SecretRead permissions = PermissionsNotifier::readSecret(PermissionsNotifier::kPendingKey);
  // A store that cannot tell may hold some: a flush costs less than a wait.
  return permissions.unreadable() || (permissions.found() && !permissions.value.isEmpty());
}

QCoro::Task<ApiResponse> SyncService::send(ApiRequest request, QString queue) {
  std::weak_ptr<int> alive = life_;
  const quint64 session = holdSession_;
  const ShopSession shop;
  // The client stays alive for the request even when its provider is dropped meanwhile.
  std::shared_ptr<ApiClient> client = ref_.readShared(apiClientProvider);
  std::optional<ApiResponse> answer;
  std::exception_ptr failure;
  std::optional<RefusalClass> refusal;
  try {
    answer = co_await client->send(std::move(request));
  } catch (const ApiException& e) {
    failure = std::current_exception();
    refusal = classifyRefusal(e.statusCode());
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive.expired()) throw ServiceGone{};
  if (shop.left()) throw ShopLeft{};
  if (!queue.isEmpty() && session == holdSession_ && !stopped_) {
    if (answer) noteHeld(queue, false);
    else if (refusal == RefusalClass::Hold) noteHeld(queue, true);
  }
  if (failure) std::rethrow_exception(failure);
  co_return *answer;
}

void SyncService::noteHeld(const QString& queue, bool held) {
  if (held) heldQueues_.insert(queue);
  else heldQueues_.remove(queue);
  StateNotifier<bool>& shown = ref_.read(signInNeededProvider);
  if (shown.state() != !heldQueues_.isEmpty()) shown.setState(!heldQueues_.isEmpty());
}

void SyncService::forgetHeld() {
  ++holdSession_;
  if (heldQueues_.isEmpty()) return;
  heldQueues_.clear();
  // A logout has dropped the shop's holder already: nothing to take back then.
  if (ref_.exists(signInNeededProvider)) ref_.read(signInNeededProvider).setState(false);
}

// --- flush ---------------------------------------------------------------

QCoro::Task<void> SyncService::syncAllOfflineData() {
  // Stopped by a logout: the connection coming back sends nothing of a shop
  // that left.
  if (stopped_) co_return;
  if (flushing_) {
    flushAgain_ = true;
    co_return;
  }
  flushing_ = true;
  try {
    do {
      flushAgain_ = false;
      ++flushRuns_;
      co_await flushOnce();
    } while (flushAgain_);
  } catch (const ServiceGone&) {
    co_return;
  }
  flushing_ = false;
  if (hasOtherQueuedData())
    leftWorkSince_.start();
  else
    leftWorkSince_.invalidate();
}

QCoro::Task<void> SyncService::flushOnce() {
  std::weak_ptr<int> alive = life_;
  for (const SyncStep& step : steps_.flush) {
    if (!hasWork(step)) continue;
    co_await step.deliver(*this);
    // A step that found the service gone ends quietly; the next must not
    // start on a service that no longer exists.
    if (alive.expired()) throw ServiceGone{};
  }
}

QCoro::Task<void> SyncService::runStep(const QString& name) {
  const SyncStep* step = findStep(name);
  if (!step) TWARN(lcSync) << "SyncService: No step named " << name;
  if (step && hasWork(*step)) return step->deliver(*this);
  return []() -> QCoro::Task<void> { co_return; }();
}

const SyncStep* SyncService::findStep(const QString& name) const {
  for (const std::vector<SyncStep>* steps : {&steps_.everyPeriod, &steps_.flush}) {
    for (const SyncStep& step : *steps) {
      if (step.name == name) return &step;
    }
  }
  return nullptr;
}

void SyncService::setStepBusy(const QString& name, bool busy) {
  if (busy) busySteps_.insert(name);
  else busySteps_.remove(name);
}

QCoro::Task<void> SyncService::guarded(QString name, std::function<QCoro::Task<void>()> body) {
  if (runningSteps_.contains(name)) {
    rerunSteps_.insert(name);
    co_return;
  }
  runningSteps_.insert(name);
  // A body whose requests use a client of their own comes back normally even
  // when the service went meanwhile (its container dropped at log-out or
  // shutdown): nothing of the service may be touched after that.
  std::weak_ptr<int> alive = life_;
  try {
    do {
      rerunSteps_.remove(name);
      try {
        co_await body();
      } catch (const ShopLeft&) {
        // A run asked for meanwhile is the next shop's: it goes on below.
      }
      if (alive.expired()) co_return;
    } while (rerunSteps_.contains(name));
  } catch (const ServiceGone&) {
    co_return;
  } catch (const std::exception& e) {
    TWARN(lcSync) << "SyncService: Error in " << name << " - " << errorText(e);
    if (alive.expired()) co_return;
  }
  runningSteps_.remove(name);
}

QCoro::Task<void> SyncService::deliverList(SyncListStep step) {
  std::weak_ptr<int> alive = life_;
  std::optional<QJsonArray> queue;
  try {
    queue = readQueue(step.key);
  } catch (const std::exception& e) {
    if (!step.stepErrorLine.isEmpty()) TWARN(lcSync) << step.stepErrorLine << errorText(e);
    co_return;
  }
  if (!queue || queue->isEmpty()) {
    if (queue && !step.notDeliveredQueue.isEmpty()) noteHeld(step.key, false);
    co_return;
  }
  if (step.needsShopToken && !PreferencesStore::instance()->contains(kShopTokenKey)) co_return;
  if (!step.foundLine.isEmpty()) TLOG(lcSync) << "SyncService: Found " << queue->size() << step.foundLine;

  QJsonArray delivered;
  for (QJsonValue element : *queue) {
    if (step.elementsAreObjects && !element.isObject()) {
      TWARN(lcSync) << "SyncService: An element of " << step.key << " is not a JSON object; it stays queued";
      continue;
    }
    std::optional<ApiRequest> request = step.request(element);
    if (!request) {
      TWARN(lcSync) << "SyncService: An element of " << step.key << " cannot be sent as it is; it stays queued";
      TLOG(lcSync) << step.failureLine;
      continue;
    }
    if (step.alreadyThere) {
      std::optional<bool> there;
      try {
        there = co_await step.alreadyThere(element.toObject());
      } catch (const std::exception& e) {
        TWARN(lcSync) << step.failureLine << errorText(e);
      }
      if (alive.expired()) co_return;
      if (!there) continue;
      if (*there) {
        delivered.append(element);
        if (step.successLine) TLOG(lcSync) << step.successLine(element);
        continue;
      }
    }
    if (step.firstTry) {
      if (const std::optional<QJsonObject> tried = step.firstTry(element.toObject())) {
        if (!replaceQueued(step.key, element, *tried)) continue;
        element = *tried;
        request = step.request(element);
        if (!request) continue;
      }
    }
    std::optional<QString> failure;
    std::optional<ApiResponse> answer;
    int refusedStatus = 0;
    QString refusedReason;
    // Named first: GCC 12 destroys the result of a ?: in a co_await's statement twice.
    const QString sentFrom = step.notDeliveredQueue.isEmpty() ? QString() : step.key;
    try {
      answer = co_await send(*request, sentFrom);
    } catch (const ApiException& e) {
      if (e.statusCode() == 404 && request->method == QLatin1String("DELETE")) {
        // Gone already, as asked: an earlier try whose answer was lost may
        // have removed it.
        answer = e.response;
      } else {
        failure = errorText(e);
        refusedStatus = e.statusCode();
        refusedReason = not_delivered::reasonOf(e);
      }
    } catch (const std::exception& e) {
      failure = errorText(e);
    }
    if (failure && !step.notDeliveredQueue.isEmpty()) {
      const RefusalClass refusal = classifyRefusal(refusedStatus);
      if (refusal == RefusalClass::Hold) break;  // the rest waits for a new sign-in
      if (refusal == RefusalClass::Refused) {
        NotDelivered entry;
        entry.queue = step.notDeliveredQueue;
        entry.body = refusedBody(element);
        entry.key = QString::fromUtf8(QJsonDocument(entry.body).toJson(QJsonDocument::Compact));
        entry.what = step.notDeliveredWhat ? step.notDeliveredWhat(entry.body) : step.key;
        entry.reason = refusedReason;
        entry.status = refusedStatus;
        entry.at = Clock::instance().now();
        // Sending it again would meet the same answer: it leaves the queue for
        // a person to resolve, unless the list cannot be written.
        if (not_delivered::add(entry)) {
          delivered.append(element);
          if (step.afterRefusal) {
            try {
              co_await step.afterRefusal(element.toObject());
            } catch (const std::exception& e) {
              TWARN(lcSync) << step.failureLine << errorText(e);
            }
            if (alive.expired()) co_return;
          }
        }
      }
    }
    if (failure) {
      TLOG(lcSync) << step.failureLine << (step.failureWithError ? *failure : QString());
      continue;
    }
    // A queue that reads refusals by the shared rules counts every answer that
    // came back as taken: all else threw, and only a 2xx comes back.
    if (step.byStatus && step.notDeliveredQueue.isEmpty() && !postedOk(*answer)) continue;
    if (step.afterDelivery) {
      try {
        co_await step.afterDelivery(element.toObject(), *answer);
      } catch (const std::exception& e) {
        TWARN(lcSync) << step.failureLine << errorText(e);
      }
      if (alive.expired()) co_return;
    }
    delivered.append(element);
    if (step.successLine) TLOG(lcSync) << step.successLine(element);
  }
  writeBack(step.key, delivered, !step.byStatus);
}

QCoro::Task<void> SyncService::syncPendingSettings() {
  return guarded(QStringLiteral("settings"), [this] { return settingsThenCheck(ref_, life_); });
}

QCoro::Task<void> SyncService::syncRawMaterials() {
  return guarded(QStringLiteral("raw_materials"), [this]() -> QCoro::Task<void> { co_await pushRawMaterials(); });
}

QCoro::Task<bool> SyncService::pushRawMaterialsNow() { return pushRawMaterials(); }

// One request carrying the shop's list, read just before, with the changes
// made here laid over it, when one waits for it. A list that cannot be read
// sends nothing: the change waits, marked, for the next try.
QCoro::Task<bool> SyncService::pushRawMaterials() {
  std::weak_ptr<int> alive = life_;
  std::optional<QString> failure;
  bool delivered = false;
  bool posting = false;
  // A list refused for good waits for a person, or for a change made here.
  if (!raw_materials_mark::waiting()) co_return !raw_materials_mark::unsent();
  const int seen = raw_materials_mark::count();
  try {
    QUrlQuery wholesale;
    if (ref_.read(layoutSettingsProvider).state().presetMode == QStringLiteral("B2B"))
      wholesale.addQueryItem(QStringLiteral("b2b"), QStringLiteral("1"));
    const ApiResponse read =
        co_await send(makeRequest(QStringLiteral("GET"), QStringLiteral("/api/raw_materials"), QJsonValue(), wholesale));
    if (alive.expired()) throw ServiceGone{};
    QJsonArray theirs;
    if (read.data.isArray()) theirs = read.data.toArray();
    else if (!read.data.isNull() && !read.data.isUndefined())
      throw std::runtime_error("the shop's raw materials list is not a list; the change waits");
    const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getRawMaterials();
    if (alive.expired()) throw ServiceGone{};
    TLOG(lcSync) << "SyncService: Syncing raw materials to server.";
    posting = true;
    const ApiResponse r = co_await send(makeRequest(QStringLiteral("POST"), QStringLiteral("/api/raw_materials"),
                                                    raw_materials_mark::laidOver(theirs, rows)));
    delivered = postedOk(r);
    if (delivered) raw_materials_mark::settle(seen);
    if (delivered)
      TLOG(lcSync) << "SyncService: Raw materials synced successfully.";
    else
      TWARN(lcSync) << "SyncService: Failed to sync raw materials - " << r.statusCode;
  } catch (const ShopLeft&) {
    co_return false;
  } catch (const ApiException& e) {
    failure = errorText(e);
    // A change made while it travelled goes next instead of the refused list.
    if (posting && classifyRefusal(e.statusCode()) == RefusalClass::Refused && raw_materials_mark::count() == seen &&
        whole_list::listRefusal(raw_materials_mark::kList, e))
      TWARN(lcSync) << "SyncService: The raw materials list was refused; it waits on the Not delivered list";
  } catch (const std::exception& e) {
    failure = errorText(e);
  }
  if (failure) TWARN(lcSync) << "SyncService: Error syncing raw materials - " << *failure;
  co_return delivered;
}

}  // namespace tallimor
