#pragma once

#include "core/state/provider.h"
#include "features/counter/models/cart_item.h"
#include "features/orders/models/order_model.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace tallimor {

class ApiClient;
class ProviderContainer;

// What a receipt of the back end's print queue is printed from.
struct QueuedReceipt {
  std::optional<QString> deliveryAddress;
  std::optional<QString> customerName;
  QList<CartItem> lines;
  QString orderNumber;
  QString paymentMode = QStringLiteral("Cash");
  std::optional<QString> phone;
  double grandTotal = 0;
  double subtotal = 0;
  std::optional<QString> specialInstructions;
};

struct QueuedPrintJob {
  qint64 id = 0;       // 0: no usable id, the job is skipped
  QString number;      // empty: skipped
  // None when neither the payload nor the loaded orders know the bill.
  std::optional<QueuedReceipt> receipt;
};

// A line map of a job (payload `items` or an order's items_json) as a cart
// line; the modifier and offer fields are read only from payloads.
CartItem cartItemFromJobLine(const QJsonObject& line, bool withModifierFields);

// One element of the queue's array against the loaded orders; `log` receives
// the reading errors.
QueuedPrintJob readQueuedPrintJob(const QJsonValue& job, const QList<OrderModel>& orders,
                                  const std::function<void(const QString&)>& log);

// Customer name, phone and delivery address from the "|"-separated tags; a
// later tag of the same kind wins.
void readCustomerTags(QueuedReceipt& receipt);

// Prints the back end's print queue after each fetch of the orders that
// merged a change. A job is acknowledged only once it printed; a job that
// printed but whose acknowledgement was lost is remembered (on disk) and
// only acknowledged again, never printed twice.
class PrintQueueWorker : public QObject {
  Q_OBJECT
 public:
  static inline const QString kPrintedKey = QStringLiteral("print_queue_printed_unacknowledged");
  static constexpr int kPrintedCap = 500;

  explicit PrintQueueWorker(ProviderContainer& ref);

  // One pass; returns at once while another pass runs.
  QCoro::Task<void> run(QList<OrderModel> orders);
  bool isRunning() const { return running_; }

  // Listens to the orders store (again after it was replaced).
  void attach();

 signals:
  void passFinished();

 private:
  ProviderContainer& ref_;
  bool running_ = false;
  QSet<qint64> buildFailuresLogged_;
  QMetaObject::Connection mergedConnection_;
};

extern const Provider<PrintQueueWorker> printQueueWorkerProvider;

}  // namespace tallimor
