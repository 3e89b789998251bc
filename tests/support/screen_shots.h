#pragma once

#include <QDir>
#include <QWidget>

namespace tallimor::test {

// Saves a gallery shot of `w` as <name>.png when TALLIMOR_SHOTS_DIR is set.
inline void saveShot(QWidget& w, const QString& name) {
  const QString dir = qEnvironmentVariable("TALLIMOR_SHOTS_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

}  // namespace tallimor::test
