/*
 * Checks, splices and writes JSON as text, without building a document on the usual path. A list
 * is checked by a walk over its characters, and a new element is put in front of a list by copying
 * text. The writers append to the caller's byte array and build on one another: a value recurses
 * through its lists and objects, and strings and keys go through one escaping routine. The two
 * escaping loops make room for the worst case, write through a raw pointer and trim at the end, so
 * that pointer is good only until the array is resized.
 */
#include "core/utils/json_text.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tallimor {

namespace {
// Copies what follows the list's first bracket, so blanks before it are dropped: 9 put into [1,2]
// gives [9,1,2]. The list must hold an element, as an empty one would leave the comma dangling:
// [9,].
template <typename Text, typename View>
Text withFirst(View nonEmptyList, View item) {
  Text out;
  // Bracket, item, comma and the list less its own bracket: the exact length when the list starts
  // with its bracket.
  out.reserve(item.size() + nonEmptyList.size() + 1);
  out.append('[').append(item).append(',');
  out.append(nonEmptyList.sliced(nonEmptyList.indexOf('[') + 1));
  return out;
}
}  // namespace

QString withFirstInJsonList(QStringView nonEmptyList, QStringView item) {
  return withFirst<QString>(nonEmptyList, item);
}

QByteArray withFirstInJsonList(QByteArrayView nonEmptyList, QByteArrayView item) {
  return withFirst<QByteArray>(nonEmptyList, item);
}

namespace {

// Walks one JSON text; every method answers false at the first thing it does
// not take, leaving the position where it stopped.
class JsonChecker {
 public:
  explicit JsonChecker(QStringView text) : p_(text.utf16()), end_(p_ + text.size()) {}

  // Looks past the bracket to turn down an empty list, then goes back to it so that value() reads
  // the list whole and counts its depth. Only blanks may follow: [1] 2 answers false.
  bool nonEmptyList() {
    skipSpace();
    if (p_ == end_ || *p_ != u'[') return false;
    const char16_t* open = p_++;
    skipSpace();
    if (p_ == end_ || *p_ == u']') return false;
    p_ = open;
    if (!value()) return false;
    skipSpace();
    return p_ == end_;
  }

 private:
  // Nested lists and objects call value() again, so this bounds the use of the stack: the 257th
  // level open at once answers false.
  static constexpr int kMaxDepth = 256;

