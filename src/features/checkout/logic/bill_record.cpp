/*
 * Turns a decided checkout into the order map and its JSON text, and supplies the names, tags and
 * summaries that go into it. The text helpers run first and their results arrive in
 * BillRecordInput; buildBillOrder then fills the map, applying the fallbacks for customer, phone
 * and advance. The cart lines are encoded once into two texts, which serve both the map and the
 * final text. Map and text must describe the same order, so a change to one needs the same change
 * in the other.
 */
#include "features/checkout/logic/bill_record.h"

#include "core/utils/json_text.h"
#include "features/checkout/logic/checkout_sheet_rules.h"
#include "features/orders/models/offer_tag.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>
#include <algorithm>

namespace tallimor {

namespace {

// "18:30:00" becomes "18:30"; text without a colon comes back unchanged.
QString cutTime(const QString& t) {
  const QStringList parts = t.split(QLatin1Char(':'));
  return parts.size() < 2 ? t : parts[0] + QLatin1Char(':') + parts[1];
}

QString hallDate(const QString& text) {
  // Only the first ten characters are read, so a date followed by a time also works. Text that is
  // no ISO date is shown as it came.
  QDate d = QDate::fromString(text.left(10), Qt::ISODate);
  if (!d.isValid()) return text;
  return d.toString(QStringLiteral("dd-MM-yyyy"));
}

// The lines as the back end takes them, written as text: fifty lines put
// into JSON objects key by key cost more than the rest of the record. Keys in
// the order Qt's writer sorts them, so the text is its own.
QByteArray itemEntriesText(const QList<CartItem>& lines) {
  return jsonObjectListText(lines, 300, [](JsonObjectText& o, const CartItem& c) {
    o.text("category", c.category);
    o.text("customText", c.customText);
    o.text("daily_session", c.dailySession);
    o.number("designingCharge", c.designingCharge);
    o.flag("isTaxInclusive", c.isTaxInclusive);
    o.text("name", c.name);
    o.text("note", c.note);
    o.text("pickupDate", c.pickupDate ? std::optional<QString>(c.pickupDate->toString(Qt::ISODateWithMs)) : std::nullopt);
    o.text("pickupTime", c.pickupTime);
    o.number("price", c.price);
    o.text("product_id", c.id);
    o.whole("quantity", c.quantity);
    o.text("reference", c.reference);
    o.number("taxPercentage", c.taxPercentage);
  });
}

// The same keys fill the map and pick the spliced members in buildBillOrder, so both places must
// keep using them.
const QString kItems = QStringLiteral("items");
const QString kItemsJson = QStringLiteral("items_json");

}  // namespace

QString itemsSummary(const QList<CartItem>& lines) {
  QStringList out;
  // The C locale keeps month names English whatever language the device uses.
  const QLocale c = QLocale::c();
  for (const CartItem& line : lines) {
    QStringList details;
    if (line.customText && !line.customText->isEmpty()) details << QStringLiteral("Msg: ") + *line.customText;
    if (line.note && !line.note->isEmpty()) details << QStringLiteral("Note: ") + *line.note;
    if (line.pickupDate) details << QStringLiteral("Date: ") + c.toString(line.pickupDate->date(), QStringLiteral("dd MMM yyyy"));
    if (line.pickupTime) details << QStringLiteral("Time: ") + *line.pickupTime;
    // A reference is listed only beside a designing charge above zero.
    if (line.designingCharge.value_or(0) > 0 && line.reference && !line.reference->isEmpty())
      details << QStringLiteral("Ref: ") + *line.reference;
    QString text = QString::number(line.quantity) + QStringLiteral("x ") + line.name;
    if (!details.isEmpty()) text += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
    out << text;
  }
  return out.join(QStringLiteral(", "));
}

QString partyHallText(const PartyHallCartModel& b) {
  // One arg() call with all four texts fills the places in a single pass, so a "%1" inside a hall
  // name is not replaced again.
  return QStringLiteral("Party Hall : %1 %2 ( %3 to %4 pm )")
      .arg(b.hallName, hallDate(b.date), cutTime(b.startTime), cutTime(b.endTime));
}

QString customerDisplayName(const QString& typedName, const QString& activeTable) {
  const QString name = typedName.trimmed();
  if (!name.isEmpty()) return name;
  return activeTable.isEmpty() ? QStringLiteral("Walk-in Customer") : QStringLiteral("Dine-in");
}

QString distinctCustomerName(const QString& displayName, const QString& phone, const QList<Customer>& customers) {
  const QString trimmedPhone = phone.trimmed();
  // Without a phone there is nothing to tell two people apart by, and the two stock names are
  // meant to be shared.
  if (trimmedPhone.isEmpty() || displayName == QLatin1String("Dine-in") ||
      displayName == QLatin1String("Walk-in Customer"))
    return displayName;
  QSet<QString> names;
  for (const Customer& c : customers) {
    // This must return before the clash test, or a returning customer would clash with their own
    // entry and get a suffix.
    if (c.mobileNumber == trimmedPhone) return displayName;  // a known customer keeps their name
    names.insert(c.fullName.trimmed().toLower());
  }
  const QString lower = displayName.toLower();
  const QString dashed = lower + QLatin1Char('-');
  // A name clashes when it is taken, or when one beginning with it and a dash exists. Case is
  // ignored, as both sides are in lower case.
  const bool clash = std::any_of(names.cbegin(), names.cend(),
                                 [&](const QString& n) { return n == lower || n.startsWith(dashed); });
  if (!clash) return displayName;
  // Counts to the first gap: with "ravi" and "ravi-1" taken, "Ravi" becomes "Ravi-2". The typed
  // case is kept in the answer.
  int n = 1;
  while (names.contains(dashed + QString::number(n))) ++n;
  return displayName + QLatin1Char('-') + QString::number(n);
}

// Each tag appears only when it has something to say, and the order is fixed. buildBillOrder joins
// them with "|".
QStringList billTags(const BillTagsInput& in) {
  QStringList tags;
  if (in.advance > 0) tags << QStringLiteral("ADVANCE:") + shortestDecimalText(in.advance);
  if (in.partyHallText) tags << QStringLiteral("PARTY_HALL_TEXT:") + *in.partyHallText;
  if (!in.activeTable.isEmpty()) tags << QStringLiteral("TABLE:") + in.activeTable;
  const QString phone = in.phone.trimmed();
  if (!phone.isEmpty()) tags << QStringLiteral("PHONE:") + phone;
  const QString address = in.address.trimmed();
  // An address left in the form is dropped for a pickup bill.
  if (!in.isPickup && !address.isEmpty()) tags << QStringLiteral("DELIVERY_ADDRESS:") + address;
  if (const QString offer = order_tags::offerTag(in.offerName); !offer.isEmpty()) tags << offer;
  return tags;
}

BillOrder buildBillOrder(const BillRecordInput& in) {
  QJsonObject m;
  // Without an id the key is absent, not null. A double holds whole numbers exactly up to 2^53.
  if (in.id) m.insert(QStringLiteral("id"), static_cast<double>(*in.id));
  m.insert(QStringLiteral("token_number"), in.tokenNumber);
  m.insert(QStringLiteral("order_number"), in.orderNumber);

  bool whole = false;
  // A display name that is entirely a whole number is recorded as the customer id, ahead of the
  // wallet's: "1042" gives 1042. Otherwise a positive wallet id is used, else null.
  const qint64 asId = in.displayName.toLongLong(&whole);
  if (whole)
    m.insert(QStringLiteral("customer_id"), asId);
  else if (in.wallet && in.wallet->customerId > 0)
    m.insert(QStringLiteral("customer_id"), in.wallet->customerId);
  else
    m.insert(QStringLiteral("customer_id"), QJsonValue::Null);

  QString name = in.entries.name;
  // The typed name wins, then the wallet holder's, then the display name, which may carry a
  // suffix.
  if (name.isEmpty()) name = in.wallet && !in.wallet->name.isEmpty() ? in.wallet->name : in.displayName;
  m.insert(QStringLiteral("customer_name"), name);
  QString phone = in.entries.phone.trimmed();
  if (phone.isEmpty() && in.wallet) phone = in.wallet->phone;
  m.insert(QStringLiteral("customer_phone"), phone);
  m.insert(QStringLiteral("delivery_time"), QJsonValue::Null);
  m.insert(QStringLiteral("subtotal"), in.subtotal);
  m.insert(QStringLiteral("discount"), in.discount);
  m.insert(QStringLiteral("gst"), in.gst);
  m.insert(QStringLiteral("total"), in.grandTotal);
  m.insert(QStringLiteral("payment_mode"), in.payment.mode);
  m.insert(QStringLiteral("cash_received"), in.payment.cashReceived);
  m.insert(QStringLiteral("split_upi_amount"), in.payment.upiPart);
  // Null tells a bill without an advance option from one whose advance is zero.
  m.insert(QStringLiteral("advance_payment"),
           in.entries.requireAdvance ? QJsonValue(in.payment.advance) : QJsonValue(QJsonValue::Null));
  m.insert(QStringLiteral("special_instructions"),
           in.tags.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(in.tags.join(QLatin1Char('|'))));
  m.insert(QStringLiteral("status"), in.status);
  // The text carries no offset, so createdAt has to be local already; a UTC time would be read
  // back as the wrong hour.
  m.insert(QStringLiteral("created_at"), in.createdAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
  m.insert(QStringLiteral("items_summary"), itemsSummary(in.lines));
  const QByteArray linesText = CartItem::linesJsonText(in.lines);
  const QByteArray itemsText = itemEntriesText(in.lines);
  m.insert(kItemsJson, QString::fromUtf8(linesText));
  // The map gets the array parsed from the same text that is spliced in below, which keeps the two
  // alike.
  m.insert(kItems, QJsonDocument::fromJson(itemsText).array());

  // The members in the map's own order; the lines spliced in as they were
  // written, which is how Qt's writer writes them back once it has read them.
  QByteArray text;
  // Only an estimate to avoid regrowing: the item text once, the line text with a tenth more for
  // escapes, and room for the other members. A longer record still fits, as the array grows.
  text.reserve(itemsText.size() + linesText.size() * 11 / 10 + 2048);
  text += '{';
  // QJsonObject walks its keys in sorted order, the order its writer uses, so members need no
  // sorting here.
  for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
    if (it != m.constBegin()) text += ',';
    const QString key = it.key();
    appendJsonString(text, key);
    text += ':';
    // `items` is an array and goes in raw; `items_json` is a string that holds JSON, so its quotes
    // must be escaped on the way in.
    if (key == kItems)
      text += itemsText;
    else if (key == kItemsJson)
      appendJsonTextAsString(text, linesText);
    else
      appendJsonValue(text, it.value());
  }
  text += '}';
  // The map is moved out only now, after the loop has read it.
  return BillOrder{std::move(m), std::move(text)};
}

// Builds the text as well and drops it; a caller that needs both should call buildBillOrder once.
QJsonObject buildOrderMap(const BillRecordInput& in) { return buildBillOrder(in).map; }

}  // namespace tallimor
