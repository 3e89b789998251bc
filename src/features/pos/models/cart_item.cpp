/*
 * Writes a cart line out as JSON and makes changed copies of it. Every key is inserted whatever
 * the item holds, so the object has the same keys with or without a note, pickup date or offer.
 */
#include "features/pos/models/cart_item.h"

#include "core/utils/json_read.h"

#include <QJsonValue>

namespace tallimor {
QJsonObject CartItem::toJson() const {
  using json::orNull;
  QJsonObject o;
  o.insert(QLatin1String("id"), id);
  o.insert(QLatin1String("name"), name);
  o.insert(QLatin1String("price"), price);
  o.insert(QLatin1String("mrp"), orNull(mrp));
  o.insert(QLatin1String("quantity"), quantity);
  o.insert(QLatin1String("category"), orNull(category));
  o.insert(QLatin1String("customText"), orNull(customText));
  o.insert(QLatin1String("note"), orNull(note));
  // Qt's ISO form with milliseconds, such as 2024-05-01T09:30:00.000; a local time carries no
  // offset in it, a UTC one ends in Z.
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
  // The one key in snake case, so a reader must ask for exactly this spelling.
  o.insert(QLatin1String("daily_session"), orNull(dailySession));
  return o;
}

// All three arguments overwrite: nullopt clears the session instead of keeping the old one, and an
// empty id or name is taken as given.
CartItem CartItem::copyWith(std::optional<QString> session, QString newId, QString newName) const {
  CartItem c = *this;
  c.dailySession = std::move(session);
  c.id = std::move(newId);
  c.name = std::move(newName);
  return c;
}

}  // namespace tallimor
