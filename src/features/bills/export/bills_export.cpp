/*
 * Turns the listed bills into a PDF or a spreadsheet, built in memory and wrapped in a share
 * request. Each bill is first flattened into a row of finished text, so both formats show the same
 * values and neither needs the order models again. The share functions then build the document and
 * name it by the view or day it covers. A failure while drawing the PDF is thrown and passes
 * through to the caller.
 */
#include "features/bills/export/bills_export.h"

#include "core/utils/paise.h"
#include "core/utils/xlsx_writer.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <array>
#include <stdexcept>

namespace tallimor::bills_export {

namespace {

// Export texts are fixed English whatever the system language.
const QLocale kEnglish = QLocale::c();

// The date is taken after the change to local time: at UTC+05:30 a bill made at 20:00 UTC belongs
// to the next day.
QString dayText(const QDateTime& at) { return kEnglish.toString(at.toLocalTime().date(), QStringLiteral("dd/MM/yyyy")); }

// Case does not matter here, and a status outside these three keeps its figure in the export.
bool isVoided(const QString& status) {
  const QString s = status.toLower();
  return s == QLatin1String("cancelled") || s == QLatin1String("deleted") || s == QLatin1String("returned");
}

}  // namespace

// The first dated line decides alone, even when it has no time. With lines dated none, 05/03/2025
// and 07/03/2025 the text is "05/03/2025".
QString pickupText(const QList<CartItem>& lines) {
  for (const CartItem& line : lines) {
    if (!line.pickupDate) continue;
    QString text = dayText(*line.pickupDate);
    if (line.pickupTime && !line.pickupTime->isEmpty()) text += QLatin1Char(' ') + *line.pickupTime;
    return text;
  }
  return QStringLiteral("-");
}

BillExportRow exportRow(const OrderModel& bill, const QString& paymentMode, const QList<CartItem>& lines) {
  BillExportRow row;
  row.tokenNumber = bill.tokenNumber && !bill.tokenNumber->isEmpty() ? *bill.tokenNumber : QStringLiteral("-");
  row.orderNumber = bill.orderNumber;
  // AP makes this a 12-hour clock: 14:05 becomes "02:05 PM".
  row.time = kEnglish.toString(bill.createdAt.toLocalTime().time(), QStringLiteral("hh:mm AP"));
  row.customer = bill.customerId;
  row.voided = isVoided(bill.status);
  // The amount carries no currency mark; the PDF adds its own and relies on `voided` to leave it
  // off a status.
  row.amount = row.voided ? bill.status.toUpper() : moneyText(bill.total);
  row.paymentMode = paymentMode;
  row.date = dayText(bill.createdAt);
  row.pickup = pickupText(lines);
  return row;
}

BillsExportInput exportInput(const QList<OrderModel>& listed, bool advanceView, const QDate& day,
                             const PaymentModeText& paymentMode, const BillLines& lines) {
  BillsExportInput input;
  input.advanceView = advanceView;
  input.day = day;
  input.rows.reserve(listed.size());
  for (const OrderModel& bill : listed) input.rows << exportRow(bill, paymentMode(bill), lines(bill));
  return input;
}

// The key goes into file names, so the day is written with dashes rather than the slashes used in
// the rows.
QString exportKey(bool advanceView, const QDate& day) {
  return advanceView ? QStringLiteral("All_Advance") : day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString pdfTitle(bool advanceView, const QDate& day) {
  return advanceView ? QStringLiteral("Advance Bills Report (All Dates)")
                     : QStringLiteral("Daily Bills Report - ") + kEnglish.toString(day, QStringLiteral("dd MMM yyyy"));
}

// ---- PDF --------------------------------------------------------------------

namespace {

constexpr int kColumns = 7;
constexpr qreal kPadding = 2;
// The title's box is 30 high, which leaves 10 points above the grid. This applies to the first
// page only; later pages start at 0.
constexpr qreal kGridTop = 40;

using PdfCells = std::array<QString, kColumns>;

// The order must match kHeader, since cells are placed by index. The token number is left out here
// and appears only in the spreadsheet.
PdfCells pdfCells(const BillExportRow& r) {
  return {r.orderNumber, r.time, r.customer, r.voided ? r.amount : QStringLiteral("Rs. ") + r.amount,
          r.paymentMode, r.date, r.pickup};
}

// Draws the bills as a grid of equal columns, a row as tall as its tallest
// wrapped cell, carried over to a new page (header again) when the page is full.
class PdfGrid {
 public:
  // On A4 with the margins set in billsPdf the width is about 515 points, so each of the 7 columns
  // gets about 73.6 and its text about 69.6.
  PdfGrid(QPdfWriter& writer, QPainter& painter, qreal width, qreal pageHeight)
      : writer_(writer), painter_(painter), pageHeight_(pageHeight), columnWidth_(width / kColumns) {
    // Words wrap whole; a word wider than its column (a long bill number) breaks.
    wrap_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    cellFont_.setFamily(QStringLiteral("Helvetica"));
    cellFont_.setPixelSize(8);
    headerFont_ = cellFont_;
    headerFont_.setBold(true);
  }

  void draw(const QList<BillExportRow>& rows, qreal top) {
    y_ = top;
    drawRow(kHeader, true);
    for (const BillExportRow& r : rows) drawRow(pdfCells(r), false);
  }

 private:
  inline static const PdfCells kHeader = {QStringLiteral("Bill No"), QStringLiteral("Time"),
                                          QStringLiteral("Customer"), QStringLiteral("Amount"),
                                          QStringLiteral("Mode"), QStringLiteral("Date"), QStringLiteral("Pickup")};

  // Measures first and paints second, because the borders need the height of the tallest cell. A
  // row is moved whole to the next page, not split.
  void drawRow(const PdfCells& cells, bool header) {
    const QFont& font = header ? headerFont_ : cellFont_;
    painter_.setFont(font);
    const qreal inner = columnWidth_ - 2 * kPadding;
    // Starting from one line's height keeps a row of empty cells from collapsing.
    qreal height = QFontMetricsF(font).height();
    for (const QString& text : cells) {
      // The huge height lets the text wrap freely, so the result is the room it needs at this
      // column width.
      height = qMax(height, painter_.boundingRect(QRectF(0, 0, inner, 1e6), text, wrap_).height());
    }
    height += 2 * kPadding;
    // With a page height of 762, a row of 16 at y 750 would end at 766 and goes to a new page.
    // Header rows skip this test, so the call below goes only one level deep.
    if (!header && y_ + height > pageHeight_) {
      if (!writer_.newPage()) throw std::runtime_error("could not start a new page");
      y_ = 0;
      drawRow(kHeader, true);
      // Drawing the header left its bold font on the painter; this row was measured with the plain
      // one.
      painter_.setFont(font);
    }
    for (int c = 0; c < kColumns; ++c) {
      const QRectF cell(c * columnWidth_, y_, columnWidth_, height);
      if (header) painter_.fillRect(cell, QColor(230, 230, 230));
      painter_.drawRect(cell);
      // The padding taken off here equals the one used in measuring, so the text wraps at the same
      // places.
      painter_.drawText(cell.adjusted(kPadding, kPadding, -kPadding, -kPadding), cells[size_t(c)], wrap_);
    }
    y_ += height;
  }

  QPdfWriter& writer_;
  QPainter& painter_;
  qreal pageHeight_;
  qreal columnWidth_;
  QFont cellFont_;
  QFont headerFont_;
  QTextOption wrap_{Qt::AlignLeft | Qt::AlignTop};
  qreal y_ = 0;
};

}  // namespace

QByteArray billsPdf(const QString& title, const QList<BillExportRow>& rows) {
  QByteArray bytes;
  {
    // The inner block destroys the painter, writer and buffer before `bytes` is examined and
    // returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // One device pixel per point: the layout below is in points.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(40, 40, 40, 40),
                                     QPageLayout::Point));
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Tallimor POS"));
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("could not start the document");
    // The drawable area inside the margins, in the same 72 per inch units; its top left corner is
    // the painter's origin.
    const QRect area = writer.pageLayout().paintRectPixels(72);

    QFont titleFont(QStringLiteral("Helvetica"));
    titleFont.setPixelSize(20);
    painter.setFont(titleFont);
    painter.drawText(QRectF(0, 0, 500, 30), Qt::AlignLeft | Qt::AlignTop, title);

    // Set after the title, this thin pen draws both the cell borders and the cell texts.
    painter.setPen(QPen(Qt::black, 0.5));
    PdfGrid(writer, painter, area.width(), area.height()).draw(rows, kGridTop);
    // Ending explicitly lets a failure to finish the document be reported; the painter's
    // destructor could not return one.
    if (!painter.end()) throw std::runtime_error("could not finish the document");
  }
  if (bytes.isEmpty()) throw std::runtime_error("the document is empty");
  return bytes;
}

