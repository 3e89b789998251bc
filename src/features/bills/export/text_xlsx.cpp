/*
 * Writes a workbook of text-only cells as an XLSX file: XML parts are put together as strings and
 * handed to zipPackage. textXlsx numbers the sheets from 1 and uses that number in the content
 * types, the workbook's sheet list, the relationships and the part names, so these must stay in
 * step. sheetXml and appendRow build each sheet's grid. Sheet names and cell texts pass through
 * xmlText before they enter the XML.
 */
#include "features/bills/export/text_xlsx.h"

#include "features/bills/export/zip_package.h"

#include <QDateTime>

namespace tallimor::bills_export {
namespace {

// Text as XML character data: markup escaped, and the control characters XML
// cannot hold at all left out (one in a customer id would spoil the file).
QString xmlText(const QString& text) {
  QString clean;
  clean.reserve(text.size());
  for (const QChar ch : text) {
    const ushort u = ch.unicode();
    if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') continue;
    // These two code units are no XML characters either. The loop walks UTF-16 units, so a
    // character beyond the basic plane passes as its two surrogates.
    if (u == 0xFFFE || u == 0xFFFF) continue;
    clean += ch;
  }
  // The double quote is escaped along with the angle brackets and the ampersand, so the result
  // also fits inside a quoted attribute, as the sheet name needs.
  return clean.toHtmlEscaped();
}

// Column letters for a zero-based index, counted in base 26 without a zero digit; hence the c - 1
// in both the remainder and the division. Index 0 gives A and 25 gives Z. For 27, c starts at 28:
// 27 % 26 = 1 puts B, then c = 27 / 26 = 1 puts A in front, which makes AB.
QString columnName(int column) {
  QString name;
  for (int c = column + 1; c > 0; c = (c - 1) / 26) name.prepend(QChar(u'A' + (c - 1) % 26));
  return name;
}

// rowNumber counts from 1, as cell references do: the first cell of row 3 is A3. An empty text
// still gets its cell, so the texts after it keep their columns.
void appendRow(QString& xml, int rowNumber, const QStringList& cells) {
  xml += QStringLiteral("<row r=\"%1\">").arg(rowNumber);
  int column = 0;
  for (const QString& text : cells) {
    // An inline string keeps the text in the cell itself, so the package needs no shared string
    // table and 007 stays text. The space attribute keeps leading and trailing blanks.
    xml += QStringLiteral("<c r=\"") + columnName(column++) + QString::number(rowNumber) +
           QStringLiteral("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">") + xmlText(text) +
           QStringLiteral("</t></is></c>");
  }
  xml += QStringLiteral("</row>");
}

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char* const kSheetNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kWorksheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";

// Rows are numbered from 1 in list order, and a row without cells still uses up its number, so it
// stays as a blank line. The selected mark has to agree with activeTab in the workbook part;
// textXlsx derives both from activeSheet.
QByteArray sheetXml(const QList<QStringList>& rows, bool selected) {
  QString data;
  int n = 1;
  for (const QStringList& row : rows) appendRow(data, n++, row);
  return QByteArray(kXmlHead) + "<worksheet xmlns=\"" + kSheetNs + "\"><sheetViews><sheetView " +
         (selected ? "tabSelected=\"1\" " : "") + "workbookViewId=\"0\"/></sheetViews>" +
         (data.isEmpty() ? QByteArray("<sheetData/>") : "<sheetData>" + data.toUtf8() + "</sheetData>") +
         "</worksheet>";
}

}  // namespace

QByteArray textXlsx(const QList<XlsxSheet>& sheets, int activeSheet) {
  QByteArray overrides, sheetList, sheetRels;
  for (int i = 0; i < sheets.size(); ++i) {
    // The sheet at index 0 becomes sheet1.xml with sheetId 1 and rId1.
    const QByteArray n = QByteArray::number(i + 1);
    overrides += "<Override PartName=\"/xl/worksheets/sheet" + n + ".xml\" ContentType=\"" + kWorksheetType + "\"/>";
    sheetList += "<sheet name=\"" + xmlText(sheets[i].name).toUtf8() + "\" sheetId=\"" + n + "\" r:id=\"rId" + n +
                 "\"/>";
    sheetRels += "<Relationship Id=\"rId" + n +
                 "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                 "Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  // The styles take the id after the last sheet's, so the two cannot collide: with two sheets at
  // rId1 and rId2, the styles get rId3.
  const QByteArray stylesId = "rId" + QByteArray::number(sheets.size() + 1);
  const QByteArray contentTypes =
      QByteArray(kXmlHead) +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>" +
      overrides +
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "</Types>";
  const QByteArray packageRels =
      QByteArray(kXmlHead) +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>";
  const QByteArray workbook = QByteArray(kXmlHead) + "<workbook xmlns=\"" + kSheetNs + "\" xmlns:r=\"" + kRelNs +
                              "\"><bookViews><workbookView activeTab=\"" + QByteArray::number(activeSheet) +
                              "\"/></bookViews><sheets>" + sheetList + "</sheets></workbook>";
  const QByteArray workbookRels =
      QByteArray(kXmlHead) + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
      sheetRels + "<Relationship Id=\"" + stylesId +
      "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/></Relationships>";
  // The least a style sheet needs here: cells name no style and so fall on the single entry of
  // cellXfs. Excel reserves the first two fills for none and gray125, which is why both are listed
  // though no cell is filled.
  const QByteArray styles =
      QByteArray(kXmlHead) + "<styleSheet xmlns=\"" + kSheetNs +
      "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "</styleSheet>";

  QList<ZipEntry> entries{{QStringLiteral("[Content_Types].xml"), contentTypes},
                          {QStringLiteral("_rels/.rels"), packageRels},
                          {QStringLiteral("xl/workbook.xml"), workbook},
                          {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels},
                          {QStringLiteral("xl/styles.xml"), styles}};
  // The path must match the one written to overrides and sheetRels above for the same index, or
  // the workbook points at a part that is not there.
  for (int i = 0; i < sheets.size(); ++i)
    entries.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheetXml(sheets[i].rows, i == activeSheet)});
  // The clock is read here, so two exports of the same rows can differ in their bytes.
  return zipPackage(entries, QDateTime::currentDateTime());
}

}  // namespace tallimor::bills_export
