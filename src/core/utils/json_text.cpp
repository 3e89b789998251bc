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
