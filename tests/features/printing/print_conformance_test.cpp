// Every place in the program that prints, and every paper it prints, held to
// what a customer reads: lines that fit, values kept whole, nothing typed lost
// or turned into a printer command.
#include "features/clients/data/client_model.h"
#include "features/clients/data/deducted_slip.h"
#include "features/products/logic/barcode_labels.h"
#include "features/receipts/logic/receipt_text.h"
#include "features/receipts/logic/esc_pos_encoder.h"
#include "features/receipts/logic/receipt_renderer.h"
#include "features/receipts/logic/receipt_settings_form.h"
#include "features/settings/providers/printer_provider.h"
#include "features/settings/providers/test_receipt.h"
#include "support/escpos_notation.h"
#include "support/source_texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>
#include <qrencode.h>

namespace tallimor {
namespace {

// ---- Where the program prints ---------------------------------------------------

// A call that sends or builds paper, the test that drives it, and the test
// that presses its control twice within 100 ms, the printer idle and held by
// an unattended job, and counts one job and one outcome ("n/a: why" where no
// person presses anything).
struct SiteRow {
  const char* file;  // its path under src/
  const char* call;  // text of the line that holds the call
  const char* shownBy;
  const char* secondPress;
};

const char* const kUnattended = "n/a: unattended, nobody presses; the job is taken once by the lane";
const char* const kPaperOnly = "n/a: builds paper and sends nothing; the press is its caller's row";

const SiteRow kSites[] = {
    // Presses: one press, one job; every job waits its turn in the queue.
    {"features/receipts/logic/receipt_printing.cpp", ".send(bytes, billPrintLabel(input.orderNumber), PrintJobOrigin::screen",
     "ReceiptPrintingTest.ASecondPressWhileTheBillWaitsAddsNothing",
     "ReceiptPrintingTest.ASecondPressWhileTheBillWaitsAddsNothing"},
    {"features/receipts/logic/receipt_printing.cpp", ".print(bytes, billPrintLabel(orderNumber), PrintJobOrigin::backEnd",
     "PrintQueueWorkerTest.OfTwoTillsOnlyTheOneSetToPrintOnlineOrdersPrintsTheJob", kUnattended},
    {"features/receipts/screens/receipt_screen/receipt_screen.cpp", "void ReceiptScreen::startPrint() { performPrint(); }",
     "ReceiptPrintingTest.ASecondPressWhileTheBillWaitsAddsNothing",
     "ReceiptPrintingTest.ASecondPressWhileTheBillWaitsAddsNothing"},
    {"features/receipts/screens/receipt_screen/receipt_screen_printing.cpp", "co_await performPrint();",
     "ReceiptPrintingTest.WebPrinterPreviewsOrFallsBackToTheEscPosPrint",
     "ReceiptPrintingTest.ASecondPressWhileTheBillWaitsAddsNothing"},
    {"features/receipts/screens/receipt_screen/receipt_screen_printing.cpp", "runTestPrint(this, ref_, true)",
     "ReceiptPrintingTest.TestPrintReportsWhileTheScreenIsOpen",
     "ReceiptPrintingTest.ASecondTestPrintWhileTheFirstWaitsAddsNothing"},
    {"features/settings/screens/printer_settings_screen.cpp", "runTestPrint(this, ref_, true)",
     "PrinterSettingsScreenTest.TestPrintReportsAndShowsTheNewestLogLines",
     "DevicePrinterSettingsScreenTest.ASecondTestPrintWhileTheFirstWaitsAddsNothing"},
    {"features/settings/screens/device_printer_settings_screen.cpp", "runTestPrint(this, ref_, false)",
     "DevicePrinterSettingsScreenTest.TestPrintUsesTheChosenPaperAndOpensNoLog",
     "DevicePrinterSettingsScreenTest.ASecondTestPrintWhileTheFirstWaitsAddsNothing"},
    {"features/settings/widgets/test_print.cpp", "printer.printTestReceipt()",
     "DevicePrinterSettingsScreenTest.TestPrintUsesTheChosenPaperAndOpensNoLog",
     "ReceiptPrintingTest.ASecondTestPrintWhileTheFirstWaitsAddsNothing"},
    {"features/settings/providers/printer_provider.cpp", ".send(bytes, QStringLiteral(\"Test receipt\"), PrintJobOrigin::screen)",
     "PrintJobQueueTest.ATestPageWaitsItsTurnBehindAnUnattendedJob",
     "ReceiptPrintingTest.ASecondTestPrintWhileTheFirstWaitsAddsNothing"},
    {"features/clients/screens/client_details_screen.cpp", ".send(bytes, QStringLiteral(\"Deducted products\"), PrintJobOrigin::screen)",
     "ClientBoardTest.PrintReachesASocketPrinter", "ClientBoardTest.PrintReachesASocketPrinter"},
    {"features/products/widgets/barcode_label_section.cpp", ".send(bytes, QStringLiteral(\"Barcode labels\"), PrintJobOrigin::screen)",
     "BarcodeLabelSectionTest.ASecondPressWhileLabelsAreOnTheirWayAddsNothing",
     "BarcodeLabelSectionTest.ASecondPressWhileLabelsAreOnTheirWayAddsNothing"},
    {"features/printing/widgets/printer_status_bar.cpp", "printer_.retryFailedJobs(alsoUncertain)",
     "PrinterStatusBarTest.ShowsKeptJobsAndRetryPrintsThemOnce",
     "PrinterStatusBarTest.ASecondRetryWhileTheFirstWaitsAddsNothing"},
    {"features/settings/providers/printer_provider.cpp", ".send(bytes, it->label, PrintJobOrigin::kept",
     "PrinterStatusBarTest.ASecondRetryWhileTheFirstWaitsAddsNothing",
     "PrinterStatusBarTest.ASecondRetryWhileTheFirstWaitsAddsNothing"},
    {"features/printing/print_relay_listener.cpp", ".print(bytes, QStringLiteral(\"Relayed print job\")",
     "PrintRelayListenerTest.PrintsJobsFromLinesSplitAcrossChunksAndSkipsEverythingElse", kUnattended},
    {"features/printing/local_print_server.cpp", ".print(std::move(request.body)",
     "LocalPrintServerTest.APrinterStillConnectingIsBusyWithinTheOneWait", kUnattended},
    // Papers: laid out by the encoder, checked below column by column.
    {"features/receipts/logic/receipt_renderer.cpp", "EscPosEncoder out_;", "PrintConformance.ReceiptsAtBothWidths",
     kPaperOnly},
    {"features/receipts/logic/receipt_tax_summary.cpp", "separator(EscPosEncoder& out)",
     "PrintConformance.ReceiptsAtBothWidths", kPaperOnly},
    {"features/receipts/logic/receipt_tax_summary.cpp", "printGroup(EscPosEncoder& out", "PrintConformance.ReceiptsAtBothWidths",
     kPaperOnly},
    {"features/receipts/logic/receipt_tax_summary.cpp", "printTaxSummary(EscPosEncoder& out",
     "PrintConformance.ReceiptsAtBothWidths", kPaperOnly},
    {"features/settings/providers/test_receipt.cpp", "labelled(EscPosEncoder& out", "PrintConformance.TestPagesAndSlips",
     kPaperOnly},
    {"features/settings/providers/test_receipt.cpp", "EscPosEncoder out(w);", "PrintConformance.TestPagesAndSlips", kPaperOnly},
    {"features/clients/data/deducted_slip.cpp", "EscPosEncoder e(columns);", "PrintConformance.TestPagesAndSlips", kPaperOnly},
    {"features/products/widgets/barcode_label_section.cpp", "labels::thermalBytes(png, feedAndCut",
     "PrintConformance.LabelCodesReadBackFromTheRasterSent", kPaperOnly},
};

struct Site {
  QString file;
  int line = 0;
  QString text;
};

// Calls that print, wherever they stand in src/ (the encoder's own files and
// the definitions of these calls apart).
QList<Site> printSitesInSources() {
  const QDir src(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../../src"));
  static const QRegularExpression call(QStringLiteral(
      R"re((?<!::)\b(printFromScreen|printBytes|printTestReceipt|runTestPrint|performPrint|retryFailedJobs|thermalBytes)\()re"
      R"re(|labels::thermalBytes\(|printJobQueueProvider\)\s*\.(?:print|send)\(|\bEscPosEncoder\b&?\s+\w+\s*[({;,)])re"));
  QList<Site> out;
  QDirIterator it(src.absolutePath(), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    if (file.contains(QStringLiteral("/esc_pos_encoder."))) continue;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(f.readAll());
    for (auto m = call.globalMatch(text); m.hasNext();) {
      const auto match = m.next();
      const qsizetype at = match.capturedStart();
      // A definition ("Task<bool> name(" at the start of a line) is no call.
      const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
      const QString before = text.mid(lineStart, at - lineStart);
      if (before.startsWith(QStringLiteral("QCoro::Task")) || before.startsWith(QStringLiteral("QByteArray "))) continue;
      qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), match.capturedEnd());
      if (lineEnd < 0) lineEnd = text.size();
      out << Site{src.relativeFilePath(file), int(text.left(at).count(QLatin1Char('\n'))) + 1,
                  text.mid(lineStart, lineEnd - lineStart).simplified()};
    }
  }
  return out;
}

bool rowCovers(const SiteRow& row, const Site& site) {
  return site.file == QLatin1String(row.file) && site.text.contains(QString::fromLatin1(row.call));
}

TEST(PrintConformance, EveryPlaceThatPrintsHasARow) {
  const QList<Site> sites = printSitesInSources();
  ASSERT_GT(sites.size(), 10) << "the sources were not found next to this test";
  QStringList missing;
  for (const Site& s : sites) {
    const bool covered = std::any_of(std::begin(kSites), std::end(kSites), [&](const SiteRow& r) {
      return rowCovers(r, s);
    });
    if (!covered) missing << s.file + QLatin1Char(':') + QString::number(s.line) + QStringLiteral("  ") + s.text;
  }
  EXPECT_TRUE(missing.isEmpty()) << "printing without a row in kSites:\n" << missing.join('\n').toStdString();
  // A row whose call is gone no longer stands for anything.
  for (const SiteRow& r : kSites)
    EXPECT_TRUE(std::any_of(sites.begin(), sites.end(), [&](const Site& s) { return rowCovers(r, s); }))
        << r.file << ": " << r.call;
}

// One press, one job: every row names the test that presses its control twice, and that test
// exists; a row no person presses says why. A new place that prints gets a row
// (above), and with it this cell.
TEST(PrintConformance, EveryPressHasItsSecondPressTest) {
  const QSet<QString>& tests = test::testNamesInSources();
  ASSERT_TRUE(tests.contains(QStringLiteral("PrintConformance.EveryPressHasItsSecondPressTest")))
      << "the test sources were not found";
  for (const SiteRow& r : kSites) {
    SCOPED_TRACE(std::string(r.file) + ": " + r.call);
    const QString press = QString::fromLatin1(r.secondPress).trimmed();
    const QString shown = QString::fromLatin1(r.shownBy);
    EXPECT_TRUE(tests.contains(shown)) << "no test " << r.shownBy;
    if (press.startsWith(QStringLiteral("n/a:"))) {
      EXPECT_GT(press.mid(4).trimmed().size(), 10) << "n/a without its reason";
      // A call a person's control leads to is never without its press test.
      EXPECT_FALSE(QString::fromLatin1(r.call).contains(QRegularExpression(
          QStringLiteral(R"(printFromScreen|PrintJobOrigin::screen|performPrint|runTestPrint|printTestReceipt|retryFailedJobs)"))))
          << "a press with no second-press test";
      continue;
    }
    EXPECT_TRUE(tests.contains(press)) << "no test " << r.secondPress;
  }
}

// ---- What the papers print ------------------------------------------------------

// What a shop or a customer may type into any printed field.
struct Typed {
  const char* what;
  QString text;
};

QList<Typed> typedTexts() {
  return {
      {"plain", QStringLiteral("Veg Puff")},
      {"Latin-1 accents", QStringLiteral("Caf\u00E9 Cr\u00E8me")},
      {"curly quotes and a dash", QStringLiteral("D\u2019Souza \u201CSpecial\u201D \u2013 Large")},
      {"Devanagari", QStringLiteral("\u092A\u0928\u0940\u0930 \u091F\u093F\u0915\u094D\u0915\u093E \u092E\u0938\u093E\u0932\u093E")},
      {"emoji", QStringLiteral("Chilli \U0001F336 Cake")},
      {"a tab", QStringLiteral("Tea\tMasala")},
      {"ESC p", QStringLiteral("Drawer") + QChar(0x1B) + QStringLiteral("p") + QChar(0) + QChar(0x19) + QStringLiteral(" Kick")},
      {"an 81-character address",
       QStringLiteral("D\u2019Souza House, Flat 12, Sai Krupa Apts, Baner Road, Near Big Temple, Pune 411045 IN")},
      {"a 40-character word", QStringLiteral("Pneumonoultramicroscopicsilicovolcanoes!")},
  };
}

// What the program prints of a typed text: control characters dropped, a tab
// a blank.
QString printable(const QString& typed) {
  QString out;
  for (QChar c : typed) {
    if (c == QLatin1Char('\t')) out += QLatin1Char(' ');
    else if (c.unicode() >= 0x20 && !(c.unicode() >= 0x7F && c.unicode() <= 0x9F)) out += c;
  }
  return out;
}

// Every character beyond Latin-1 as "x": the same cells, all of them text.
QString twin(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c.unicode() > 0xFF) c = QLatin1Char('x');
  return out;
}

