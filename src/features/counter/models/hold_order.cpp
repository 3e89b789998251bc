/*
 * Turns held bills into JSON and back in three shapes: the body sent to the back end, the full
 * record for the local file, and the looser form of the back end's list. The local reader rejects
 * a bill whose id or items are malformed, while the remote reader fills gaps with defaults and
 * leaves the check of the id to its caller. Both build their cart lines through
 * cartLineFromRemoteJson(), so a field added there is read from both sources.
 */
#include "features/counter/models/hold_order.h"

#include "core/utils/json_read.h"
#include "core/utils/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace tallimor {
namespace {

// Shared by toJson() and fromJson(), which must agree or a reloaded bill gets an invalid time. It
// carries no zone, so the text is read back as local time.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// A JSON text such as "12.5" gives nothing here, so an optional figure stays unset instead of
// turning into 0.
std::optional<double> number(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  return v.toDouble();
}

std::optional<QString> text(const QJsonValue& v) { return isAbsentJson(v) ? std::nullopt : json::readText(v); }

// The ISO form is tried first, then the plain one with a space. A text neither accepts gives
// nothing, so callers pick their own fallback: readRemoteHold() takes the time of the pull, a
// line's pickupDate stays unset.
std::optional<QDateTime> dateTime(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  QDateTime at = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!at.isValid()) return std::nullopt;
  return at;
}

QJsonArray linesJson(const QList<CartItem>& items) {
  QJsonArray lines;
  for (const CartItem& line : items) lines.append(line.toJson());
  return lines;
}

}  // namespace

QJsonObject HoldOrder::toBackendJson() const {
  QJsonObject o;
  o.insert(QLatin1String("id"), id);
  o.insert(QLatin1String("customer_name"), customerName);
  o.insert(QLatin1String("customer_phone"), customerPhone);
  o.insert(QLatin1String("total_amount"), totalAmount);
  o.insert(QLatin1String("items"), linesJson(items));
  return o;
}

QJsonObject HoldOrder::toJson() const {
  QJsonObject o;
  o.insert(QLatin1String("id"), id);
  o.insert(QLatin1String("customerName"), customerName);
  o.insert(QLatin1String("realCustomerName"), realCustomerName);
  o.insert(QLatin1String("customerPhone"), customerPhone);
  o.insert(QLatin1String("items"), linesJson(items));
  o.insert(QLatin1String("totalAmount"), totalAmount);
  o.insert(QLatin1String("createdAt"), createdAt.toString(kDateFormat));
  o.insert(QLatin1String("onlineOrderId"), json::orNull(onlineOrderId));
  o.insert(QLatin1String("tableNo"), json::orNull(tableNo));
  return o;
}

std::optional<HoldOrder> HoldOrder::fromJson(const QJsonObject& json) {
  const QJsonValue id = json.value(QLatin1String("id"));
  const QJsonValue items = json.value(QLatin1String("items"));
  if (!id.isString() || id.toString().isEmpty() || !items.isArray()) return std::nullopt;
  HoldOrder h;
  h.id = id.toString();
  h.customerName = json.value(QLatin1String("customerName")).toString();
  h.realCustomerName = json.value(QLatin1String("realCustomerName")).toString();
  h.customerPhone = json.value(QLatin1String("customerPhone")).toString();
  for (const QJsonValue& line : items.toArray()) {
    // One bad line rejects the whole bill, since dropping it would leave a totalAmount that the
    // remaining lines do not account for.
    if (!line.isObject()) return std::nullopt;
    h.items.append(cartLineFromJson(line.toObject()));
  }
  h.totalAmount = json::readReal(json.value(QLatin1String("totalAmount")), 0);
  h.createdAt = QDateTime::fromString(json.value(QLatin1String("createdAt")).toString(), kDateFormat);
  h.onlineOrderId = json::readWhole(json.value(QLatin1String("onlineOrderId")));
  h.tableNo = text(json.value(QLatin1String("tableNo")));
  return h;
}

