// Every place that lays out a bill's totals, found by scanning the sources,
// runs the same bills; each must read from the goods to the grand total as
// rows that add up to it to the paisa, tax held in the prices marked and not
// added, and "Charges & Round Off" holding only fees and the round-off. The
// receipts written out by hand are read the same way.
#include "presentation_cases.h"

#include "core/utils/paise.h"
#include "features/counter/providers/cart_provider.h"
#include "features/receipts/logic/bill_text.h"
#include "features/receipts/logic/receipt_build_values.h"
#include "features/receipts/logic/receipt_preview_model.h"
#include "features/receipts/logic/receipt_renderer.h"
#include "features/receipts/logic/web_receipt.h"

#include "support/escpos_notation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::BillCase;
using test::readTotals;

// The path is taken from where this source file was compiled: from tests/features/bills three
// steps up lead to the project's top folder, then into src. The scan therefore needs the source
// tree still in place when the test runs.
QString sourceRoot() { return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../../../src"); }

// Each file laying out a bill's totals, with the test that runs the bills
// through it, or why it is no bill's totals block.
struct Row {
  // Compared as a whole string with the scanned file's path relative to src/, so it must use
  // forward slashes and match exactly.
  const char* file;  // under src/
  const char* how;
  bool checked;
};

// The scan holds this table to the sources in both directions: a matching file without a row
// fails, and so does a row whose file no longer matches. Moving a layout to another file means
// changing its row too.
const QList<Row> kPresentations = {
    {"features/receipts/logic/receipt_renderer.cpp", "PresentationsTable.EveryBillAddsUpOnEachPresentation (paper), "
     "PresentationsTable.AQueuedJobAddsUpFromItsSubtotalToItsTotal (queued job)",
     true},
    {"features/receipts/logic/web_receipt.cpp", "PresentationsTable.EveryBillAddsUpOnEachPresentation (web receipt)", true},
    {"features/receipts/logic/bill_text.cpp", "PresentationsTable.EveryBillAddsUpOnEachPresentation (shared text)", true},
    {"features/receipts/logic/receipt_preview_model.cpp",
     "PresentationsTable.EveryBillAddsUpOnEachPresentation (receipt card)", true},
    {"features/counter/widgets/totals_panel.cpp", "CounterPresentations.EveryBillAddsUpOnTheTotalsPanelAndItsLines", true},
    {"features/counter/screens/counter_screen/receipt_bottom_sheet.cpp",
     "CounterPresentations.TheCheckoutSheetShowsTheTotalAndWhatASplitLeaves", true},
    {"features/counter/dialogs/instant_discount_dialog.cpp",
     "a discount's preview: the total before and after it; the receipt rows of the discount are the receipts'", false},
    {"features/cash/widgets/calculator_dialog.cpp", "the cash calculator's sum of typed figures; no bill", false},
    {"features/party_hall/dialogs/booking_details_dialog.cpp", "a hall booking's charges; no bill", false},
    {"features/party_hall/widgets/booking_popup_dialog.cpp", "a hall booking's charges; no bill", false},
};

// Matching is done line by line on source text. The wording must come straight after the opening
// quote, with an optional star before Subtotal, so "Subtotal:" counts and "Your Subtotal" does
// not.
TEST(PresentationsTable, EveryTotalsBlockInTheSourcesHasARow) {
  // A totals block names its subtotal or grand total in a text literal.
  static const QRegularExpression block(
      QStringLiteral(R"re("(\*?Subtotal|Sub |Grand Total|\*TOTAL:))re"));
  const QDir root(sourceRoot());
  // The walk goes down through the subfolders of src/features and takes .cpp files; a label
  // written in a header or in another folder under src is not seen.
  QDirIterator it(root.absoluteFilePath(QStringLiteral("features")), {QStringLiteral("*.cpp")}, QDir::Files,
                  QDirIterator::Subdirectories);
  QMap<QString, int> perFile;
  QStringList missing;
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const QString file = root.relativeFilePath(path);
    const bool known = std::any_of(kPresentations.begin(), kPresentations.end(),
                                   [&](const Row& r) { return file == QLatin1String(r.file); });
    for (int i = 0; i < lines.size(); ++i) {
      // Lines that are wholly a // comment are passed over, so a label quoted in prose asks for no
      // row. A comment that follows code on the same line is still searched.
      if (lines[i].trimmed().startsWith(QLatin1String("//")) || !block.match(lines[i]).hasMatch()) continue;
      // Counted for known files too, because the stale check and the printed summary both read
      // this map. A line with two labels counts once.
      ++perFile[file];
      if (!known) missing << QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(lines[i].trimmed());
    }
  }
  // With no sources found, the list of missing rows would be empty as well and that check would
  // pass having looked at nothing. Stopping here names the real cause.
  ASSERT_FALSE(perFile.isEmpty()) << "the sources were not found next to this test";
  EXPECT_TRUE(missing.isEmpty()) << "totals blocks without a row:\n" << missing.join(QLatin1Char('\n')).toStdString();
  QStringList stale;
  for (const Row& r : kPresentations)
    if (!perFile.contains(QLatin1String(r.file))) stale << QLatin1String(r.file);
  EXPECT_TRUE(stale.isEmpty()) << "rows that match nothing:\n" << stale.join(QLatin1Char('\n')).toStdString();
  QStringList counts;
  for (auto i = perFile.cbegin(); i != perFile.cend(); ++i) counts << QStringLiteral("%1 %2").arg(i.value()).arg(i.key());
  std::cout << "totals blocks: " << perFile.size() << " files\n  " << counts.join(QStringLiteral("\n  ")).toStdString()
            << "\n";
}

// The bill as the counter stores it and the receipt screen is handed it.
ReceiptArgs storedBill(const BillCase& c) {
  // Noon is passed in as a fixed time, so the totals do not depend on the hour at which the test
  // is run.
  const CartTotals t = computeCartTotals(c.lines, test::settingsOf(c), c.offers, QTime(12, 0));
  ReceiptArgs a;
  a.items = c.lines;
  a.subtotal = t.subtotal;
  a.discount = t.discount;
  a.offerName = t.appliedOfferName;
  a.gst = t.gst;
  a.grandTotal = t.grandTotal;
  a.paymentMode = QString::fromLatin1(c.mode);
  // The cast comes before the division to keep the paise: 12345 becomes 123.45, where whole-number
  // division would give 123.
  a.cashReceived = double(c.cashPaise) / 100;
  a.upiAmount = double(c.upiPaise) / 100;
  a.orderNumber = QStringLiteral("ZT-0063");
  a.customerName = QStringLiteral("Walk-in Customer");
  a.soldAt = QDateTime(QDate(2026, 12, 14), QTime(14, 35));
  return a;
}

// The four presentations share these settings, so a difference between them comes from their
// layout. Decimals are switched on because the figures are compared in paise.
ReceiptSettingsModel receiptSettings(const BillCase& c) {
  ReceiptSettingsModel rs;
  rs.taxReceiptTemplate = c.simpleTemplate ? QStringLiteral("simple") : QStringLiteral("advance");
  rs.showCustomerSign = false;
  rs.showDecimal = true;
  return rs;
}

// Five minutes after the sale time in storedBill. Both moments are fixed, so nothing here is read
// from the clock.
const QDateTime kNow(QDate(2026, 12, 14), QTime(14, 40));

// Serves both the paper receipt and the queued job. The queued test starts from this full input
// and then takes away what a job is not handed, so a field added here reaches that test as well.
ReceiptInput paperInput(const BillCase& c, const ReceiptArgs& a) {
  ReceiptInput in;
  for (const CartItem& l : a.items) in.lines << ReceiptLine{l, true};
  in.orderNumber = a.orderNumber;
  in.paymentMode = a.paymentMode;
  in.customerName = a.customerName;
  in.subtotal = a.subtotal;
  in.discount = a.discount;
  in.discountName = a.offerName;
  in.gst = a.gst;
  in.grandTotal = a.grandTotal;
  in.cashReceived = a.cashReceived;
  in.upiAmount = a.upiAmount;
  in.receipt = receiptSettings(c);
  in.enableGst = test::settingsOf(c).enableGst;
  in.taxSettings = QString::fromLatin1(c.taxSettings);
  in.now = kNow;
  in.soldAt = a.soldAt;
  return in;
}

QStringList paper(const BillCase& c, const ReceiptArgs& a) { return test::printedTexts(renderScreenReceipt(paperInput(c, a))); }

// The receipt is built as the web version, turned to plain text and split into lines, which lets
// the same reader check it as checks the paper.
QStringList webReceipt(const BillCase& c, const ReceiptArgs& a) {
  WebReceiptInput in;
  in.bill.items = a.items;
  in.bill.subtotal = a.subtotal;
  in.bill.grandTotal = a.grandTotal;
  in.bill.discount = a.discount;
  in.bill.offerName = a.offerName;
  in.bill.gst = a.gst;
  in.bill.soldAt = a.soldAt;
  in.bill.paymentMode = a.paymentMode;
  in.bill.cashReceived = a.cashReceived;
  in.bill.customerName = a.customerName;
  in.bill.orderNumber = a.orderNumber;
  // The current total is the stored one, so the receipt has a single grand total to agree with.
  in.currentGrandTotal = a.grandTotal;
  in.receipt = receiptSettings(c);
  in.enableGst = test::settingsOf(c).enableGst;
  in.taxSettings = QString::fromLatin1(c.taxSettings);
  in.now = kNow;
  return webReceiptPlainText(buildWebThermalReceipt(in)).split(QLatin1Char('\n'));
}

// Used by the shared text and the receipt card, so both work from the same times, total and
// instructions.
ReceiptBuildContext buildContext(const ReceiptArgs& a) {
  ReceiptBuildContext context;
  context.now = kNow;
  context.soldAt = a.soldAt;
  context.currentGrandTotal = a.grandTotal;
  context.currentSpecialInstructions = a.specialInstructions;
  return context;
}

QStringList sharedText(const BillCase& c, const ReceiptArgs& a) {
  BillTextInput in;
  in.args = a;
  in.currentGrandTotal = a.grandTotal;
  in.receipt = receiptSettings(c);
  // The values come from the same arguments and context that the text is built with; taking them
  // from another bill would mix two sets of figures in one text.
  in.values = receiptBuildValues(a, buildContext(a));
  in.enableGst = test::settingsOf(c).enableGst;
  in.taxSettings = QString::fromLatin1(c.taxSettings);
  return buildBillText(in).split(QLatin1Char('\n'));
}

QStringList receiptCard(const BillCase& c, const ReceiptArgs& a) {
  ReceiptPreviewInputs in;
  // The input holds a pointer to the bill, so the bill must outlive it. Here the model is built
  // and read before the function returns.
  in.args = &a;
  in.context = buildContext(a);
  in.receipt = receiptSettings(c);
  in.business = test::settingsOf(c);
  in.staffLoading = false;
  QStringList out;
  for (const PreviewRow& r : buildReceiptPreviewModel(in).rows) {
    // Dividers become lines of text, so that the card reads like a printed receipt. A divider row
    // that also has cells gives two lines, the rule first.
    if (r.kind == PreviewRow::Kind::Divider) out << QStringLiteral("---");
    else if (r.kind == PreviewRow::Kind::HeavyDivider) out << QStringLiteral("===");
    QStringList cells;
    for (const PreviewText& t : r.cells) cells << t.text;
    // Cells are joined with three spaces to keep label and amount apart: "Subtotal" and "100.00"
    // become "Subtotal   100.00". A row without cells adds no text line.
    if (!cells.isEmpty()) out << cells.join(QStringLiteral("   "));
  }
  return out;
}

// A name for the failure trace and a function from a bill to its lines of text. A further
// presentation needs one such function and an entry in the test's list.
struct Presentation {
  const char* name;
  std::function<QStringList(const BillCase&, const ReceiptArgs&)> lines;
};

TEST(PresentationsTable, EveryBillAddsUpOnEachPresentation) {
  const QList<Presentation> presentations = {
      {"paper", paper}, {"web receipt", webReceipt}, {"shared text", sharedText}, {"receipt card", receiptCard}};
  for (const BillCase& c : test::billCases()) {
    // Computed once for each case and handed to the four presentations, so they start from
    // identical figures.
    const ReceiptArgs stored = storedBill(c);
    for (const Presentation& p : presentations) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.name);
      const QStringList lines = p.lines(c, stored);
      test::expectFigures(c, readTotals(lines));
      // HasFailure looks at the whole test so far, not at this bill alone: after the first failure
      // the later receipts are printed too. The variable need only be set; its value is not looked
      // at.
      if (::testing::Test::HasFailure() && std::getenv("PRESENTATIONS_DUMP"))
        std::cout << lines.join(QLatin1Char('\n')).toStdString() << "\n";
    }
  }
}

