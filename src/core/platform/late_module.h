#pragma once

#include <QObject>
#include <QString>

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

// The module `name` (a file name without folder or suffix), looked for next
// to the program, then where the build put it; loaded once per process.
const LoadedModule& loadModule(const QString& name);

// The interface `I` (declared with Q_DECLARE_INTERFACE) of module `name`, or
// null with `why` set.
template <typename I>
I* lateModule(const QString& name, QString* why = nullptr) {
  const LoadedModule& m = loadModule(name);
  I* found = qobject_cast<I*>(m.root);
  if (why) *why = found ? QString() : m.root ? QStringLiteral("%1 is not the module this build expects").arg(name) : m.why;
  return found;
}

}  // namespace tallimor
