/*
 * Loads stored products into an item editor's state, and checks, saves and deletes what was
 * edited. loadItemEditor fills the state and remembers the stock it opened with; saveItem
 * validates it and hands it to saveSimple for one product or saveAdvance for a list of variants.
 * Stock is saved as a movement from the opened count, so initialStock, openedStock and restocks
 * have to survive from one attempt to the next. The saves are coroutines, and the notifier they
 * use may be gone after any wait, which is why the pointer is tested again each time.
 */
#include "features/products/logic/item_editor.h"

#include "core/platform/clock.h"
#include "core/utils/number_text.h"
#include "core/utils/typed_amount.h"
#include "core/utils/logging.h"
#include "features/products/providers/products_provider.h"

#include <algorithm>
#include <QSet>
#include <QRegularExpression>
#include <cmath>

namespace tallimor {

namespace {

// Nothing is returned for blank, malformed, infinite or NaN text; the caller decides whether that
// means 0 or an unset field.
std::optional<double> readDouble(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Blank text, "2.5" and "1,000" all give 0. In simple mode saveItem runs typedNumberError first,
// so malformed text is reported before it can be read as 0 here.
qint64 readWhole(const QString& text) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

// simpleRecord and advanceSku make codes with these prefixes; loadItemEditor keeps them out of the
// SKU field, as the user did not type them.
bool isGeneratedSku(const QString& sku) {
  return sku.startsWith(QLatin1String("ITEM-")) || sku.startsWith(QLatin1String("VAR-"));
}

QString numberOrNull(const std::optional<double>& v) {
  return v ? QString::number(*v) : QStringLiteral("null");
}

}  // namespace

// The same test loadItemEditor uses for advance mode, but on the variants as they stand now.
bool ItemEditorState::recipesPerVariant() const {
  return variants.size() > 1 || (variants.size() == 1 && variants.first().sku.startsWith(QLatin1String("VAR-")));
}

// Switching tax on without a mode picks exclusive. Switching it off leaves the mode alone, so it
// is still there when tax is switched on again.
void ItemEditorState::setHasTax(bool on) {
  hasTax = on;
  if (on && !isTaxInclusive && !isTaxExclusive) isTaxExclusive = true;
}
// The two modes are opposites, so clearing one selects the other; the same holds for
// setTaxExclusive.
void ItemEditorState::setTaxInclusive(bool on) {
  isTaxInclusive = on;
  isTaxExclusive = !on;
}
void ItemEditorState::setTaxExclusive(bool on) {
  isTaxExclusive = on;
  isTaxInclusive = !on;
}

QString appendTag(const std::optional<QString>& notes, const QString& tag) {
  if (!notes || notes->isEmpty()) return tag;
  return *notes + QLatin1Char(' ') + tag;
}

// The form's fields are filled from the first product only; the full list is kept in `variants`
// for advance mode. The tags in the notes are turned into switches and removed from the text, and
// simpleRecord writes them back.
ItemEditorState loadItemEditor(const QString& itemName, const QList<Product>& products) {
  ItemEditorState s;
  s.name = itemName;
  s.variants = products;
  // These counts are what saveAdvance measures a typed stock against. Products not stored yet have
  // no count to start from.
  for (const Product& p : products)
    if (p.id > 0) s.openedStock.insert(p.id, p.stockAvailable);
  s.isAdvanceMode =
      products.size() >= 2 || (products.size() == 1 && products.first().sku.startsWith(QLatin1String("VAR-")));
  // A new item keeps the defaults of ItemEditorState.
  if (products.isEmpty()) return s;

  const Product& p = products.first();
  if (!p.imageUrl.isEmpty()) s.imageData = p.imageUrl;

  QString notes = p.internalNotes.value_or(QString());
  if (notes.contains(Product::kFractionTag)) {
    s.sellMode = kSellByFractionText;
    // The match ends at the first "]", so any further text inside the tag is caught too. The whole
    // tag is kept in fractionTag and written back as it was.
    static const QRegularExpression fraction(QStringLiteral("\\[fraction:true.*?\\]"));
    s.fractionTag = fraction.match(notes).captured(0);
    notes = notes.remove(fraction).trimmed();
  }
  // With both tags present inclusive wins. A rate above 0 without a tag counts as exclusive.
  if (notes.contains(Product::kInclusiveTag)) {
    s.isTaxInclusive = true;
    s.isTaxExclusive = false;
    notes = notes.remove(Product::kInclusiveTag).trimmed();
  } else if (notes.contains(Product::kExclusiveTag)) {
    s.isTaxExclusive = true;
    s.isTaxInclusive = false;
    notes = notes.remove(Product::kExclusiveTag).trimmed();
  } else if (p.taxPercentage > 0) {
    s.isTaxExclusive = true;
    s.isTaxInclusive = false;
  }

  // Shown exactly, so a field saved untouched stores what is stored now.
  s.price = exactNumberText(p.price);
  s.cost = p.costPrice ? exactNumberText(*p.costPrice) : QString();
  s.stock = QString::number(p.stockAvailable);
  s.autoUpdateStock = p.autoUpdateStock;
  s.hasBarcode = p.barcode && !p.barcode->isEmpty();
  s.barcode = p.barcode.value_or(QString());
  s.trackExpiry = p.trackExpiry;
  // The raw text is kept even when it is a plain date, so a save without changes to the expiry
  // stores the same text.
  s.expiryConfigJson = p.expiryDate;
  s.initialStock = p.stockAvailable;
  // Only the JSON form is decoded; for a plain date or unreadable JSON `expiry` keeps its
  // defaults.
  if (s.trackExpiry && p.expiryDate && p.expiryDate->startsWith(QLatin1Char('{'))) {
    if (auto config = ExpiryConfig::fromJsonText(*p.expiryDate)) s.expiry = *config;
  }
  // A tax tag switches tax on even at rate 0.
  s.hasTax = p.taxPercentage > 0 || s.isTaxInclusive || s.isTaxExclusive;
  s.tax = p.taxPercentage > 0 ? exactNumberText(p.taxPercentage) : QString();
  // Taken only after the tags were cut out above, so a product whose notes were nothing but tags
  // opens with notes switched off.
  s.notes = notes;
  s.hasNotes = !notes.isEmpty();
  s.hasModifiers = p.modifiers && !p.modifiers->isEmpty();
  s.hasRecipe = p.recipe && !p.recipe->isEmpty();
  s.hasTags = p.tags && !p.tags->isEmpty();
  s.tags = p.tags.value_or(QString());
  // A generated code leaves the field empty and the switch off; simpleRecord then reuses the
  // stored code.
  s.hasCustomSku = !p.sku.isEmpty() && !isGeneratedSku(p.sku);
  s.sku = isGeneratedSku(p.sku) ? QString() : p.sku;
  s.hasItemOffer = p.comparePrice.value_or(0) > 0;
  s.comparePrice = p.comparePrice ? exactNumberText(*p.comparePrice) : QString();
  s.shortcut = p.shortcut.value_or(QString());
  return s;
}

// The first variant's category decides; without one, or when it is no longer listed, the first
// category is used.
std::optional<Category> initialCategory(const QList<Product>& variants, const QList<Category>& categories) {
  if (categories.isEmpty()) return std::nullopt;
  if (!variants.isEmpty() && variants.first().categoryId) {
    for (const Category& c : categories)
      if (c.id == *variants.first().categoryId) return c;
  }
  return categories.first();
}

// Blank parts and repeats are dropped and the order is kept: "Hot, Cold,,Hot" gives "Hot" and
// "Cold".
QStringList selectedTags(const QString& text) {
  QStringList out;
  for (const QString& part : text.split(QLatin1Char(','))) {
    const QString t = part.trimmed();
    if (!t.isEmpty() && !out.contains(t)) out.append(t);
  }
  return out;
}

// The text is rebuilt from its cleaned list, so even a toggle that changes nothing tidies
// separators and repeats.
QString toggleTag(const QString& text, const QString& name, bool selected) {
  QStringList set = selectedTags(text);
  if (selected) {
    if (!set.contains(name)) set.append(name);
  } else {
    set.removeAll(name);
  }
  return set.join(QStringLiteral(", "));
}

// The record is built from an empty Product, not from a copy of the stored one, so an option that
// is switched off leaves its field unset. A new Product field that must outlive an edit has to be
// carried over here.
Product simpleRecord(const ItemEditorState& s, qint64 nowMs) {
  const Product* first = s.variants.isEmpty() ? nullptr : &s.variants.first();
  Product p;
  p.id = first ? first->id : -1;
  // A typed code comes first, then the stored one, and only a new item gets a generated code.
  // Switching the custom code off therefore keeps the stored code.
  if (s.hasCustomSku && !s.sku.isEmpty()) p.sku = s.sku;
  else if (first) p.sku = first->sku;
  else p.sku = QStringLiteral("ITEM-%1").arg(nowMs);
  p.name = s.name.trimmed();
  if (s.selectedCategory) p.categoryId = s.selectedCategory->id;
  p.price = readDouble(s.price).value_or(0);
  if (s.imageData) p.imageUrl = *s.imageData;
  else p.imageUrl = first && first->id != -1 ? first->imageUrl : QString();
  p.costPrice = readDouble(s.cost);
  p.stockAvailable = readWhole(s.stock);
  p.autoUpdateStock = s.autoUpdateStock;
  if (s.hasBarcode) p.barcode = s.barcode.trimmed();
  p.trackExpiry = s.trackExpiry;
  // This is the text form, so after a change to `expiry` syncExpiryConfig has to run before this
  // function.
  if (s.trackExpiry) p.expiryDate = s.expiryConfigJson;
  const double tax = s.hasTax ? readDouble(s.tax).value_or(0) : 0;
  p.taxPercentage = tax;

  std::optional<QString> notes;
  if (s.hasNotes) {
    QString text = s.notes.trimmed();
    // Tax tags typed into the notes are removed before the switches add theirs; otherwise the text
    // could hold two tags that disagree.
    text.remove(Product::kInclusiveTag);
    text.remove(Product::kExclusiveTag);
    text = text.trimmed();
    if (!text.isEmpty()) notes = text;
  }
  if (s.hasTax) {
    if (s.isTaxInclusive) notes = appendTag(notes, Product::kInclusiveTag);
    else if (s.isTaxExclusive || tax > 0) notes = appendTag(notes, Product::kExclusiveTag);
  }
  if (s.sellMode == kSellByFractionText)
    notes = appendTag(notes, s.fractionTag.isEmpty() ? QStringLiteral("[fraction:true]") : s.fractionTag);
  p.internalNotes = notes;

  if (s.hasModifiers) p.modifiers = QStringLiteral("enabled");
  if (s.hasRecipe) {
    // With several variants the item holds only the marker "enabled"; a single product keeps the
    // recipe it has stored.
    if (s.recipesPerVariant()) p.recipe = QStringLiteral("enabled");
    else if (first) p.recipe = first->recipe;
  }
  if (s.hasTags) p.tags = s.tags.trimmed();
  if (s.hasItemOffer) p.comparePrice = readDouble(s.comparePrice);
  const QString shortcut = s.shortcut.trimmed();
  if (!shortcut.isEmpty()) p.shortcut = shortcut;
  return p;
}

QString advanceSku(const Product& product, const QString& itemName, qint64 nowMs) {
  const QString item = itemName.trimmed();
  const QString sku = product.sku;
  // Provisional codes end in "-new", "-variant" or a dash and the item's name, the last compared
  // without regard to case.
  const bool renew = sku.isEmpty() || sku.endsWith(QLatin1String("-new")) || sku.endsWith(QLatin1String("-variant")) ||
                     sku.toLower().endsWith(QLatin1Char('-') + item.toLower());
  if (!renew) return sku;
  const QString name = product.name.trimmed();
  QString label;
  if (name.compare(item, Qt::CaseInsensitive) == 0) label.clear();
  else if (name.startsWith(item) && name.size() > item.size()) label = name.mid(item.size()).trimmed();
  else label = name;
  label.remove(QRegularExpression(QStringLiteral("\\s")));
  // Only ASCII letters, digits, "_" and "-" remain, so a label in another script becomes empty and
  // the price takes its place.
  label.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")));
  if (label.isEmpty()) label = QStringLiteral("price%1").arg(static_cast<qint64>(std::trunc(product.price)));
  return QStringLiteral("VAR-%1-%2").arg(nowMs).arg(label);
}

// For the item "Cake", "Large" becomes "Cake Large", "Cake Large" stays as it is and a blank name
// becomes "Cake".
QString newVariantName(const QString& productName, const QString& itemName) {
  const QString item = itemName.trimmed();
  const QString name = productName.trimmed();
  if (name.isEmpty() || name.compare(item, Qt::CaseInsensitive) == 0) return item;
  if (productName.startsWith(item)) return productName;
  return item + QLatin1Char(' ') + productName;
}

// The tag is added only when missing, so saving again does not pile up copies. Inclusive is looked
// at first when both are set.
std::optional<QString> advanceNotes(const std::optional<QString>& notes, bool inclusive, bool exclusive) {
  const QString text = notes.value_or(QString());
  if (inclusive) {
    if (!text.contains(Product::kInclusiveTag)) return appendTag(notes, Product::kInclusiveTag);
  } else if (exclusive) {
    if (!text.contains(Product::kExclusiveTag)) return appendTag(notes, Product::kExclusiveTag);
  }
  return notes;
}

namespace {

// A count typed over the one the editor opened with is a movement, kept in the
// stock queue as a sale's is before anything is sent: a save pressed again
// after a lost answer finds it kept (or delivered) and adds nothing twice.
// Answers the count the editor now stands on. Items tracked by expiry move
// their count with the record's own save, which carries the new batch: the
// batch's stamp, kept until the save is answered, tells a press again that
// the first one was stored.
QCoro::Task<qint64> keepRestock(QPointer<ProductsNotifier> products, Product stored, qint64 opened, qint64 typed) {
  if (typed == opened || stored.trackExpiry || !products) co_return opened;
  // The movement is described by the old count in the record and the new one beside it: opened at
  // 10 and typed 15 is 5 units in. `stored` is this function's own copy, so the editor's record is
  // not touched.
  stored.stockAvailable = opened;
  co_await products->updateStock(stored, typed);
  co_return typed;
}

// Both pointers lead into saveItem's own coroutine frame, which waits for this one and so outlives
// it. `s` is changed along the way, and saveItem decides how much of it is kept.
QCoro::Task<bool> saveSimple(QPointer<ProductsNotifier> products, ItemEditorState* s, std::optional<QString>* error) {
  const QDateTime now = Clock::instance().now();
  const qint64 newStock = readWhole(s->stock);
  const bool stored = !s->variants.isEmpty() && s->variants.first().id != -1;
  if (!stored && s->trackExpiry && newStock > 0) {
    // A new tracked item's stock is its first batch; a stored one's batches
    // are settled against the stored record when it is sent.
    s->expiry.addBatch(newStock, now);
    // Must come before simpleRecord, which copies the text form; otherwise the record would be
    // stored without its first batch.
    s->syncExpiryConfig();
  }
  const Product record = simpleRecord(*s, now.toMSecsSinceEpoch());
  bool ok = false;
  if (stored) {
    const qint64 id = s->variants.first().id;
    const qint64 standsOn = co_await keepRestock(products, s->variants.first(), s->initialStock, newStock);
    // Noted before the pointer test, so that a restock already queued is remembered even when the
    // save ends early here.
    s->initialStock = standsOn;
    if (!products) co_return false;
    // The stamp is set on the first attempt only; a retry carries the same one and can be
    // recognised as the same restock.
    if (!s->restocks[id].at.isValid()) s->restocks[id].at = now;
    ok = co_await products->updateProductCounted(id, record, s->initialStock, s->restocks.value(id));
    // Success drops the mark. After a failure it keeps the units that went with the record: a
    // product tracked by expiry, opened at 10 and typed as 15, leaves 5, while an untracked one
    // leaves 0 because its movement went through the queue.
    if (ok) s->restocks.remove(id);
    else s->restocks[id].sent = newStock - s->initialStock;
  } else
    ok = co_await products->createProduct(record);
  if (!products) co_return false;
  *error = products->lastError();
  if (ok && stored) {
    // A second save moves the count only by what is typed after this one.
    for (const Product& p : products->currentProducts()) {
      if (p.id != s->variants.first().id) continue;
      s->variants.first() = p;
      s->initialStock = p.stockAvailable;
      s->stock = QString::number(p.stockAvailable);
      s->expiryConfigJson = p.expiryDate;
      if (p.trackExpiry && p.expiryDate)
        if (auto config = ExpiryConfig::fromJsonText(*p.expiryDate)) s->expiry = *config;
      break;
    }
  }
  co_return ok;
}

// Every code the save writes (the item's own field in simple mode, each
// variant's in advance mode) must be on no product outside the save and only
// once within it: a scan would otherwise find two products.
bool itemBarcodeTaken(const ItemEditorState& state, const QList<Product>& stored) {
  QList<std::pair<QString, qint64>> codes;  // code, product id (-1: new)
  const qint64 ownId = state.variants.isEmpty() ? -1 : state.variants.first().id;
  const QString own = state.hasBarcode && !state.isAdvanceMode ? state.barcode.trimmed() : QString();
  if (!own.isEmpty()) codes.append({own, ownId});
  // Products in this set are being overwritten, so the codes they hold in the stored list do not
  // count against the new ones.
  QSet<qint64> saving{ownId};
  if (state.isAdvanceMode) {
    for (const Product& v : state.variants) {
      if (v.id > 0) saving.insert(v.id);
      const QString code = v.barcode.value_or(QString()).trimmed();
      if (!code.isEmpty()) codes.append({code, v.id});
    }
  }
  for (qsizetype i = 0; i < codes.size(); ++i) {
    // Each code is compared with the earlier ones of this save and then with the stored products.
    // New variants share the id -1, so equal ids do not prove it is the same product, and a repeat
    // there counts as taken.
    const auto& [code, id] = codes[i];
    for (qsizetype j = 0; j < i; ++j)
      if (codes[j].first == code && (codes[j].second != id || id <= 0)) return true;
    for (const Product& p : stored)
      if (p.barcode && p.barcode->trimmed() == code && p.id != id && !saving.contains(p.id)) return true;
  }
  return false;
}

// Tells whether the save would write any code at all, by the same rules itemBarcodeTaken collects
// them; saveItem needs this when there is no list to check against.
bool savesACode(const ItemEditorState& state) {
  if (!state.isAdvanceMode) return state.hasBarcode && !state.barcode.trimmed().isEmpty();
  return std::any_of(state.variants.begin(), state.variants.end(),
                     [](const Product& v) { return !v.barcode.value_or(QString()).trimmed().isEmpty(); });
}

// Works in three steps: products dropped in the editor are deleted, new variants are created one
// at a time, and stored ones are updated in one call. A variant that fails does not stop the rest;
// it is described in `debugTexts` and makes the result false.
QCoro::Task<bool> saveAdvance(QPointer<ProductsNotifier> products, ItemEditorState* s, QList<Product> given,
                              std::optional<QString>* error, QList<FilledText>* debugTexts) {
  QList<qint64> kept;
  for (const Product& p : s->variants)
    if (p.id > 0) kept.append(p.id);
  // `given` is what the editor was opened with, so a stored id missing from the variants was
  // removed by the user.
  for (const Product& p : given) {
    if (p.id > 0 && !kept.contains(p.id)) {
      co_await products->deleteProduct(p.id);
      if (!products) co_return false;
    }
  }

  const QString item = s->name.trimmed();
  const Product* first = s->variants.isEmpty() ? nullptr : &s->variants.first();
  // What is needed of the first variant is copied out here, because the loop below replaces
  // entries of the list `first` points into.
  const double fallbackTax =
      first && first->taxPercentage > 0 ? first->taxPercentage : readDouble(s->tax).value_or(0);
  const QString firstNotes = first ? first->internalNotes.value_or(QString()) : QString();
  // A tag on the first variant sets the mode for the whole item, even when the form's own switch
  // is off.
  const bool inclusive = s->isTaxInclusive || firstNotes.contains(Product::kInclusiveTag);
  const bool exclusive = s->isTaxExclusive || firstNotes.contains(Product::kExclusiveTag);
  const std::optional<qint64> categoryId =
      s->selectedCategory ? std::optional<qint64>(s->selectedCategory->id) : std::nullopt;
  const QString shortcut = s->shortcut.trimmed();

  bool allOk = true;
  // Reads the message from `error`, so that has to be set from lastError before this is called.
  const auto failed = [&](const Product& v, bool isNew) {
    allOk = false;
    const QString err = error->value_or(QString());
    // Words with values, so the record reads in the shown language.
    if (isNew) {
      debugTexts->append(FilledText{
          s->imageData ? QStringLiteral("Failed on Variant: %1\n\nSKU: %2\nName Sent: %3\nCategory ID: %4\nPrice: %5\n"
                                        "Image URL: has image\nCost Price: %6\nStock: %7\nTax: %8\nError: %9")
                       : QStringLiteral("Failed on Variant: %1\n\nSKU: %2\nName Sent: %3\nCategory ID: %4\nPrice: %5\n"
                                        "Image URL: empty\nCost Price: %6\nStock: %7\nTax: %8\nError: %9"),
          {v.name, v.sku, v.name.startsWith(item) ? v.name : item + QLatin1Char(' ') + v.name,
           categoryId ? QString::number(*categoryId) : QStringLiteral("null"), QString::number(v.price),
           numberOrNull(v.costPrice), QString::number(v.stockAvailable), QString::number(v.taxPercentage), err}});
    } else {
      debugTexts->append(FilledText{QStringLiteral("Failed on Update Variant: %1\n\nID: %2\nSKU: %3\nError: %4"),
                                    {v.name, QString::number(v.id), v.sku, err}});
    }
  };
  // New variants are created one by one; the stored ones are sent together,
  // on one read of the back end's products.
  QList<ProductsNotifier::CountedEdit> edits;
  // Skipped and newly created variants leave gaps, so this maps a position in `edits` back to its
  // position in the variants.
  QList<qsizetype> editedAt;
  for (qsizetype i = 0; i < s->variants.size(); ++i) {
    // A copy, because the entry in the list may be replaced while its old values are still needed.
    const Product v = s->variants.at(i);
    const bool isNew = v.id == -1;
    // A new row with neither a name nor a price was never filled in; it is passed over and does
    // not count as a failure.
    if (isNew && v.name.trimmed().isEmpty() && !(v.price > 0)) continue;
    Product record = v;
    record.sku = advanceSku(v, item, Clock::instance().nowMs());
    record.categoryId = categoryId;
    // A picked image goes to every variant; without one a stored variant keeps its own.
    record.imageUrl = s->imageData ? *s->imageData : (isNew ? QString() : v.imageUrl);
    // A variant's own rate wins; one at 0 takes the rate of the first variant or, failing that,
    // the form's.
    record.taxPercentage = v.taxPercentage > 0 ? v.taxPercentage : fallbackTax;
    record.internalNotes = advanceNotes(v.internalNotes, inclusive, exclusive);
    record.shortcut = shortcut.isEmpty() ? std::nullopt : std::optional<QString>(shortcut);
    record.itemOffer.reset();
    if (isNew) {
      // Only new variants get the item's name put in front; stored ones keep the name they carry.
      record.name = newVariantName(v.name, item);
      const bool ok = co_await products->createProduct(record);
      if (!products) co_return false;
      *error = products->lastError();
      if (!ok) {
        failed(v, true);
        continue;
      }
      // Keep the stored product in its place, so a second save after a
      // failure elsewhere updates it instead of creating it again.
      for (const Product& stored : products->currentProducts()) {
        // createProduct answers only whether it worked, so the stored product and its id are found
        // by the code and name just sent.
        if (stored.sku == record.sku && stored.name == record.name) {
          s->variants[i] = stored;
          break;
        }
      }
      continue;
    }
    std::optional<Product> opened;
    for (const Product& g : given)
      if (g.id == v.id) opened = g;
    // The count to start from is the one remembered by the editor, else that of the product it was
    // given, else the variant's own, which means no movement.
    const qint64 standsOn = co_await keepRestock(products, v, s->openedStock.value(v.id, opened ? opened->stockAvailable : v.stockAvailable),
                                                 v.stockAvailable);
    s->openedStock.insert(v.id, standsOn);
    if (!products) co_return false;
    if (!s->restocks[v.id].at.isValid()) s->restocks[v.id].at = Clock::instance().now();
    ProductsNotifier::CountedEdit edit;
    edit.id = v.id;
    edit.fields = record;
    edit.openedStock = standsOn;
    edit.mark = s->restocks.value(v.id);
    edit.opened = opened;
    edits.append(std::move(edit));
    editedAt.append(i);
  }
  if (edits.isEmpty()) co_return allOk;
  const QList<bool> done = co_await products->updateProductsCounted(edits);
  if (!products) co_return false;
  *error = products->lastError();
  for (qsizetype k = 0; k < edits.size(); ++k) {
    const Product v = s->variants.at(editedAt[k]);
    // A missing answer reads as false, so a list shorter than `edits` counts as a failure for the
    // rest.
    if (done.value(k)) {
      // The typed count is the new starting point, so saving again without a change moves nothing.
      s->openedStock.insert(v.id, v.stockAvailable);
      s->restocks.remove(v.id);
      continue;
    }
    s->restocks[v.id].sent = v.stockAvailable - s->openedStock.value(v.id);
    failed(v, false);
  }
  co_return allOk;
}

}  // namespace

// Reports the first field that cannot be read, with its label in front. Blank fields pass and are
// read as 0 or unset later.
std::optional<QString> typedNumberError(const ItemEditorState& s) {
  struct Field {
    const QString* text;
    bool used;
    const char* label;
    const char* name;
    AmountLimits limits;
  };
  // A price read as 0 from "1,000" or a stock of -5 would be stored silently.
  const Field fields[] = {
      {&s.price, true, "Price", "the price", {}},
      {&s.cost, true, "Cost", "the cost price", {}},
      {&s.tax, s.hasTax, "Tax", "the tax percentage", {3, 2}},
      {&s.stock, true, "Stock", "the stock", {9, 0}},
      {&s.comparePrice, s.hasItemOffer, "Offer", "the offer", {}},
  };
  for (const Field& f : fields) {
    // Text left in a field whose switch is off is not saved and must not block the save.
    if (!f.used) continue;
    const TypedAmount read = readTypedAmount(*f.text, QString::fromUtf8(f.name), f.limits);
    if (read.empty || read.ok()) continue;
    return QString::fromUtf8(f.label) + QStringLiteral(": ") + read.error;
  }
  return std::nullopt;
}

// Tests run from name to numbers to barcodes, and nothing is written until they pass. State and
// products are taken by value, because the caller's objects may change or vanish while the
// coroutine waits.
QCoro::Task<ItemSaveOutcome> saveItem(QPointer<ProductsNotifier> products, ItemEditorState state,
                                      QList<Product> given) {
  ItemSaveOutcome out;
  // An early return hands the editor back exactly the state it passed in.
  out.state = state;
  if (state.name.trimmed().isEmpty()) {
    out.result = ItemSaveOutcome::Result::EmptyName;
    co_return out;
  }
  if (!state.isAdvanceMode) {
    if (auto bad = typedNumberError(state)) {
      out.result = ItemSaveOutcome::Result::BadInput;
      out.error = bad;
      co_return out;
    }
  }
  if (products) {
    // A reload keeps the list it replaces on show: that list, not an empty
    // one, is what a code is checked against. With no list at all a code
    // cannot be checked, and is not taken as free.
    const std::optional<QList<Product>>& shown = products->state().valueOrNull();
    if (!shown && savesACode(state)) {
      out.error = kItemsUnreadForCodes;
      co_return out;
    }
    if (itemBarcodeTaken(state, shown.value_or(QList<Product>{}))) {
      out.result = ItemSaveOutcome::Result::BarcodeTaken;
      co_return out;
    }
  }
  if (!products) co_return out;
  // Saving works on a copy, so a failed simple save can drop the batch and other changes made on
  // the way.
  ItemEditorState working = state;
  bool ok = false;
  if (working.isAdvanceMode) {
    ok = co_await saveAdvance(products, &working, given, &out.error, &out.debugTexts);
    // Kept even after a failure: variants already created now carry their stored ids, and a retry
    // updates them instead of creating them twice.
    out.state = working;
  } else {
    ok = co_await saveSimple(products, &working, &out.error);
    // A failed save leaves the batch out again: the next attempt adds it once.
    if (ok) out.state = working;
    // A restock already kept in the stock queue stays kept: the next attempt
    // must not add it again.
    else {
      out.state.initialStock = working.initialStock;
      out.state.restocks = working.restocks;
    }
  }
  out.result = ok ? ItemSaveOutcome::Result::Saved : ItemSaveOutcome::Result::Failed;
  co_return out;
}

// A failed delete does not stop the loop, so later variants are still tried; `lastError` ends up
// with the last failure and `ok` stays false.
QCoro::Task<ItemDeleteOutcome> deleteItemProducts(QPointer<ProductsNotifier> products, QList<Product> variants) {
  ItemDeleteOutcome out;
  for (const Product& p : variants) {
    // Variants never stored have nothing to delete and do not count as deleted.
    if (p.id <= 0) continue;
    if (!products) {
      out.ok = false;
      co_return out;
    }
    const std::optional<QString> err = co_await products->deleteProduct(p.id);
    if (err) {
      out.ok = false;
      out.lastError = *err;
    } else {
      ++out.deleted;
    }
  }
  if (out.ok && out.deleted == 0) {
    // Nothing of the item is stored: telling the shop it was deleted would be untrue.
    out.ok = false;
    out.lastError = QStringLiteral("nothing of this item is stored");
  }
  co_return out;
}

}  // namespace tallimor