  void skipSpace() {
    while (p_ != end_ && (*p_ == u' ' || *p_ == u'\n' || *p_ == u'\r' || *p_ == u'\t')) ++p_;
  }
  bool take(char16_t c) {
    skipSpace();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  static int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  }
  // The caller has already seen the opening quote. Escapes are checked for their form and not
  // decoded; a text that ends before the closing quote answers false.
  bool string() {
    ++p_;  // the opening quote
    while (p_ != end_) {
      const char16_t u = *p_++;
      if (u == u'"') return true;
      if (u < 0x20) return false;
      if (u != u'\\') continue;
      if (p_ == end_) return false;
      const char16_t e = *p_++;
      if (e == u'u') {
        // Checked ahead of the loop, so that its four reads stay within the text.
        if (end_ - p_ < 4) return false;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
          const int h = hexValue(*p_++);
          if (h < 0) return false;
          v = v * 16 + h;
        }
        if (v >= 0xd800 && v <= 0xdfff) return false;
      } else if (e != u'"' && e != u'\\' && e != u'/' && e != u'b' && e != u'f' && e != u'n' && e != u'r' &&
                 e != u't') {
        return false;
      }
    }
    return false;
  }
  bool digits() {
    const char16_t* start = p_;
    while (p_ != end_ && *p_ >= u'0' && *p_ <= u'9') ++p_;
    return p_ != start;
  }
  // A leading zero ends the whole part: in 012 the walk stops before the 1, and the enclosing list
  // or object then fails because it finds neither a comma nor its closing bracket.
  bool number() {
    const char16_t* start = p_;
    if (*p_ == u'-') ++p_;
    if (p_ == end_) return false;
    if (*p_ == u'0')
      ++p_;
    else if (!digits())
      return false;
    // A point needs a digit after it: 1. answers false.
    if (p_ != end_ && *p_ == u'.' && (++p_, !digits())) return false;
    if (p_ != end_ && (*p_ == u'e' || *p_ == u'E')) return false;
    return p_ - start <= 40;
  }
  // What follows the word is not looked at: in nullx the word is taken, and the x fails in the
  // enclosing list or object.
  bool word(QLatin1StringView w) {
    if (end_ - p_ < w.size()) return false;
    for (const char c : w)
      if (*p_++ != static_cast<char16_t>(c)) return false;
    return true;
  }
  bool value() {
    skipSpace();
    if (p_ == end_) return false;
    switch (*p_) {
      case u'"': return string();
      case u't': return word(QLatin1StringView("true"));
      case u'f': return word(QLatin1StringView("false"));
      case u'n': return word(QLatin1StringView("null"));
      case u'[': return list();
      case u'{': return object();
      default: return (*p_ == u'-' || (*p_ >= u'0' && *p_ <= u'9')) && number();
    }
  }
  bool list() {
    // The count is taken back only on success; a failure ends the whole walk, so it no longer
    // matters then.
    if (++depth_ > kMaxDepth) return false;
    ++p_;
    skipSpace();
    if (p_ != end_ && *p_ == u']') return ++p_, --depth_, true;
    // A comma asks for another value, so [1,] fails: value() meets the closing bracket, which
    // starts no value.
    do {
      if (!value()) return false;
    } while (take(u','));
    return take(u']') && (--depth_, true);
  }
  bool object() {
    if (++depth_ > kMaxDepth) return false;
    ++p_;
    skipSpace();
    if (p_ != end_ && *p_ == u'}') return ++p_, --depth_, true;
    do {
      skipSpace();
      // string() steps over its first character without looking, so the quote has to be checked
      // here.
      if (p_ == end_ || *p_ != u'"' || !string() || !take(u':') || !value()) return false;
    } while (take(u','));
    return take(u'}') && (--depth_, true);
  }

  const char16_t* p_;
  const char16_t* const end_;
  int depth_ = 0;
};

// `v` must be below 16.
char hexDigit(unsigned v) { return static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10); }
}  // namespace

bool isNonEmptyJsonList(QStringView text) { return JsonChecker(text).nonEmptyList(); }

void appendJsonString(QByteArray& out, QStringView text) {
  // At most six bytes per code unit (a \u escape); resized once, trimmed once.
  const qsizetype start = out.size();
  // Ten units get 62 bytes, quotes included, so the loop can write without checking for room.
  out.resize(start + 2 + 6 * text.size());
  char* c = out.data() + start;
  *c++ = '"';
  const char16_t* s = text.utf16();
  const char16_t* const end = s + text.size();
  while (s != end) {
#if defined(__SSE2__)
    // Eight units at a time while they need no escape: a queued bill is
    // mostly such runs between quotes, and the queue is written per bill.
    // The room made above holds the eight bytes stored even when fewer count.
    while (end - s >= 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      // The comparisons are signed: units from 0x8000 up count as negative and are caught by the
      // first, those from 0x80 to 0x7fff by the second. What stays plain is ASCII that needs no
      // escape.
      const __m128i needsWork =
          _mm_or_si128(_mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)), _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7f))),
                       _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('"')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'))));
      // All eight bytes are stored, but `c` moves only past the plain ones, so the others are
      // overwritten.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(c), _mm_packus_epi16(v, v));
      // A quote as the third unit sets bits 4 and 5: four trailing zeros, halved, give two plain
      // units.
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(needsWork));
      // Two mask bits per unit; the plain units before the first that needs work count.
      const int plain = mask == 0 ? 8 : __builtin_ctz(mask) / 2;
      c += plain;
      s += plain;
      // The unit at `s` needs work: the code below writes it, then the outer loop comes back to
      // try eight at a time again.
      if (plain < 8) break;
    }
    // The steps of eight may use up the text; without this the next read would go past its end.
    if (s == end) break;