namespace hold_label {

// The parentheses must hold digits alone: "T4 • Guest (5550100)" gives 5550100, while "(12345)" is
// too short and gives an empty text.
QString phone(const QString& label) {
  static const QRegularExpression re(QStringLiteral("\\((\\d{6,15})\\)"));
  const auto m = re.match(label);
  return m.hasMatch() ? m.captured(1) : QString();
}

// A "(" has to follow the name, so "T4 • Guest" gives an empty text. The group also takes the
// space before the "(", which trimmed() removes.
QString name(const QString& label) {
  static const QRegularExpression re(QStringLiteral("•\\s*([^(]+)\\s*\\("));
  const auto m = re.match(label);
  return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QString table(const QString& label) {
  const qsizetype at = label.indexOf(QStringLiteral(" • "));
  return at < 0 ? QString() : label.left(at).trimmed();
}

}  // namespace hold_label

CartItem cartLineFromRemoteJson(const QJsonObject& json) {
  CartItem line;
  // The first key that reads wins. A line without a product id still gets something to be matched
  // by when bills are merged, in the last resort its name.
  for (const char* key : {"product_id", "id", "name"}) {
    if (const auto t = text(json.value(QLatin1String(key)))) {
      line.id = *t;
      break;
    }
  }
  line.name = text(json.value(QLatin1String("name"))).value_or(QString());
  line.price = json::readReal(json.value(QLatin1String("price")), 0);
  const QJsonValue quantity = json.value(QLatin1String("quantity"));
  line.quantity = isAbsentJson(quantity) ? 1 : json::readWhole(quantity, 1);
  line.mrp = number(json.value(QLatin1String("mrp")));
  line.designingCharge = number(json.value(QLatin1String("designingCharge")));
  line.modifierPrice = number(json.value(QLatin1String("modifierPrice")));
  line.itemOffer = number(json.value(QLatin1String("itemOffer")));
  line.category = text(json.value(QLatin1String("category")));
  line.customText = text(json.value(QLatin1String("customText")));
  line.note = text(json.value(QLatin1String("note")));
  line.pickupTime = text(json.value(QLatin1String("pickupTime")));
  line.reference = text(json.value(QLatin1String("reference")));
  line.referenceImageBase64 = text(json.value(QLatin1String("referenceImageBase64")));
  line.internalNotes = text(json.value(QLatin1String("internalNotes")));
  line.selectedModifier = text(json.value(QLatin1String("selectedModifier")));
  line.pickupDate = dateTime(json.value(QLatin1String("pickupDate")));
  line.taxPercentage = number(json.value(QLatin1String("taxPercentage"))).value_or(0);
  const QJsonValue inclusive = json.value(QLatin1String("isTaxInclusive"));
  // Only the exact text "true" counts besides a real boolean; a missing field, a number or "True"
  // gives false.
  line.isTaxInclusive = inclusive.isBool() ? inclusive.toBool() : inclusive.toString() == QLatin1String("true");
  return line;
}

CartItem cartLineFromJson(const QJsonObject& json) {
  CartItem line = cartLineFromRemoteJson(json);
  line.voiceNoteUrl = text(json.value(QLatin1String("voiceNoteUrl")));
  line.dailySession = text(json.value(QLatin1String("daily_session")));
  return line;
}

// Never fails: a bill without an id comes back with an empty one, which isValidHoldId() then turns
// away in takeInPulled().
RemoteHold readRemoteHold(const QJsonObject& json, const QDateTime& now) {
  RemoteHold h;
  h.id = text(json.value(QLatin1String("id"))).value_or(QString());
  h.label = text(json.value(QLatin1String("customer_name"))).value_or(QString());
  h.phone = text(json.value(QLatin1String("customer_phone"))).value_or(QString());
  h.total = json::readReal(json.value(QLatin1String("total_amount")), 0);

  QString at = text(json.value(QLatin1String("created_at"))).value_or(QString());
  // The back end writes its clock time with a "Z"; it is shown as it stands.
  if (at.endsWith(QLatin1Char('Z'))) at.chop(1);
  // Without its "Z", a time of 10:00:00 is read as 10:00 local time; with it, it would be 10:00
  // UTC. An empty or unreadable text becomes `now`, so createdAt is valid whenever `now` is.
  h.createdAt = dateTime(QJsonValue(at)).value_or(now);

  const QJsonValue items = json.value(QLatin1String("items_json"));
  if (items.isString() && !items.toString().isEmpty()) {
    // The lines are JSON inside a JSON text and need a parse of their own. An element that is not
    // an object is skipped here, where fromJson() would reject the bill.
    const QJsonDocument doc = QJsonDocument::fromJson(items.toString().toUtf8());
    for (const QJsonValue& line : doc.array())
      if (line.isObject()) h.items.append(cartLineFromRemoteJson(line.toObject()));
  }
  return h;
}

// The whole id must match: "H001" and "42" pass, "h001" and "H" do not. takeInPulled() and send()
// both ask this, so loosening it changes what is taken in as well as what is sent.
bool isValidHoldId(const QString& id) {
  static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("H?[0-9]+")));
  return re.match(id).hasMatch();
}

}  // namespace tallimor