ReceiptLine itemLine(const QString& name, double price, qint64 qty) {
  ReceiptLine l;
  l.item.name = name;
  l.item.price = price;
  l.item.quantity = qty;
  return l;
}

// A bill of 14 Dec 2026 at 2:35 PM (the 12-hour clock), its cashier shown,
// with `typed` in every field a person fills in.
ReceiptInput billWith(const QString& typed, const QString& paper) {
  ReceiptInput in;
  in.paperWidth = paper;
  in.now = QDateTime(QDate(2026, 12, 14), QTime(14, 35));
  in.is24HourFormat = false;
  in.receipt.businessName = QStringLiteral("Sweet Crumbs");
  in.receipt.address = typed;
  in.receipt.thankYouNote = typed;
  in.receipt.showCashier = true;
  in.receipt.showDecimal = true;
  in.receipt.printKotWithReceipt = true;
  in.cashierName = QStringLiteral("Admin");
  in.orderNumber = QStringLiteral("ZT-0042");
  in.customerName = typed;
  in.customerPhone = QStringLiteral("9812345678");
  in.deliveryAddress = typed;
  ReceiptLine named = itemLine(typed, 24999.50, 1);
  named.item.customText = typed;
  named.item.note = typed;
  in.lines = {named, itemLine(QStringLiteral("Masala Tea"), 20, 120)};
  in.subtotal = in.grandTotal = 24999.50 + 2400;
  in.cashReceived = 30000;
  in.isCashEntered = true;
  return in;
}

