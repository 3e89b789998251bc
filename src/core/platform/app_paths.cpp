#include "core/platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace tallimor {
namespace {

QString ensure(const QString& path) {
  if (!path.isEmpty()) QDir().mkpath(path);
  return path;
}

QString fromEnvOr(const char* name, QStandardPaths::StandardLocation fallback, const char* sub) {
  const QString env = qEnvironmentVariable(name);
  if (!env.isEmpty()) return ensure(QDir::cleanPath(env));
  QString base = QStandardPaths::writableLocation(fallback);
  if (base.isEmpty()) base = QDir::homePath();
  if (sub) base = QDir(base).filePath(QString::fromLatin1(sub));
  return ensure(QDir::cleanPath(base));
}

}  // namespace

QString AppPaths::applicationSupportDir() {
  return fromEnvOr("TALLIMOR_DATA_DIR", QStandardPaths::GenericDataLocation, "tallimor-pos");
}

QString AppPaths::documentsDir() {
  return fromEnvOr("TALLIMOR_DOCUMENTS_DIR", QStandardPaths::DocumentsLocation, nullptr);
}

QString AppPaths::temporaryDir() {
  return fromEnvOr("TALLIMOR_TEMP_DIR", QStandardPaths::TempLocation, nullptr);
}

QString AppPaths::preferencesFileName() { return QStringLiteral("tallimor_prefs.json"); }

QString AppPaths::preferencesFilePath() {
  return QDir(applicationSupportDir()).filePath(preferencesFileName());
}

QString AppPaths::databaseFilePath() {
  return QDir(applicationSupportDir()).filePath(QStringLiteral("dolvane.db"));
}

}  // namespace tallimor
