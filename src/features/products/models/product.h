#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace tallimor {

// One sellable item (one record per variant such as a size or a weight), read
// leniently from the back end's JSON: any value may come as a number, a text, a
// boolean or null, and a value that does not read gives the field's default.
struct Product {
  static inline const QString kInclusiveTag = QStringLiteral("[inclusive:true]");
  static inline const QString kExclusiveTag = QStringLiteral("[exclusive:true]");
  static inline const QString kFractionTag = QStringLiteral("[fraction:true");

  qint64 id = 0;
  QString sku;
  QString name = QStringLiteral("Unnamed Item");
  std::optional<qint64> categoryId;
  double price = 0;
  QString imageUrl;
  std::optional<double> costPrice;
  qint64 stockAvailable = 0;
  bool autoUpdateStock = false;
  std::optional<QString> barcode;
  bool trackExpiry = false;
  std::optional<QString> expiryDate;
  double taxPercentage = 0;
  std::optional<QString> internalNotes;
  std::optional<QString> modifiers;
  std::optional<QString> recipe;
  std::optional<QString> tags;
  // The item's offer as a percentage off `price`; 0 or below is no offer.
  std::optional<double> comparePrice;
  std::optional<double> itemOffer;
  std::optional<QString> shortcut;

  static Product fromJson(const QJsonObject& map);
  // A change made to some products' objects before they are read: `changes`
  // tells by the id an object holds (its "id" read as a whole number) whether
  // `change` alters it.
  struct LayOver {
    std::function<bool(qint64 id)> changes;
    std::function<void(QJsonObject& product)> change;
  };
  // A JSON list of products read from its UTF-8 bytes as QJsonDocument and
  // fromJson read it, without building a document of the whole where the
  // list allows. Nothing when the document reads no list of objects from them.
  static std::optional<QList<Product>> listFromJson(QByteArrayView utf8, const LayOver& lay = {});
  // Every key, absent optional values as null: the form the products cache keeps.
  QJsonObject toJson() const;

  // The price already holds the item's tax.
  bool isTaxInclusive() const;
  // Sold by weight or fraction.
  bool isFraction() const;
  // True when `comparePrice` takes something off.
  bool hasItemOffer() const { return comparePrice.value_or(0) > 0; }
  // The price after the item offer.
  double salePrice() const;
  // The name billed with the item offer: "Cake (10% OFF)"; the plain name without one.
  QString offerName() const;

  bool operator==(const Product&) const = default;
};

// The internal notes as a person reads them: the fraction tag taken out.
QString notesWithoutFractionTag(const QString& notes);

}  // namespace tallimor
