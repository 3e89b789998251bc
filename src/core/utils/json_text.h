#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace tallimor {

// A JSON value as a person would write it: texts unchanged, whole numbers
// without a fraction ("1001", not "1001.0"), other numbers in their shortest
// exact form, lists and objects as compact JSON, null as "null".
QString jsonValueText(const QJsonValue& value);

// The text of a JSON list of at least one element with `item` (the JSON text
// of one value) put first, made without reading the list.
QString withFirstInJsonList(QStringView nonEmptyList, QStringView item);

// Appends `text` as a JSON string (quotes included, UTF-8), byte for byte as
// Qt's JSON writer would, without the detour through a JSON document: the
// offline queue is a long text kept inside the preferences, and each bill
// writes it again.
void appendJsonString(QByteArray& out, QStringView text);
QByteArray jsonQuoted(QStringView text);
// A number as Qt's JSON writer puts it (shortest exact form; null when not finite).
void appendJsonNumber(QByteArray& out, double value);

// Writes a JSON object's members straight into `out`, for texts made on every
// press. The caller names the keys in the order Qt's writer sorts them, so the
// text is the same as QJsonDocument's.
class JsonObjectText {
 public:
  explicit JsonObjectText(QByteArray& out) : out_(out) {}
  JsonObjectText(const JsonObjectText&) = delete;
  JsonObjectText& operator=(const JsonObjectText&) = delete;
  ~JsonObjectText() { out_ += first_ ? "{}" : "}"; }

  void text(const char* key, const QString& value) {
    name(key);
    appendJsonString(out_, value);
  }
  void text(const char* key, const std::optional<QString>& value) {
    name(key);
    value ? appendJsonString(out_, *value) : void(out_ += "null");
  }
  void number(const char* key, double value) {
    name(key);
    appendJsonNumber(out_, value);
  }
  void number(const char* key, const std::optional<double>& value) {
    name(key);
    value ? appendJsonNumber(out_, *value) : void(out_ += "null");
  }
  void whole(const char* key, qint64 value) {
    name(key);
    out_ += QByteArray::number(value);
  }
  void flag(const char* key, bool value) {
    name(key);
    out_ += value ? "true" : "false";
  }

 private:
  void name(const char* key) {
    out_ += first_ ? "{\"" : ",\"";
    first_ = false;
    out_ += key;
    out_ += "\":";
  }
  QByteArray& out_;
  bool first_ = true;
};

// True when the key is missing or holds null.
inline bool isAbsentJson(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

}  // namespace tallimor
