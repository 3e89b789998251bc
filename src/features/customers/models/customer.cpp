/*
 * Converts a customer between the local row and the back end's JSON, in both directions. The two
 * readers share `textOf` and differ mainly in which of two key names they try first. Sync code
 * sends a held record through `fromApi` and then `toApiBody` before laying changes over it, so a
 * field missing from either is lost from the save.
 */
#include "features/customers/models/customer.h"

#include "core/utils/json_read.h"

#include <QJsonValue>

namespace tallimor {
namespace {

// The first of the keys that holds a value, as text; an empty text counts as a value.
template <typename Get>
QString textOf(Get get, std::initializer_list<const char*> keys) {
  // The order of the keys decides: with {"name", "full_name"}, an empty "name" hides a filled
  // "full_name".
  for (const char* key : keys) {
    if (auto text = json::readText(get(QLatin1String(key)))) return *text;
  }
  return {};
}

}  // namespace

Customer Customer::fromMap(const QVariantMap& map) {
  // Variants become JSON values here so that the same readers serve both sources.
  auto get = [&](QLatin1String key) { return json::fromVariant(map.value(key)); };
  Customer c;
  c.id = json::readWhole(get(QLatin1String("id")), 0);
  c.mobileNumber = textOf(get, {"mobile_number", "phone"});
  c.fullName = textOf(get, {"full_name", "name"});
  c.emailAddress = textOf(get, {"email_address", "email"});
  c.gender = textOf(get, {"gender"});
  c.dateOfBirth = textOf(get, {"date_of_birth", "dob"});
  c.anniversary = textOf(get, {"anniversary"});
  c.idNo = textOf(get, {"id_no"});
  c.rfidQrCode = textOf(get, {"rfid_qr_code"});
  c.locationUrl = textOf(get, {"location_url"});
  c.gstin = textOf(get, {"gstin"});
  c.address = textOf(get, {"address"});
  c.notes = textOf(get, {"notes", "msg"});
  // "msg" can fill both this and the notes. A map made by `toMap` has neither "message" nor "msg",
  // so it reads back with an empty message.
  c.message = textOf(get, {"message", "msg"});
  c.createdAt = textOf(get, {"created_at"});
  c.orderCount = json::readWhole(get(QLatin1String("order_count")), 0);
  return c;
}

Customer Customer::fromApi(const QJsonObject& o) {
  auto get = [&](QLatin1String key) { return o.value(key); };
  Customer c;
  c.id = json::readWhole(o.value(QLatin1String("id")), 0);
  c.mobileNumber = textOf(get, {"phone", "mobile_number"});
  c.fullName = textOf(get, {"name", "full_name"});
  c.emailAddress = textOf(get, {"email", "email_address"});
  c.gender = textOf(get, {"gender"});
  c.dateOfBirth = textOf(get, {"dob", "date_of_birth"});
  c.idNo = textOf(get, {"id_no"});
  c.rfidQrCode = textOf(get, {"rfid_qr_code"});
  c.locationUrl = textOf(get, {"location_url"});
  c.gstin = textOf(get, {"gstin"});
  c.address = textOf(get, {"address"});
  // "msg" wins over "notes", so a change laid over a held record must replace both, or the old
  // "msg" would still show.
  c.notes = textOf(get, {"msg", "notes"});
  c.message = textOf(get, {"message"});
  c.createdAt = textOf(get, {"created_at"});
  // The back end's list carries neither; the local row keeps them.
  c.anniversary.clear();
  c.orderCount = 0;
  return c;
}

QVariantMap Customer::toMap() const {
  // The id goes in as it is, negative or 0 included, and the message is left out.
  return {{QStringLiteral("id"), id},
          {QStringLiteral("mobile_number"), mobileNumber},
          {QStringLiteral("full_name"), fullName},
          {QStringLiteral("email_address"), emailAddress},
          {QStringLiteral("gender"), gender},
          {QStringLiteral("date_of_birth"), dateOfBirth},
          {QStringLiteral("anniversary"), anniversary},
          {QStringLiteral("id_no"), idNo},
          {QStringLiteral("rfid_qr_code"), rfidQrCode},
          {QStringLiteral("location_url"), locationUrl},
          {QStringLiteral("gstin"), gstin},
          {QStringLiteral("address"), address},
          {QStringLiteral("notes"), notes},
          {QStringLiteral("created_at"), createdAt},
          {QStringLiteral("order_count"), orderCount}};
}

QJsonObject Customer::toApiBody() const {
  QJsonObject body;
  // A row made here, say id -3, goes without an id; the queue's delivery then looks its phone up
  // to tell a change from a creation.
  if (id > 0) body.insert(QStringLiteral("id"), id);
  // Empty texts are sent too, so a cleared field reaches the back end. The anniversary is not in
  // the body: editing it alone gives no changed field to send.
  body.insert(QStringLiteral("name"), fullName);
  body.insert(QStringLiteral("phone"), mobileNumber);
  body.insert(QStringLiteral("email"), emailAddress);
  body.insert(QStringLiteral("gender"), gender);
  body.insert(QStringLiteral("dob"), dateOfBirth);
  body.insert(QStringLiteral("id_no"), idNo);
  body.insert(QStringLiteral("rfid_qr_code"), rfidQrCode);
  body.insert(QStringLiteral("location_url"), locationUrl);
  body.insert(QStringLiteral("gstin"), gstin);
  body.insert(QStringLiteral("address"), address);
  // One text under both names keeps them in step when bodies are compared or merged key by key.
  body.insert(QStringLiteral("msg"), notes);
  body.insert(QStringLiteral("notes"), notes);
  return body;
}

}  // namespace tallimor