// A queued job is handed its lines, its subtotal and its total, nothing of
// what lies between; its paper must still read from the one to the other,
// an instant offer taken off last in its own row.
TEST(PresentationsTable, AQueuedJobAddsUpFromItsSubtotalToItsTotal) {
  // The label of the one row that stands for the difference between subtotal and total. The rows
  // are counted by this exact text, so it must change together with the renderer's wording.
  const QString between = QStringLiteral("Tax, Charges & Discount");
  for (const BillCase& c : test::billCases()) {
    const ReceiptArgs stored = storedBill(c);
    // In paise: each bill is run without an instant offer and with one of 7 rupees.
    for (const qint64 offerPaise : {qint64(0), qint64(700)}) {
      SCOPED_TRACE(std::string(c.name) + (offerPaise ? ", instant offer" : ""));
      ReceiptInput job = paperInput(c, stored);
      // Discount, its name and the tax are cleared while subtotal and total stay, so the renderer
      // has to account for the gap from those two figures alone.
      job.discount = 0;
      job.discountName.reset();
      job.gst = 0;
      if (offerPaise) {
        // The 7.00 here must stay equal to the 700 paise of the loop, since the total below is
        // lowered by that amount and the offer's row has to explain it.
        job.specialInstructions = QStringLiteral("TABLE:4|INSTANT_OFFER:7.00|PERCENT:2.00");
        // Subtracted in whole paise and then turned back to rupees: 350.00 is 35000, less 700 is
        // 34300, so 343.00.
        job.grandTotal = rupeesOf(paiseOf(stored.grandTotal) - offerPaise);
      }
      const QStringList lines = test::printedTexts(renderQueuedReceipt(job));
      const test::TotalsBlock b = readTotals(lines);
      EXPECT_TRUE(test::addsUp(b));
      // The checks below read through both figures, so a block lacking either goes no further.
      if (!b.sub || !b.grand) continue;
      // The offer lowers the total and leaves the subtotal as stored.
      EXPECT_EQ(b.sub->paise, paiseOf(stored.subtotal));
      EXPECT_EQ(b.grand->paise, c.want.grand - offerPaise);
      // One row at most stands for what the job was not handed, none when
      // nothing lies between.
      const auto rows = std::count_if(b.rows.begin(), b.rows.end(), [&](const test::ReadRow& r) { return r.label == between; });
      EXPECT_LE(rows, 1) << test::describe(b).toStdString();
      // The offer has its own row and does not count as a gap: with subtotal and bill both 200.00
      // and an offer of 7.00, the paper goes to 193.00 without this row.
      if (c.want.grand == paiseOf(stored.subtotal)) EXPECT_EQ(rows, 0) << test::describe(b).toStdString();
      if (::testing::Test::HasFailure() && std::getenv("PRESENTATIONS_DUMP"))
        std::cout << lines.join(QLatin1Char('\n')).toStdString() << "\n";
    }
  }
}

