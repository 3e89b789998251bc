#pragma once

#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <optional>

// Readers for values that arrive from the back end, the caches and local rows,
// where a number may come as a JSON number, a text or a boolean and null means
// absent. Numbers are read by value: an integral real (12.0, "12.0", "1e3") is
// a whole number wherever one is expected, so a count written as a real is
// never lost as 0; a real with a fraction is not a whole number. None of these
// ever throws.
namespace tallimor::json {

// A whole number: an integral JSON number, or a text holding an optional sign
// and digits or an integral real, blanks around it ignored. None otherwise.
std::optional<qint64> readWhole(const QJsonValue& value);
// A real: a JSON number, or a text in decimal notation with an optional
// exponent, blanks around it ignored. None for anything else (a decimal comma,
// an empty text, inf or nan).
std::optional<double> readReal(const QJsonValue& value);
// The text form of a present value: texts as they are, numbers without a
// needless ".0", true/false, lists and objects as compact JSON. None when
// absent or null.
std::optional<QString> readText(const QJsonValue& value);
// A JSON boolean is itself; any other present value is true exactly when its
// text form, trimmed and lower-cased, is "1" or "true".
std::optional<bool> readFlag(const QJsonValue& value);

inline qint64 readWhole(const QJsonValue& value, qint64 fallback) { return readWhole(value).value_or(fallback); }
inline double readReal(const QJsonValue& value, double fallback) { return readReal(value).value_or(fallback); }
inline QString readText(const QJsonValue& value, const QString& fallback) { return readText(value).value_or(fallback); }
inline bool readFlag(const QJsonValue& value, bool fallback) { return readFlag(value).value_or(fallback); }

// The same rules for a value known to be a JSON text, without making a
// QJsonValue of it (which copies the text into a container and out again).
std::optional<qint64> readWholeText(const QString& text);
std::optional<double> readRealText(const QString& text);
bool readFlagText(const QString& text);

// The same rules for a value of a local row or a preference (SQL NULL and an
// invalid variant are absent).
QJsonValue fromVariant(const QVariant& value);
inline std::optional<qint64> readWhole(const QVariant& value) {
  // Stored ids are mostly whole numbers already: the same answer without the JSON round trip.
  const int type = value.typeId();
  if ((type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt) && !value.isNull())
    return value.toLongLong();
  return readWhole(fromVariant(value));
}
inline std::optional<double> readReal(const QVariant& value) { return readReal(fromVariant(value)); }
inline std::optional<QString> readText(const QVariant& value) {
  // Stored rows are mostly text already; skipping the JSON round trip keeps
  // searches over many rows quick. Same answer either way.
  if (value.typeId() == QMetaType::QString && !value.isNull()) return value.toString();
  return readText(fromVariant(value));
}
inline std::optional<bool> readFlag(const QVariant& value) { return readFlag(fromVariant(value)); }

// The writing side: a present value as itself, an absent one as JSON null.
template <typename T>
QJsonValue orNull(const std::optional<T>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

}  // namespace tallimor::json
