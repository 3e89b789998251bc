#include "core/utils/xlsx_writer.h"

#include "core/platform/late_library.h"
#include "core/utils/atomic_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>
#include <xlsxwriter.h>
#include <zlib.h>

namespace tallimor {
namespace {

// The spreadsheet library, and the OpenSSL and minizip it brings (about
// 1.7 MB mapped), are loaded with the first export rather than with every
// start of the till.
#define XLSX_FUNCTIONS(X)                                                                                        \
  X(lxw_strerror) X(lxw_workbook_free) X(workbook_new_opt) X(workbook_add_format) X(format_set_num_format)       \
  X(workbook_validate_sheet_name) X(workbook_add_worksheet) X(worksheet_write_blank) X(worksheet_write_string)  \
  X(worksheet_activate) X(workbook_close)
TALLIMOR_LATE_FUNCTIONS(Xlsx, XLSX_FUNCTIONS)

const Xlsx& xlsx() {
  static const Xlsx x{LateLibrary(QStringLiteral("xlsxwriter"), QByteArray(LXW_SOVERSION).toInt())};
  return x;
}

// The most one cell holds, in the UTF-16 units Excel counts; libxlsxwriter
// counts code points, which are never more, and refuses a longer text.
constexpr qsizetype kCellMax = 32767;

[[noreturn]] void fail(const QString& what, lxw_error error) {
  throw std::runtime_error((what + QStringLiteral(": ") + QString::fromUtf8(xlsx().lxw_strerror(error))).toStdString());
}

void check(lxw_error error, const QString& what) {
  if (error != LXW_NO_ERROR) fail(what, error);
}

// A character a cell keeps as it is: libxlsxwriter writes the other control
// characters, carriage returns among them, as "_x000D_" escapes.
bool keptInCell(char16_t u) {
  if (u < 0x20) return u == u'\t' || u == u'\n';
  return u != 0xFFFE && u != 0xFFFF;
}

// The text as UTF-8 that a cell can hold. A stray control character (one in
// a customer id) is left out; a carriage return, alone or before a line feed,
// becomes a line feed, as an XML reader reads one.
QByteArray cellText(const QString& text) {
  bool clean = text.size() <= kCellMax;
  for (qsizetype i = 0; clean && i < text.size(); ++i) clean = keptInCell(text[i].unicode());
  if (clean) return text.toUtf8();

  QString fitted;
  fitted.reserve(qMin(text.size(), kCellMax));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (ch == u'\r') {
      if (i + 1 == text.size() || text[i + 1] != u'\n') fitted += u'\n';
    } else if (keptInCell(ch.unicode())) {
      fitted += ch;
    }
  }
  if (fitted.size() > kCellMax) {
    fitted.truncate(kCellMax);
    // Half a surrogate pair would turn into a replacement character.
    if (fitted.back().isHighSurrogate()) fitted.chop(1);
  }
  return fitted.toUtf8();
}

struct WorkbookFree {
  void operator()(lxw_workbook* book) const { xlsx().lxw_workbook_free(book); }
};

void writeSheet(lxw_worksheet* sheet, const XlsxSheet& data, lxw_format* textFormat) {
  lxw_row_t row = 0;
  for (const QStringList& cells : data.rows) {
    lxw_col_t column = 0;
    for (const QString& text : cells) {
      const QByteArray utf8 = cellText(text);
      // libxlsxwriter writes no cell at all for an empty string.
      const lxw_error error = utf8.isEmpty() ? xlsx().worksheet_write_blank(sheet, row, column, textFormat)
                                             : xlsx().worksheet_write_string(sheet, row, column, utf8.constData(), nullptr);
      if (error != LXW_NO_ERROR)
        fail(QStringLiteral("cannot write cell %1:%2 of sheet %3").arg(row + 1).arg(column + 1).arg(data.name), error);
      ++column;
    }
    ++row;
  }
}

// Reads a zip archive's entries from memory; stops at the first fault.
class ZipEntries {
 public:
  explicit ZipEntries(const QByteArray& zip) : zip_(zip) {}

  // Calls `part(name, data)` for each entry, inflated and checked against its
  // size and checksum; the fault found, or nothing when the archive is whole.
  template <typename Part>
  QString read(Part part) const {
    // The end record carries no comment here, so it is the last 22 bytes.
    const qsizetype end = zip_.size() - 22;
    if (end < 0 || u32(end) != 0x06054b50) return QStringLiteral("no end record");
    const int count = u16(end + 10);
    qsizetype at = u32(end + 16);
    for (int i = 0; i < count; ++i) {
      if (!fits(at, 46) || u32(at) != 0x02014b50) return QStringLiteral("directory entry %1 is damaged").arg(i);
      const int method = u16(at + 10);
      const quint32 crc = u32(at + 16);
      const qsizetype packed = u32(at + 20), size = u32(at + 24), nameSize = u16(at + 28);
      const qsizetype local = u32(at + 42);
      if (!fits(at + 46, nameSize)) return QStringLiteral("directory entry %1 is damaged").arg(i);
      const QString name = QString::fromUtf8(zip_.mid(at + 46, nameSize));
      at += 46 + nameSize + u16(at + 30) + u16(at + 32);
      if (!fits(local, 30) || u32(local) != 0x04034b50) return name + QStringLiteral(": no entry header");
      const qsizetype start = local + 30 + u16(local + 26) + u16(local + 28);
      if (!fits(start, packed)) return name + QStringLiteral(": cut short");
      const std::optional<QByteArray> data =
          method == 0 ? std::optional(zip_.mid(start, packed)) : inflated(start, packed, size);
      if (!data || data->size() != size || checksum(*data) != crc) return name + QStringLiteral(": damaged");
      if (const QString fault = part(name, *data); !fault.isEmpty()) return name + QStringLiteral(": ") + fault;
    }
    return {};
  }

