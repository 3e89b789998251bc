#pragma once

#include <QWidget>

namespace tallimor {

class Navigator;
class ProviderContainer;

// Explains how to put the live dashboard on a second display and starts it
// there: a second instance of this program that shows only the dashboard.
class LiveDashboardInstructionScreen : public QWidget {
  Q_OBJECT
 public:
  LiveDashboardInstructionScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

 private:
  QWidget* buildStepCard(const QString& description, const QString& icon, const QString& number,
                         const QString& title);
  void activate();

  ProviderContainer& ref_;
  Navigator& nav_;
};

}  // namespace tallimor
