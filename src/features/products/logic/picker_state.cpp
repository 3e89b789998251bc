/*
 * Keeps the item picker's shown list and carries out what taps and keys ask of the cart. A change
 * in a watched provider runs rebuild, which takes the grouped products, narrows them by letter or
 * category and then by the search text, and hands the result to the list model. The shown tiles
 * are raw pointers into a shared grouping that the state holds on to. Key triggers arrive as
 * provider changes and run from the event loop, if this picker is active by then. A tile and its
 * cart line are matched by the final name and product of the shown variant, and changes to the
 * cart pass one permission check first.
 */
#include "features/products/logic/picker_state.h"

#include "core/platform/clock.h"
#include "core/providers/permissions_provider.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_watch.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/scan_providers.h"
#include "features/counter/utils/daily_product_helper.h"
#include "features/orders/providers/orders_provider.h"
#include "features/products/logic/picker_search.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/item_search_providers.h"
#include "features/products/providers/products_provider.h"
#include "features/shell/services/barcode_wedge.h"

#include <QPointer>
#include <QTimer>

namespace tallimor {

// --- model ------------------------------------------------------------------

int PickerItemsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

// A row outside the list gives an empty QVariant, since item() returns null for it.
QVariant PickerItemsModel::data(const QModelIndex& index, int role) const {
  const PickerItem* it = item(index.row());
  if (!it) return {};
  if (role == Qt::DisplayRole) return it->name;
  // The pointer travels untyped, so a reader has to cast it back to const PickerItem*. It points
  // into the state's grouping and must not be kept past the next rebuild.
  if (role == kItemRole) return QVariant::fromValue(static_cast<const void*>(it));
  return {};
}

// Lists are compared by pointer, not by content: the same items in the same order count as
// unchanged and keep the view's layout.
void PickerItemsModel::setItems(QList<const PickerItem*> items) {
  // The same tiles with new counts on them (a sale): a reset would make the
  // view lay out the whole catalogue again.
  if (items == items_) {
    repaintAll();
    return;
  }
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
}

void PickerItemsModel::repaintAll() {
  // One range covers all rows. The emptiness check matters because an empty list would give a last
  // row of -1.
  if (!items_.isEmpty()) emit dataChanged(index(0), index(int(items_.size()) - 1));
}

// --- state ------------------------------------------------------------------

const Provider<PickerCatalogue> pickerCatalogueProvider{
    QStringLiteral("pickerCatalogueProvider"), [](ProviderContainer&) { return std::make_shared<PickerCatalogue>(); }};

// Sets up all subscriptions with this object as their context, then builds the first list.
// Products, categories, search text and view mode decide which items are shown, so they rebuild.
PickerState::PickerState(ProviderContainer& ref, QObject* parent)
    : QObject(parent), ref_(ref), catalogue_(ref.readShared(pickerCatalogueProvider)) {
  const auto again = [this] { rebuild(); };
  watch(ref_, productsProvider, this, again);
  watch(ref_, categoriesProvider, this, again);
  watch(ref_, itemSearchQueryProvider, this, again);
  watch(ref_, productViewModeProvider, this, again);
  const auto redraw = [this] {
    model_.repaintAll();
    emit repaint();
  };
  // The cart and the highlight change how tiles look but not which are shown, so a redraw is
  // enough.
  watch(ref_, cartProvider, this, redraw);
  watch(ref_, itemSelectedIndexProvider, this, redraw);
  listen(ref_, itemSearchUpTriggerProvider, this,
         [this](int prev, int next) { onTrigger(prev, next, &PickerState::modifyUp); });
  listen(ref_, itemSearchDownTriggerProvider, this,
         [this](int prev, int next) { onTrigger(prev, next, &PickerState::modifyDown); });
  listen(ref_, itemSearchDeleteTriggerProvider, this,
         [this](int prev, int next) { onTrigger(prev, next, &PickerState::deleteHighlighted); });
  listen(ref_, itemSearchEnterTriggerProvider, this, [this](bool prev, bool next) {
    // Only the step from false to true counts, so enterAction must set the trigger back to false
    // for the next Enter to be noticed. The timer is bound to this object and dies with it.
    if (next && !prev) QTimer::singleShot(0, this, [this] { if (isActive()) enterAction(); });
  });
  rebuild();
}

PickerState::~PickerState() = default;

// A picker that was given no test counts as active.
bool PickerState::isActive() const { return !active_ || active_(); }

// The triggers are counters: a step from 3 to 4 runs the action, a reset from 4 to 0 does not.
// Whether the picker is active is asked when the timer fires, not when the key came.
void PickerState::onTrigger(int previous, int next, void (PickerState::*action)()) {
  if (next <= previous) return;
  QTimer::singleShot(0, this, [this, action] {
    if (isActive()) (this->*action)();
  });
}

ProductViewMode PickerState::viewMode() const { return ref_.read(productViewModeProvider).state(); }

QList<Category> PickerState::categories() const { return ref_.read(categoriesProvider).currentCategories(); }

QString PickerState::currency() const { return activeCurrencySymbol; }

QStringList PickerState::categoryNames() const {
  QStringList names;
  for (const Category& c : categories()) names.append(c.name);
  return names;
}

// The letter is stored even in category view, where the filter text stays the same and the rebuild
// reuses the narrowed list.
void PickerState::filterByLetter(const QString& letter) {
  letter_ = letter;
  rebuild();
}

void PickerState::filterByCategory(const QString& category) {
  category_ = category;
  rebuild();
}

// Works in two stages, so that a keystroke repeats only the second: the letter or category list is
// kept, and the search runs over it.
void PickerState::rebuild() {
  const ProductsNotifier& store = ref_.read(productsProvider);
  const std::shared_ptr<const QList<PickerItem>> items =
      catalogue_->grouped(store.currentProducts(), categories(), currency(), store.revision());
  const bool byCategoryView = viewMode() == ProductViewMode::category;
  // The prefix keeps a category named "A" ("c:A") apart from the letter A ("l:A"), so switching
  // the view narrows afresh.
  const QString filter = byCategoryView ? QStringLiteral("c:") + category_ : QStringLiteral("l:") + letter_;
  if (filteredFrom_ != items || filteredBy_ != filter) {
    filtered_ = byCategoryView ? byCategory(*items, category_) : byLetter(*items, letter_);
    // Made with the grouping, whose time it adds to, rather than on the first keystroke.
    if (filteredFrom_ != items) searchIndex_ = std::make_shared<const PickerSearchIndex>(*items);
    // Holding the grouping keeps the pointers in filtered_ and in the model valid after the
    // catalogue has moved on to a newer one.
    filteredFrom_ = items;
    filteredBy_ = filter;
  }
  const QString search = pickerSearchText(ref_.read(itemSearchQueryProvider).state());
  // The search may also switch shown variants in choice_. If the list itself comes out the same,
  // setItems still repaints, so the new variant appears on its tile.
  model_.setItems(search.isEmpty() ? filtered_ : searched(filtered_, search, choice_, searchIndex_.get()));
  emit rebuilt();
  // Several rebuilds in one turn of the event loop share a single upkeep. It waits for the loop
  // because it writes to a provider, while rebuild itself may be running inside a provider's
  // notification.
  if (!upkeepQueued_) {
    upkeepQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      upkeepQueued_ = false;
      upkeepHighlight();
    });
  }
}

