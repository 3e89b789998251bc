#pragma once

#include "core/utils/filled_text.h"
#include "features/products/logic/expiry_config.h"
#include "features/products/models/category.h"
#include "features/products/models/product.h"
#include "features/products/providers/products_provider.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

namespace tallimor {


inline const QString kSellByUnitText = QStringLiteral("Sell by Unit");
inline const QString kSellByFractionText = QStringLiteral("Sell By Fraction");

// Everything the item editor holds between opening and saving. The texts are
// what the fields show; the first product of `variants` is the item's own.
struct ItemEditorState {
  QString name;
  std::optional<Category> selectedCategory;
  QString sellMode = kSellByUnitText;
  // The stored fraction tag whole ("[fraction:true,unit:g,qty:250]"): kept as
  // it is while the item stays sold by fraction, or its unit and size would go.
  QString fractionTag;
  bool isAdvanceMode = false;
  QList<Product> variants;
  std::optional<QString> imageData;
  QString price;
  QString cost;
  QString stock = QStringLiteral("0");
  bool autoUpdateStock = false;
  bool hasBarcode = false;
  QString barcode;
  bool trackExpiry = false;
  std::optional<QString> expiryConfigJson;
  ExpiryConfig expiry;
  qint64 initialStock = 0;
  // Per stored variant, the count its stock field started from: a save moves
  // the stored count by what was typed over it, once.
  QHash<qint64, qint64> openedStock;
  // Per stored product, the restock a save of a tracked item has sent and not
  // yet seen answered: a press again sends the same batch, not a second one.
  QHash<qint64, RestockMark> restocks;
  bool hasTax = false;
  bool isTaxInclusive = false;
  bool isTaxExclusive = false;
  QString tax;
  bool hasNotes = false;
  QString notes;
  bool hasModifiers = false;
  bool hasRecipe = false;
  bool hasTags = true;
  QString tags;
  bool hasCustomSku = false;
  bool hasItemOffer = false;
  QString comparePrice;
  QString sku;
  QString shortcut;
  bool isSaving = false;

  // The first product is stored on the back end.
  bool isExisting() const { return !variants.isEmpty() && variants.first().id > 0; }
  // Recipes are kept per variant: several products, or one variant product.
  bool recipesPerVariant() const;
  // Rebuilds `expiryConfigJson` from `expiry`.
  void syncExpiryConfig() { expiryConfigJson = expiry.toJsonText(); }
  // "Add Tax" and the two tiles: exactly one tile stays ticked once touched.
  void setHasTax(bool on);
  void setTaxInclusive(bool on);
  void setTaxExclusive(bool on);
};

// The editor as it opens on `products` (may be empty).
ItemEditorState loadItemEditor(const QString& itemName, const QList<Product>& products);
// The category chosen once the category list is known: the first product's,
// else the first of the list; none for an empty list.
std::optional<Category> initialCategory(const QList<Product>& variants, const QList<Category>& categories);

// The internal notes with the program's tags appended: one blank before a tag
// after text, alone otherwise.
QString appendTag(const std::optional<QString>& notes, const QString& tag);

// Tags typed as "a, b": trimmed, empties and repeats dropped, first order kept.
QStringList selectedTags(const QString& text);
// The tags field after a chip for `name` is (de)selected.
QString toggleTag(const QString& text, const QString& name, bool selected);

// The record a Simple-mode save sends, with its SKU settled; `nowMs` makes
// the "ITEM-" code of a new item.
Product simpleRecord(const ItemEditorState& state, qint64 nowMs);
// The SKU a variant is stored under in Advance mode.
QString advanceSku(const Product& product, const QString& itemName, qint64 nowMs);
// The name a new variant is created under in Advance mode.
QString newVariantName(const QString& productName, const QString& itemName);
// The variant's internal notes with the item's tax tag added when it lacks it.
std::optional<QString> advanceNotes(const std::optional<QString>& notes, bool inclusive, bool exclusive);

struct ItemSaveOutcome {
  enum class Result { Saved, Failed, EmptyName, BarcodeTaken, BadInput };
  Result result = Result::Failed;
  std::optional<QString> error;  // the notifier's text after the last create or update
  QList<FilledText> debugTexts;  // one per failed variant (Advance mode)
  ItemEditorState state;         // the editor after the save: created variants stored, batches settled
};

// Why a typed number of the item cannot be saved, naming the field; none when
// price, cost, tax, stock and offer all read.
std::optional<QString> typedNumberError(const ItemEditorState& state);

// A save that writes a barcode while no product list has been read: the code
// cannot be checked against the other items.
inline const QString kItemsUnreadForCodes =
    QStringLiteral("The items could not be read to check the barcode. Please try again in a moment.");

// Saves the item: checks, then the Simple or Advance calls, one at a time.
// `given` is the product list the editor opened with (its stored ids are the
// ones a removed variant is deleted by). The editor's state comes back in
// the outcome so a second attempt after a failure neither creates a variant
// twice nor adds the same batch twice.
QCoro::Task<ItemSaveOutcome> saveItem(QPointer<ProductsNotifier> products, ItemEditorState state,
                                      QList<Product> given);

struct ItemDeleteOutcome {
  bool ok = true;  // false too when nothing stored was deleted
  QString lastError;
  int deleted = 0;
};
// Deletes every stored product of `variants` (placeholders are skipped).
QCoro::Task<ItemDeleteOutcome> deleteItemProducts(QPointer<ProductsNotifier> products, QList<Product> variants);

}  // namespace tallimor
