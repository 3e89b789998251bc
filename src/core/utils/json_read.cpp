/*
 * Converts loosely typed JSON values to whole numbers, reals, texts and flags, answering nothing
 * where a value does not fit. The QJsonValue readers pick a path by type, and for numbers and
 * flags a text goes through the same helpers as in the text-only readers, so both give the same
 * answer.
 */
#include "core/utils/json_read.h"

#include "core/utils/json_text.h"

#include <cmath>

namespace tallimor::json {
namespace {

// Doubles at or beyond 2^63 do not fit a qint64.
constexpr double kWholeLimit = 9.2233720368547758e18;

// The range test comes before the cast, which is undefined for a double outside qint64.
std::optional<qint64> wholeFromReal(double d) {
  if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= kWholeLimit) return std::nullopt;
  return static_cast<qint64>(d);
}

std::optional<double> realFrom(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  bool ok = false;
  const double d = t.toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Plain digits are tried first because a double would round them: 9007199254740993 would become
// 9007199254740992. Failing that, 1e3 gives 1000 and 12.5 gives nothing.
std::optional<qint64> wholeFrom(const QString& text) {
  const QString t = text.trimmed();
  bool ok = false;
  const qint64 n = t.toLongLong(&ok, 10);
  if (ok) return n;
  if (auto d = realFrom(t)) return wholeFromReal(*d);
  return std::nullopt;
}

}  // namespace

std::optional<qint64> readWhole(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Double: {
      // toInteger keeps integers beyond 2^53 exact; it answers the fallback for
      // a fraction, so a second call tells a true 0 from "not whole".
      const qint64 n = value.toInteger(0);
      if (n != 0) return n;
      if (value.toDouble() == 0.0) return qint64{0};
      // 12.0 has already returned above as 12; 0.5 or 1e300 arrives here and gives nothing.
      return wholeFromReal(value.toDouble());
    }
    case QJsonValue::String:
      return wholeFrom(value.toString());
    case QJsonValue::Bool:
      return std::nullopt;  // "true" is not a number
    default:
      return std::nullopt;
  }
}

std::optional<double> readReal(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Double:
      return value.toDouble();
    case QJsonValue::String:
      return realFrom(value.toString());
    default:
      return std::nullopt;
  }
}

std::optional<QString> readText(const QJsonValue& value) {
  if (isAbsentJson(value)) return std::nullopt;
  if (value.isString()) return value.toString();
  return jsonValueText(value);
}

std::optional<bool> readFlag(const QJsonValue& value) {
  if (isAbsentJson(value)) return std::nullopt;
  if (value.isBool()) return value.toBool();
  // A present value does not read as absent here: the text yes gives false, so a caller's fallback
  // applies only to a missing or null one.
  return readFlagText(jsonValueText(value));
}

std::optional<qint64> readWholeText(const QString& text) { return wholeFrom(text); }
std::optional<double> readRealText(const QString& text) { return realFrom(text); }

bool readFlagText(const QString& text) {
  const QString t = text.trimmed().toLower();
  return t == QLatin1String("1") || t == QLatin1String("true");
}

QJsonValue fromVariant(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return QJsonValue(QJsonValue::Null);
  return QJsonValue::fromVariant(value);
}

}  // namespace tallimor::json
