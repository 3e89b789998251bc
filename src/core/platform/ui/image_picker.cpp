/*
 * Gets a picture from the camera or from a file the person picks, and shrinks pictures for
 * keeping. pick() and pickImage() return the bytes as they are; shrinkPicture() is a separate step
 * that decodes, scales and encodes them again as JPEG. Cancelling the file dialog gives an empty
 * result, while a file that is too large or cannot be opened throws.
 */
#include "core/platform/ui/image_picker.h"
#include "core/platform/ui/file_dialog_words.h"
#include "core/widgets/shown_texts.h"
#include "core/utils/signal_or_gone.h"

#include "core/platform/media/still_camera.h"

#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPointer>
#include <stdexcept>

namespace tallimor {
namespace {

constexpr int kMaxWidth = 800;
constexpr int kQuality = 50;
// A photo of a cake from a phone decodes to well under this; a crafted file
// announcing a giant size is refused before its pixels are allocated.
constexpr int kAllocationLimitMb = 128;

std::shared_ptr<ImagePicker>& slot() {
  static std::shared_ptr<ImagePicker> p;
  return p;
}

// The picture with the name of its file and the type that name suggests.
PickedImage pickedFile(QByteArray bytes, const QString& path) {
  // Matched by extension alone, without looking into the content. An unknown extension gives an
  // empty type, not the generic default.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  return PickedImage{std::move(bytes), QFileInfo(path).fileName(), type.isDefault() ? QString() : type.name()};
}

}  // namespace

ImagePicker& ImagePicker::instance() {
  if (!slot()) slot() = std::make_shared<ImagePicker>();
  return *slot();
}

void ImagePicker::setInstance(std::shared_ptr<ImagePicker> picker) { slot() = std::move(picker); }

QCoro::Task<std::optional<QByteArray>> ImagePicker::pick(Source source, QWidget* parent) {
  if (source == Source::Camera) co_return co_await takeStillPicture();
  // Goes through the virtual pickImage() with its default size limit, so a double that overrides
  // only that one also serves gallery picks made here.
  std::optional<PickedImage> picked = co_await pickImage(source, parent);
  if (!picked) co_return std::nullopt;
  co_return std::move(picked->bytes);
}

QCoro::Task<std::optional<PickedImage>> ImagePicker::pickImage(Source source, QWidget* parent, qint64 maxBytes,
                                                               std::optional<int>) {
  if (source == Source::Camera) co_return pickedFile(co_await takeStillPicture(), QStringLiteral("camera.jpg"));
  // The dialog deletes itself on close and can also go with its parent, so it is held weakly and
  // checked after the wait.
  QPointer<QFileDialog> dialog =
      new QFileDialog(parent, shownText(QStringLiteral("Select Image")), QString(),
                      QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.tif *.tiff *.tga *.ico);;") +
                          shownText(QStringLiteral("All files")) + QStringLiteral(" (*)"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFile);
  showFileDialogWords(dialog);
  dialog->open();
  co_await signalOrGone(dialog.data(), &QFileDialog::finished);
  // A dialog that vanished, one that was cancelled and one without a selection all count as
  // cancelled.
  if (!dialog || dialog->result() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
  QFile file(dialog->selectedFiles().first());
  if (file.size() > maxBytes) throw PictureTooLarge();
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
  // Read no more than allowed: the file may have grown since its size was asked.
  QByteArray bytes = file.read(maxBytes + 1);
  // One extra byte was asked for to tell "exactly at the limit" from "over it". With a limit of
  // 100, a file grown to 150 yields 101 bytes and is refused; one of 100 passes.
  if (bytes.size() > maxBytes) throw PictureTooLarge();
  co_return pickedFile(std::move(bytes), file.fileName());
}

QByteArray shrinkPicture(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer source(&copy);
  source.open(QIODevice::ReadOnly);
  QImageReader reader(&source);
  reader.setAllocationLimit(kAllocationLimitMb);
  // Applies the orientation stored in the photo, so that a picture stored sideways comes out
  // upright.
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && size.width() > kMaxWidth) {
    // Must be set before read(). The height keeps the proportion: 4000 x 3000 becomes 800 x 600.
    // For a very flat picture the division can give 0 (20000 x 10), so at least 1 is kept.
    reader.setScaledSize(QSize(kMaxWidth, qMax(1, size.height() * kMaxWidth / size.width())));
  }
  const QImage image = reader.read();
  // Covers damaged data as well as a picture refused for exceeding the allocation limit.
  if (image.isNull()) throw std::runtime_error(reader.errorString().toStdString());
  QByteArray out;
  QBuffer sink(&out);
  sink.open(QIODevice::WriteOnly);
  if (!image.save(&sink, "JPEG", kQuality)) throw std::runtime_error("The picture could not be converted");
  return out;
}

}  // namespace tallimor
