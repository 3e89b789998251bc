#pragma once

#include "core/platform/clock.h"
#include "core/services/app_cache_service.h"
#include "core/services/offline_vault_service.h"
#include "core/widgets/app_button.h"
#include "core/widgets/form_field.h"
#include "core/widgets/pin_dialog.h"
#include "features/orders/providers/order_uploads.h"
#include "support/task_runner.h"

#include <QDateTime>
#include <QJsonArray>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace tallimor::test {

// Receipt screens are tested on 10 March 2026 at 14:00 over an order store
// whose files hold nothing but `orders` in its cache.
inline void startWithCachedOrders(const QJsonArray& orders) {
  AppCacheService::resetForTesting();
  OfflineVaultService::resetForTesting();
  OrderUploads::instance().resetForTesting();
  Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 10), QTime(14, 0))));
  AppCacheService::saveOrders(orders);
}

// Types `entry` into the PIN dialog open under `root`, in place of what it
// holds, and confirms or cancels it. False when no dialog opened.
inline bool answerPin(QWidget* root, const QString& entry, bool confirm) {
  PinDialog* d = nullptr;
  waitUntil([&] {
    for (PinDialog* c : root->findChildren<PinDialog*>())
      if (c->isVisible()) d = c;
    return d != nullptr;
  });
  if (!d) return false;
  d->field()->lineEdit()->clear();
  QTest::keyClicks(d->field()->lineEdit(), entry);
  QTest::mouseClick(confirm ? d->confirmButton() : d->cancelButton(), Qt::LeftButton);
  return true;
}

}  // namespace tallimor::test
