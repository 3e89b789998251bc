/*
 * Turns recognised speech into order details by way of a language model's answer. voiceOrderPrompt
 * builds the question, and parseVoiceOrderAnswer cuts the JSON out of the reply, checks its fields
 * and asks a VoiceProductIndex for the closest product. The keys named in the prompt are the ones
 * the parser reads, so the two must change together. voiceOrderLine then makes a cart line from a
 * product.
 */
#include "features/counter/logic/voice_order.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>
#include <cmath>

namespace tallimor {

namespace {

constexpr int kCakeTextLimit = 200;

// A JSON value as the model's answer is read: a text stays a text, a number
// is written out, anything else has no text form here.
std::optional<QString> asText(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  // Fifteen significant digits keep whole numbers free of a decimal part: 7 becomes "7" and 7.5
  // becomes "7.5".
  if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
  return std::nullopt;
}

// An explicit null counts the same as a missing key.
bool present(const QJsonObject& o, const QString& key) { return o.contains(key) && !o.value(key).isNull(); }

// A field that must be text when it is there.
bool readText(const QJsonObject& o, const QString& key, std::optional<QString>& out, QString& error) {
  // A missing field is no failure: out stays unset and reading goes on. Only a value of another
  // type sets the error.
  if (!present(o, key)) return true;
  const QJsonValue v = o.value(key);
  if (!v.isString()) {
    error = QStringLiteral("%1 is not a text").arg(key);
    return false;
  }
  out = v.toString();
  return true;
}

// Empty or unreadable text gives no date instead of an error, so a badly written date does not
// cost the rest of the order.
std::optional<QDateTime> parseDeliveryDate(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // QDate reads the date part of a longer text too, dropping its time.
  const QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
  // The first moment of the day in local time, which also holds in zones where a clock change
  // skips midnight.
  if (date.isValid()) return date.startOfDay();
  const QDateTime at = QDateTime::fromString(t, Qt::ISODate);
  if (at.isValid()) return at;
  return std::nullopt;
}

}  // namespace

// The matched product does not count here, nor does a delivery time that is present but empty,
// which the parser stores when the model leaves the field blank.
bool ParsedVoiceOrder::hasDetails() const {
  return !cakeText.isEmpty() || deliveryDate.has_value() || (deliveryTime && !deliveryTime->isEmpty()) ||
         designingCharge.has_value();
}

// The speech is put in by a single arg() on the last line, so a "%1" spoken or recognised in it is
// not replaced again.
QString voiceOrderPrompt(const QString& recognizedText, int currentYear) {
  const QString fence = QStringLiteral("```json");
  QStringList lines;
  lines << QStringLiteral(
               "You are a POS order assistant. Extract the order details from the following user speech and return "
               "ONLY a valid JSON object.")
        << QStringLiteral("Do not wrap it in markdown block quotes (no %1). Just the raw JSON.").arg(fence)
        << QStringLiteral("If a field is not mentioned, leave it empty.") << QString()
        << QStringLiteral("CRITICAL RULES:")
        << QStringLiteral(
               "1. For weight, map conversational terms to exact inventory weights: \"half kg\" or \"1/2 kg\" -> "
               "\"500g\", \"1 kg\" -> \"1kg\".")
        << QStringLiteral(
               "2. For custom_message, extract the EXACT WORD-FOR-WORD phrasing the user requested to be written on "
               "the cake (e.g. \"happy birthday tembrik\").")
        << QStringLiteral("3. For date, if the year is not mentioned, assume the year %1.")
               .arg(currentYear, 4, 10, QLatin1Char('0'))
        << QString() << QStringLiteral("Required JSON format:") << QStringLiteral("{")
        << QStringLiteral("  \"product_name\": \"extracted product name\",")
        << QStringLiteral("  \"weight\": \"extracted weight like 1kg, 500g\",")
        << QStringLiteral("  \"custom_message\": \"exact wording to write on cake\",")
        << QStringLiteral("  \"date\": \"extracted delivery date (FORMAT EXACTLY AS YYYY-MM-DD) or empty\",")
        << QStringLiteral("  \"time\": \"extracted delivery time (like 7:00 PM, 07:00 AM) or empty\",")
        << QStringLiteral("  \"designing_charge\": extracted numeric designing charge or 0") << QStringLiteral("}")
        << QString() << QStringLiteral("User speech: \"%1\"").arg(recognizedText);
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString cutOutJsonObject(const QString& answer) {
  const qsizetype first = answer.indexOf(QLatin1Char('{'));
  const qsizetype last = answer.lastIndexOf(QLatin1Char('}'));
  // Reaching to the last brace keeps nested objects whole: "Sure: {"a":{"b":1}} ok" gives
  // "{"a":{"b":1}}". Other text is passed on as it is and left for the JSON parser to judge.
  if (first >= 0 && last >= 0 && first < last) return answer.mid(first, last - first + 1);
  return answer;
}

// The three lists share one index, so entry i of each belongs to the same product. The loop reads
// products_ because the parameter has already been moved from.
VoiceProductIndex::VoiceProductIndex(QList<Product> products) : products_(std::move(products)) {
  lowerNames_.reserve(products_.size());
  bigrams_.reserve(products_.size());
  for (const Product& p : products_) {
    lowerNames_.push_back(p.name.toLower());
    bigrams_.emplace_back(lowerNames_.back());
  }
}

std::optional<Product> VoiceProductIndex::match(const QString& productName, const QString& weight) const {
  const QString spoken = productName.toLower();
  // Every string contains the empty one, so without this check an empty name would earn the
  // containment bonus on each product and the first could win.
  if (spoken.isEmpty()) return std::nullopt;
  // The weight goes in as the model wrote it, so "500g" tells the 500g
  // product from the 1kg one of the same name.
  const Bigrams search(weight.isEmpty() ? spoken : weight + QLatin1Char(' ') + spoken);
  double best = 0;
  qsizetype found = -1;
  for (qsizetype i = 0; i < products_.size(); ++i) {
    const QString& name = lowerNames_[size_t(i)];
    double score = bigrams_[size_t(i)].similarity(search);
    // The bonus compares names without the weight. At 0.4 it is above the 0.25 threshold by
    // itself, so "cake" against "chocolate cake" passes even with little similarity, and the
    // similarity then ranks such products among themselves.
    if (name.contains(spoken) || spoken.contains(name)) score += kVoiceContainmentBonus;
    if (score > best) {
      best = score;
      found = i;
    }
  }
  // found stays -1 when no score rose above 0, as with an empty catalogue; the check keeps that
  // from being used as an index.
  if (found < 0 || best < kVoiceMatchThreshold) return std::nullopt;
  return products_[found];
}

QString cleanCakeText(const QString& text) {
  QString out;
  out.reserve(std::min<qsizetype>(text.size(), kCakeTextLimit));
  for (QChar c : text) {
    // Control characters are skipped before the limit is tested, so they use up none of it. Line
    // breaks and tabs go too, with no space put in their place.
    if (c.category() == QChar::Other_Control) continue;
    if (out.size() >= kCakeTextLimit) break;
    out.append(c);
  }
  return out;
}

// Either order or error is set on return, not both. Wrongly typed texts and an unreadable charge
// reject the whole answer, while a date or time that cannot be used is merely dropped.
VoiceParseOutcome parseVoiceOrderAnswer(const QString& answer, const VoiceProductIndex& index) {
  VoiceParseOutcome outcome;
  QJsonParseError parseError;
  const QJsonDocument doc = QJsonDocument::fromJson(cutOutJsonObject(answer).toUtf8(), &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    outcome.error = QStringLiteral("the answer is not JSON (%1)").arg(parseError.errorString());
    return outcome;
  }
  if (!doc.isObject()) {
    outcome.error = QStringLiteral("the answer is not a JSON object");
    return outcome;
  }
  const QJsonObject o = doc.object();

  std::optional<QString> productName, weight, message;
  // The || chain stops at the first field of the wrong type, so the error names that one.
  if (!readText(o, QStringLiteral("product_name"), productName, outcome.error) ||
      !readText(o, QStringLiteral("weight"), weight, outcome.error) ||
      !readText(o, QStringLiteral("custom_message"), message, outcome.error)) {
    return outcome;
  }

  auto order = std::make_shared<ParsedVoiceOrder>();
  if (present(o, QStringLiteral("designing_charge"))) {
    const QJsonValue v = o.value(QStringLiteral("designing_charge"));
    const std::optional<QString> text = asText(v);
    bool ok = false;
    // Numbers and numeric texts take the same path: 150 and " 150 " both give 150. A value with no
    // text form leaves ok false and is refused below.
    const double charge = text ? text->trimmed().toDouble(&ok) : 0;
    if (!ok || !std::isfinite(charge)) {
      outcome.error = QStringLiteral("designing_charge is not a number: \"%1\"").arg(text.value_or(QString()));
      return outcome;
    }
    // The prompt asks for 0 when no charge was mentioned, so 0 is stored as absent and hasDetails
    // does not count it.
    if (charge != 0) order->designingCharge = charge;
  }
  if (present(o, QStringLiteral("date"))) {
    if (const auto text = asText(o.value(QStringLiteral("date")))) order->deliveryDate = parseDeliveryDate(*text);
  }
  if (present(o, QStringLiteral("time"))) {
    order->deliveryTime = asText(o.value(QStringLiteral("time"))).value_or(QString());
  }
  order->cakeText = cleanCakeText(message.value_or(QString()));
  // An order without a product name, or with no close match, is still a success; matchedProduct is
  // then empty.
  if (productName) order->matchedProduct = index.match(*productName, weight.value_or(QString()));
  outcome.order = std::move(order);
  return outcome;
}

CartItem voiceOrderLine(const Product& product) {
  CartItem line;
  line.id = QString::number(product.id);
  line.name = product.name;
  line.price = product.price;
  line.quantity = 1;
  // A product without a category gets an empty text, not an absent value, so its JSON carries ""
  // where null would otherwise stand.
  line.category = product.categoryId ? QString::number(*product.categoryId) : QString();
  line.taxPercentage = product.taxPercentage;
  line.isTaxInclusive = product.isTaxInclusive();
  if (product.hasItemOffer()) line.itemOffer = product.comparePrice;
  return line;
}

}  // namespace tallimor