// Fits the highlight to the list as it is when the timer fires. Without a search there is none
// (-1), which is what lets the arrows act on the last line and Enter ask for the receipt.
void PickerState::upkeepHighlight() {
  auto& index = ref_.read(itemSelectedIndexProvider);
  const bool searching = !pickerSearchText(ref_.read(itemSearchQueryProvider).state()).isEmpty();
  const int count = int(shown().size());
  if (!searching) {
    if (index.state() >= 0) index.setState(-1);
  } else if (count == 1) {
    // A single result is highlighted at once, so Enter takes it without an arrow key.
    if (index.state() != 0) index.setState(0);
  } else if (index.state() >= count) {
    // With 3 results a highlight of 5 is dropped, while one of 2 stays where it is.
    index.setState(-1);
  }
}

// The choice is looked up by item name rather than by pointer, so it carries over to the items of
// a new grouping.
int PickerState::shownVariant(const PickerItem& item) const {
  return choice_.shown(item.name, int(item.variants.size()));
}

QString PickerState::shownFinalName(const PickerItem& item) const {
  return buildFinalItemName(item.name, item.variants[shownVariant(item)], currency());
}

// Relies on variants and products running in parallel: the same index names a variant and its
// product.
const Product& PickerState::shownProduct(const PickerItem& item) const { return item.products[shownVariant(item)]; }

