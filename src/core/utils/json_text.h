#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <charconv>
#include <cstring>
#include <optional>

namespace tallimor {

// A JSON value as a person would write it: texts unchanged, whole numbers
// without a fraction ("1001", not "1001.0"), other numbers in their shortest
// exact form, lists and objects as compact JSON, null as "null".
QString jsonValueText(const QJsonValue& value);

// The text of a JSON list of at least one element with `item` (the JSON text
// of one value) put first, made without reading the list.
QString withFirstInJsonList(QStringView nonEmptyList, QStringView item);
QByteArray withFirstInJsonList(QByteArrayView nonEmptyList, QByteArrayView item);

// True when `text` is a JSON list of at least one element that Qt's parser
// reads, found without building the document: a queue written by another
// part of the program is checked before a bill's text is put in front of it,
// and parsing a day's queue on every press costs more than the press itself.
// It is stricter than the parser (an exponent, an escaped half surrogate pair
// or a deep nesting answers false), so a false asks the caller to parse.
bool isNonEmptyJsonList(QStringView text);

// Appends `text` as a JSON string (quotes included, UTF-8), byte for byte as
// Qt's JSON writer would, without the detour through a JSON document: the
// offline queue is a long text kept inside the preferences, and each bill
// writes it again.
void appendJsonString(QByteArray& out, QStringView text);
QByteArray jsonQuoted(QStringView text);
// A number as Qt's JSON writer puts it (shortest exact form; null when not finite).
void appendJsonNumber(QByteArray& out, double value);
// Any JSON value as compact text, byte for byte as QJsonDocument writes it
// (members in the object's order, whole numbers kept whole), several times
// faster: a bill is encoded with every press.
void appendJsonValue(QByteArray& out, const QJsonValue& value);
QByteArray compactJsonBytes(const QJsonObject& object);
// `jsonText`, the UTF-8 text of a JSON value made by the writers here, put in
// as a JSON string, byte for byte as Qt's writer puts that text read into a
// QString. Such a text is valid UTF-8 with its control characters escaped
// already, so only its quotes and backslashes take a backslash and nothing is
// decoded: a bill carries its lines a second time this way.
void appendJsonTextAsString(QByteArray& out, QByteArrayView jsonText);

// Room for `count` more bytes at the end of `out`, and where they start.
// QByteArray's own append checks for overlap on every call, which costs more
// than the few bytes of a key.
inline char* grow(QByteArray& out, qsizetype count) {
  const qsizetype at = out.size();
  out.resize(at + count);
  return out.data() + at;
}
inline void appendBytes(QByteArray& out, const char* bytes, qsizetype count) {
  std::memcpy(grow(out, count), bytes, count);
}

// Writes a JSON object's members straight into `out`, for texts made on every
// press. The caller names the keys in the order Qt's writer sorts them, so the
// text is the same as QJsonDocument's.
class JsonObjectText {
 public:
  explicit JsonObjectText(QByteArray& out) : out_(out) {}
  JsonObjectText(const JsonObjectText&) = delete;
  JsonObjectText& operator=(const JsonObjectText&) = delete;
  ~JsonObjectText() { first_ ? appendBytes(out_, "{}", 2) : appendBytes(out_, "}", 1); }

  void text(const char* key, const QString& value) {
    name(key);
    appendJsonString(out_, value);
  }
  void text(const char* key, const std::optional<QString>& value) {
    name(key);
    value ? appendJsonString(out_, *value) : appendBytes(out_, "null", 4);
  }
  void number(const char* key, double value) {
    name(key);
    appendJsonNumber(out_, value);
  }
  void number(const char* key, const std::optional<double>& value) {
    name(key);
    value ? appendJsonNumber(out_, *value) : appendBytes(out_, "null", 4);
  }
  void whole(const char* key, qint64 value) {
    name(key);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    appendBytes(out_, digits, end - digits);
  }
  void flag(const char* key, bool value) {
    name(key);
    value ? appendBytes(out_, "true", 4) : appendBytes(out_, "false", 5);
  }

 private:
  void name(const char* key) {
    const qsizetype length = static_cast<qsizetype>(std::strlen(key));
    char* c = grow(out_, length + 4);
    *c++ = first_ ? '{' : ',';
    *c++ = '"';
    std::memcpy(c, key, length);
    c += length;
    *c++ = '"';
    *c = ':';
    first_ = false;
  }
  QByteArray& out_;
  bool first_ = true;
};

// A JSON list of one object per item, each written by `write(JsonObjectText&, item)`.
template <class Item, class Write>
QByteArray jsonObjectListText(const QList<Item>& items, qsizetype bytesPerItem, Write write) {
  QByteArray out;
  out.reserve(2 + bytesPerItem * items.size());
  out += '[';
  for (const Item& item : items) {
    if (out.size() > 1) out += ',';
    JsonObjectText o(out);
    write(o, item);
  }
  out += ']';
  return out;
}

// True when the key is missing or holds null.
inline bool isAbsentJson(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

}  // namespace tallimor
