/*
 * Works out where the program's files live. A non-empty environment variable replaces the
 * platform's folder, and the chosen folder is created when missing. The file paths are built on
 * the support folder, so asking for one also creates that folder. Owner-only modes are set on
 * support folders as they are created, while a separate sweep covers what is already there.
 */
#include "core/platform/app_paths.h"

#include "core/utils/logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace tallimor {
namespace {

void makeOwnerOnly(const QString& path, bool folder) {
  const QByteArray native = QFile::encodeName(path);
  ::chmod(native.constData(), folder ? S_IRWXU : (S_IRUSR | S_IWUSR));
}

// Creates `path` when missing; a folder created here is owner-only when asked.
bool ensure(const QString& path, bool ownerOnly) {
  if (path.isEmpty()) return false;
  // An existing folder keeps its mode even when `ownerOnly` is set; tightenApplicationSupport is
  // what changes that.
  if (QFileInfo(path).isDir()) return true;
  if (!QDir().mkpath(path)) return false;
  if (ownerOnly) makeOwnerOnly(path, true);
  return true;
}

QString fromEnvOr(const char* name, QStandardPaths::StandardLocation fallback, const char* sub, bool ownerOnly) {
  const QString env = qEnvironmentVariable(name);
  QString path;
  if (!env.isEmpty()) {
    // An override is used without `sub`: TALLIMOR_DATA_DIR=/srv/a/../b gives /srv/b, not
    // /srv/b/tallimor-pos.
    path = QDir::cleanPath(env);
  } else {
    QString base = QStandardPaths::writableLocation(fallback);
    if (base.isEmpty()) base = QDir::homePath();
    if (sub) base = QDir(base).filePath(QString::fromLatin1(sub));
    path = QDir::cleanPath(base);
  }
  // The path is returned even when the folder could not be made, so a caller that must know checks
  // for itself, as supportSubfolder does.
  ensure(path, ownerOnly);
  return path;
}

}  // namespace

QString AppPaths::applicationSupportDir() {
  return fromEnvOr("TALLIMOR_DATA_DIR", QStandardPaths::GenericDataLocation, "tallimor-pos", true);
}

// The documents and temporary folders are the user's and the system's: they
// are created when missing but their modes are not ours to change.
QString AppPaths::documentsDir() {
  return fromEnvOr("TALLIMOR_DOCUMENTS_DIR", QStandardPaths::DocumentsLocation, nullptr, false);
}

QString AppPaths::temporaryDir() {
  return fromEnvOr("TALLIMOR_TEMP_DIR", QStandardPaths::TempLocation, nullptr, false);
}

QString AppPaths::preferencesFileName() { return QStringLiteral("tallimor_prefs.json"); }

QString AppPaths::preferencesFilePath() {
  return QDir(applicationSupportDir()).filePath(preferencesFileName());
}

QString AppPaths::databaseFilePath() {
  return QDir(applicationSupportDir()).filePath(QStringLiteral("dolvane.db"));
}

QString AppPaths::secretsFilePath() {
  return QDir(applicationSupportDir()).filePath(QStringLiteral("secrets.json"));
}

std::optional<QString> AppPaths::supportSubfolder(const QString& name, QString& remembered, const char* purpose) {
  // A remembered folder is used for as long as it exists, even if the environment has changed
  // since.
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
  const QString path = QDir(applicationSupportDir()).filePath(name);
  if (!ensure(path, true)) {
    TWARN(lcStorage) << purpose << ": cannot create " << path;
    return std::nullopt;
  }
  remembered = path;
  return remembered;
}

void AppPaths::tightenApplicationSupport() {
  const QString root = applicationSupportDir();
  makeOwnerOnly(root, true);
  // Hidden and System add dot files and special files to the sweep. Linked folders are not
  // entered, so it stays below the root.
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry = it.nextFileInfo();
    if (entry.isSymLink()) continue;  // a link's mode is its target's, which may not be ours
    makeOwnerOnly(entry.absoluteFilePath(), entry.isDir());
  }
}

}  // namespace tallimor