 private:
  bool fits(qsizetype at, qsizetype size) const { return at >= 0 && size >= 0 && at + size <= zip_.size(); }
  quint16 u16(qsizetype at) const { return fits(at, 2) ? qFromLittleEndian<quint16>(zip_.constData() + at) : 0; }
  quint32 u32(qsizetype at) const { return fits(at, 4) ? qFromLittleEndian<quint32>(zip_.constData() + at) : 0; }
  static quint32 checksum(const QByteArray& data) {
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
  }

  // The bare deflate stream at `start`; nothing when it does not inflate to `size` bytes.
  std::optional<QByteArray> inflated(qsizetype start, qsizetype packed, qsizetype size) const {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return std::nullopt;
    QByteArray out(size, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip_.constData() + start));
    zs.avail_in = uInt(packed);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && zs.total_out == uLong(size);
    inflateEnd(&zs);
    if (!whole) return std::nullopt;
    return out;
  }

  const QByteArray& zip_;
};

// Whether the elements of an XML part of libxlsxwriter's close in order. Its
// texts and attribute values never hold a bare '<' or '>', so these two alone
// mark the tags: a part cut short, or missing a stretch, leaves a tag open or
// closes the wrong one.
bool elementsClose(std::string_view xml) {
  std::vector<std::string_view> open;
  bool rooted = false;
  std::size_t at = 0;
  while ((at = xml.find('<', at)) != std::string_view::npos) {
    const std::size_t end = xml.find('>', at);
    if (end == std::string_view::npos) return false;
    std::string_view tag = xml.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.find('<') != std::string_view::npos) return false;
    if (tag.starts_with('?')) continue;  // the declaration
    const bool closing = tag.starts_with('/');
    const bool empty = tag.ends_with('/');
    if (closing) tag.remove_prefix(1);
    const std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
    if (name.empty()) return false;
    if (closing) {
      if (open.empty() || open.back() != name) return false;
      open.pop_back();
    } else {
      if (open.empty() && rooted) return false;  // a second root
      rooted = true;
      if (!empty) open.push_back(name);
    }
  }
  return rooted && open.empty();
}

// libxlsxwriter writes each part of the package to a scratch file before it
// zips it, and never asks whether those writes went through: on a full disk
// it reports success for a package whose parts are cut short. So the package
// is read back, and every XML part must be whole.
QString packageFault(const QByteArray& zip) {
  return ZipEntries(zip).read([](const QString& name, const QByteArray& data) {
    const bool xml = name.endsWith(QLatin1String(".xml")) || name.endsWith(QLatin1String(".rels"));
    return xml && !elementsClose(std::string_view(data.constData(), std::size_t(data.size())))
               ? QStringLiteral("elements do not close")
               : QString();
  });
}

}  // namespace

QByteArray textXlsx(const QList<XlsxSheet>& sheets, int activeSheet) {
  QTemporaryDir dir;
  if (!dir.isValid()) throw std::runtime_error("no temporary folder for the workbook: " + dir.errorString().toStdString());
  const QString target = dir.filePath(QStringLiteral("book.xlsx"));
  const QByteArray path = QFile::encodeName(target);
  // libxlsxwriter's own scratch files go there too: left to itself it uses
  // /tmp whatever TMPDIR says.
  QByteArray scratch = QFile::encodeName(dir.path());
  const Xlsx& lib = xlsx();
  if (!lib.loaded) throw std::runtime_error("spreadsheets cannot be written here: libxlsxwriter is not installed");
  lxw_workbook_options options{};
  options.tmpdir = scratch.data();

  std::unique_ptr<lxw_workbook, WorkbookFree> book(lib.workbook_new_opt(path.constData(), &options));
  if (!book) throw std::runtime_error("cannot start a workbook");
  lxw_format* textFormat = lib.workbook_add_format(book.get());
  if (!textFormat) throw std::runtime_error("cannot add a cell format");
  lib.format_set_num_format(textFormat, "@");

  for (qsizetype i = 0; i < sheets.size(); ++i) {
    const QByteArray name = sheets[i].name.toUtf8();
    check(lib.workbook_validate_sheet_name(book.get(), name.constData()),
          QStringLiteral("sheet name \"%1\"").arg(sheets[i].name));
    lxw_worksheet* sheet = lib.workbook_add_worksheet(book.get(), name.constData());
    if (!sheet) throw std::runtime_error("cannot add sheet " + name.toStdString());
    writeSheet(sheet, sheets[i], textFormat);
    if (i == activeSheet) lib.worksheet_activate(sheet);
  }
  // Closing writes the file and frees the workbook whether it succeeded or not.
  check(lib.workbook_close(book.release()), QStringLiteral("cannot write the workbook"));

  QString error;
  std::optional<QByteArray> bytes = readWholeFile(target, &error);
  if (!bytes) throw std::runtime_error("cannot read the workbook back: " + error.toStdString());
  if (const QString fault = packageFault(*bytes); !fault.isEmpty())
    throw std::runtime_error("the workbook was not written whole: " + fault.toStdString());
  return *std::move(bytes);
}

}  // namespace tallimor
