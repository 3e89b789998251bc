#include "core/utils/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>

namespace tallimor {

QString withFirstInJsonList(QStringView nonEmptyList, QStringView item) {
  QString out;
  out.reserve(item.size() + nonEmptyList.size() + 1);
  out.append(QLatin1Char('[')).append(item).append(QLatin1Char(','));
  out.append(nonEmptyList.mid(nonEmptyList.indexOf(QLatin1Char('[')) + 1));
  return out;
}

namespace {
char hexDigit(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10); }
}  // namespace

void appendJsonString(QByteArray& out, QStringView text) {
  // At most six bytes per code unit (a \u escape); resized once, trimmed once.
  const qsizetype start = out.size();
  out.resize(start + 2 + 6 * text.size());
  char* c = out.data() + start;
  *c++ = '"';
  const char16_t* s = text.utf16();
  const char16_t* const end = s + text.size();
  while (s != end) {
    const char16_t u = *s++;
    if (u < 0x80) {
      if (u >= 0x20 && u != '"' && u != '\\') {
        *c++ = static_cast<char>(u);
        continue;
      }
      *c++ = '\\';
      switch (u) {
        case '"': *c++ = '"'; break;
        case '\\': *c++ = '\\'; break;
        case '\b': *c++ = 'b'; break;
        case '\f': *c++ = 'f'; break;
        case '\n': *c++ = 'n'; break;
        case '\r': *c++ = 'r'; break;
        case '\t': *c++ = 't'; break;
        default:
          *c++ = 'u';
          *c++ = '0';
          *c++ = '0';
          *c++ = hexDigit(u >> 4);
          *c++ = hexDigit(u & 0xf);
      }
    } else if (u < 0x800) {
      *c++ = static_cast<char>(0xc0 | (u >> 6));
      *c++ = static_cast<char>(0x80 | (u & 0x3f));
    } else if (QChar::isHighSurrogate(u) && s != end && QChar::isLowSurrogate(*s)) {
      const char32_t cp = QChar::surrogateToUcs4(u, *s++);
      *c++ = static_cast<char>(0xf0 | (cp >> 18));
      *c++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      *c++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      *c++ = static_cast<char>(0x80 | (cp & 0x3f));
    } else if (QChar::isSurrogate(u)) {
      // A half pair has no UTF-8 form; the writer escapes it.
      *c++ = '\\';
      *c++ = 'u';
      *c++ = hexDigit(u >> 12);
      *c++ = hexDigit((u >> 8) & 0xf);
      *c++ = hexDigit((u >> 4) & 0xf);
      *c++ = hexDigit(u & 0xf);
    } else {
      *c++ = static_cast<char>(0xe0 | (u >> 12));
      *c++ = static_cast<char>(0x80 | ((u >> 6) & 0x3f));
      *c++ = static_cast<char>(0x80 | (u & 0x3f));
    }
  }
  *c++ = '"';
  out.truncate(c - out.constData());
}

QByteArray jsonQuoted(QStringView text) {
  QByteArray out;
  appendJsonString(out, text);
  return out;
}

void appendJsonNumber(QByteArray& out, double value) {
  if (std::isfinite(value))
    out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
  else
    out += "null";
}

QString jsonValueText(const QJsonValue& v) {
  switch (v.type()) {
    case QJsonValue::String:
      return v.toString();
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // Below 2^53 every whole double is an exact integer.
      if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
      return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
      return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
      return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
      return QStringLiteral("null");
  }
}

}  // namespace tallimor
