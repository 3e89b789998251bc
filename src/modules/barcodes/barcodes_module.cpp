// Before any ZXing header: text() answers UTF-8.
#define ZX_USE_UTF8 1
#include "core/platform/barcode_module.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

namespace tallimor {

class ZxingBarcodes : public QObject, public BarcodeModule {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "com.tallimor.BarcodeModule/1")
  Q_INTERFACES(tallimor::BarcodeModule)

 public:
  std::optional<QString> decode(const QImage& frame) const override {
    if (frame.isNull()) return std::nullopt;
    const QImage grey = frame.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    if (!r.isValid()) return std::nullopt;
    const QString text = QString::fromStdString(r.text());
    if (text.trimmed().isEmpty()) return std::nullopt;
    return text;
  }

  QVector<QVector<bool>> qrModules(const QString& text) const override {
    ZXing::BitMatrix modules;
    try {
      ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
      // The writer's scale 0-8 puts 0 to 2 at level L.
      writer.setMargin(0).setEccLevel(2);
      // Plain ASCII is left in the writer's default character set: naming UTF-8
      // would add a marker that can push the text into a larger symbol.
      bool ascii = true;
      for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
      if (!ascii) writer.setEncoding(ZXing::CharacterSet::UTF8);
      // Size 0 gives one cell per module.
      modules = writer.encode(text.toStdString(), 0, 0);
    } catch (const std::exception&) {
      return {};
    }
    const int n = modules.width();
    if (n <= 0) return {};
    QVector<QVector<bool>> rows(n, QVector<bool>(n));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) rows[y][x] = modules.get(x, y);
    return rows;
  }
};

}  // namespace tallimor

#include "barcodes_module.moc"
