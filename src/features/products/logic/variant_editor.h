#pragma once

#include "features/products/models/product.h"

#include <QString>
#include <optional>

namespace tallimor {

// A weight in kilograms read from a variant label ("500g", "1.5 kg", "half");
// none when the label names no weight.
std::optional<double> parseWeightInKg(const QString& text);

// What the variant form is opened with.
struct VariantInputs {
  Product product;
  QString itemName;
  double basePrice = 0;
  std::optional<double> baseWeightKg;
  double baseTaxPercentage = 0;
  bool baseTaxInclusive = false;
  bool baseTaxExclusive = false;
};

// The variant form's fields and ticks.
struct VariantForm {
  QString label;
  QString price;
  QString cost;
  QString stock;
  QString barcode;
  QString tax;
  QString notes;
  QString tags;
  QString comparePrice;  // never shown
  QString sku;           // never shown
  bool trackProfit = false;
  bool lowStockAlerts = false;
  bool autoUpdateStock = false;
  bool hasBarcode = false;
  bool trackExpiry = false;
  bool hasTax = false;
  bool taxInclusive = false;
  bool taxExclusive = false;
  bool hasNotes = false;
  bool hasModifiers = false;
  bool hasRecipe = false;
  bool hasTags = false;
  std::optional<QString> expiryDate;
  std::optional<QString> recipe;
  bool manualPrice = false;
  bool keepCode = false;

  void setHasTax(bool on);
  void setTaxInclusive(bool on);
  void setTaxExclusive(bool on);
};

// A price as the form writes it: whole when it has no fraction, else 2 decimals.
QString variantPriceText(double price);
// The form as it opens.
VariantForm openVariantForm(const VariantInputs& in);
// The price the label's weight buys, or none when the rule does not apply
// (a price typed by hand, no label weight, no reference price).
std::optional<QString> priceFromWeight(const VariantInputs& in, const VariantForm& form);
// The product NEXT hands back; none when the price is not above 0.
std::optional<Product> buildVariant(const VariantInputs& in, const VariantForm& form, qint64 nowMs);
// The reference inputs the item editor opens the form with.
struct ItemEditorState;
VariantInputs variantInputsFor(const ItemEditorState& editor, const Product& product, bool trimItemName);

}  // namespace tallimor
