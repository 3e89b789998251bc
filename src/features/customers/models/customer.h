#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace tallimor {

// A customer of the shop. A positive id is the back end's; a negative id marks
// a row made at this counter that the back end has not taken yet; 0 a record
// without a row.
struct Customer {
  qint64 id = 0;
  QString mobileNumber;
  QString fullName;
  QString emailAddress;
  QString gender;
  QString dateOfBirth;
  QString anniversary;
  QString idNo;
  QString rfidQrCode;
  QString locationUrl;
  QString gstin;
  QString address;
  QString notes;
  QString message;  // shown in the list only; neither stored nor sent
  QString createdAt;
  qint64 orderCount = 0;

  // A local row (back-end names accepted as second choice).
  static Customer fromMap(const QVariantMap& map);
  // An element of the back end's list.
  static Customer fromApi(const QJsonObject& object);
  // The 15 columns of the local row.
  QVariantMap toMap() const;
  // The body of a save; `id` only when the back end knows the customer.
  QJsonObject toApiBody() const;

  bool operator==(const Customer&) const = default;
};

}  // namespace tallimor
