/*
 * Turns the back end's queued print jobs into receipts, prints them one after another and reports
 * them as done. A merge of orders starts a pass: run fetches the queue, readQueuedPrintJob builds
 * each receipt from the job's payload or else from the merged orders, and acknowledge sends the
 * report. Ids of handled jobs whose report has not got through lie in the preferences store, so
 * they outlast a pass and a restart. An id has to be stored there before its report goes out.
 */
#include "features/orders/providers/print_queue_worker.h"

#include "core/network/api_client.h"
#include "core/platform/preferences_store.h"
#include "core/state/provider_container.h"
#include "core/utils/json_text.h"
#include "core/utils/logging.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/logic/receipt_printing.h"
#include "features/settings/providers/device_print_settings_provider.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace tallimor {

namespace {

// A JSON number, or a text that reads as one.
std::optional<double> numberOf(const QJsonValue& v) {
  // Text is trimmed first, so " 12.5 " gives 12.5, while "abc" and an empty text give none rather
  // than 0.
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) {
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (ok) return d;
  }
  return std::nullopt;
}

// Missing gives `missing`; present but no number gives none.
std::optional<double> optionalNumber(const QJsonValue& v, double missing) {
  // The two cases stay apart for the caller: with `missing` 0, an absent field gives 0 and "abc"
  // gives none.
  if (isAbsentJson(v)) return missing;
  return numberOf(v);
}

std::optional<QString> optionalText(const QJsonValue& v) {
  if (isAbsentJson(v)) return std::nullopt;
  return jsonValueText(v);
}

QJsonObject acknowledgementOf(qint64 id) { return QJsonObject{{QStringLiteral("id"), id}}; }

QList<CartItem> linesOf(const QJsonArray& items, bool withModifierFields) {
  QList<CartItem> out;
  // Elements that are not objects are dropped without a log line; the other lines keep their
  // order.
  for (const QJsonValue& v : items)
    if (v.isObject()) out << cartItemFromJobLine(v.toObject(), withModifierFields);
  return out;
}

QStringList printedIds() {
  return PreferencesStore::instance()->getStringList(PrintQueueWorker::kPrintedKey).value_or(QStringList());
}

// The oldest ids stand first and go first: with 501 ids and a cap of 500, one is removed from the
// front. A failed write is only logged, and the pass goes on.
void setPrintedIds(QStringList ids) {
  while (ids.size() > PrintQueueWorker::kPrintedCap) ids.removeFirst();
  if (!PreferencesStore::instance()->setStringList(PrintQueueWorker::kPrintedKey, ids))
    TWARN(lcPrint) << "Could not remember printed print jobs: " << PreferencesStore::instance()->lastError();
}

// Marks a printed job done on the back end; once that is through, the job
// needs no remembering.
QCoro::Task<void> acknowledge(std::shared_ptr<ApiClient> api, qint64 id) {
  // A failure ends here and does not reach run, so one lost acknowledgement does not stop the jobs
  // behind it. The id stays stored, and the next pass that finds the job listed sends only the
  // acknowledgement.
  try {
    co_await api->put(QStringLiteral("/api/print_queue"), acknowledgementOf(id));
  } catch (...) {
    TLOG(lcPrint) << "Error marking print job " << id << " as complete: " << describeException(std::current_exception());
    co_return;
  }
  // Read after the wait, not before it, so that a change made to the list meanwhile is not
  // overwritten.
  QStringList ids = printedIds();
  ids.removeAll(QString::number(id));
  setPrintedIds(ids);
}

}  // namespace