#endif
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
      // Takes both halves at once: 0xd83d 0xde00 is U+1F600 and becomes the bytes f0 9f 98 80.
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

// Calls itself once for each element or member, so the depth of the calls follows the nesting of
// the value. An undefined value is written as null.
void appendJsonValue(QByteArray& out, const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::String:
      appendJsonString(out, value.toString());
      return;
    case QJsonValue::Double: {
      // The writer keeps a number stored whole as a whole number.
      const QCborValue stored = QCborValue::fromJsonValue(value);
      if (stored.isInteger()) {
        // A qint64 takes at most 20 characters, sign included, so the conversion cannot run out of
        // room.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, stored.toInteger()).ptr;
        appendBytes(out, digits, end - digits);
      } else {
        appendJsonNumber(out, stored.toDouble());
      }
      return;
    }
    case QJsonValue::Bool:
      value.toBool() ? appendBytes(out, "true", 4) : appendBytes(out, "false", 5);
      return;
    case QJsonValue::Array: {
      const QJsonArray list = value.toArray();
      out += '[';
      for (qsizetype i = 0; i < list.size(); ++i) {
        if (i) out += ',';
        appendJsonValue(out, list.at(i));
      }
      out += ']';
      return;
    }
    case QJsonValue::Object: {
      const QJsonObject object = value.toObject();
      out += '{';
      for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it != object.constBegin()) out += ',';
        appendJsonString(out, it.key());
        *grow(out, 1) = ':';
        appendJsonValue(out, it.value());
      }
      out += '}';
      return;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      appendBytes(out, "null", 4);
      return;
  }
}

QByteArray compactJsonBytes(const QJsonObject& object) {
  QByteArray out;
  appendJsonValue(out, object);
  return out;
}

// `jsonText` must not view the bytes of `out` itself, since making room may move them.
void appendJsonTextAsString(QByteArray& out, QByteArrayView jsonText) {
  const qsizetype start = out.size();
  // Each byte becomes at most two, itself and a backslash before it; the other two are the quotes.
  char* c = grow(out, 2 + 2 * jsonText.size());
  *c++ = '"';
  const char* p = jsonText.data();
  const char* const end = p + jsonText.size();
  while (p != end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while none is a quote, a backslash or below a
    // blank (bytes of other scripts are checked one by one below).
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // Signed here too: bytes from 0x80 up count as negative and leave the fast copy, and the
      // loop below passes them on unchanged.
      const __m128i needsWork =
          _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      // At least 16 bytes are still to be read, so 32 or more are free for this store.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c), v);
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(needsWork));
      const int plain = mask == 0 ? 16 : __builtin_ctz(mask);
      c += plain;
      p += plain;
      if (plain < 16) break;
    }
    if (p == end) break;
#endif
    const char b = *p++;
    // Where char is signed, a byte of a non-ASCII character would pass for a control character
    // without the cast.
    if (static_cast<unsigned char>(b) < 0x20) {
      // Not a text of these writers: the slow way says what Qt would.
      out.truncate(start);
      // The part written so far has been cut off, so the whole text is decoded and escaped from
      // its start.
      appendJsonString(out, QString::fromUtf8(jsonText));
      return;
    }
    // An escape already in the text gets its backslash doubled, so that reading the string gives
    // back the same JSON text.
    if (b == '"' || b == '\\') *c++ = '\\';
    *c++ = b;
  }
  *c++ = '"';
  out.truncate(c - out.constData());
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
      // The limit lies just under 2^53, so the cast to qint64 is exact: 1001.0 gives "1001", and
      // -0.0 gives "0".
      const double d = v.toDouble();
      // Below 2^53 every whole double is an exact integer.
      if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return QString::number(static_cast<qint64>(d));
      // Whole numbers from 9.0e15 up come here as well and may be written with an exponent.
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
