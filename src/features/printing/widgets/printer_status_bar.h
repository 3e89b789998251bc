#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace tallimor {

class ProviderContainer;
class PrinterNotifier;

// A red one-line banner across the top of the home screen while print jobs
// are kept for retry: how many wait, RETRY and DISCARD; what went wrong is its
// tooltip. Hidden
// while every job printed. RETRY asks first when a job may have printed
// already: PRINT AGAIN prints those too, UNSENT ONLY leaves them kept.
class PrinterStatusBar : public QFrame {
  Q_OBJECT
 public:
  explicit PrinterStatusBar(ProviderContainer& ref, QWidget* parent = nullptr);

  QString text() const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void refresh();
  void fitMessage();
  void retry(bool alsoUncertain);

  PrinterNotifier& printer_;
  QLabel* message_;
  QString text_;
  QPushButton* retry_;
  QPushButton* discard_;
  QPushButton* again_;
  QPushButton* unsentOnly_;
  bool asking_ = false;
};

}  // namespace tallimor
