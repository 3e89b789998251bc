/*
 * Turns a customer's text into Code 128 bar modules through zint and builds the picture's file
 * name. The text is checked before the library is touched, so bad input is reported the same way
 * where zint is missing. Failures handled here return a text in `error` and leave `modules` empty.
 */
#include "features/customers/logic/pass_codes.h"

#include "core/platform/late_library.h"

#include <zint.h>

#include <memory>

namespace tallimor::pass_codes {

namespace {

// zint is loaded with the first bars drawn rather than with every start of
// the till. Its structures change with its minor version, so only the one the
// program was built against is loaded.
#define ZINT_FUNCTIONS(X) X(ZBarcode_Create) X(ZBarcode_Delete) X(ZBarcode_Encode)
TALLIMOR_LATE_FUNCTIONS(Zint, ZINT_FUNCTIONS)

const Zint& zint() {
  // Built once, on the first call, and shared by later ones.
  static const Zint z{LateLibrary(QByteArrayLiteral(TALLIMOR_ZINT_SONAME))};
  return z;
}

}  // namespace

Code128 encodeCode128(const QString& text) {
  Code128 out;
  if (text.isEmpty() || text.size() > 1000) {
    out.error = QStringLiteral("input must be 1 to 1000 characters long");
    return out;
  }
  // Positions are counted from 1: "aé" is refused at position 2.
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text.at(i).unicode() > 127) {
      out.error = QStringLiteral("invalid character \"") + text.at(i) + QStringLiteral("\" at position ") +
                  QString::number(i + 1);
      return out;
    }
  const QByteArray data = text.toLatin1();
  const Zint& lib = zint();
  if (!lib.loaded) {
    out.error = QStringLiteral("encoder unavailable: zint is not installed");
    return out;
  }
  // The deleter frees the symbol on every return below.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(lib.ZBarcode_Create(), lib.ZBarcode_Delete);
  if (!symbol) {
    out.error = QStringLiteral("encoder unavailable");
    return out;
  }
  symbol->symbology = BARCODE_CODE128;
  symbol->input_mode = DATA_MODE;
  const int rc = lib.ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                 static_cast<int>(data.size()));
  // Codes below ZINT_ERROR are warnings, with the symbol still drawn.
  if (rc >= ZINT_ERROR) {
    out.error = QString::fromLatin1(symbol->errtxt);
    return out;
  }
  out.modules.reserve(symbol->width);
  // Row 0 packs eight modules to a byte, lowest bit first: module 10 is bit 2 of byte 1.
  for (int x = 0; x < symbol->width; ++x) out.modules << (((symbol->encoded_data[0][x >> 3] >> (x & 7)) & 1) != 0);
  return out;
}

namespace {

QString safe(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const ushort u = c.unicode();
    // Plain ranges keep accented letters out.
    const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                      u == '-';
    if (!keep) c = QLatin1Char('_');
  }
  return out;
}

}  // namespace

// "Ann Lee" with code "C/7" and no barcode gives "Ann_Lee_QR_C_7.png".
QString fileName(const QString& name, bool barcode, const QString& code) {
  return safe(name.isEmpty() ? QStringLiteral("Customer") : name) +
         (barcode ? QStringLiteral("_Barcode_") : QStringLiteral("_QR_")) + safe(code) + QStringLiteral(".png");
}

}  // namespace tallimor::pass_codes