void PickerState::chooseVariant(const QString& itemName, int index) {
  choice_.set(itemName, index);
  model_.repaintAll();
  emit repaint();
}

// Counts the line of the shown variant alone; switching the tile from "1kg" to "500g" changes the
// number it shows.
qint64 PickerState::cartQuantity(const PickerItem& item) const {
  const QList<CartItem>& cart = ref_.read(cartProvider).state();
  const int at = variantLine(cart, shownFinalName(item), shownProduct(item), categories());
  return at >= 0 ? cart[at].quantity : 0;
}

bool PickerState::isHighlighted(int row) const {
  const int index = ref_.read(itemSelectedIndexProvider).state();
  const int count = int(shown().size());
  // The highlight wraps round the list: index 7 among 3 items marks row 1. highlighted() uses the
  // same rule, so the row drawn is the row acted on; the count is tested first to avoid a division
  // by zero.
  return index >= 0 && count > 0 && row == index % count;
}

// Marks belong to the final name, so a tile shown with another variant looks unmarked while the
// first variant's mark remains.
bool PickerState::isMarked(const PickerItem& item) const {
  const QString name = shownFinalName(item);
  for (const auto& entry : selection_) {
    if (entry.first == name) return true;
  }
  return false;
}

bool PickerState::cartHasLines() const { return !ref_.read(cartProvider).state().isEmpty(); }

// The item and product are pointers into the current grouping. Callers that change the cart or the
// search and go on using the product copy it first.
std::optional<PickerState::Highlighted> PickerState::highlighted() const {
  const int index = ref_.read(itemSelectedIndexProvider).state();
  const int count = int(shown().size());
  if (index < 0 || count == 0) return std::nullopt;
  const PickerItem* item = shown()[index % count];
  return Highlighted{item, shownFinalName(*item), &shownProduct(*item)};
}

// The highlight goes before the text, so the rebuild set off by the text change finds no old
// highlight.
void PickerState::clearSearch() {
  ref_.read(itemSelectedIndexProvider).setState(-1);
  ref_.read(itemSearchQueryProvider).setState(QString());
}

// A role let into the items to keep the catalogue sees the same tiles, keys
// and sheets as the counter; none of them may change a bill the counter would
// refuse it.
CartNotifier* PickerState::billToChange() {
  const bool may = checkPermission(ref_, QStringLiteral("pos_billing"),
                                   [this](const QString& message) { emit refused(message); });
  return may ? &ref_.read(cartProvider) : nullptr;
}

// With no sheet opener set, nothing happens and the permission is not even asked, so no refusal is
// shown.
void PickerState::openSheetOn(const PickerItem& item, const QString& finalName) {
  if (openSheet_ && billToChange()) openSheet_(item, finalName);
}

// An ordinary product goes straight into the cart. A daily one needs a morning or evening session
// first, decided from the cart, the orders and the clock, or else asked for; its line may thus be
// added after this call has returned.
void PickerState::addOrPromptProduct(const QString& displayName, const Product& product, qint64 quantity,
                                     double listPrice, double price) {
  CartNotifier* bill = billToChange();
  if (!bill) return;
  const QList<Category> cats = categories();
  if (!isDailyProduct(product, cats)) {
    bill->addItem(pickedLine(displayName, product, quantity, listPrice, price));
    clearSearch();
    return;
  }
  const QString base = daily::getBaseItemName(displayName);
  const auto& orders = ref_.read(ordersProvider).state();
  // Orders that have not loaded count as none, leaving the decision to the cart and the time.
  const DailyDecision decision = decideDailySession(base, bill->state(), orders.hasData() ? orders.value() : QList<OrderModel>(),
                                                    Clock::instance().now());
  // The session's question may be answered after the till changed hands.
  const auto add = [this, displayName, product, quantity, listPrice, price](const QString& session) {
    if (CartNotifier* bill = billToChange())
      bill->addItem(dailyLine(displayName, session, product, quantity, listPrice, price));
  };
  if (decision == DailyDecision::Morning) return add(daily::kMorning);
  if (decision == DailyDecision::Evening) return add(daily::kEvening);
  // An undecided session with no way to ask adds nothing.
  if (!askSession_) return;
  QPointer<PickerState> self(this);
  askSession_(decision, base, [self, add](std::optional<QString> answer) {
    // The picker may be destroyed while the question is open. As add uses a plain this, self has
    // to be tested before it is called.
    if (!self || !answer) return;
    // Any other answer, "cancel" among them, adds nothing.
    if (*answer == QLatin1String("evening")) add(daily::kEvening);
    else if (*answer == QLatin1String("morning")) add(daily::kMorning);
  });
}

