#pragma once

// Both export files are read back with decoders we did not write: poppler's
// pdftotext and pdfinfo for the report, openpyxl for the spreadsheet.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tallimor::test {

// Runs a decoder over `bytes` saved as `name`; its standard output.
inline QString decode(const QByteArray& bytes, const QString& name, const QString& program, QStringList args) {
  QTemporaryDir dir;
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  QProcess p;
  p.start(program, args.replaceInStrings(QStringLiteral("{}"), path));
  EXPECT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString pdfText(const QByteArray& pdf) {
  return decode(pdf, QStringLiteral("r.pdf"), QStringLiteral("pdftotext"), {QStringLiteral("{}"), QStringLiteral("-")});
}

inline int pdfPages(const QByteArray& pdf) {
  const QString info = decode(pdf, QStringLiteral("r.pdf"), QStringLiteral("pdfinfo"), {QStringLiteral("{}")});
  for (const QString& l : info.split(QLatin1Char('\n'))) {
    if (l.startsWith(QLatin1String("Pages:"))) return l.mid(6).trimmed().toInt();
  }
  return -1;
}

// The workbook as openpyxl reads it: sheet names, the sheet that opens, and
// every row of "Bills" with each cell's Python type.
inline QJsonObject workbook(const QByteArray& xlsx) {
  const QString script = QStringLiteral(
      "import json, sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "rows = [[[c.value, type(c.value).__name__] for c in r] for r in wb['Bills'].iter_rows()]\n"
      "print(json.dumps({'sheets': wb.sheetnames, 'active': wb.active.title, 'rows': rows}))\n");
  const QString out = decode(xlsx, QStringLiteral("b.xlsx"), QStringLiteral("/usr/bin/python3"),
                             {QStringLiteral("-c"), script, QStringLiteral("{}")});
  return QJsonDocument::fromJson(out.toUtf8()).object();
}

inline QStringList rowValues(const QJsonValue& row) {
  QStringList out;
  for (const QJsonValue& cell : row.toArray()) {
    EXPECT_EQ(cell.toArray().at(1).toString(), QStringLiteral("str")) << cell.toArray().at(0).toString().toStdString();
    out << cell.toArray().at(0).toString();
  }
  return out;
}

}  // namespace tallimor::test
