#include "core/services/startup_sanitizer.h"

#include "core/database/sql_support.h"
#include "core/platform/app_paths.h"
#include "core/platform/clock.h"
#include "core/services/offline_vault_service.h"
#include "core/utils/atomic_file.h"
#include "core/utils/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>
#include <algorithm>
#include <exception>
#include <stdexcept>

namespace tallimor {
namespace {

const QString kPendingOrders = QStringLiteral("pending_orders");

QByteArray readAll(const QString& path) {
  QString error;
  auto bytes = readWholeFile(path, &error);
  if (!bytes) throw std::runtime_error(error.toStdString());
  return *bytes;
}

// A file holding one JSON object that a power cut may have damaged.
struct GuardedFile {
  QString path;
  QString dir;
  QString baseName;
  QString shadowPath;

  static GuardedFile at(const QString& path) {
    const QFileInfo info(path);
    GuardedFile f{path, info.absolutePath(), info.completeBaseName(), {}};
    f.shadowPath = QDir(f.dir).filePath(f.baseName + QStringLiteral(".bak.json"));
    return f;
  }
};

struct Judgement {
  bool healthy = false;
  QString rescueText;  // everything that could be decoded, for the bill rescue
  QString intactText;  // the text before the first zero byte: its entries were written as they read
};

Judgement judge(const GuardedFile& file) {
  Judgement j;
  try {
    const QByteArray bytes = readAll(file.path);
    if (bytes.isEmpty()) return j;
    if (bytes.contains('\0')) {
      // A zero-padded block can sit in the middle of the file, joining two
      // halves into a value that parses but was never written.
      j.intactText = QString::fromUtf8(bytes.left(bytes.indexOf('\0')));
      QByteArray kept = bytes;
      kept.replace('\0', QByteArray());
      j.rescueText = QString::fromUtf8(kept);  // malformed sequences become U+FFFD
      return j;
    }
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(bytes);
    if (strict.hasError()) throw std::runtime_error("invalid UTF-8");
    j.rescueText = text;
    j.intactText = text;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError) throw std::runtime_error(err.errorString().toStdString());
    j.healthy = doc.isObject();
  } catch (const std::exception& e) {
    TWARN(lcStartup) << "StartupSanitizer: Read error on " << file.baseName << " (" << e.what() << ")";
  }
  return j;
}

std::optional<QJsonObject> readShadow(const GuardedFile& file) {
  if (!QFileInfo::exists(file.shadowPath)) return std::nullopt;
  const auto bytes = readWholeFile(file.shadowPath);
  if (!bytes) return std::nullopt;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

void keepDamagedCopy(const GuardedFile& file) {
  TWARN(lcStartup) << "StartupSanitizer: Detected corrupted " << QFileInfo(file.path).fileName()
                   << "! Starting safe recovery...";
  // Kept for a person to look at; the program never removes these copies.
  const QString damagedCopy = QDir(file.dir).filePath(file.baseName + QStringLiteral(".corrupt_") +
                                                      QString::number(Clock::instance().nowMs()) +
                                                      QStringLiteral(".json"));
  atomicCopyFile(file.path, damagedCopy);
}

// Index of the quote that closes the string whose body starts at `from`, or -1.
qsizetype endOfString(QStringView text, qsizetype from) {
  for (qsizetype i = from; i < text.size(); ++i) {
    if (text[i] == u'\\') ++i;
    else if (text[i] == u'"') return i;
  }
  return -1;
}

// Index just past the JSON value that starts at `from` (after leading blanks),
// or -1 when the text ends first. Strings and nesting are followed so a comma
// inside them does not end the value.
qsizetype endOfValue(QStringView text, qsizetype from) {
  int depth = 0;
  bool inString = false;
  for (qsizetype i = from; i < text.size(); ++i) {
    const QChar c = text[i];
    if (inString) {
      if (c == u'\\') ++i;
      else if (c == u'"') inString = false;
      continue;
    }
    if (c == u'"') {
      inString = true;
    } else if (c == u'{' || c == u'[') {
      ++depth;
    } else if (c == u'}' || c == u']') {
      if (depth == 0) return i;
      --depth;
    } else if (c == u',' && depth == 0) {
      return i;
    }
  }
  return -1;
}

// The top-level entries of a cut-off object text that are complete: each value
// that ends before the cut is what the last write put there.
QJsonObject intactEntries(const QString& text) {
  QJsonObject out;
  qsizetype i = text.indexOf(u'{');
  if (i < 0) return out;
  ++i;
  while (true) {
    const qsizetype keyStart = text.indexOf(u'"', i);
    if (keyStart < 0) return out;
    const qsizetype keyEnd = endOfString(text, keyStart + 1);
    if (keyEnd < 0) return out;
    qsizetype at = keyEnd + 1;
    while (at < text.size() && text[at].isSpace()) ++at;
    if (at >= text.size() || text[at] != u':') return out;
    const qsizetype end = endOfValue(text, at + 1);
    if (end < 0) return out;
    // Key and value parse together as a one-entry object, or not at all.
    QString entry = QStringLiteral("{");
    entry += QStringView(text).mid(keyStart, end - keyStart);
    entry += u'}';
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(entry.toUtf8(), &err);
    if (err.error == QJsonParseError::NoError && doc.isObject()) {
      const QJsonObject one = doc.object();
      for (auto it = one.begin(); it != one.end(); ++it) out.insert(it.key(), it.value());
    }
    if (text[end] == u'}') return out;
    i = end + 1;
  }
}

bool isSequence(const QString& key) { return key.endsWith(QStringLiteral("_sequence")); }

// The preferences to put back after damage. The shadow copy may be days old:
// its queues can hold bills and settings delivered since, so no `pending_`
// entry of it comes back; a queue comes back only where the damaged file still
// shows it whole. The bill queue is the bills rescued from the damaged file
// (start-up adds the vault's to it). A counter never goes back: of shadow and
// rescued value the larger stays.
QJsonObject preferencesToRestore(const QJsonObject& shadow, const QJsonObject& intact,
                                 const QList<QJsonObject>& rescuedBills) {
  QJsonObject out;
  for (auto it = shadow.begin(); it != shadow.end(); ++it) {
    if (!it.key().startsWith(QStringLiteral("pending_"))) out.insert(it.key(), it.value());
  }
  for (auto it = intact.begin(); it != intact.end(); ++it) {
    if (it.key() == kPendingOrders) continue;
    const QJsonValue old = out.value(it.key());
    if (isSequence(it.key()) && old.isDouble() && it.value().isDouble()) {
      out.insert(it.key(), std::max(old.toDouble(), it.value().toDouble()));
    } else {
      out.insert(it.key(), it.value());
    }
  }
  QJsonArray queue;
  for (const QJsonObject& bill : rescuedBills) queue.append(bill);
  if (!queue.isEmpty()) out.insert(kPendingOrders, QString::fromUtf8(QJsonDocument(queue).toJson(QJsonDocument::Compact)));
  return out;
}

void repairPreferences(const GuardedFile& file, const Judgement& j) {
  keepDamagedCopy(file);

  QList<QJsonObject> rescued;
  if (!j.rescueText.isEmpty()) {
    rescued = OfflineVaultService::rescueOrdersFromCorruptedText(j.rescueText);
    if (!rescued.isEmpty()) {
      TLOG(lcStartup) << "StartupSanitizer: Rescued " << rescued.size() << " orders from corrupted file into vault!";
      // A rescued bill may be spliced from two (the damage can start inside
      // one bill and end inside the next): the vault's own file of that bill
      // was written whole, so it stays and stands in the queue for it.
      QHash<QString, QJsonObject> vaulted;
      for (const QJsonObject& order : OfflineVaultService::getAllVaultOrders()) {
        const QString key = OfflineVaultService::queueKey(order);
        if (!key.isEmpty()) vaulted.insert(key, order);
      }
      for (QJsonObject& order : rescued) {
        const auto kept = vaulted.constFind(OfflineVaultService::queueKey(order));
        if (kept != vaulted.cend()) order = *kept;
        else OfflineVaultService::savePendingOrder(order);
      }
    }
  }
  const QJsonObject intact = intactEntries(j.intactText);

  if (const auto shadow = readShadow(file)) {
    const QByteArray bytes = QJsonDocument(preferencesToRestore(*shadow, intact, rescued)).toJson(QJsonDocument::Compact);
    if (atomicWriteFile(file.path, bytes)) {
      TLOG(lcStartup) << "StartupSanitizer: Successfully restored " << file.baseName << " from clean shadow backup.";
      return;
    }
  }
  QString error;
  const QByteArray fresh = QJsonDocument(preferencesToRestore({}, intact, rescued)).toJson(QJsonDocument::Compact);
  if (!atomicWriteFile(file.path, fresh, &error)) throw std::runtime_error(error.toStdString());
  TLOG(lcStartup) << "StartupSanitizer: Initialized fresh safe preferences dictionary.";
}

// Secrets are never guessed at: the damaged file comes back from its shadow
// copy, or stays exactly as it is (the store then answers "unreadable" and
// refuses to write over it).
void repairSecrets(const GuardedFile& file) {
  keepDamagedCopy(file);
  const auto shadow = readShadow(file);
  if (shadow && atomicWriteFile(file.path, QJsonDocument(*shadow).toJson(QJsonDocument::Compact))) {
    TLOG(lcStartup) << "StartupSanitizer: Successfully restored " << file.baseName << " from clean shadow backup.";
    return;
  }
  TWARN(lcStartup) << "StartupSanitizer: " << file.baseName << " left as it is; no clean copy to restore";
}

template <typename Repair>
void sanitize(const GuardedFile& file, Repair repair) {
  if (!QFileInfo::exists(file.path)) return;
  const Judgement j = judge(file);
  if (j.healthy) {
    atomicCopyFile(file.path, file.shadowPath);
  } else {
    repair(file, j);
  }
}

// A power cut can leave an empty write-ahead log, which would stop the
// database from opening; a log with content is the database's to replay. A
// log beside a database another process has open is that process's.
void removeStrandedWal() {
  const QString db = AppPaths::databaseFilePath();
  const QFileInfo wal(db + QStringLiteral("-wal"));
  if (!wal.exists() || wal.size() != 0) return;
  if (sql::openByAnotherProcess(db)) return;
  TLOG(lcStartup) << "StartupSanitizer: Cleaning zero-byte stranded WAL file from power cut.";
  QFile::remove(wal.absoluteFilePath());
  const QString shm = db + QStringLiteral("-shm");
  if (QFile::exists(shm)) QFile::remove(shm);
  syncDirectory(wal.absolutePath());
}

}  // namespace

void StartupSanitizer::run() {
  try {
    AppPaths::tightenApplicationSupport();
    for (const QString& sub : {QString(), QStringLiteral("vault"), QStringLiteral("cache")})
      removeStaleTemporaryFiles(QDir(AppPaths::applicationSupportDir()).filePath(sub));
    sanitize(GuardedFile::at(AppPaths::preferencesFilePath()), &repairPreferences);
    sanitize(GuardedFile::at(AppPaths::secretsFilePath()), [](const GuardedFile& f, const Judgement&) { repairSecrets(f); });
    removeStrandedWal();
  } catch (const std::exception& e) {
    TWARN(lcStartup) << "StartupSanitizer: Exception in pre-flight sanitation: " << e.what();
  } catch (...) {
    TWARN(lcStartup) << "StartupSanitizer: Exception in pre-flight sanitation: unknown error";
  }
}

}  // namespace tallimor
