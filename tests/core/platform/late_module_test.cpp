#include "core/platform/late_module.h"

#include "core/platform/barcode_module.h"
#include "core/platform/bluetooth_module.h"
#include "core/platform/media_module.h"
#include "core/widgets/chart_module.h"

#include <QFile>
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

}  // namespace
}  // namespace tallimor
