#include "core/platform/late_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPluginLoader>
#include <QSet>

namespace tallimor {

namespace {

QMutex& lock() {
  static QMutex m;
  return m;
}

QHash<QString, LoadedModule>& loaded() {
  static QHash<QString, LoadedModule> modules;
  return modules;
}

QSet<QString>& withheld() {
  static QSet<QString> names;
  return names;
}

// The folder as the file system names it, so a link or a "..", or a folder
// that merely starts with the same letters, neither hides nor fakes the build tree.
QString realFolder(const QString& folder) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return QDir::cleanPath(canonical.isEmpty() ? folder : canonical);
}

bool isWithin(const QString& folder, const QString& root) {
  return folder == root || folder.startsWith(root + QLatin1Char('/'));
}

}  // namespace

LoadedModule loadModuleFile(const QString& path) {
  if (!QFileInfo::exists(path)) return {nullptr, QStringLiteral("%1 is missing").arg(path)};
  QPluginLoader loader(path);
  // Every symbol is resolved at load: a module that does not fit this build
  // is refused here rather than failing at its first call.
  loader.setLoadHints(QLibrary::ResolveAllSymbolsHint);
  QObject* root = loader.instance();
  if (!root) return {nullptr, loader.errorString()};
  return {root, {}};
}

QStringList moduleFolders(const QString& programFolder) {
  if (programFolder.isEmpty()) return {};
  QStringList folders{programFolder};
  const QString buildTree = realFolder(QStringLiteral(TALLIMOR_BUILD_DIR));
  const QString modules = realFolder(QStringLiteral(TALLIMOR_MODULE_DIR));
  const QString program = realFolder(programFolder);
  if (isWithin(program, buildTree) && program != modules) folders << modules;
  return folders;
}

LoadedModule loadModule(const QString& name) {
  QMutexLocker hold(&lock());
  const QString file = name + QStringLiteral(".so");
  if (withheld().contains(name)) return {nullptr, QStringLiteral("%1 was not found").arg(file)};
  auto it = loaded().constFind(name);
  if (it != loaded().constEnd()) return *it;
  LoadedModule result{nullptr, QStringLiteral("%1 was not found").arg(file)};
  const QString programFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  for (const QString& folder : moduleFolders(programFolder)) {
    const QString path = folder + QLatin1Char('/') + file;
    if (!QFileInfo::exists(path)) continue;
    result = loadModuleFile(path);
    break;
  }
  loaded().insert(name, result);
  return result;
}

WithheldModule::WithheldModule(QString name) : name_(std::move(name)) {
  QMutexLocker hold(&lock());
  withheld().insert(name_);
}

WithheldModule::~WithheldModule() {
  QMutexLocker hold(&lock());
  withheld().remove(name_);
}

}  // namespace tallimor
