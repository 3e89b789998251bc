#include "core/utils/xlsx_writer.h"

#include "features/bills/export/export_decoders.h"

#include <QJsonArray>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace tallimor;

namespace {

// Every sheet as openpyxl reads it: [value, Python type, number format] per cell.
QJsonObject readBack(const QByteArray& xlsx) {
  const QString script = QStringLiteral(
      "import json, sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "print(json.dumps({'sheets': wb.sheetnames, 'active': wb.active.title,\n"
      "  'cells': {ws.title: [[[c.value, type(c.value).__name__, c.number_format] for c in r]\n"
      "                       for r in ws.iter_rows()] for ws in wb}}))\n");
  const QString out = test::decode(xlsx, QStringLiteral("w.xlsx"), QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral("-c"), script, QStringLiteral("{}")});
  return QJsonDocument::fromJson(out.toUtf8()).object();
}

QJsonArray cellOf(const QJsonObject& book, const QString& sheet, int row, int column) {
  return book[QStringLiteral("cells")][sheet][row][column].toArray();
}

}  // namespace

// What a person typed comes back as that text: never a number, a formula or a
// date; scripts beyond Latin and emoji intact; markup not read as markup.
TEST(XlsxWriter, TextsReadBackAsText) {
  struct Case {
    const char* what;
    QString written;
    QString read;
  };
  const QList<Case> cases = {
      {"formula-looking", "=1+2", "=1+2"},
      {"leading zeros", "0012", "0012"},
      {"amount", "1250.50", "1250.50"},
      {"date-looking", "14/12/2026", "14/12/2026"},
      {"boolean-looking", "TRUE", "TRUE"},
      {"Devanagari", QString::fromUtf8("मीरा कृष्णमूर्ति १२३"), QString::fromUtf8("मीरा कृष्णमूर्ति १२३")},
      {"emoji", QString::fromUtf8("\U0001F382 cake"), QString::fromUtf8("\U0001F382 cake")},
      {"markup", "A&B <cakes> \"x\"", "A&B <cakes> \"x\""},
      {"tab and line feeds stay", "a\tb\nc", "a\tb\nc"},
      // As an XML reader reads a carriage return: no "_x000D_" escape.
      {"carriage returns become line feeds", "a\r\nb\rc", "a\nb\nc"},
      {"control characters go", QStringLiteral("a\x01" "b\x1f" "c") + QChar(0xFFFE), "abc"},
  };
  QStringList row;
  for (const Case& c : cases) row << c.written;
  const QJsonObject book = readBack(textXlsx({{QStringLiteral("Sheet1"), {}}, {QStringLiteral("Texts"), {row}}}, 1));
  EXPECT_EQ(book[QStringLiteral("sheets")].toArray(), QJsonArray({QStringLiteral("Sheet1"), QStringLiteral("Texts")}));
  EXPECT_EQ(book[QStringLiteral("active")].toString(), QStringLiteral("Texts"));
  for (int i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const QJsonArray cell = cellOf(book, QStringLiteral("Texts"), 0, i);
    EXPECT_EQ(cell[1].toString(), QStringLiteral("str"));
    EXPECT_EQ(cell[0].toString(), cases[i].read);
  }
}

// An empty text keeps its place in the row (a blank cell formatted as text),
// so the columns after it do not shift and a figure typed into it stays text.
TEST(XlsxWriter, EmptyTextsKeepTheirCells) {
  const QJsonObject book = readBack(textXlsx({{QStringLiteral("Sheet1"), {{"a", "", "c", ""}, {}, {"", "f"}}}}));
  const QJsonArray rows = book[QStringLiteral("cells")][QStringLiteral("Sheet1")].toArray();
  ASSERT_EQ(rows.size(), 3);
  for (const QJsonValue& r : rows) EXPECT_EQ(r.toArray().size(), 4);
  EXPECT_EQ(cellOf(book, "Sheet1", 0, 2)[0].toString(), QStringLiteral("c"));
  EXPECT_EQ(cellOf(book, "Sheet1", 2, 1)[0].toString(), QStringLiteral("f"));
  for (const auto& [r, c] : {std::pair{0, 1}, {0, 3}, {2, 0}}) {
    const QJsonArray cell = cellOf(book, "Sheet1", r, c);
    EXPECT_TRUE(cell[0].isNull()) << r << "," << c;
    EXPECT_EQ(cell[2].toString(), QStringLiteral("@")) << r << "," << c;
  }
}

// A cell holds 32,767 characters: a longer text is cut there rather than
// refused, and never through the middle of an emoji.
TEST(XlsxWriter, LongTextsAreCutAtTheCellLimit) {
  const QString emoji = QString::fromUtf8("\U0001F382");
  const QString atLimit(32767, QLatin1Char('x'));
  const QString tooLong(40000, QLatin1Char('y'));
  const QString emojiAcrossLimit = QString(32766, QLatin1Char('z')) + emoji;
  const QString controlsThenLimit = QStringLiteral("\x02\x02") + atLimit;
  const QJsonObject book =
      readBack(textXlsx({{QStringLiteral("Long"), {{atLimit, tooLong, emojiAcrossLimit, controlsThenLimit}}}}));
  EXPECT_EQ(cellOf(book, "Long", 0, 0)[0].toString(), atLimit);
  EXPECT_EQ(cellOf(book, "Long", 0, 1)[0].toString(), tooLong.left(32767));
  EXPECT_EQ(cellOf(book, "Long", 0, 2)[0].toString(), emojiAcrossLimit.left(32766));
  EXPECT_EQ(cellOf(book, "Long", 0, 3)[0].toString(), atLimit);
}

// A name Excel refuses fails the whole workbook instead of giving a file Excel
// has to repair.
TEST(XlsxWriter, RefusedSheetNamesFail) {
  const QList<QList<XlsxSheet>> books = {
      {{QStringLiteral("a[b]"), {}}},
      {{QStringLiteral("day/night"), {}}},
      {{QStringLiteral("'quoted'"), {}}},
      {{QString(32, QLatin1Char('n')), {}}},
      {{QStringLiteral("Bills"), {}}, {QStringLiteral("Bills"), {}}},
  };
  for (const QList<XlsxSheet>& sheets : books) {
    EXPECT_THROW(textXlsx(sheets), std::runtime_error) << sheets.last().name.toStdString();
  }
}

// A disk that fills while the workbook is written is a failure, never a
// short file handed on as a workbook, wherever the writing stops.
TEST(XlsxWriter, FullDiskIsAFailure) {
  QList<QStringList> rows;
  for (int i = 0; i < 20000; ++i) rows.append({QStringLiteral("INV-%1").arg(i), QStringLiteral("Customer %1").arg(i)});
  const QList<XlsxSheet> sheets{{QStringLiteral("Bills"), rows}};
  ASSERT_GT(textXlsx(sheets).size(), 200 * 1024);

  // The file size limit stands in for the full disk: a write past it fails
  // with EFBIG (the signal it would raise is ignored meanwhile).
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  for (const rlim_t limit : {rlim_t(1024), rlim_t(64 * 1024), rlim_t(200 * 1024)}) {
    rlimit small = before;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
      textXlsx(sheets);
    } catch (const std::runtime_error&) {
      failed = true;
    }
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_TRUE(failed) << limit;
  }
  std::signal(SIGXFSZ, previousHandler);
}
