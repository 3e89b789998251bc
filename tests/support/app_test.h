#pragma once

#include "core/platform/preferences_store.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace tallimor::test {

// Every test gets fresh application-support, documents and temporary folders,
// and fresh process-wide stores (preferences, secrets, clock).
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString dataDir() const { return root_.filePath(QStringLiteral("support")); }
  QString docsDir() const { return root_.filePath(QStringLiteral("documents")); }
  QString tempDir() const { return root_.filePath(QStringLiteral("tmp")); }
  QString dataPath(const QString& name) const { return QDir(dataDir()).filePath(name); }

  // The process preferences store, opened from the test's folder.
  PreferencesStore& prefs() { return *PreferencesStore::instance(); }

  // Writes raw bytes to a file (creating its folder).
  static void writeBytes(const QString& path, const QByteArray& bytes);
  static QByteArray readBytes(const QString& path);

 private:
  QTemporaryDir root_;
};

}  // namespace tallimor::test