// A second call with the same final name takes the mark away. Two variants of one item have
// different names and can both be marked.
void PickerState::toggleItemSelection(const QString& finalName, const Product& product) {
  const auto at = std::find_if(selection_.begin(), selection_.end(), [&](const auto& e) { return e.first == finalName; });
  if (at != selection_.end()) {
    selection_.erase(at);
  } else {
    const PricedVariant v = priceVariant(finalName, product);
    selection_.append({finalName, Selected{product, v.displayName, v.price, v.listPrice}});
  }
  model_.repaintAll();
  emit repaint();
}

void PickerState::moveSelectedToCart() {
  // The permission is asked before the marks are taken, so a refused role keeps its selection.
  if (selection_.isEmpty() || !billToChange()) return;
  // The marks are emptied before the first add, so redraws caused by the adds already show the
  // tiles unmarked, and moving still has the count for the signal at the end.
  const auto moving = std::exchange(selection_, {});
  for (const auto& [name, s] : moving) addOrPromptProduct(s.name, s.product, 1, s.listPrice, s.price);
  clearSearch();
  ref_.read(bottomNavIndexProvider).setState(kCounterPage);
  model_.repaintAll();
  emit repaint();
  emit movedToCounter(int(moving.size()));
}

bool PickerState::enterMovesSelection() {
  if (selection_.isEmpty() || !isActive()) return false;
  // A refused move also returns true, so the caller treats this Enter as used; the marks stay.
  if (!billToChange()) return true;
  moveSelectedToCart();
  ref_.read(bottomNavIndexProvider).setState(kCounterPage);
  return true;
}

// Looks for the line before asking the permission, so a tile with nothing in the cart gives no
// refusal.
void PickerState::takeBackOne(const PickerItem& item) {
  const QList<CartItem>& lines = ref_.read(cartProvider).state();
  const int at = variantLine(lines, shownFinalName(item), shownProduct(item), categories());
  if (at < 0 || lines[at].quantity <= 0) return;
  // The id is copied because lines refers to the cart's own state, which the decrease changes.
  const QString id = lines[at].id;
  if (CartNotifier* bill = billToChange()) bill->decreaseQuantity(id);
}

// The view decides what a tap means: list opens the quantity sheet, category toggles a mark, grid
// adds one.
void PickerState::tapTile(const PickerItem& item) {
  const QString name = shownFinalName(item);
  const Product& product = shownProduct(item);
  switch (viewMode()) {
    case ProductViewMode::list:
      openSheetOn(item, name);
      return;
    case ProductViewMode::category: toggleItemSelection(name, product); return;
    case ProductViewMode::grid: {
      const PricedVariant v = priceVariant(name, product);
      addOrPromptProduct(v.displayName, product, 1, v.listPrice, v.price);
      return;
    }
  }
}

void PickerState::pickVariant(const PickerItem& item, int index, bool remember) {
  if (index < 0 || index >= item.variants.size()) return;
  // Copies: choosing may regroup nothing, but adding clears the search, which
  // rebuilds the shown list the caller's item came from.
  const PickerItem picked = item;
  if (remember) chooseVariant(picked.name, index);
  const QString name = buildFinalItemName(picked.name, picked.variants[index], currency());
  const Product& product = picked.products[index];
  // Weighed products go to the sheet in all views, category view included, as they need a weight
  // before they have a price.
  if (product.isFraction()) {
    openSheetOn(picked, name);
    return;
  }
  const PricedVariant v = priceVariant(name, product);
  if (viewMode() == ProductViewMode::category) {
    toggleItemSelection(name, product);
    return;
  }
  addOrPromptProduct(v.displayName, product, 1, v.listPrice, v.price);
  if (remember) emit variantAdded(v.displayName, v.price);
}

