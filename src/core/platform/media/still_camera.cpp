#include "core/platform/media/still_camera.h"

#include <QBuffer>
#include <QCamera>
#include <QCoro/QCoroSignal>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QObject>
#include <memory>
#include <stdexcept>

namespace tallimor {
namespace {

// Collects the first captured image or error of one capture session.
class StillWaiter : public QObject {
  Q_OBJECT
 signals:
  void done(const QImage& image, const QString& error);
};

}  // namespace

QCoro::Task<QByteArray> takeStillPicture() {
  if (QMediaDevices::videoInputs().isEmpty()) throw std::runtime_error("No camera found");
  auto camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
  auto capture = std::make_unique<QImageCapture>();
  QMediaCaptureSession session;
  session.setCamera(camera.get());
  session.setImageCapture(capture.get());
  StillWaiter waiter;
  QObject::connect(capture.get(), &QImageCapture::imageCaptured, &waiter,
                   [&waiter](int, const QImage& image) { emit waiter.done(image, QString()); });
  QObject::connect(capture.get(), &QImageCapture::errorOccurred, &waiter,
                   [&waiter](int, QImageCapture::Error, const QString& text) { emit waiter.done({}, text); });
  QObject::connect(camera.get(), &QCamera::errorOccurred, &waiter,
                   [&waiter](QCamera::Error, const QString& text) { emit waiter.done({}, text); });
  QObject::connect(capture.get(), &QImageCapture::readyForCaptureChanged, capture.get(),
                   [c = capture.get()](bool ready) {
                     if (ready) c->capture();
                   });
  camera->start();
  const auto outcome = co_await qCoro(&waiter, &StillWaiter::done, std::chrono::seconds(10));
  camera->stop();
  if (!outcome) throw std::runtime_error("The camera did not answer");
  const auto& [image, error] = *outcome;
  if (image.isNull()) throw std::runtime_error(error.isEmpty() ? "The camera gave no picture" : error.toStdString());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  co_return bytes;
}

}  // namespace tallimor

#include "still_camera.moc"