struct Paper {
  const char* what;
  std::function<QByteArray(ReceiptInput)> render;
};

QList<Paper> receiptPapers() {
  const auto screen = [](std::function<void(ReceiptInput&)> change) {
    return [change](ReceiptInput in) {
      change(in);
      return renderScreenReceipt(in);
    };
  };
  const auto gst = [](const QString& taxSettings, const QString& receiptTemplate) {
    return [=](ReceiptInput& in) {
      in.enableGst = true;
      in.taxSettings = taxSettings;
      in.receipt.taxReceiptTemplate = receiptTemplate;
      in.lines[0].item.taxPercentage = 5;
      in.lines[0].item.isTaxInclusive = true;
      in.lines[1].item.taxPercentage = 18;
      in.lines[1].item.internalNotes = QStringLiteral("[exclusive:true]");
    };
  };
  return {
      {"cash", screen([](ReceiptInput&) {})},
      {"split", screen([](ReceiptInput& in) {
         in.paymentMode = QStringLiteral("Split Pay");
         in.upiAmount = 400;
       })},
      {"credit with dues", screen([](ReceiptInput& in) {
         in.paymentMode = QStringLiteral("Credit");
         CreditSettlementModel earlier;
         earlier.orderNumber = QStringLiteral("ZT-0031");
         earlier.customerName = in.customerName.value_or(QString());
         earlier.customerPhone = QStringLiteral("9812345678");
         earlier.totalAmount = 1500;
         earlier.settledAmount = 300;
         earlier.createdAt = QDateTime(QDate(2026, 12, 1), QTime(16, 7));
         in.credit = getCustomerCreditSummary(in.customerName, in.orderNumber, in.paymentMode, in.customerPhone,
                                              in.grandTotal, {}, {earlier});
       })},
      {"advance", screen([](ReceiptInput& in) { in.advancePaid = 5000; })},
      {"balance", screen([](ReceiptInput& in) {
         in.isBalanceReceipt = true;
         in.advancePaid = 5000;
         in.specialInstructions = QStringLiteral(
             "BALANCE_DUE_RECEIPT|ORIG_INV:ZT-0040|ORIG_ADV:5000|ORIG_TOT:27399.50|ORIG_DATE:2026-12-10T11:05:00");
       })},
      {"settlement", screen([](ReceiptInput& in) { in.paymentMode = QStringLiteral("Credit Settlement"); })},
      {"party hall", screen([](ReceiptInput& in) {
         in.partyHallText = QStringLiteral("Party Hall : Lotus Hall, 15-12-26 6:00 PM to 10:00 PM");
       })},
      {"delivery", screen([](ReceiptInput& in) {
         in.specialInstructions = QStringLiteral("DELIVERY_ADDRESS:") + in.deliveryAddress.value_or(QString());
       })},
      {"GST simple, CGST & SGST", screen(gst(QStringLiteral("CGST & SGST (Customized)"), QStringLiteral("simple")))},
      {"GST advance, CGST & SGST", screen(gst(QStringLiteral("CGST & SGST (Customized)"), QStringLiteral("advance")))},
      {"GST advance, IGST", screen(gst(QStringLiteral("IGST (Customized)"), QStringLiteral("advance")))},
      {"estimate", screen([](ReceiptInput& in) { in.orderNumber = QStringLiteral("ZT-EST-0042"); })},
      {"queued", [](ReceiptInput in) { return renderQueuedReceipt(in); }},
  };
}

