#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tallimor {

// A client element the store cannot read (a text field holding a number, a
// product line that is no object): the whole list is refused.
class ClientReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One standing product line of a client.
struct ClientDeductedProduct {
  qint64 id = 0;
  qint64 clientId = 0;
  qint64 shopId = 0;
  QString productName;
  double quantity = 1;
  qint64 sortOrder = 0;

  static ClientDeductedProduct fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  // "200" for a whole number, else the shortest text that reads back the same ("2.5").
  QString displayQuantity() const;
  bool operator==(const ClientDeductedProduct&) const = default;
};

// The quantity text every client screen and the slip show.
QString clientQuantityText(double quantity);

// An institutional client with its product lines.
struct ClientItem {
  qint64 id = 0;
  qint64 shopId = 0;
  std::optional<qint64> customerId;
  QString name;
  QString phone;
  QString email;
  QString address;
  QString websiteUrl;
  QList<ClientDeductedProduct> products;

  static ClientItem fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
  ClientItem copyWith(QList<ClientDeductedProduct> newProducts) const;
  bool operator==(const ClientItem&) const = default;
};

}  // namespace tallimor
