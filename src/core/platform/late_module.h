#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace tallimor {

// A part of the program built as a module of its own (camera and sound,
// barcodes, charts, Bluetooth) and loaded the first time a feature asks for
// it, so a start does not map and relocate libraries the first screen never
// calls. A module that cannot be loaded is reported, never fatal: its
// feature says it is not available.
struct LoadedModule {
  QObject* root = nullptr;  // the module's instance; lives as long as the process
  QString why;              // when root is null: why it could not be loaded
};

// Loads the module file at `path` (no caching).
LoadedModule loadModuleFile(const QString& path);

// Where a program in `programFolder` looks for its modules: its own folder,
// and the build's module folder only when it runs from the build tree (the
// tests and benchmarks sit in other folders of it). An installed program
// never reads modules from wherever it happened to be built.
QStringList moduleFolders(const QString& programFolder);

// The module `name` (a file name without folder or suffix), looked for in
// moduleFolders(); loaded once per process.
LoadedModule loadModule(const QString& name);

// The interface `I` (declared with Q_DECLARE_INTERFACE) of module `name`, or
// null with `why` set.
template <typename I>
I* lateModule(const QString& name, QString* why = nullptr) {
  const LoadedModule m = loadModule(name);
  I* found = qobject_cast<I*>(m.root);
  if (why) *why = found ? QString() : m.root ? QStringLiteral("%1 is not the module this build expects").arg(name) : m.why;
  return found;
}

// Tests only: while one lives, module `name` reads as not found, as on an
// installation that lacks its file. The program never makes one.
class WithheldModule {
 public:
  explicit WithheldModule(QString name);
  ~WithheldModule();
  WithheldModule(const WithheldModule&) = delete;
  WithheldModule& operator=(const WithheldModule&) = delete;

 private:
  QString name_;
};

}  // namespace tallimor