// Width: every line within its paper, every picture too.
void expectFits(const QByteArray& bytes, int cpl) {
  for (const test::PrintedLine& l : test::printedLines(bytes)) {
    if (l.text.startsWith(QStringLiteral("[image"))) continue;
    EXPECT_LE(l.text.size(), (l.size & 0x10) ? cpl / 2 : cpl) << "[" << l.text.toStdString() << "]";
  }
  for (const QImage& img : test::rasterImages(bytes)) EXPECT_LE(img.width(), cpl * 12);
}

// Whole values: values a person reads as one stay on one line, and the figures of an
// item row stand two blanks clear of its name.
void expectWholeValues(const QStringList& lines, const QStringList& values) {
  for (const QString& v : values)
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(v); }))
        << "not whole on one line: " << v.toStdString() << "\n" << lines.join('\n').toStdString();
  static const QRegularExpression itemRow(QStringLiteral(R"re(^(.*\S)( +)(\d+) +\d[\d,]*\.\d\d +\d[\d,]*\.\d\d\s*$)re"));
  for (const QString& l : lines) {
    const auto m = itemRow.match(l);
    if (m.hasMatch()) EXPECT_GE(m.captured(2).size(), 2) << "[" << l.toStdString() << "]";
  }
}

// Nothing lost: each word of the field whole on a line, or, longer than the line, all
// of it in order over consecutive lines.
void expectWholeWords(const QStringList& lines, const QString& field, int cpl) {
  const QString joined = lines.join(QString());
  for (const QString& word : printable(field).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (word.size() > cpl) {
      EXPECT_TRUE(joined.contains(word)) << "lost: " << word.toStdString();
      continue;
    }
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(word); }))
        << "cut: " << word.toStdString() << "\n" << lines.join('\n').toStdString();
  }
}