CartItem cartItemFromJobLine(const QJsonObject& m, bool withModifierFields) {
  CartItem c;
  // `product_id` wins over `id`; with neither, the line keeps the id a new CartItem has.
  if (!isAbsentJson(m.value(QStringLiteral("product_id"))))
    c.id = jsonValueText(m.value(QStringLiteral("product_id")));
  else if (!isAbsentJson(m.value(QStringLiteral("id"))))
    c.id = jsonValueText(m.value(QStringLiteral("id")));
  c.name = optionalText(m.value(QStringLiteral("name"))).value_or(QString());
  c.price = numberOf(m.value(QStringLiteral("price"))).value_or(0);
  c.mrp = optionalNumber(m.value(QStringLiteral("mrp")), 0);
  bool ok = false;
  // Only a whole number counts: "3" gives 3 and "0" stays 0, but "2.5", "x" or a missing quantity
  // gives 1.
  const qint64 q = jsonValueText(m.value(QStringLiteral("quantity"))).trimmed().toLongLong(&ok);
  c.quantity = ok ? q : 1;
  c.category = optionalText(m.value(QStringLiteral("category")));
  c.customText = optionalText(m.value(QStringLiteral("customText")));
  c.note = optionalText(m.value(QStringLiteral("note")));
  c.pickupTime = optionalText(m.value(QStringLiteral("pickupTime")));
  c.reference = optionalText(m.value(QStringLiteral("reference")));
  c.referenceImageBase64 = optionalText(m.value(QStringLiteral("referenceImageBase64")));
  c.internalNotes = optionalText(m.value(QStringLiteral("internalNotes")));
  c.pickupDate = readDateTime(m.value(QStringLiteral("pickupDate")));
  c.designingCharge = optionalNumber(m.value(QStringLiteral("designingCharge")), 0);
  c.taxPercentage = numberOf(m.value(QStringLiteral("taxPercentage"))).value_or(0);
  const QJsonValue inclusive = m.value(QStringLiteral("isTaxInclusive"));
  // True needs a JSON true or exactly the text "true"; "True", 1 or a missing field reads as not
  // inclusive.
  c.isTaxInclusive = (inclusive.isBool() && inclusive.toBool()) || (inclusive.isString() && inclusive.toString() == QLatin1String("true"));
  if (withModifierFields) {
    c.selectedModifier = optionalText(m.value(QStringLiteral("selectedModifier")));
    c.modifierPrice = optionalNumber(m.value(QStringLiteral("modifierPrice")), 0);
    c.itemOffer = optionalNumber(m.value(QStringLiteral("itemOffer")), 0);
  }
  return c;
}

void readCustomerTags(QueuedReceipt& r) {
  // Cleared first, so a tag missing from the instructions leaves none and not a value from an
  // earlier reading.
  r.customerName.reset();
  r.phone.reset();
  r.deliveryAddress.reset();
  if (!r.specialInstructions) return;
  for (const QString& raw : r.specialInstructions->split(QLatin1Char('|'))) {
    // Trimming comes before the match, so "Customer: Ann | PHONE: 555" gives "Ann" and "555". It
    // also takes the space a bare "Customer: " needs to match, which leaves the name none, while a
    // bare "PHONE:" gives an empty phone.
    const QString segment = raw.trimmed();
    if (segment.startsWith(QLatin1String("Customer: ")))
      r.customerName = segment.mid(10).trimmed();
    else if (segment.startsWith(QLatin1String("PHONE:")))
      r.phone = segment.mid(6).trimmed();
    else if (segment.startsWith(QLatin1String("DELIVERY_ADDRESS:")))
      r.deliveryAddress = segment.mid(17).trimmed();
  }
}

