#include "features/products/widgets/barcode_label_section.h"

#include "core/platform/app_paths.h"
#include "core/platform/printer_transport.h"
#include "features/printing/print_job_queue.h"
#include "features/products/logic/barcode_labels.h"
#include "features/settings/providers/printer_provider.h"
#include "../screens/inventory_screens_fixture.h"
#include "support/fake_network_printer.h"
#include "support/escpos_notation.h"
#include "support/recording_share_service.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

namespace tallimor {
namespace {

QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Width in bytes and height of each raster image, and 'C' for each feed-and-cut.
QString rasterShape(const QByteArray& b) {
  QString out;
  qsizetype i = 0;
  while (i < b.size()) {
    if (i + 8 <= b.size() && b.mid(i, 4) == QByteArray("\x1dv0\x00", 4)) {
      const int w = uchar(b[i + 4]) | uchar(b[i + 5]) << 8;
      const int h = uchar(b[i + 6]) | uchar(b[i + 7]) << 8;
      out += QStringLiteral("[%1x%2]").arg(w * 8).arg(h);
      i += 8 + qsizetype(w) * h;
    } else if (b.mid(i, 6) == QByteArray("\n\n\n\x1dV\x00", 6)) {
      out += QLatin1Char('C');
      i += 6;
    } else {
      ++i;  // the printer service's own framing
    }
  }
  return out;
}

class BarcodeLabelSectionTest : public test::CatalogueScreenTest {
 protected:
  void SetUp() override {
    CatalogueScreenTest::SetUp();
    share = std::make_shared<test::RecordingShareService>();
    ShareService::setInstance(share);
  }
  void TearDown() override {
    ShareService::setInstance(nullptr);
    CatalogueScreenTest::TearDown();
  }
  void networkPrinter() {
    prefs().setInt(QStringLiteral("saved_printer_type"), 2);
    prefs().setString(QStringLiteral("saved_printer_address"), QStringLiteral("127.0.0.1"));
    prefs().setString(QStringLiteral("saved_printer_ip"), QStringLiteral("127.0.0.1"));
    PrinterTransportSettings s;
    s.networkPort = printer.port();
    s.connectTimeoutMs = 2000;
    s.stallTimeoutMs = 2000;
    c().overrideWith(printerTransportProvider, [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
  }
  BarcodeLabelSection* open(const QString& code) {
    auto& p = c().read(printerProvider);
    EXPECT_TRUE(test::waitUntil([&p] { return p.isStarted(); }));
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    field = new QLineEdit(code, page);
    col->addWidget(field);
    auto* section = new BarcodeLabelSection(c(), field, QStringLiteral("Chocolate Cake"), QStringLiteral("450"), page);
    col->addWidget(section);
    col->addStretch();
    nav->push([page](Navigator&) { return page; });
    QCoreApplication::processEvents();
    return section;
  }
  PrintSetupDialog* setup(BarcodeLabelSection* s) {
    QTest::mouseClick(s->printButton(), Qt::LeftButton);
    return openDialog<PrintSetupDialog>();
  }

  std::shared_ptr<test::RecordingShareService> share;
  test::FakeNetworkPrinter printer;
  QLineEdit* field = nullptr;
};

TEST_F(BarcodeLabelSectionTest, SetupFieldsTakeOnlyNumbersAboveZero) {
  BarcodeLabelSection* s = open(QStringLiteral("8901234567890"));
  EXPECT_EQ(s->codeLabel()->text(), QStringLiteral("8901234567890"));
  field->setText(QString());
  EXPECT_EQ(s->codeLabel()->text(), QString());
  field->setText(QStringLiteral("8901234567890"));
  test::saveShot(*nav, QStringLiteral("products-barcode-label-section"));

  PrintSetupDialog* d = setup(s);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->isRoll());
  EXPECT_EQ(d->printerWidth(), 58);
  EXPECT_EQ(d->columns(), 2);
  EXPECT_EQ(d->rollCopies(), 2);
  type(d->columnsEdit(), QStringLiteral("3"));  // 58 mm holds one label across
  EXPECT_EQ(d->columns(), 1);
  d->widthBox()->setCurrentIndex(1);
  emit d->widthBox()->activated(1);
  type(d->columnsEdit(), QStringLiteral("3"));
  EXPECT_EQ(d->columns(), 3);
  EXPECT_EQ(d->preview().width(), qRound(80 * labels::kPxPerMm * labels::kPixelRatio));
  test::saveShot(*d, QStringLiteral("products-barcode-setup-roll"));
  for (const char* bad : {"0", "abc", "-2", ".5"}) {
    type(d->rollCopiesEdit(), QString::fromLatin1(bad));
    EXPECT_EQ(d->rollCopies(), 2) << bad;
  }
  QTest::mouseClick(d->dieCutChoice(), Qt::LeftButton);
  EXPECT_FALSE(d->isRoll());
  EXPECT_EQ(d->labelWidthEdit()->text(), QStringLiteral("76.0"));
  EXPECT_EQ(d->labelHeightEdit()->text(), QStringLiteral("50.8"));
  EXPECT_EQ(d->dieCutCopiesEdit()->text(), QStringLiteral("1"));
  type(d->labelWidthEdit(), QStringLiteral("0"));
  EXPECT_EQ(d->labelWidth(), 76);
  type(d->labelWidthEdit(), QStringLiteral("50"));
  EXPECT_EQ(d->labelWidth(), 50);
  test::saveShot(*d, QStringLiteral("products-barcode-setup-die-cut"));
  d->reject();
}

// A run past what a label printer can take is refused in red, naming the
// field, and nothing can be printed until it is mended.
TEST_F(BarcodeLabelSectionTest, ARunTooLargeIsRefusedNamingItsFieldUntilMended) {
  BarcodeLabelSection* s = open(QStringLiteral("8901234567890"));
  PrintSetupDialog* d = setup(s);
  ASSERT_TRUE(d);
  d->widthBox()->setCurrentIndex(1);
  emit d->widthBox()->activated(1);
  struct Case {
    bool roll;
    QLineEdit* edit;
    const char* tooMuch;
    const char* most;
    const char* named;
    std::function<double()> value;
    const char* mended;  // a value the field takes and the code still scans at
  };
  const QList<Case> cases = {
      {true, d->rollCopiesEdit(), "501", "500", "Copies (Cuts): a whole number from 1 to 500", [&] { return d->rollCopies(); }, "500"},
      // Six EAN-13 labels across 80 mm would print bars too thin to scan.
      {true, d->columnsEdit(), "7", "6", "Columns: a whole number from 1 to 6", [&] { return d->columns(); }, "2"},
      {false, d->dieCutCopiesEdit(), "100000", "500", "Copies: a whole number from 1 to 500", [&] { return d->dieCutCopies(); }, "500"},
      {false, d->labelWidthEdit(), "120.5", "120", "Label Width (mm): a number above 0 up to 120", [&] { return d->labelWidth(); }, "120"},
      {false, d->labelHeightEdit(), "301", "300", "Label Height (mm): a number above 0 up to 300", [&] { return d->labelHeight(); }, "300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    QTest::mouseClick(c.roll ? d->rollChoice() : d->dieCutChoice(), Qt::LeftButton);
    type(c.edit, QString::fromLatin1(c.tooMuch));
    EXPECT_LE(c.value(), QString::fromLatin1(c.most).toDouble());
    EXPECT_TRUE(d->refusalLabel()->isVisible());
    EXPECT_EQ(d->refusalLabel()->text(), QString::fromLatin1(c.named));
    EXPECT_FALSE(d->printButton()->isEnabled());
    // The other paper's fields do not hold its printing back.
    QTest::mouseClick(c.roll ? d->dieCutChoice() : d->rollChoice(), Qt::LeftButton);
    EXPECT_TRUE(d->printButton()->isEnabled());
    QTest::mouseClick(c.roll ? d->rollChoice() : d->dieCutChoice(), Qt::LeftButton);
    type(c.edit, QString::fromLatin1(c.mended));
    EXPECT_EQ(c.value(), QString::fromLatin1(c.mended).toDouble());
    EXPECT_FALSE(d->refusalLabel()->isVisible());
    EXPECT_TRUE(d->printButton()->isEnabled());
  }
  d->reject();
}

TEST_F(BarcodeLabelSectionTest, ANetworkPrinterGetsTheRollRowsWithTheirCuts) {
  networkPrinter();
  BarcodeLabelSection* s = open(QStringLiteral("8901234567890"));
  PrintSetupDialog* d = setup(s);
  ASSERT_TRUE(d);
  QPointer<PrintSetupDialog> alive(d);
  QTest::mouseClick(d->printButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack() == QStringLiteral("Sent to thermal printer!"); }, 10000));
  EXPECT_TRUE(!alive || !alive->isVisible());
  EXPECT_EQ(rasterShape(printer.received()), QStringLiteral("[464x192]C[464x192]C"));
  EXPECT_TRUE(share->requests.isEmpty());

