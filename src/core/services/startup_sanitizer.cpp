#include "core/services/startup_sanitizer.h"

#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/services/offline_vault_service.h"
#include "core/utils/atomic_file.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <exception>
#include <stdexcept>

namespace tallimor {
namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(f.errorString().toStdString());
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) throw std::runtime_error(f.errorString().toStdString());
  return bytes;
}

// Judges the store file. Answers true when it is healthy; otherwise fills
// `rescueText` with whatever text could be recovered from it.
bool judgeStoreFile(const QString& path, const QString& baseName, QString& rescueText) {
  try {
    const QByteArray bytes = readAll(path);
    if (bytes.isEmpty()) return false;
    if (bytes.contains('\0')) {
      QByteArray kept = bytes;
      kept.replace('\0', QByteArray());
      rescueText = QString::fromUtf8(kept);  // malformed sequences become U+FFFD
      return false;
    }
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(bytes);
    if (strict.hasError()) throw std::runtime_error("invalid UTF-8");
    rescueText = text;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError) throw std::runtime_error(err.errorString().toStdString());
    return doc.isObject();
  } catch (const std::exception& e) {
    TWARN(lcStartup) << "StartupSanitizer: Read error on " << baseName << " (" << e.what() << ")";
    return false;
  }
}

bool restoreFromShadow(const QString& shadowPath, const QString& storePath) {
  if (!QFileInfo::exists(shadowPath)) return false;
  try {
    const QByteArray bytes = readAll(shadowPath);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    return atomicWriteFile(storePath, bytes);
  } catch (const std::exception&) {
    return false;
  }
}

void repairStoreFile(const QString& storePath, const QString& dir, const QString& baseName,
                     const QString& shadowPath, const QString& rescueText) {
  TWARN(lcStartup) << "StartupSanitizer: Detected corrupted " << QFileInfo(storePath).fileName()
                   << "! Starting safe recovery...";
  // Kept for a person to look at; the program never removes these copies.
  const QString damagedCopy = QDir(dir).filePath(
      baseName + QStringLiteral(".corrupt_") + QString::number(Clock::instance().nowMs()) + QStringLiteral(".json"));
  atomicCopyFile(storePath, damagedCopy);

  if (!rescueText.isEmpty()) {
    const QList<QJsonObject> rescued = OfflineVaultService::rescueOrdersFromCorruptedText(rescueText);
    if (!rescued.isEmpty()) {
      TLOG(lcStartup) << "StartupSanitizer: Rescued " << rescued.size() << " orders from corrupted file into vault!";
      for (const QJsonObject& order : rescued) OfflineVaultService::savePendingOrder(order);
    }
  }

  if (restoreFromShadow(shadowPath, storePath)) {
    TLOG(lcStartup) << "StartupSanitizer: Successfully restored " << baseName << " from clean shadow backup.";
    return;
  }
  QString error;
  if (!atomicWriteFile(storePath, QByteArrayLiteral("{}"), &error)) throw std::runtime_error(error.toStdString());
  TLOG(lcStartup) << "StartupSanitizer: Initialized fresh safe preferences dictionary.";
}

// A power cut can leave an empty write-ahead log, which would stop the
// database from opening; a log with content is the database's to replay.
void removeStrandedWal() {
  const QString db = AppPaths::databaseFilePath();
  const QFileInfo wal(db + QStringLiteral("-wal"));
  if (!wal.exists() || wal.size() != 0) return;
  TLOG(lcStartup) << "StartupSanitizer: Cleaning zero-byte stranded WAL file from power cut.";
  QFile::remove(wal.absoluteFilePath());
  const QString shm = db + QStringLiteral("-shm");
  if (QFile::exists(shm)) QFile::remove(shm);
  syncDirectory(wal.absolutePath());
}

}  // namespace

void StartupSanitizer::run() {
  try {
    const QString dir = AppPaths::applicationSupportDir();
    const QString storePath = AppPaths::preferencesFilePath();
    const QString baseName = QFileInfo(storePath).completeBaseName();
    const QString shadowPath = QDir(dir).filePath(baseName + QStringLiteral(".bak.json"));

    if (QFileInfo::exists(storePath)) {
      QString rescueText;
      if (judgeStoreFile(storePath, baseName, rescueText)) {
        atomicCopyFile(storePath, shadowPath);
      } else {
        repairStoreFile(storePath, dir, baseName, shadowPath, rescueText);
      }
    }
    removeStrandedWal();
  } catch (const std::exception& e) {
    TWARN(lcStartup) << "StartupSanitizer: Exception in pre-flight sanitation: " << e.what();
  } catch (...) {
    TWARN(lcStartup) << "StartupSanitizer: Exception in pre-flight sanitation: unknown error";
  }
}

}  // namespace tallimor