// The twin run: the same paper with "x" for what is drawn lays out the same
// lines, where the drawn ones read as text.
void expectTwinLayout(const QByteArray& drawn, const QByteArray& text) {
  const QList<test::PrintedLine> a = test::printedLines(drawn);
  const QList<test::PrintedLine> b = test::printedLines(text);
  ASSERT_EQ(a.size(), b.size());
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i].text.startsWith(QStringLiteral("[image"))) continue;
    EXPECT_EQ(a[i].text, b[i].text) << "line " << i;
  }
  EXPECT_TRUE(test::rasterImages(text).isEmpty());
}

// The stream without its pictures' dots, which may hold any byte.
QByteArray withoutPictures(const QByteArray& bytes) {
  QByteArray out;
  for (qsizetype i = 0; i < bytes.size();) {
    if (bytes.mid(i, 4) == QByteArray("\x1dv0\x00", 4) && i + 8 <= bytes.size()) {
      const int xb = uchar(bytes[i + 4]) | uchar(bytes[i + 5]) << 8;
      const int rows = uchar(bytes[i + 6]) | uchar(bytes[i + 7]) << 8;
      i += 8 + qsizetype(xb) * rows;
      continue;
    }
    out += bytes[i++];
  }
  return out;
}

// Typed ESC p 0 and EM never reach the printer: no drawer kick, no control byte
// but the program's own commands.
void expectNoControlFromData(const QByteArray& bytes) {
  const QByteArray commands = withoutPictures(bytes);
  EXPECT_FALSE(commands.contains(QByteArray("\x1bp", 2)));
  EXPECT_FALSE(commands.contains(QByteArray("\x19", 1)));
  for (const test::PrintedLine& l : test::printedLines(bytes))
    for (QChar c : l.text) EXPECT_GE(c.unicode(), 0x20) << l.text.toStdString();
}