  // Die-cut 50 x 30: no cut, copies back to back.
  d = setup(s);
  QTest::mouseClick(d->dieCutChoice(), Qt::LeftButton);
  type(d->labelWidthEdit(), QStringLiteral("50"));
  type(d->labelHeightEdit(), QStringLiteral("30"));
  type(d->dieCutCopiesEdit(), QStringLiteral("2"));
  const qsizetype before = printer.received().size();
  QTest::mouseClick(d->printButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return printer.received().size() > before + 2 * 30 * 240; }, 10000));
  EXPECT_EQ(rasterShape(printer.received().mid(before)), QStringLiteral("[400x240][400x240]"));
}

// A code whose bars would print thinner than a scanner reads is refused at
// that size with a message, and prints, and scans, where it fits.
TEST_F(BarcodeLabelSectionTest, ACodeTooLongToScanAtASizeIsRefusedThereWithAMessage) {
  networkPrinter();
  const QString code = QStringLiteral("SC-BLKFRST-1KG");
  BarcodeLabelSection* s = open(code);
  PrintSetupDialog* d = setup(s);
  ASSERT_TRUE(d);
  // The dialog opens at two labels across 58 mm.
  EXPECT_TRUE(d->refusalLabel()->isVisible());
  EXPECT_EQ(d->refusalLabel()->text(),
            QStringLiteral("The barcode is too long to scan at 2 labels across 58 mm: choose fewer columns."));
  EXPECT_FALSE(d->printButton()->isEnabled());
  type(d->columnsEdit(), QStringLiteral("1"));
  EXPECT_FALSE(d->refusalLabel()->isVisible());
  ASSERT_TRUE(d->printButton()->isEnabled());
  // The default sticker gives a code this long its whole width, and takes it.
  QTest::mouseClick(d->dieCutChoice(), Qt::LeftButton);
  EXPECT_FALSE(d->refusalLabel()->isVisible()) << d->refusalLabel()->text().toStdString();
  EXPECT_TRUE(d->printButton()->isEnabled());
  QTest::mouseClick(d->rollChoice(), Qt::LeftButton);
  QTest::mouseClick(d->printButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack() == QStringLiteral("Sent to thermal printer!"); }, 10000));
  ASSERT_TRUE(test::waitUntil([&] { return rasterShape(printer.received()) == QStringLiteral("[464x192]C[464x192]C"); }));
  const QList<QImage> printed = test::rasterImages(printer.received());
  ASSERT_EQ(printed.size(), 2);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("printed.png"));
  ASSERT_TRUE(printed[0].scaled(printed[0].size() * 4).save(path));
  EXPECT_EQ(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), path}).trimmed(), code);

  // The long press prints one label across 80 mm: a code too long for it is
  // said, and nothing goes to the printer.
  ASSERT_TRUE(c().read(printerProvider).state().isConnected);
  field->setText(QStringLiteral("SWEETCRUMBS-BF-CAKE-1KG-2026-X"));
  const qsizetype before = printer.received().size();
  s->onLongPressPrint();
  EXPECT_EQ(snack(), QStringLiteral("The barcode is too long to scan on a 80 mm label: print it on a wider label."));
  QTest::qWait(100);
  EXPECT_EQ(printer.received().size(), before);
}

