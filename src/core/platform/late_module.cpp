#include "core/platform/late_module.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPluginLoader>

namespace tallimor {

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

const LoadedModule& loadModule(const QString& name) {
  static QMutex lock;
  static QHash<QString, LoadedModule> loaded;
  QMutexLocker hold(&lock);
  auto it = loaded.constFind(name);
  if (it != loaded.constEnd()) return *it;
  const QString file = name + QStringLiteral(".so");
  // Next to the program when installed; the tests and benchmarks live in
  // other folders of the build and find the modules where it put them.
  QStringList folders;
  if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath();
  folders << QStringLiteral(TALLIMOR_MODULE_DIR);
  LoadedModule result{nullptr, QStringLiteral("%1 was not found").arg(file)};
  for (const QString& folder : folders) {
    const QString path = folder + QLatin1Char('/') + file;
    if (!QFileInfo::exists(path)) continue;
    result = loadModuleFile(path);
    break;
  }
  return *loaded.insert(name, result);
}

}  // namespace tallimor