// Receipts written by hand that hold no bill's totals.
const QMap<QString, QString> kNoTotals = {
    {QStringLiteral("deducted-slip-32"), QStringLiteral("a slip of products taken from stock; no money")},
    {QStringLiteral("deducted-slip-46"), QStringLiteral("a slip of products taken from stock; no money")},
    {QStringLiteral("image-half-black-100"), QStringLiteral("a picture")},
    {QStringLiteral("image-half-black-150"), QStringLiteral("a picture")},
    {QStringLiteral("test-page-58-network"), QStringLiteral("the printer's test page")},
    {QStringLiteral("test-page-80-usb"), QStringLiteral("the printer's test page")},
};

// A balance collected: the invoice, less the advance, is what was paid, and
// that is its grand total.
void expectBalanceAddsUp(const QStringList& lines) {
  // Optionals keep a row that is not there apart from one that reads zero.
  std::optional<qint64> invoice, advance, paid, grand;
  for (const QString& l : lines) {
    const auto a = test::splitAmount(l.trimmed());
    if (!a) continue;
    // The first three labels are matched by their beginning, so they may carry more text after it;
    // "Grand Total" must match in full.
    if (a->first.startsWith(QLatin1String("Total Invoice"))) invoice = a->second;
    else if (a->first.startsWith(QLatin1String("Advance Paid"))) advance = a->second;
    else if (a->first.startsWith(QLatin1String("Balance Paid"))) paid = a->second;
    else if (a->first == QLatin1String("Grand Total")) grand = a->second;
  }
  // A missing row ends this helper, not the test that called it, which goes on to the next
  // fixture.
  ASSERT_TRUE(invoice && advance && paid && grand);
  // An invoice of 1000.00 less an advance of 400.00 must show 600.00 paid, and 600.00 again as the
  // grand total.
  EXPECT_EQ(*invoice - *advance, *paid);
  EXPECT_EQ(*paid, *grand);
}

