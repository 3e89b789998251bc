#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

namespace tallimor {

// Stands in a QR code's place, `side` square, saying why there is none.
QLabel* qrUnavailableNote(const QString& why, int side, QWidget* parent);

// A QR code of a text, drawn `side` logical pixels square; where this
// installation cannot draw QR codes, the reason in its place.
class QrCodeView : public QWidget {
  Q_OBJECT
 public:
  QrCodeView(const QString& text, int side, QWidget* parent = nullptr);
  QString text() const { return text_; }
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  int side_;
};

// Draws `area` into a PNG at three image pixels per logical pixel and hands
// it to the share sheet with the text "QR Code for <fileName>". Failures are
// logged only.
namespace QrDownloadUtil {
QCoro::Task<void> downloadQrCode(QWidget* area, QString fileName);
}

}  // namespace tallimor
