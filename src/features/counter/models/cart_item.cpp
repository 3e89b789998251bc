/*
 * Writes bill lines as JSON along two routes that must agree: toJson builds a QJsonObject for one
 * line, while linesJsonText writes the text of a whole list without building objects. A field
 * added to CartItem has to go into both, under the same key and in the same value form, or the two
 * outputs drift apart. copyWith makes a variant of a line.
 */
#include "features/counter/models/cart_item.h"

#include "core/utils/json_read.h"
#include "core/utils/json_text.h"

#include <QJsonValue>

namespace tallimor {
QJsonObject CartItem::toJson() const {
  using json::orNull;
  // QJsonObject keeps its keys sorted, so the order of these inserts has no effect on the text.
  QJsonObject o;
  o.insert(QLatin1String("id"), id);
  o.insert(QLatin1String("name"), name);
  o.insert(QLatin1String("price"), price);
  o.insert(QLatin1String("mrp"), orNull(mrp));
  o.insert(QLatin1String("quantity"), quantity);
  o.insert(QLatin1String("category"), orNull(category));
  o.insert(QLatin1String("customText"), orNull(customText));
  o.insert(QLatin1String("note"), orNull(note));
  o.insert(QLatin1String("pickupDate"),
           pickupDate ? QJsonValue(pickupDate->toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null));
  o.insert(QLatin1String("pickupTime"), orNull(pickupTime));
  o.insert(QLatin1String("designingCharge"), orNull(designingCharge));
  o.insert(QLatin1String("reference"), orNull(reference));
  o.insert(QLatin1String("referenceImageBase64"), orNull(referenceImageBase64));
  o.insert(QLatin1String("internalNotes"), orNull(internalNotes));
  o.insert(QLatin1String("voiceNoteUrl"), orNull(voiceNoteUrl));
  o.insert(QLatin1String("selectedModifier"), orNull(selectedModifier));
  o.insert(QLatin1String("modifierPrice"), orNull(modifierPrice));
  o.insert(QLatin1String("itemOffer"), orNull(itemOffer));
  o.insert(QLatin1String("taxPercentage"), taxPercentage);
  o.insert(QLatin1String("isTaxInclusive"), isTaxInclusive);
  o.insert(QLatin1String("daily_session"), orNull(dailySession));
  return o;
}

QByteArray CartItem::linesJsonText(const QList<CartItem>& lines) {
  return jsonObjectListText(lines, 360, [](JsonObjectText& o, const CartItem& c) {
    // In the order Qt's writer sorts the keys.
    o.text("category", c.category);
    // A new key must go in at its sorted place, not at the end: "modifierPrice" stands before
    // "mrp" because "o" sorts before "r".
    o.text("customText", c.customText);
    o.text("daily_session", c.dailySession);
    o.number("designingCharge", c.designingCharge);
    o.text("id", c.id);
    o.text("internalNotes", c.internalNotes);
    o.flag("isTaxInclusive", c.isTaxInclusive);
    o.number("itemOffer", c.itemOffer);
    o.number("modifierPrice", c.modifierPrice);
    o.number("mrp", c.mrp);
    o.text("name", c.name);
    o.text("note", c.note);
    // The date format has to stay the one toJson uses, milliseconds included.
    o.text("pickupDate", c.pickupDate ? std::optional<QString>(c.pickupDate->toString(Qt::ISODateWithMs)) : std::nullopt);
    o.text("pickupTime", c.pickupTime);
    o.number("price", c.price);
    // The quantity is a qint64 and is written as a whole number, unlike the double fields around
    // it.
    o.whole("quantity", c.quantity);
    o.text("reference", c.reference);
    o.text("referenceImageBase64", c.referenceImageBase64);
    o.text("selectedModifier", c.selectedModifier);
    o.number("taxPercentage", c.taxPercentage);
    o.text("voiceNoteUrl", c.voiceNoteUrl);
  });
}

// All three values are replaced outright: passing no session clears the one the line had, and an
// empty id or name is stored as given. The other fields are carried over.
CartItem CartItem::copyWith(std::optional<QString> session, QString newId, QString newName) const {
  CartItem c = *this;
  c.dailySession = std::move(session);
  c.id = std::move(newId);
  c.name = std::move(newName);
  return c;
}

}  // namespace tallimor
