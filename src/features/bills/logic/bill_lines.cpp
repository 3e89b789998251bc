/*
 * Rebuilds the cart lines of a stored bill from whichever form can be read. reconstructItems tries
 * the JSON lines first, then the summary text, and last makes up one line for the whole amount.
 * Lines from JSON are topped up from the product list, while lines from the summary hold what its
 * text says, with the bill's amount spread evenly over the pieces.
 */
#include "features/bills/logic/bill_lines.h"

#include "core/utils/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace tallimor::bills {
namespace {

// An entry as text, the way the lines were written by other programs too:
// whole numbers without a fraction part.
std::optional<QString> textOf(const QJsonValue& v) {
  // A missing key reads as undefined, so an absent entry and a stored null are treated alike.
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  return jsonValueText(v);
}

// Parses by way of the text, so a number kept as a string can be read too. Absent and unreadable
// both give nullopt; a caller that must tell them apart has to look at the value itself.
std::optional<double> numberOf(const QJsonValue& v) {
  const auto text = textOf(v);
  if (!text) return std::nullopt;
  bool ok = false;
  const double d = text->trimmed().toDouble(&ok);
  return ok ? std::optional<double>(d) : std::nullopt;
}

// Entries that must hold text: another kind of value makes the line unreadable.
struct TextEntry {
  bool ok = true;
  std::optional<QString> value;
};
// A missing or null entry is fine and has no value; ok is false only when something other than
// text is stored, such as a number.
TextEntry textEntry(const QJsonObject& m, const char* key) {
  const QJsonValue v = m.value(QLatin1String(key));
  if (v.isNull() || v.isUndefined()) return {};
  if (!v.isString()) return {false, std::nullopt};
  return {true, v.toString()};
}

// Gives nullopt when the element is no object or a text entry holds another kind of value. Numbers
// are treated more loosely: an unreadable price, quantity or tax rate falls back to a default and
// the line is kept.
std::optional<CartItem> lineFromJson(const QJsonValue& element, const QList<Product>& products) {
  if (!element.isObject()) return std::nullopt;
  const QJsonObject m = element.toObject();
  CartItem line;
  struct Field {
    const char* key;
    std::optional<QString>* into;
  };
  TextEntry name = textEntry(m, "name");
  if (!name.ok) return std::nullopt;
  line.name = name.value.value_or(QStringLiteral("Unknown Item"));
  std::optional<QString> session;
  std::optional<QString> sessionAlt;
  // Each text entry goes through the same check by way of this table. The two spellings of the
  // session land in locals, because which one counts is settled further down.
  for (const Field& f : {Field{"category", &line.category}, Field{"customText", &line.customText},
                         Field{"note", &line.note}, Field{"pickupTime", &line.pickupTime},
                         Field{"reference", &line.reference}, Field{"referenceImageBase64", &line.referenceImageBase64},
                         Field{"selectedModifier", &line.selectedModifier}, Field{"daily_session", &session},
                         Field{"dailySession", &sessionAlt}}) {
    const TextEntry e = textEntry(m, f.key);
    if (!e.ok) return std::nullopt;
    *f.into = e.value;
  }

  // product_id goes before id, so a line that carries both is matched by its product. The prefix
  // of a made-up id keeps it from ever equalling a product's number in the comparisons below.
  if (auto id = textOf(m.value(QLatin1String("product_id"))))
    line.id = *id;
  else if (auto plain = textOf(m.value(QLatin1String("id"))))
    line.id = *plain;
  else
    line.id = QStringLiteral("reconstructed_") + line.name;

  line.taxPercentage = numberOf(m.value(QLatin1String("taxPercentage"))).value_or(0);
  const QJsonValue inclusive = m.value(QLatin1String("isTaxInclusive"));
  const QString inclusiveText = textOf(inclusive).value_or(QString());
  // The flag is compared as text, so TRUE in any case and 1 count as set; an absent entry or other
  // text counts as not set.
  line.isTaxInclusive = inclusiveText.toLower() == QLatin1String("true") || inclusiveText == QLatin1String("1");
  // Zero stands for an absent rate as well as a stored 0. Both take the rate from the first
  // product that matches by id or by name, ignoring case. The inclusive flag is replaced along
  // with it, since it describes that rate; without a match the stored values stay.
  if (line.taxPercentage == 0) {
    for (const Product& p : products) {
      if (QString::number(p.id) == line.id || p.name.toLower() == line.name.toLower()) {
        line.taxPercentage = p.taxPercentage;
        line.isTaxInclusive = p.isTaxInclusive();
        break;
      }
    }
  }

  // A line that names its product only by id (as the demo shop's bills do)
  // reads as that product: its name and price, not "Unknown Item" at 0.
  const Product* named = nullptr;
  if (!name.value && m.contains(QLatin1String("product_id")))
    for (const Product& p : products)
      if (QString::number(p.id) == line.id) named = &p;
  if (named) line.name = named->name;
  // A readable stored price wins, even a 0; the product's price only fills in for a missing or
  // unreadable one.
  line.price = numberOf(m.value(QLatin1String("price"))).value_or(named ? named->price : 0);
  {
    bool ok = false;
    const qint64 q = textOf(m.value(QLatin1String("quantity"))).value_or(QString()).trimmed().toLongLong(&ok);
    // An absent or unreadable quantity counts as one piece, while a stored 0 is kept.
    line.quantity = ok ? q : 1;
  }

  // A stored session goes before the name, and daily_session before dailySession. Only without
  // either is the name searched, so "Milk (Evening)" gives Evening.
  if (session)
    line.dailySession = session;
  else if (sessionAlt)
    line.dailySession = sessionAlt;
  else if (line.name.contains(QLatin1String("(Morning)")))
    line.dailySession = QStringLiteral("Morning");
  else if (line.name.contains(QLatin1String("(Evening)")))
    line.dailySession = QStringLiteral("Evening");

  const QJsonValue pickup = m.value(QLatin1String("pickupDate"));
  if (!pickup.isNull() && !pickup.isUndefined()) line.pickupDate = readDateTime(pickup);

  const QJsonValue design = m.value(QLatin1String("designingCharge"));
  // An absent charge means 0, but one that is present and unreadable leaves the field unset.
  line.designingCharge = (design.isNull() || design.isUndefined()) ? std::optional<double>(0) : numberOf(design);

  const auto modifier = numberOf(m.value(QLatin1String("modifierPrice")));
  const bool modifierAbsent = m.value(QLatin1String("modifierPrice")).isNull() ||
                              m.value(QLatin1String("modifierPrice")).isUndefined();
  // A price of 0 is treated like none at all, so the field stays unset.
  if (!modifierAbsent && modifier && *modifier != 0) line.modifierPrice = modifier;
  return line;
}

// All or nothing: one unreadable element gives nullopt, and the caller turns to the summary
// instead of showing a bill with lines missing. An empty array does read, and gives an empty list.
std::optional<QList<CartItem>> linesFromJson(const QString& json, const QList<Product>& products) {
  QJsonParseError err;
  const auto doc = QJsonDocument::fromJson(json.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  QList<CartItem> lines;
  for (const auto& element : doc.array()) {
    auto line = lineFromJson(element, products);
    if (!line) return std::nullopt;
    lines.append(std::move(*line));
  }
  return lines;
}

// Month names are read in English whatever the system's language, with the day written as 05 or as
// 5. The result is the start of that day; text that fits neither pattern gives nullopt.
std::optional<QDateTime> summaryDate(const QString& text) {
  const QLocale english(QLocale::English);
  for (const auto* pattern : {"dd MMM yyyy", "d MMM yyyy"}) {
    const QDate d = english.toDate(text, QLatin1String(pattern));
    if (d.isValid()) return d.startOfDay();
  }
  return std::nullopt;
}

// Takes the text behind the count. "Cake (Msg: Happy Birthday, Time: 5 PM)" gives the name Cake,
// the custom text Happy Birthday and the pick-up time 5 PM.
CartItem lineFromSummary(const QString& rawName, qint64 quantity, double price) {
  // Greedy and tied to the end, so the capture runs from the first opening bracket to the closing
  // one at the very end, with inner brackets kept.
  static const QRegularExpression detailsRe(QStringLiteral("\\((.*)\\)$"));
  static const QRegularExpression msgRe(QStringLiteral("Msg:\\s*([^,]+)"));
  static const QRegularExpression noteRe(QStringLiteral("Note:\\s*([^,]+)"));
  static const QRegularExpression dateRe(QStringLiteral("Date:\\s*([^,]+)"));
  static const QRegularExpression timeRe(QStringLiteral("Time:\\s*([^,]+)"));
  // Splitting the literal keeps its two question marks and the bracket from being read as a
  // trigraph. Joined, the pattern allows one question mark before the amount: "Design: 150" and
  // "Design: ?150" both give 150.
  static const QRegularExpression designRe(QStringLiteral("Design:\\s*\\?" "?([\\d.]+)"));
  static const QRegularExpression refRe(QStringLiteral("Ref:\\s*([^,]+)"));

  CartItem line;
  // A name without details is kept exactly as it came.
  QString name = rawName;
  const QString trimmed = rawName.trimmed();
  const auto details = detailsRe.match(trimmed);
  if (details.hasMatch()) {
    const QString inner = details.captured(1);
    name = QString(trimmed).remove(details.captured(0)).trimmed();
    auto grab = [&inner](const QRegularExpression& re) -> std::optional<QString> {
      const auto m = re.match(inner);
      return m.hasMatch() ? std::optional<QString>(m.captured(1).trimmed()) : std::nullopt;
    };
    line.customText = grab(msgRe);
    line.note = grab(noteRe);
    if (auto d = grab(dateRe)) line.pickupDate = summaryDate(*d);
    line.pickupTime = grab(timeRe);
    if (auto d = grab(designRe)) {
      bool ok = false;
      const double v = d->toDouble(&ok);
      if (ok) line.designingCharge = v;
    }
    line.reference = grab(refRe);
  }
  line.id = QStringLiteral("reconstructed_") + name;
  line.name = name;
  line.price = price;
  line.quantity = quantity;
  return line;
}

// itemsSummary must be set, as it is read without a check; reconstructItems sees to that before it
// calls.
QList<CartItem> linesFromSummary(const OrderModel& bill) {
  // Splits only at a comma with a count behind it, so commas between details do not cut an item
  // apart: "2x Tea, 1x Cake (Msg: Hi, Note: Blue)" gives two segments.
  static const QRegularExpression splitRe(QStringLiteral(",\\s*(?=\\d+x\\s+)"));
  static const QRegularExpression lineRe(QStringLiteral("^(\\d+)x\\s+(.+)$"));
  QList<std::pair<QString, qint64>> parts;
  qint64 count = 0;
  for (const QString& segment : bill.itemsSummary->split(splitRe)) {
    const auto m = lineRe.match(segment.trimmed());
    if (m.hasMatch()) {
      bool ok = false;
      const qint64 q = m.captured(1).toLongLong(&ok);
      parts.append({m.captured(2), ok ? q : 1});
    } else {
      // A segment without a count is kept whole as the name of a single piece.
      parts.append({segment, 1});
    }
    count += parts.last().second;
  }
  // The summary holds no prices, so each piece gets the same share: 300 over "2x Tea, 1x Cake" is
  // 100 a piece, and the lines still add up to 300. The count is 0 when all segments say 0x, and
  // dividing by 1 then avoids a division by zero.
  const double amount = bill.subtotal > 0 ? bill.subtotal : bill.total;
  const double unit = amount / (count == 0 ? 1 : double(count));
  QList<CartItem> lines;
  for (const auto& [name, quantity] : parts) lines.append(lineFromSummary(name, quantity, unit));
  return lines;
}

}  // namespace

QList<CartItem> reconstructItems(const OrderModel& bill, const QList<Product>& products) {
  if (bill.itemsJson && !bill.itemsJson->isEmpty()) {
    if (auto lines = linesFromJson(*bill.itemsJson, products)) return *lines;
  }
  if (bill.itemsSummary && !bill.itemsSummary->isEmpty()) return linesFromSummary(bill);
  CartItem fallback;
  fallback.id = QStringLiteral("temp_1");
  fallback.name = QStringLiteral("Items");
  // A single piece at the full amount, so the line's sum still equals the bill's.
  fallback.price = bill.subtotal > 0 ? bill.subtotal : bill.total;
  fallback.quantity = 1;
  return {fallback};
}

// Returns a copy, so the result may outlive the list.
std::optional<CartItem> firstPickupLine(const QList<CartItem>& lines) {
  for (const auto& line : lines)
    if (line.pickupDate) return line;
  return std::nullopt;
}

}  // namespace tallimor::bills
