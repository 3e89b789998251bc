/*
 * Builds a zip archive in memory. Each entry is deflated and written to out behind its local
 * header, while a matching record collects in directory, which follows the last entry and is
 * closed by the end record. Sizes and offsets are 32-bit and the entry count 16-bit, without the
 * zip64 extension, so an archive has to stay below 4 GB and 65,535 entries.
 */
#include "features/bills/export/zip_package.h"

#include <QtEndian>
#include <stdexcept>
#include <zlib.h>

namespace tallimor::bills_export {

namespace {

QByteArray rawDeflate(const QByteArray& in) {
  z_stream zs{};
  // Negative window bits: a bare deflate stream, as zip entries hold it.
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("compressor unavailable");
  }
  // deflateBound gives the most this input can take up, so one call with Z_FINISH has room to
  // complete; Z_STREAM_END below confirms that it did.
  QByteArray out(int(deflateBound(&zs, uLong(in.size()))), Qt::Uninitialized);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  zs.avail_in = uInt(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const auto written = zs.total_out;
  // The stream is released before rc is checked, so the throw does not leak its state.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("compression failed");
  out.truncate(int(written));
  return out;
}

void put16(QByteArray& b, quint16 v) {
  char raw[2];
  qToLittleEndian(v, raw);
  b.append(raw, 2);
}

void put32(QByteArray& b, quint32 v) {
  char raw[4];
  qToLittleEndian(v, raw);
  b.append(raw, 4);
}

}  // namespace

QByteArray zipPackage(const QList<ZipEntry>& entries, const QDateTime& modified) {
  // Zip dates count from 1980. An earlier or an invalid time is stamped as midnight on the first
  // day of that year, which keeps the year field from going negative.
  const QDate d = modified.date().year() >= 1980 ? modified.date() : QDate(1980, 1, 1);
  const QTime t = modified.date().year() >= 1980 ? modified.time() : QTime(0, 0);
  // Seconds are held in steps of two: 13:45:31 packs to 26624 + 1440 + 15 = 28079.
  const quint16 dosTime = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
  const quint16 dosDate = quint16(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());

  QByteArray out;
  QByteArray directory;
  for (const ZipEntry& e : entries) {
    const QByteArray name = e.path.toUtf8();
    const QByteArray packed = rawDeflate(e.data);
    const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(e.data.constData()), uInt(e.data.size())));
    // Taken before anything of this entry is written, so it is where the local header will start;
    // the directory record points there.
    const quint32 offset = quint32(out.size());
    // One writer for both headers, so that the fields they share cannot drift apart; the central
    // one adds its extra fields around them.
    const auto header = [&](QByteArray& b, bool central) {
      put32(b, central ? 0x02014b50 : 0x04034b50);
      if (central) put16(b, 20);  // made by
      put16(b, 20);               // needed to extract: deflate
      put16(b, 0x0800);           // names are UTF-8
      put16(b, 8);                // deflated
      put16(b, dosTime);
      put16(b, dosDate);
      put32(b, crc);
      put32(b, quint32(packed.size()));
      put32(b, quint32(e.data.size()));
      put16(b, quint16(name.size()));
      put16(b, 0);  // extra field
      if (central) {
        put16(b, 0);  // comment
        put16(b, 0);  // disk
        put16(b, 0);  // internal attributes
        put32(b, 0);  // external attributes
        put32(b, offset);
      }
      b.append(name);
    };
    header(out, false);
    out.append(packed);
    header(directory, true);
  }
  // Must be read before the directory is appended, as it marks where the directory begins.
  const quint32 directoryOffset = quint32(out.size());
  out.append(directory);
  put32(out, 0x06054b50);
  // Two disk numbers, then the entry count twice, for this disk and for the whole archive, which
  // are equal in a single file. The last zero is the length of the archive comment.
  put16(out, 0);
  put16(out, 0);
  put16(out, quint16(entries.size()));
  put16(out, quint16(entries.size()));
  put32(out, quint32(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  return out;
}

}  // namespace tallimor::bills_export
