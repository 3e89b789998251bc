#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tallimor {

// One line of the bill being built. Its JSON form is also the line format of
// held bills and of an order's items_json.
struct CartItem {
  QString id;  // identity of the line within the cart, chosen by the producer
  QString name;
  double price = 0;  // unit price charged, after any item offer
  std::optional<double> mrp;  // undiscounted unit price when an item offer applies
  qint64 quantity = 1;
  std::optional<QString> category;
  std::optional<QString> customText;
  std::optional<QString> note;
  std::optional<QDateTime> pickupDate;
  std::optional<QString> pickupTime;
  std::optional<double> designingCharge;  // flat, not multiplied by the quantity
  std::optional<QString> reference;
  std::optional<QString> referenceImageBase64;
  std::optional<QString> internalNotes;
  std::optional<QString> voiceNoteUrl;
  std::optional<QString> selectedModifier;
  std::optional<double> modifierPrice;
  std::optional<double> itemOffer;
  double taxPercentage = 0;
  bool isTaxInclusive = false;
  std::optional<QString> dailySession;

  // Every key, absent values as null, the pick-up date as local ISO text.
  QJsonObject toJson() const;

  // The JSON text of lines, the same bytes as QJsonDocument makes of their
  // toJson() list: written directly, as every bill carries it.
  static QByteArray linesJsonText(const QList<CartItem>& lines);

  CartItem clone() const { return *this; }
  CartItem copyWith(std::optional<QString> session, QString newId, QString newName) const;

  bool operator==(const CartItem&) const = default;
};

}  // namespace tallimor