// Pressed again before the labels are out, by the dialog's Print or the long
// press: one run of labels each.
TEST_F(BarcodeLabelSectionTest, ASecondPressWhileLabelsAreOnTheirWayAddsNothing) {
  networkPrinter();
  BarcodeLabelSection* s = open(QStringLiteral("8901234567890"));
  PrintSetupDialog* d = setup(s);
  ASSERT_TRUE(d);
  QTest::mouseClick(d->printButton(), Qt::LeftButton);
  QTest::mouseClick(d->printButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack() == QStringLiteral("Sent to thermal printer!"); }, 10000));
  auto& queue = c().read(printJobQueueProvider);
  ASSERT_TRUE(test::waitUntil([&] { return queue.state().waiting.isEmpty(); }));
  EXPECT_EQ(rasterShape(printer.received()), QStringLiteral("[464x192]C[464x192]C"));

  ASSERT_TRUE(c().read(printerProvider).state().isConnected);
  const qsizetype before = printer.received().size();
  s->onLongPressPrint();
  s->onLongPressPrint();
  ASSERT_TRUE(test::waitUntil([&] { return printer.received().size() > before && queue.state().waiting.isEmpty(); }, 10000));
  EXPECT_EQ(rasterShape(printer.received().mid(before)).count(QLatin1Char('C')), 1);
}

