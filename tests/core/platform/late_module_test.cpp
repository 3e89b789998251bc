#include "core/platform/late_module.h"

#include "core/platform/barcode_module.h"
#include "core/platform/bluetooth_module.h"
#include "core/platform/media_module.h"
#include "core/widgets/chart_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Whatever is wrong with a module file, the loader answers "none" with a
// reason a person can act on, and the process goes on.
TEST(LateModuleTest, AFileThatIsNotAModuleIsRefusedWithItsReason) {
  QTemporaryDir dir;
  const QString junk = dir.filePath(QStringLiteral("tallimor_junk.so"));
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a library at all");
  f.close();
  const struct {
    QString path;
    const char* reasonHas;
  } cases[] = {
      {dir.filePath(QStringLiteral("tallimor_gone.so")), "missing"},
      {junk, "tallimor_junk.so"},
      // A real shared library, but not one of the program's modules.
      {QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"), "libz.so.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    const LoadedModule m = loadModuleFile(c.path);
    EXPECT_EQ(m.root, nullptr);
    EXPECT_TRUE(m.why.contains(QLatin1String(c.reasonHas))) << m.why.toStdString();
  }
}

// A module asked for under another interface, or one that is not there, gives
// no object to call; each of the program's modules loads with its own.
TEST(LateModuleTest, EachModuleLoadsWithItsOwnInterfaceAndNoOther) {
  QString why;
  EXPECT_EQ(lateModule<BarcodeModule>(QStringLiteral("tallimor_nothing"), &why), nullptr);
  EXPECT_TRUE(why.contains(QLatin1String("tallimor_nothing.so was not found"))) << why.toStdString();
  EXPECT_EQ(lateModule<BarcodeModule>(QStringLiteral("tallimor_multimedia"), &why), nullptr);
  EXPECT_TRUE(why.contains(QLatin1String("not the module"))) << why.toStdString();

  EXPECT_NE(lateModule<BarcodeModule>(QStringLiteral("tallimor_barcodes"), &why), nullptr) << why.toStdString();
  EXPECT_NE(lateModule<MediaModule>(QStringLiteral("tallimor_multimedia"), &why), nullptr) << why.toStdString();
  EXPECT_NE(lateModule<ChartModule>(QStringLiteral("tallimor_charts"), &why), nullptr) << why.toStdString();
#ifdef TALLIMOR_HAVE_BLUETOOTH
  EXPECT_NE(lateModule<BluetoothModule>(QStringLiteral("tallimor_bluetooth"), &why), nullptr) << why.toStdString();
#endif
}

// The build's module folder is a fallback for programs run inside the build
// tree (the tests and benchmarks sit in folders beside the program's). An
// installed program finds its modules beside it, or not at all: never in the
// folder where it happened to be built.
TEST(LateModuleTest, OnlyAProgramInTheBuildTreeFallsBackOnTheBuildsModules) {
  const QString here = QCoreApplication::applicationDirPath();  // <build>/tests
  const QStringList fromHere = moduleFolders(here);
  ASSERT_EQ(fromHere.size(), 2) << fromHere.join(' ').toStdString();
  EXPECT_EQ(fromHere[0], here);
  const QString modules = fromHere[1];
  EXPECT_TRUE(QFileInfo::exists(modules + QStringLiteral("/tallimor_barcodes.so"))) << modules.toStdString();

  QTemporaryDir installed;
  const QString buildTree = QFileInfo(here).dir().absolutePath();
  const struct {
    QString program;
    QStringList folders;
  } cases[] = {
      {modules, {modules}},                           // the program itself, beside its modules
      {installed.path(), {installed.path()}},         // installed elsewhere
      {buildTree + QStringLiteral("-old/tests"), {buildTree + QStringLiteral("-old/tests")}},  // only named alike
      {QString(), {}},                                // no program folder known
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program.toStdString());
    EXPECT_EQ(moduleFolders(c.program), c.folders);
  }
}

}  // namespace
}  // namespace tallimor
