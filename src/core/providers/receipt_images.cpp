/*
 * Keeps the receipt logo and the payment QR code as text in two files of a cache folder under the
 * application support directory. Nothing is held in memory, so a read gives what the file holds at
 * that moment.
 */
#include "core/providers/receipt_images.h"

#include "core/platform/app_paths.h"
#include "core/utils/atomic_file.h"

#include <QDir>
#include <QFile>

namespace tallimor {

// PLACEHOLDER until the cache service's logo and QR operations land: the same
// cache files, read and written directly.
namespace {
QString cacheFile(const char* name) {
  const QString dir = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("cache"));
  QDir().mkpath(dir);
  return QDir(dir).filePath(QLatin1String(name));
}

// A file that is missing or cannot be opened reads as none, while one that exists but has no
// content reads as an empty text.
std::optional<QString> readFile(const char* name) {
  QFile f(cacheFile(name));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return QString::fromUtf8(f.readAll());
}

void writeFile(const char* name, const std::optional<QString>& v) {
  if (!v || v->isEmpty()) {
    QFile::remove(cacheFile(name));
    return;
  }
  atomicWriteFile(cacheFile(name), v->toUtf8());
}
}  // namespace

QCoro::Task<std::optional<QString>> readReceiptLogo() { co_return readFile("rs_logo.dat"); }
QCoro::Task<std::optional<QString>> readReceiptQrCode() { co_return readFile("rs_qrcode.dat"); }
QCoro::Task<void> writeReceiptLogo(std::optional<QString> v) {
  writeFile("rs_logo.dat", v);
  co_return;
}
QCoro::Task<void> writeReceiptQrCode(std::optional<QString> v) {
  writeFile("rs_qrcode.dat", v);
  co_return;
}

}  // namespace tallimor
