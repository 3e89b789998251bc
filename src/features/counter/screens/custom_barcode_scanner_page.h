#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;

namespace tallimor {

class BarcodeScanner;
class Navigator;

// The camera barcode scanner, pushed as a screen. It closes with the code it
// read, or with "-1" when the person goes back. Without a camera (or when the
// camera fails) it says so and takes a typed code instead.
class CustomBarcodeScannerPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kCancelled = QStringLiteral("-1");

  explicit CustomBarcodeScannerPage(Navigator& nav, QWidget* parent = nullptr);
  ~CustomBarcodeScannerPage() override;

  QLineEdit* typedCode() const { return typed_; }
  QLabel* note() const { return note_; }

 private:
  void close(const QString& result);
  void offerTyping(const QString& why);

  Navigator& nav_;
  std::unique_ptr<BarcodeScanner> scanner_;
  QLabel* view_;
  QLabel* note_;
  QLineEdit* typed_;
  QWidget* typedRow_;
  bool closed_ = false;
};

}  // namespace tallimor