TEST(PresentationsTable, EveryReceiptFixtureAddsUp) {
  // The folder is found through one known fixture, and the files in it are then listed, so a new
  // .escpos file is read without being named here.
  const QDir dir(QFileInfo(test::escPosFixturePath(QStringLiteral("cash-bill-32"))).absolutePath());
  const QStringList files = dir.entryList({QStringLiteral("*.escpos")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty());
  int read = 0;
  for (const QString& file : files) {
    // The ending ".escpos" is seven characters: "cash-bill-32.escpos" gives "cash-bill-32", the
    // form used as key in kNoTotals.
    const QString name = file.chopped(7);
    SCOPED_TRACE(file.toStdString());
    if (kNoTotals.contains(name)) continue;
    const QStringList lines = test::printedTexts(test::loadEscPosFixture(file));
    ++read;
    // These receipts go from invoice and advance to the amount paid, so they have a check of their
    // own in place of the totals reader.
    if (name.startsWith(QLatin1String("balance-receipt"))) {
      expectBalanceAddsUp(lines);
      continue;
    }
    const test::TotalsBlock b = readTotals(lines);
    EXPECT_TRUE(test::addsUp(b)) << file.toStdString();
    // Cash handed over, less the bill, is the change given.
    std::optional<qint64> cash, change;
    for (const test::ReadRow& r : b.after) {
      if (r.label == QLatin1String("Cash Received")) cash = r.paise;
      if (r.label == QLatin1String("Change Amount")) change = r.paise;
    }
    // Checked where the receipt prints both rows: 500.00 received for a bill of 430.00 must give
    // 70.00 change.
    if (cash && change && b.grand) EXPECT_EQ(*cash - b.grand->paise, *change);
    // A credit bill's total owed is the earlier credit and this bill's.
    qint64 earlier = 0;
    std::optional<qint64> owed;
    for (int i = 0; i < lines.size(); ++i) {
      const QString& l = lines[i];
      const auto a = test::splitAmount(l.trimmed());
      // On some receipts the amount may stand alone on the line below its label. Such a line has
      // an empty label and belongs to the credit when the line before it begins with "Credit Due".
      const bool under = a && a->first.isEmpty() && i > 0 && lines[i - 1].trimmed().startsWith(QLatin1String("Credit Due"));
      if (a && (a->first.startsWith(QLatin1String("Credit Due")) || under)) earlier = a->second;
      if (a && a->first == QLatin1String("TOTAL CREDIT DUE")) owed = a->second;
    }
    // Earlier credit of 250.00 and a bill of 100.00 make 350.00 owed. Without an earlier credit
    // line the sum starts from zero, so the amount owed must equal the bill.
    if (owed && b.grand) EXPECT_EQ(*owed, earlier + b.grand->paise);
  }
  std::cout << "receipt fixtures: " << read << " read, " << kNoTotals.size() << " without totals\n";
  // An exception whose fixture was renamed or removed fails here, so the list cannot keep names
  // that excuse nothing.
  for (const QString& name : kNoTotals.keys())
    EXPECT_TRUE(files.contains(name + QStringLiteral(".escpos"))) << "no fixture " << name.toStdString();
}

}  // namespace
}  // namespace tallimor