// The result has three forms: without a number or id the job is unusable, without a receipt the
// bill is not known yet, and otherwise it can be printed.
QueuedPrintJob readQueuedPrintJob(const QJsonValue& value, const QList<OrderModel>& orders,
                                  const std::function<void(const QString&)>& log) {
  QueuedPrintJob job;
  if (!value.isObject()) return job;
  const QJsonObject o = value.toObject();
  if (!isAbsentJson(o.value(QStringLiteral("order_number")))) job.number = jsonValueText(o.value(QStringLiteral("order_number")));
  bool ok = false;
  const qint64 id = jsonValueText(o.value(QStringLiteral("id"))).trimmed().toLongLong(&ok);
  job.id = ok ? id : 0;
  if (job.number.isEmpty() || job.id == 0) return job;

  QueuedReceipt r;
  r.orderNumber = job.number;
  // Set only once the payload yields an `items` array. Totals read from a payload without one are
  // replaced from the order below, so a receipt does not mix the two sources.
  bool fromPayload = false;
  const QJsonValue payloadValue = o.value(QStringLiteral("payload"));
  const QString payload = isAbsentJson(payloadValue) ? QString() : jsonValueText(payloadValue);
  if (!payload.isEmpty()) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
      log(QStringLiteral("Error parsing payload: ") + error.errorString());
    } else if (doc.isObject()) {
      const QJsonObject p = doc.object();
      r.subtotal = numberOf(p.value(QStringLiteral("subtotal"))).value_or(0);
      r.grandTotal = numberOf(p.value(QStringLiteral("grandTotal"))).value_or(0);
      r.paymentMode = isAbsentJson(p.value(QStringLiteral("paymentMode"))) ? QStringLiteral("Cash")
                                                                            : jsonValueText(p.value(QStringLiteral("paymentMode")));
      r.specialInstructions = optionalText(p.value(QStringLiteral("specialInstructions")));
      if (p.value(QStringLiteral("items")).isArray()) {
        r.lines = linesOf(p.value(QStringLiteral("items")).toArray(), true);
        fromPayload = true;
      }
    }
  }
  if (!fromPayload) {
    const auto order = std::find_if(orders.begin(), orders.end(), [&](const OrderModel& m) { return m.orderNumber == job.number; });
    // The job keeps its number and id but has no receipt; run leaves it in the queue, and a later
    // pass may find the order loaded.
    if (order == orders.end()) return job;
    r.subtotal = order->subtotal;
    r.grandTotal = order->total;
    r.paymentMode = order->paymentMode.value_or(QStringLiteral("Cash"));
    r.specialInstructions = order->specialInstructions;
    r.lines.clear();
    if (order->itemsJson && !order->itemsJson->isEmpty()) {
      QJsonParseError error{};
      const QJsonDocument doc = QJsonDocument::fromJson(order->itemsJson->toUtf8(), &error);
      // An unreadable item list is logged and still gives a receipt, with the order's totals and
      // no lines.
      if (error.error != QJsonParseError::NoError || !doc.isArray())
        log(QStringLiteral("Error parsing itemsJson: ") +
            (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a list")));
      else
        r.lines = linesOf(doc.array(), false);
    }
  }
  // Done after both branches, since each source brings its own special instructions.
  readCustomerTags(r);
  job.receipt = std::move(r);
  return job;
}

// ---- The worker ---------------------------------------------------------------

PrintQueueWorker::PrintQueueWorker(ProviderContainer& ref) : ref_(ref) {}

void PrintQueueWorker::attach() {
  // Without this, attaching again to the same store would start two runs for each merge.
  QObject::disconnect(mergedConnection_);
  mergedConnection_ = connect(&ref_.read(ordersProvider), &OrdersNotifier::merged, this,
                              [this](const QList<OrderModel>& orders) { run(orders); });
}

// The orders are taken by value: the coroutine is suspended during network and printer waits, when
// a reference to the signal's argument could be gone.
QCoro::Task<void> PrintQueueWorker::run(QList<OrderModel> orders) {
  // Two passes over one queue would print its jobs twice.
  if (running_) co_return;
  // The queue is the signed-in shop's: none without one, and a pass stops
  // when its shop leaves (a logout, another sign-in) rather than print or
  // acknowledge that shop's jobs for whoever is here now.
  const QString shopToken = PreferencesStore::instance()->getString(QStringLiteral("shop_token"), QString());
  if (shopToken.isEmpty()) co_return;
  // Nothing claims a job on the back end: every till that fetched it would
  // print it. Only the tills set to print online orders ask.
  if (!ref_.read(devicePrintSettingsProvider).state().printOnlineOrders) co_return;
  // Compares with the token captured at the start, so it can be asked again after each wait.
  auto shopLeft = [shopToken] {
    return PreferencesStore::instance()->getString(QStringLiteral("shop_token"), QString()) != shopToken;
  };
  // Nothing is awaited between the check of this flag and here, so two calls cannot both get past
  // it.
  running_ = true;
  // The worker can be destroyed during any wait below. After each one this pointer is checked
  // before a member is touched.
  QPointer<PrintQueueWorker> self(this);
  // Shared ownership keeps this client alive for the whole pass, even if the provider is given a
  // new one.
  std::shared_ptr<ApiClient> api = ref_.readShared(apiClientProvider);
  try {
    QUrlQuery query;
    // The changing time makes each address different, so a cached answer to an earlier request
    // does not match.
    query.addQueryItem(QStringLiteral("_t"), QString::number(QDateTime::currentMSecsSinceEpoch()));
    const ApiResponse answer = co_await api->get(QStringLiteral("/api/print_queue"), query);
    if (!self) co_return;
    if (answer.data.isArray() && !shopLeft()) {
      const QJsonArray jobs = answer.data.toArray();
      // Printed jobs the back end no longer lists need no acknowledgement.
      QSet<QString> listed;
      for (const QJsonValue& v : jobs) listed.insert(jsonValueText(v.toObject().value(QStringLiteral("id"))).trimmed());
      QStringList printed = printedIds();
      const qsizetype before = printed.size();
      // With 7 and 9 stored and 9 and 12 listed, 7 is dropped. The store is written only if
      // something was.
      printed.removeIf([&](const QString& id) { return !listed.contains(id); });
      if (printed.size() != before) setPrintedIds(printed);

      QSet<qint64> seen;  // a job listed twice is handled once
      for (const QJsonValue& v : jobs) {
        if (shopLeft()) break;
        const QueuedPrintJob job =
            readQueuedPrintJob(v, orders, [](const QString& line) { TLOG(lcPrint) << line; });
        if (job.number.isEmpty() || job.id == 0 || seen.contains(job.id)) continue;
        seen.insert(job.id);
        const QString idText = QString::number(job.id);
        // Read anew for each job, because the job before may have changed the list.
        if (printedIds().contains(idText)) {
          co_await acknowledge(api, job.id);
          if (!self) co_return;
          continue;
        }
        if (!job.receipt) continue;
        TLOG(lcPrint) << "Printing cloud order from queue: " << job.number;
        const QueuedReceipt& r = *job.receipt;
        const SilentPrintResult result =
            co_await printReceiptSilently(ref_, r.deliveryAddress, r.customerName, r.lines, r.orderNumber,
                                          r.paymentMode, r.phone, r.grandTotal, r.subtotal, r.specialInstructions);
        if (!self) co_return;
        // This failure belongs to the one job, so the jobs behind it still get their turn. It is
        // tried again on each pass but logged once per worker.
        if (result == SilentPrintResult::BuildFailed) {
          if (!buildFailuresLogged_.contains(job.id)) {
            buildFailuresLogged_.insert(job.id);
            TLOG(lcPrint) << "Print job " << job.id << " could not be built; it stays in the back end's queue";
          }
          continue;
        }
        // Unlike a build failure this ends the pass: the jobs behind it need the printer too.
        // Neither this job nor those are acknowledged, so they stay queued.
        if (result == SilentPrintResult::PrinterFailed) {
          TLOG(lcPrint) << "Print job " << job.id << " was not printed; the queue waits for the next run";
          break;
        }
        // A job that may have printed is acknowledged like a printed one: the
        // printer keeps it, and RETRY asks before printing it again.
        if (result == SilentPrintResult::Uncertain)
          TLOG(lcPrint) << "Print job " << job.id << " may have printed in part; kept for RETRY and acknowledged";
        // Remembered before the acknowledgement goes out: whatever happens to
        // it (or to this process), the job is not printed again.
        QStringList ids = printedIds();
        ids.append(idText);
        setPrintedIds(ids);
        co_await acknowledge(api, job.id);
        if (!self) co_return;
      }
    }
  } catch (...) {
    if (!self) co_return;
    TLOG(lcPrint) << "Error fetching print queue: " << describeException(std::current_exception());
  }
  // Reached after a full pass, a break, an answer that is no list, and an error. The flag falls
  // before the signal, so a listener may start the next pass at once.
  running_ = false;
  emit passFinished();
}

const Provider<PrintQueueWorker> printQueueWorkerProvider{
    QStringLiteral("printQueueWorkerProvider"), [](ProviderContainer& ref) {
      auto worker = std::make_shared<PrintQueueWorker>(ref);
      worker->attach();
      // A new orders store (a new REST client) is listened to in its turn.
      QObject::connect(&ref, &ProviderContainer::invalidated, worker.get(), [w = worker.get()](const QString& name) {
        if (name == ordersProvider.name()) QTimer::singleShot(0, w, [w] { w->attach(); });
      });
      return worker;
    }};

}  // namespace tallimor
