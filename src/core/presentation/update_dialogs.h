#pragma once

#include "core/services/auto_update_service.h"

namespace tallimor {

// The update service's dialogs and messages, drawn over the window of the
// screen that asked.
class WidgetUpdatePrompts : public UpdatePrompts {
 public:
  QCoro::Task<bool> offerUpdate(QObject* context, ReleaseInfo release, Offer offer) override;
  std::unique_ptr<Handle> showChecking(QObject* context) override;
  std::unique_ptr<Progress> showProgress(QObject* context) override;
  void showUpToDate(QObject* context) override;
  void showCheckFailed(QObject* context, const QString& error) override;
  void showError(QObject* context, const QString& text) override;
  QCoro::Task<bool> confirmRestart(QObject* context) override;
};

}  // namespace tallimor
