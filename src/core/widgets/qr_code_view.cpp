/*
 * Shows a text as a QR code and exports a widget's picture as a PNG. `QrCodeView` asks for its
 * image anew at each paint, sized by the pixel ratio of the device it paints on, and keeps none.
 * Where QR codes are unavailable, the view covers itself with a note and the export gives up
 * before rendering.
 */
#include "core/widgets/qr_code_view.h"

#include "core/platform/media/qr_code.h"
#include "core/platform/share_service.h"
#include "core/utils/logging.h"

#include <QBuffer>
#include <QLabel>
#include <QCoro/QCoroTimer>
#include <QPainter>
#include <QPointer>

namespace tallimor {

QLabel* qrUnavailableNote(const QString& why, int side, QWidget* parent) {
  auto* note = new QLabel(why, parent);
  note->setObjectName(QStringLiteral("qrUnavailable"));
  note->setTextFormat(Qt::PlainText);
  note->setAlignment(Qt::AlignCenter);
  note->setWordWrap(true);
  note->setFixedSize(side, side);
  // Small enough for the list's thumbnail-sized codes to hold the whole text.
  note->setStyleSheet(QStringLiteral("background:white; color:#616161; border:1px dashed #bdbdbd; font-size:%1px;")
                          .arg(side >= 120 ? 13 : 8));
  return note;
}

QrCodeView::QrCodeView(const QString& text, int side, QWidget* parent) : QWidget(parent), text_(text), side_(side) {
  setFixedSize(side, side);
  const QString missing = qrCodesUnavailableText();
  // The note is a child filling the same square, so it lies over whatever `paintEvent` draws.
  if (!missing.isEmpty()) qrUnavailableNote(missing, side, this);
}

void QrCodeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Drawn at the device's resolution so a 3× grab stays sharp.
  const qreal ratio = p.device()->devicePixelRatioF();
  // A side of 100 at ratio 2 asks for 200 pixels, drawn back into 100 logical ones.
  const QImage image = qrCodeImage(text_, int(std::lround(side_ * ratio)));
  if (image.isNull()) {
    p.fillRect(rect(), Qt::white);
    return;
  }
  p.drawImage(QRectF(0, 0, side_, side_), image);
}

namespace {

ShareRequest qrShare(const QString& fileName, const QByteArray& png, QWidget* anchor) {
  ShareRequest request;
  request.text = QStringLiteral("QR Code for ") + fileName;
  request.files.append(SharedFile{fileName, QStringLiteral("image/png"), png});
  request.anchor = anchor;
  return request;
}

}  // namespace

namespace QrDownloadUtil {

QCoro::Task<void> downloadQrCode(QWidget* area, QString fileName) {
  // The area may be destroyed during the wait; the pointer then turns null, which is tested
  // afterwards.
  QPointer<QWidget> target(area);
  try {
    QTimer wait;
    wait.setSingleShot(true);
    wait.start(100);
    // The event loop runs during this wait, so pending layout and repaints can finish before the
    // area is rendered.
    co_await wait;
    if (!target) throw std::runtime_error("the QR area is not on screen");
    if (const QString missing = qrCodesUnavailableText(); !missing.isEmpty()) throw std::runtime_error(missing.toStdString());
    // An area of 200 by 200 gives 600 by 600 pixels; the ratio set next lets it still be drawn in
    // logical units.
    QPixmap pixmap(target->size() * 3);
    pixmap.setDevicePixelRatio(3.0);
    // A new pixmap's content is undefined, so parts the area leaves unpainted need this white.
    pixmap.fill(Qt::white);
    target->render(&pixmap);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!pixmap.toImage().save(&buffer, "PNG") || png.isEmpty()) throw std::runtime_error("the QR image could not be encoded");
    co_await ShareService::instance().share(qrShare(fileName, png, target));
  } catch (...) {
    // Exceptions from the steps above end here, so an awaiting caller cannot tell failure from
    // success.
    qCWarning(lcUi).noquote() << "Error generating QR image:" << describeException(std::current_exception());
  }
}

}  // namespace QrDownloadUtil
}  // namespace tallimor