TEST_F(BarcodeLabelSectionTest, ADisconnectedBluetoothPrinterGetsAPdfOfTheLabels) {
  prefs().setInt(QStringLiteral("saved_printer_type"), 0);
  BarcodeLabelSection* s = open(QStringLiteral("8901234567890"));
  QTest::mouseClick(s->printButton(), Qt::LeftButton);
  PrintSetupDialog* d = openDialog<PrintSetupDialog>();
  ASSERT_TRUE(d);
  QTest::mouseClick(d->dieCutChoice(), Qt::LeftButton);
  type(d->dieCutCopiesEdit(), QStringLiteral("3"));
  QTest::mouseClick(d->printButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return share->requests.size() == 1; }));
  const ShareRequest r = share->requests.first();
  EXPECT_EQ(r.text, QStringLiteral("Print Labels"));
  ASSERT_EQ(r.files.size(), 1);
  EXPECT_EQ(r.files[0].name, QStringLiteral("Chocolate_Cake_Labels.pdf"));
  const QString path = AppPaths::temporaryDir() + QStringLiteral("/Chocolate_Cake_Labels.pdf");
  ASSERT_TRUE(QFile::exists(path));
  const QString info = run(QStringLiteral("pdfinfo"), {path});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+215 x 144 pts")))) << info.toStdString();
  EXPECT_EQ(run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}), QStringLiteral("\f\f\f"));
  EXPECT_TRUE(printer.received().isEmpty());
}

TEST_F(BarcodeLabelSectionTest, ThePngDownloadDecodesAndTheLongPressNeedsAConnectedPrinter) {
  BarcodeLabelSection* s = open(QStringLiteral("890123456789"));
  QTest::mouseClick(s->downloadButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return share->requests.size() == 1; }));
  ASSERT_EQ(share->requests[0].files.size(), 1);
  EXPECT_EQ(share->requests[0].files[0].name, QStringLiteral("Chocolate_Cake_Barcode.png"));
  const QString path = AppPaths::temporaryDir() + QStringLiteral("/Chocolate_Cake_Barcode.png");
  EXPECT_EQ(run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), path}).trimmed(), QStringLiteral("CODE-128:890123456789"));

  networkPrinter();  // a network printer that is not connected still counts as not connected
  s->onLongPressPrint();
  EXPECT_EQ(snack(), QStringLiteral("No thermal printer connected. Setup in Settings."));
  EXPECT_TRUE(printer.received().isEmpty());
}

}  // namespace
}  // namespace tallimor