TEST(PrintConformance, ReceiptsAtBothWidths) {
  for (const Typed& t : typedTexts()) {
    for (const QString paper : {QStringLiteral("58mm"), QStringLiteral("80mm")}) {
      const int cpl = paper == QStringLiteral("80mm") ? 48 : 32;
      for (const Paper& p : receiptPapers()) {
        SCOPED_TRACE(std::string(p.what) + ", " + paper.toStdString() + ", " + t.what);
        const QByteArray bytes = p.render(billWith(t.text, paper));
        const QByteArray twinBytes = p.render(billWith(twin(t.text), paper));
        expectFits(bytes, cpl);
        expectFits(twinBytes, cpl);
        const QStringList lines = test::printedTexts(twinBytes);
        QStringList values = {QStringLiteral("24999.50"), QStringLiteral(" 120 ")};
        if (QLatin1String(p.what) != QLatin1String("queued")) {
          values << QStringLiteral("Date: 14-12-26 2:35 PM");
          if (QLatin1String(p.what) != QLatin1String("estimate")) values << QStringLiteral("Bill No.: ZT-0042");
          values << QStringLiteral("Cashier: Admin");
        }
        expectWholeValues(lines, values);
        expectWholeWords(lines, twin(t.text), cpl);
        expectTwinLayout(bytes, twinBytes);
        expectNoControlFromData(bytes);
      }
    }
  }
}

TEST(PrintConformance, TestPagesAndSlips) {
  for (const Typed& t : typedTexts()) {
    for (const QString paper : {QStringLiteral("58mm"), QStringLiteral("80mm")}) {
      const int cpl = paper == QStringLiteral("80mm") ? 48 : 32;
      for (const AppPrinterType kind : {AppPrinterType::usb, AppPrinterType::network, AppPrinterType::bluetooth}) {
        SCOPED_TRACE(std::string("test page, ") + paper.toStdString() + ", kind " + std::to_string(int(kind)) + ", " + t.what);
        const auto page = [&](const QString& name) {
          TestReceiptInput in;
          in.paperWidth = paper;
          in.connectionType = kind;
          in.savedName = name;
          in.savedAddress = QStringLiteral("/dev/usb/lp0");
          in.ipAddress = QStringLiteral("192.168.1.50");
          in.appName = QStringLiteral("Tallimor POS");
          in.appVersion = QStringLiteral("1.2.4");
          in.now = QDateTime(QDate(2026, 12, 14), QTime(14, 35, 9));
          return buildTestReceipt(in);
        };
        const QByteArray bytes = page(t.text);
        const QByteArray twinBytes = page(twin(t.text));
        expectFits(bytes, cpl);
        const QStringList lines = test::printedTexts(twinBytes);
        expectWholeValues(lines, {QStringLiteral("2026-12-14 02:35:09 PM"), QStringLiteral("[ SUPPORTED ]")});
        expectWholeWords(lines, twin(t.text), cpl);
        expectTwinLayout(bytes, twinBytes);
        expectNoControlFromData(bytes);
      }
    }
    for (const int columns : {32, 42, 46}) {
      SCOPED_TRACE(std::string("deducted slip, ") + std::to_string(columns) + ", " + t.what);
      const auto slip = [&](const QString& text) {
        ClientItem client;
        client.id = 1;
        client.name = text;
        ClientDeductedProduct product;
        product.productName = text;
        product.quantity = 120;
        ClientDeductedProduct milk;
        milk.productName = QStringLiteral("Full Cream Milk Half Litre Packets");
        milk.quantity = 2.5;
        client.products = {product, milk};
        return deducted_slip::build({client}, QStringLiteral("Sweet Crumbs"), QStringLiteral("9876543210"), columns);
      };
      const QByteArray bytes = slip(t.text);
      const QByteArray twinBytes = slip(twin(t.text));
      expectFits(bytes, columns);
      const QStringList lines = test::printedTexts(twinBytes);
      expectWholeWords(lines, twin(t.text), columns);
      expectWholeWords(lines, QStringLiteral("Full Cream Milk Half Litre Packets"), columns);
      expectTwinLayout(bytes, twinBytes);
      expectNoControlFromData(bytes);
    }
  }
}

