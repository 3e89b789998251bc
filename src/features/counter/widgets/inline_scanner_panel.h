#pragma once

#include <QFrame>
#include <memory>

class QLabel;
class QToolButton;

namespace tallimor {

class BarcodeScanner;

// The camera strip at the top of the counter: it keeps the camera looking
// for barcodes for as long as it is shown, passing each code read on and
// looking again a moment later. Without a camera it says so.
class InlineScannerPanel : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kHeight = 250;
  static constexpr int kRestartMs = 50;

  explicit InlineScannerPanel(QWidget* parent = nullptr);
  ~InlineScannerPanel() override;

  QString status() const;

 signals:
  void scanned(const QString& code);
  void closeRequested();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void startScan();
  void showStatus(const QString& text);

  std::unique_ptr<BarcodeScanner> scanner_;
  QLabel* view_;
  QLabel* status_;
  QToolButton* close_;
  bool scanning_ = false;
};

}  // namespace tallimor