// Moves the highlighted variant's line by change, or starts one. A weighed product is left alone,
// and so is a search with no highlight.
void PickerState::modifyHighlightedQuantity(int change) {
  const auto h = highlighted();
  // Nothing typed, nothing highlighted: the arrows act on the line added
  // last, as the hint under the search promises.
  if (!h && pickerSearchText(ref_.read(itemSearchQueryProvider).state()).isEmpty()) return modifyLastLine(change);
  if (!h || h->product->isFraction()) return;
  const Product product = *h->product;
  const PricedVariant v = priceVariant(h->finalName, product);
  const QList<CartItem>& lines = ref_.read(cartProvider).state();
  const int at = variantLine(lines, h->finalName, product, categories());
  if (at < 0) {
    // Up on a product that is not in the cart adds it; down has nothing to take away.
    if (change > 0) addOrPromptProduct(v.displayName, product, change, v.listPrice, v.price);
    return;
  }
  stepLine(lines[at], change);
}

void PickerState::modifyLastLine(int change) {
  const QList<CartItem>& lines = ref_.read(cartProvider).state();
  if (lines.isEmpty()) return;
  // A new line lands at the top of the cart: that is the one just added.
  const CartItem line = lines.first();
  // A weighed line is changed by weighing again, not by steps of one.
  if (line.internalNotes && line.internalNotes->contains(Product::kFractionTag)) return;
  stepLine(line, change);
}

// Takes the line by value, as the caller's reference points into the cart being changed. A
// quantity of 1 stepped by -1 reaches 0, and the line is removed instead of being kept at zero.
void PickerState::stepLine(CartItem line, int change) {
  CartNotifier* bill = billToChange();
  if (!bill) return;
  if (line.quantity + change > 0) bill->setItemQuantity(line.id, line, line.quantity + change);
  else bill->removeItem(line.id);
}

void PickerState::deleteHighlighted() {
  const auto h = highlighted();
  if (!h) return;
  const QList<CartItem>& lines = ref_.read(cartProvider).state();
  const int at = variantLine(lines, h->finalName, *h->product, categories());
  if (at < 0) return;
  const QString id = lines[at].id;
  if (CartNotifier* bill = billToChange()) bill->removeItem(id);
}

// Tries the meanings of Enter in order: marks move to the cart, a search takes its single result,
// no search asks for the receipt, and a highlighted item is added or opened.
void PickerState::enterAction() {
  ref_.read(itemSearchEnterTriggerProvider).setState(false);
  // The reset above comes first, so an Enter dropped here for following a scan does not block the
  // next one.
  if (BarcodeWedge::guarded(Clock::instance().monotonicMs(), ref_.read(lastBarcodeScanTimeProvider).state())) return;
  if (!selection_.isEmpty()) {
    moveSelectedToCart();
    return;
  }
  const QString query = ref_.read(itemSearchQueryProvider).state().trimmed();
  if (ref_.read(itemSelectedIndexProvider).state() < 0 && !query.isEmpty()) {
    // A typed search is never a request to pay: one result is taken, several
    // stay on show to be picked, and only nothing at all is an error.
    if (shown().isEmpty()) emit nothingMatches(query);
    if (shown().size() != 1) return;
    ref_.read(itemSelectedIndexProvider).setState(0);
  }
  // Reached without a highlight only when the search is empty, since the block above has dealt
  // with typed text.
  if (ref_.read(itemSelectedIndexProvider).state() < 0) {
    ref_.read(bottomNavIndexProvider).setState(kCounterPage);
    ref_.read(triggerReceiptProvider).setState(true);
    return;
  }
  const auto h = highlighted();
  if (!h) return;
  if (h->product->isFraction()) {
    openSheetOn(*h->item, h->finalName);
    return;
  }
  const Product product = *h->product;
  const PricedVariant v = priceVariant(h->finalName, product);
  // A variant already in the cart is not added again; Enter then just leads to the counter and
  // clears the search.
  if (variantLine(ref_.read(cartProvider).state(), h->finalName, product, categories()) < 0)
    addOrPromptProduct(v.displayName, product, 1, v.listPrice, v.price);
  ref_.read(bottomNavIndexProvider).setState(kCounterPage);
  clearSearch();
}

}  // namespace tallimor
