#pragma once

#include "core/platform/share_service.h"
#include "features/counter/models/cart_item.h"
#include "features/orders/models/order_model.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <functional>

namespace tallimor::bills_export {

// One listed bill as both export files write it. Amounts are text: a voided
// bill carries its status instead of a figure.
struct BillExportRow {
  QString tokenNumber;  // "-" when the bill has none
  QString orderNumber;
  QString time;      // "hh:mm AM"
  QString customer;  // the bill's customer id text
  QString amount;    // "1250.00", or "CANCELLED" / "DELETED" / "RETURNED"
  bool voided = false;  // amount is a status, not a figure
  QString paymentMode;  // as the bills list displays it
  QString date;         // "dd/MM/yyyy"
  QString pickup;       // "dd/MM/yyyy[ time]" of the first line with a pick-up date, else "-"
};

// What the bills list hands over when an export button is pressed: its rows in
// their shown order, and which view they came from.
struct BillsExportInput {
  QList<BillExportRow> rows;
  bool advanceView = false;  // the "Advance" filter: all dates
  QDate day;                 // the selected day otherwise
};

inline const QString kNoBills = QStringLiteral("No bills to export.");
inline const QString kPdfError = QStringLiteral("Error generating PDF: ");
inline const QString kExcelError = QStringLiteral("Error generating Excel: ");
inline const QString kXlsxMime = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

// The pick-up column: the first line that has a pick-up date.
QString pickupText(const QList<CartItem>& lines);

// `paymentMode` is the list's display text of the bill's mode and `lines` its
// rebuilt lines; both belong to the bills list's reading rules.
BillExportRow exportRow(const OrderModel& bill, const QString& paymentMode, const QList<CartItem>& lines);

// The bills list's rows, in their order, with the list's reading rules for a
// bill's displayed payment mode and its rebuilt lines.
using PaymentModeText = std::function<QString(const OrderModel&)>;
using BillLines = std::function<QList<CartItem>(const OrderModel&)>;
BillsExportInput exportInput(const QList<OrderModel>& listed, bool advanceView, const QDate& day,
                             const PaymentModeText& paymentMode, const BillLines& lines);

// "All_Advance" for the advance view, else the day as "yyyy-MM-dd".
QString exportKey(bool advanceView, const QDate& day);
QString pdfTitle(bool advanceView, const QDate& day);

// The report as PDF bytes: the title, then one grid row per bill, continued on
// further pages when the rows do not fit. Throws std::runtime_error when the
// document cannot be drawn.
QByteArray billsPdf(const QString& title, const QList<BillExportRow>& rows);

// The spreadsheet as XLSX bytes: an empty first sheet and the "Bills" sheet,
// which opens first; every cell is text. Throws std::runtime_error when the
// workbook cannot be built.
QByteArray billsXlsx(const QList<BillExportRow>& rows);

// The share requests, files built from memory (the builders' errors pass through).
ShareRequest pdfShare(const BillsExportInput& input);
ShareRequest excelShare(const BillsExportInput& input);

}  // namespace tallimor::bills_export
