#pragma once

#include "features/counter/models/cart_item.h"
#include "features/products/logic/picker_item.h"

#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

class CartNotifier;

// What the quantity sheet holds while it is open: the chosen variant, the
// quantity and the weight text, for one picker item.
class QuantitySheetState {
 public:
  // Opens on the variant whose final name is `chosenName` (else the first)
  // with the quantity of its cart line.
  QuantitySheetState(PickerItem item, const QString& chosenName, const QList<CartItem>& cart,
                     QList<Category> categories, QString currency);

  const PickerItem& item() const { return item_; }
  int selected() const { return selected_; }
  qint64 quantity() const { return quantity_; }
  const QString& weightText() const { return weightText_; }

  // Chooses a variant and reads its quantity from `cart` again; the weight stays.
  void selectVariant(int index, const QList<CartItem>& cart);
  void setQuantity(qint64 q) { quantity_ = q; }
  void setWeightText(const QString& text) { weightText_ = text; }

  bool isWeighable() const;
  // The typed weight in kg: digits with at most three decimals after a point,
  // optionally followed by "kg" or "g"; above 0 and at most 999.999 kg.
  // Nothing when the text is not such a weight (1 for an item not weighed).
  std::optional<double> parsedWeight() const;
  // Why the typed weight cannot be billed; empty when it can.
  QString weightError() const;
  double total() const;
  QString chipLabel(int index) const;
  QString finalName(int index) const;

  // Puts the chosen variant into the cart as the sheet's SELECT does.
  void select(CartNotifier& cart) const;

 private:
  void updateQuantityFromCart(const QList<CartItem>& cart);

  PickerItem item_;
  QList<Category> categories_;
  QString currency_;
  int selected_ = 0;
  qint64 quantity_ = 1;
  QString weightText_ = QStringLiteral("1.000");
};

// The typed value of a quantity dialog: empty keeps `current`, below 1 is 1.
qint64 quantityFromDialog(const QString& text, qint64 current);

}  // namespace tallimor
