/*
 * Turns expiry settings and their stock batches into JSON text and back, and works out when a
 * batch goes stale. Reading is lenient: wholeOr and textOr replace values of the wrong kind with a
 * fallback, and toJsonText writes the result in one fixed form. addBatch changes only the object
 * in memory, so toJsonText has to run after it for the batch to reach the stored text.
 */
#include "features/products/logic/expiry_config.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace tallimor {

namespace {

// Numbers are cut towards zero (2.9 gives 2) and digits kept as text are accepted (" 12 " gives
// 12). Text such as "2.5" and values of other kinds give the fallback.
qint64 wholeOr(const QJsonValue& v, qint64 fallback) {
  if (v.isDouble()) return static_cast<qint64>(v.toDouble());
  if (v.isString()) {
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok) return n;
  }
  return fallback;
}

QString textOr(const QJsonValue& v, const QString& fallback) { return v.isString() ? v.toString() : fallback; }

}  // namespace

QString ExpiryConfig::toJsonText() const {
  // QJsonObject sorts its keys, so the object is written by hand to keep the
  // order readers and people expect.
  auto str = [](const QString& s) {
    // The string goes through a one-element array so that Qt escapes quotes and backslashes;
    // dropping the first and last characters then removes the array's brackets and leaves the
    // quoted string.
    return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  };
  QString batchesText = QStringLiteral("[");
  for (qsizetype i = 0; i < batches.size(); ++i) {
    const QJsonObject b = batches.at(i).toObject();
    if (i > 0) batchesText += QLatin1Char(',');
    const QJsonValue quantity = b.value(QStringLiteral("quantity"));
    // A batchId stored as the number 17 is written as the text "17", a missing one as "0".
    batchesText += QStringLiteral("{\"batchId\":%1,\"quantity\":%2,\"addedAt\":%3}")
                       .arg(str(textOr(b.value(QStringLiteral("batchId")),
                                       QString::number(wholeOr(b.value(QStringLiteral("batchId")), 0)))))
                       .arg(wholeOr(quantity, 0))
                       .arg(str(b.value(QStringLiteral("addedAt")).toString()));
  }
  batchesText += QLatin1Char(']');
  return QStringLiteral(
             "{\"shelfLife\":%1,\"shelfLifeUnit\":%2,\"warning\":%3,\"warningUnit\":%4,"
             "\"allowSaleAfterExpiry\":%5,\"batches\":%6}")
      .arg(shelfLife)
      .arg(str(shelfLifeUnit))
      .arg(warning)
      .arg(str(warningUnit))
      .arg(allowSaleAfterExpiry ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(batchesText);
}

std::optional<ExpiryConfig> ExpiryConfig::fromJsonText(const QString& text) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  ExpiryConfig c;
  c.shelfLife = wholeOr(o.value(QStringLiteral("shelfLife")), 1);
  c.shelfLifeUnit = textOr(o.value(QStringLiteral("shelfLifeUnit")), c.shelfLifeUnit);
  c.warning = wholeOr(o.value(QStringLiteral("warning")), 1);
  c.warningUnit = textOr(o.value(QStringLiteral("warningUnit")), c.warningUnit);
  c.allowSaleAfterExpiry = o.value(QStringLiteral("allowSaleAfterExpiry")).toBool(false);
  c.batches = o.value(QStringLiteral("batches")).toArray();
  return c;
}

// Id and stamp both come from `now`, so two batches added in the same millisecond share an id.
void ExpiryConfig::addBatch(qint64 quantity, const QDateTime& now) {
  QJsonObject b;
  b.insert(QStringLiteral("batchId"), QString::number(now.toMSecsSinceEpoch()));
  b.insert(QStringLiteral("quantity"), quantity);
  b.insert(QStringLiteral("addedAt"), batchTimeText(now));
  batches.append(b);
}

qint64 readExpiryCount(const QString& text) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  return ok ? n : 1;
}

// Units are matched exactly, so "weeks" counts as days. The time of day is kept, and a batch added
// on the 31st ends on the last day of a shorter target month.
QDateTime expiryMoment(const QDateTime& addedAt, qint64 shelfLife, const QString& unit) {
  if (unit == QLatin1String("Weeks")) return addedAt.addDays(shelfLife * 7);
  if (unit == QLatin1String("Months")) return addedAt.addMonths(static_cast<int>(shelfLife));
  return addedAt.addDays(shelfLife);
}

// No offset is written, so a reader has to take the text as local time, as expiresAt in the
// inventory does.
QString batchTimeText(const QDateTime& when) {
  // QDateTime keeps milliseconds only, so the microsecond digits are always zero
  // and never written.
  return when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

}  // namespace tallimor
