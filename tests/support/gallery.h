#pragma once

#include <QDir>
#include <QString>
#include <QWidget>

namespace tallimor::test {

// Saves what `w` shows as `name` in the gallery folder (TALLIMOR_SHOTS_DIR),
// when one is set.
inline void saveShot(QWidget& w, const char* name) {
  const QString dir = qEnvironmentVariable("TALLIMOR_SHOTS_DIR");
  if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

}  // namespace tallimor::test