// ---- XLSX -------------------------------------------------------------------

QByteArray billsXlsx(const QList<BillExportRow>& rows) {
  // One heading row plus one per bill; the values below must keep the order of the headings. A
  // voided bill's status stands in the amount column as it is.
  QList<QStringList> data;
  data.reserve(rows.size() + 1);
  data.append({QStringLiteral("Token No"), QStringLiteral("Bill No"), QStringLiteral("Time"),
               QStringLiteral("Customer ID"), QStringLiteral("Amount"), QStringLiteral("Payment Mode"),
               QStringLiteral("Date"), QStringLiteral("Pickup")});
  for (const BillExportRow& r : rows)
    data.append({r.tokenNumber, r.orderNumber, r.time, r.customer, r.amount, r.paymentMode, r.date, r.pickup});
  // The blank sheet a new workbook starts with stays; "Bills" opens first.
  return textXlsx({{QStringLiteral("Sheet1"), {}}, {QStringLiteral("Bills"), data}}, 1);
}

// ---- Share requests -----------------------------------------------------------

ShareRequest pdfShare(const BillsExportInput& input) {
  const QString key = exportKey(input.advanceView, input.day);
  ShareRequest request;
  request.text = QStringLiteral("Bills Report for ") + key;
  request.files << SharedFile{QStringLiteral("BillsReport_") + key + QStringLiteral(".pdf"),
                              QStringLiteral("application/pdf"),
                              billsPdf(pdfTitle(input.advanceView, input.day), input.rows)};
  return request;
}

// The advance view has its own message text, while the file name still uses the key:
// "Bills_All_Advance.xlsx".
ShareRequest excelShare(const BillsExportInput& input) {
  const QString key = exportKey(input.advanceView, input.day);
  ShareRequest request;
  request.text = input.advanceView ? QStringLiteral("Advance Bills Report") : QStringLiteral("Bills for ") + key;
  request.files << SharedFile{QStringLiteral("Bills_") + key + QStringLiteral(".xlsx"), kXlsxMime,
                              billsXlsx(input.rows)};
  return request;
}

}  // namespace tallimor::bills_export