// ---- Codes read back ------------------------------------------------------------

// What zbarimg reads in printed dots, as a scanner sees paper: each dot a
// square of four pixels, with a white margin; empty when it reads nothing.
QString scanned(const QImage& printed, const QTemporaryDir& dir) {
  QImage paper(printed.width() * 4 + 64, printed.height() * 4 + 64, QImage::Format_RGB32);
  paper.fill(Qt::white);
  for (int y = 0; y < printed.height() * 4; ++y)
    for (int x = 0; x < printed.width() * 4; ++x) paper.setPixel(x + 32, y + 32, printed.pixel(x / 4, y / 4));
  const QString path = dir.filePath(QStringLiteral("printed.png"));
  if (!paper.save(path, "PNG")) return {};
  QProcess zbar;
  zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
  if (!zbar.waitForFinished(30000)) return {};
  return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

struct LabelLayout {
  const char* what;
  bool roll;
  int paperMm;  // roll
  int columns;  // roll
  double widthMm, heightMm;  // die-cut
};

// The sizes the label dialog offers: a roll of 58 mm with one or two labels
// across, of 80 mm with one to three; die-cut stickers.
const LabelLayout kLabelLayouts[] = {
    {"58 mm roll, 1 column", true, 58, 1, 0, 0},  {"58 mm roll, 2 columns", true, 58, 2, 0, 0},
    {"80 mm roll, 1 column", true, 80, 1, 0, 0},  {"80 mm roll, 2 columns", true, 80, 2, 0, 0},
    {"80 mm roll, 3 columns", true, 80, 3, 0, 0}, {"die-cut 76 x 50.8", false, 0, 0, 76, 50.8},
    {"die-cut 50 x 30", false, 0, 0, 50, 30},
};

QStringList labelCodes() {
  return {
      QStringLiteral("8901234567890"),  // EAN-13
      QStringLiteral("96385074"),       // EAN-8
      QStringLiteral("036000291452"),   // UPC-A
      QStringLiteral("CAKE-01"),        // a shop's own codes, 7 to 30 characters
      QStringLiteral("SC-BLKFRST-1KG"),
      QStringLiteral("SWEETCRUMBS-BF-CAKE-1KG-2026-X"),
  };
}

// Codes read back: each code from the raster the printer gets, one label column at a time,
// or refused at that size with a message.
TEST(PrintConformance, LabelCodesReadBackFromTheRasterSent) {
  QTemporaryDir dir;
  QStringList refused;
  for (const LabelLayout& l : kLabelLayouts) {
    for (const QString& code : labelCodes()) {
      SCOPED_TRACE(std::string(l.what) + ", " + code.toStdString());
      const QString refusal = l.roll ? labels::rollCodeRefusal(code, l.paperMm, l.columns)
                                     : labels::dieCutCodeRefusal(code, l.widthMm, l.heightMm);
      if (!refusal.isEmpty()) {
        EXPECT_TRUE(refusal.startsWith(QStringLiteral("The barcode is too long to scan"))) << refusal.toStdString();
        refused << QString::fromLatin1(l.what) + QStringLiteral(": ") + code;
        continue;
      }
      const QImage label = l.roll ? labels::rollRow(QStringLiteral("Black Forest"), QStringLiteral("450"), code, l.paperMm, l.columns)
                                  : labels::dieCut(QStringLiteral("Black Forest"), QStringLiteral("450"), code, l.widthMm, l.heightMm);
      const QByteArray sent = l.roll ? labels::thermalBytes(labels::pngBytes(label), true, 1, l.paperMm, 24)
                                     : labels::thermalBytes(labels::pngBytes(label), false, 1, l.widthMm, l.heightMm);
      const QList<QImage> rasters = test::rasterImages(sent);
      ASSERT_EQ(rasters.size(), 1);
      const int columns = l.roll ? l.columns : 1;
      const int dotsAcross = l.roll ? l.paperMm * 8 : std::min(int(std::lround(l.widthMm * 8)), 576);
      for (int c = 0; c < columns; ++c) {
        const QImage column = rasters[0].copy(dotsAcross * c / columns, 0, dotsAcross / columns, rasters[0].height());
        EXPECT_EQ(scanned(column, dir), code) << "column " << c + 1;
      }
    }
  }
  // The labels a shop prints every day are never refused: a product's EAN-13
  // and a short code of its own, one or two across either roll, and on the
  // default sticker.
  for (const QString& code : {QStringLiteral("8901234567890"), QStringLiteral("CAKE-01")})
    for (const char* layout : {"58 mm roll, 1 column", "80 mm roll, 1 column", "80 mm roll, 2 columns", "die-cut 76 x 50.8"})
      EXPECT_FALSE(refused.contains(QString::fromLatin1(layout) + QStringLiteral(": ") + code)) << layout;
  EXPECT_FALSE(refused.contains(QStringLiteral("58 mm roll, 2 columns: 8901234567890")));
  // A code of its own as long as a shop writes on the sticker scanned before
  // its bars were laid in whole dots: it may take the sticker's whole width.
  EXPECT_FALSE(refused.contains(QStringLiteral("die-cut 76 x 50.8: SC-BLKFRST-1KG")));
}

// The receipt's payment QR code, as long as a merchant's signed UPI link
// gets (73 squares across), read from the picture printed at either width.
TEST(PrintConformance, ALongUpiQrReadsBackFromTheReceipt) {
  const QString link = QStringLiteral(
      "upi://pay?pa=sweetcrumbs.bakery.baner@okhdfcbank&pn=Sweet%20Crumbs%20Bakery%20and%20Cafe%20Baner"
      "&mc=5462&mode=02&purpose=00&tr=STQ2026121400042&tn=Bill%20ZT-0042%20Sweet%20Crumbs&cu=INR"
      "&mam=1&url=https%3A%2F%2Fsweetcrumbs.example%2Fbill%2FZT-0042"
      "&sign=MEUCIQDn3Xv8H2bXk9Q7yYp1pWm4sJ0LxR6eT5uZ2aBcD8fGhIJ7AiBq3W9sKlMnOpQrStUvWxYz0123456789AbCdEfGhIjKlMnOp");
  const QByteArray utf8 = link.toUtf8();
  QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  ASSERT_NE(code, nullptr);
  // A picture of the code, eight pixels a module, taken as the receipt
  // settings take an uploaded QR image.
  const int modules = code->width;
  QImage picture((modules + 8) * 8, (modules + 8) * 8, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int y = 0; y < modules; ++y)
    for (int x = 0; x < modules; ++x)
      if (code->data[y * modules + x] & 1)
        for (int d = 0; d < 64; ++d) picture.setPixel((x + 4) * 8 + d % 8, (y + 4) * 8 + d / 8, qRgb(0, 0, 0));
  QRcode_free(code);
  const auto uploaded = prepareQr(labels::pngBytes(picture));
  ASSERT_TRUE(uploaded);
  QTemporaryDir dir;
  for (const QString paper : {QStringLiteral("58mm"), QStringLiteral("80mm")}) {
    SCOPED_TRACE(paper.toStdString());
    ReceiptInput in;
    in.paperWidth = paper;
    in.now = QDateTime(QDate(2026, 12, 14), QTime(14, 35));
    in.receipt.showQrCode = true;
    in.receipt.qrCodeBase64 = uploaded->base64;
    const QList<QImage> images = test::rasterImages(renderScreenReceipt(in));
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(scanned(images[0], dir), link) << modules << " modules in " << images[0].width() << " dots";
  }
}

}  // namespace
}  // namespace tallimor
