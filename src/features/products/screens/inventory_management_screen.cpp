/*
 * Builds a three-tab page for looking through stock items, ordering and deleting categories, and
 * adding or deleting modifiers. What it shows comes from the product, category, modifier and tag
 * providers: the constructor lays out the widgets, registers watches, then draws once from
 * whatever the providers already hold. Items go through two stages, first grouped from the product
 * list, then narrowed by stock filter, tags and search text into the model, so a filter change
 * never groups again. Edits go to the notifiers, and the rows change when a watch fires, not in
 * the click handler. Dialogs and sheets are coroutines that may outlast the widgets they started
 * from, so they hold guarded pointers across a wait.
 */
#include "features/products/screens/inventory_management_screen.h"

#include "core/widgets/shown_texts.h"
#include "features/products/screens/manage_item_screen.h"

#include "core/network/api_constants.h"
#include "core/platform/clock.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/card.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/navigator.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/snack_bar.h"
#include "features/products/dialogs/item_pickers.h"
#include "features/products/logic/add_item.h"
#include "core/network/whole_list.h"
#include "features/products/providers/catalogue_sync.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/modifiers_provider.h"
#include "features/products/providers/products_provider.h"
#include "features/products/screens/add_item_screen.h"
#include "features/products/screens/catalogue_widgets.h"
#include "features/products/screens/edit_category_screen.h"
#include "features/products/providers/pending_stock_updates.h"
#include "features/products/widgets/inventory_item_list.h"
#include "core/network/sync_service.h"
#include "core/widgets/not_delivered_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// One builder for the whole process, empty until setItemEditorBuilder fills it. It sits in a
// function-local static, so it is constructed on first use, whichever caller comes first.
InventoryManagementScreen::ItemEditorBuilder& editorBuilder() {
  static InventoryManagementScreen::ItemEditorBuilder builder;
  return builder;
}

// Empties a column whose entries are plain widgets. The widgets go through deleteLater because a
// rebuild can start inside the click of a button on one of these very rows; deleting that button
// at once would pull it away under its own signal. The layout item does not own the widget, so it
// is deleted separately and immediately.
void clearColumn(QVBoxLayout* column) {
  while (column->count() > 0) {
    QLayoutItem* item = column->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
}

// The scroll area takes ownership of the inner widget through setWidget, which is why callers may
// create that widget without a parent. Being resizable, it stretches the inner widget to the
// viewport's width.
QScrollArea* scrolled(QWidget* inner, QWidget* parent) {
  auto* s = new QScrollArea(parent);
  s->setWidgetResizable(true);
  s->setFrameShape(QFrame::NoFrame);
  s->setWidget(inner);
  return s;
}

QLabel* centred(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setAlignment(Qt::AlignCenter);
  l->setStyleSheet(QStringLiteral("color:#757575;padding:24px;"));
  return l;
}

QString chipStyle(bool on) {
  return on ? QStringLiteral("QPushButton{background:#212121;color:white;font-weight:bold;border-radius:14px;padding:4px 12px;}")
            : QStringLiteral("QPushButton{background:white;color:#424242;border:1px solid #bdbdbd;border-radius:14px;padding:4px 12px;}");
}

// Styles a borderless icon button in the given colour. The disabled rule is what greys out the up
// and down arrows at the ends of the category list.
void rowIcon(QToolButton* b, const char* colour) {
  b->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;color:%1;font-size:18px;padding:2px 6px;}"
                                  "QToolButton:disabled{color:#d0d0d0;}")
                       .arg(QLatin1String(colour)));
}

// Room under the last row so that the floating button covers none.
constexpr int kBottomRoom = 88;

// A tab's centred message line (loading, error, empty) over its scrolled list;
// answers the column the rows go into.
QVBoxLayout* addListArea(QVBoxLayout* pageColumn, QWidget* page, QLabel** state, const QString& stateName) {
  *state = centred(QString(), page);
  (*state)->setObjectName(stateName);
  // Message and list share the height equally while both are visible. Hiding the message hands the
  // whole height to the list.
  pageColumn->addWidget(*state, 1);
  auto* inner = new QWidget;
  auto* innerCol = new QVBoxLayout(inner);
  innerCol->setContentsMargins(0, 0, 0, kBottomRoom);
  // The rows get a layout of their own inside the padded column, so clearColumn can empty it
  // without removing the stretch that follows. That stretch keeps a short list at the top of the
  // page.
  auto* rows = new QVBoxLayout;
  innerCol->addLayout(rows);
  innerCol->addStretch();
  pageColumn->addWidget(scrolled(inner, page), 1);
  return rows;
}

}  // namespace

// Replaces the page openItem pushes, for every instance of this screen. Passing an empty builder
// brings back ManageItemScreen.
void InventoryManagementScreen::setItemEditorBuilder(ItemEditorBuilder builder) { editorBuilder() = std::move(builder); }

// A category passed in becomes the modifier form's starting choice; without one the form starts
// unselected. The container and the navigator are kept as references, so both must outlive the
// screen.
InventoryManagementScreen::InventoryManagementScreen(ProviderContainer& ref, Navigator& nav, int initialTab,
                                                     std::optional<Category> category, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), selected_(std::move(category)) {
  setObjectName(QStringLiteral("InventoryManagementScreen"));
  QVBoxLayout* outer = nullptr;
  QHBoxLayout* barRow = pageWithBar(this, QStringLiteral("InventoryBar"), QString(), &outer);
  QWidget* bar = barRow->parentWidget();
  back_ = new QToolButton(bar);
  back_->setObjectName(QStringLiteral("InventoryBack"));
  back_->setText(QStringLiteral("\u2190"));
  back_->setAutoRaise(true);
  back_->setStyleSheet(QStringLiteral("QToolButton{color:#212121;font-size:20px;border:none;background:transparent;}"));
  // Back leaves the search first and the page only on a later click. The check on top() keeps a
  // click that arrives while another page lies above from popping that page instead of this one.
  connect(back_, &QToolButton::clicked, this, [this] {
    if (searching_) {
      setSearching(false);
    } else if (nav_.top() == this) {
      nav_.pop();
    }
  });
  back_->setMinimumSize(40, 40);
  barRow->addWidget(back_);
  title_ = new QLabel(QStringLiteral("INVENTORY MANAGEMENT"), bar);
  title_->setStyleSheet(QStringLiteral("font-weight:bold;font-size:17px;"));
  barRow->addWidget(title_, 1);
  searchEdit_ = new QLineEdit(bar);
  searchEdit_->setObjectName(QStringLiteral("InventorySearch"));
  searchEdit_->setPlaceholderText(QStringLiteral("Search inventory..."));
  searchEdit_->hide();
  // textChanged also fires when code clears the field, so both the clear button and
  // setSearching(false) bring the full list back through this one handler.
  connect(searchEdit_, &QLineEdit::textChanged, this, [this](const QString& t) {
    searchText_ = t;
    rebuildItems();
  });
  barRow->addWidget(searchEdit_, 1);
  search_ = new QToolButton(bar);
  search_->setObjectName(QStringLiteral("InventorySearchButton"));
  search_->setAutoRaise(true);
  search_->setText(QStringLiteral("\U0001F50D"));
  search_->setStyleSheet(QStringLiteral("QToolButton{color:#212121;font-size:18px;border:none;background:transparent;}"));
  connect(search_, &QToolButton::clicked, this, [this] {
    if (!searching_) {
      setSearching(true);
    } else {
      searchEdit_->clear();  // the search stays open
    }
  });
  search_->setMinimumSize(40, 40);
  barRow->addWidget(search_);

  // Tab order and page order must match: the pages are added below as items, category, modifiers,
  // and the tab index is used directly as the page index.
  tabs_ = new QTabBar(this);
  tabs_->setObjectName(QStringLiteral("InventoryTabs"));
  tabs_->setExpanding(true);
  for (const char* t : {"ITEMS", "CATEGORY", "MODIFIERS"}) tabs_->addTab(shownText(QString::fromLatin1(t)));
  outer->addWidget(tabs_);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_, 1);

  // Items tab.
  auto* itemsPage = new QWidget(pages_);
  auto* itemsCol = new QVBoxLayout(itemsPage);
  // Stock changes the back end refused for good wait here for a person.
  notDelivered_ = new NotDeliveredPanel({pending_stock::kNotDeliveredQueue}, &pending_stock::sendAgain, itemsPage);
  // Changes a person sends again only go back to waiting; asking the sync service here starts a
  // delivery without a further step from the cashier.
  connect(notDelivered_, &NotDeliveredPanel::sentAgain, this,
          [this] { ref_.read(syncServiceProvider).syncAllOfflineData(); });
  itemsCol->addWidget(notDelivered_);
  auto* chipRow = new QHBoxLayout;
  // Each chip knows its filter: its text is in the cashier's language.
  const std::pair<const char*, inventory::StockFilter> filters[] = {{"All", inventory::StockFilter::All},
                                                                     {"Low Stock", inventory::StockFilter::LowStock},
                                                                     {"Expired", inventory::StockFilter::Expired}};
  // The order of this table matters beyond the layout: rebuildItems marks the active chip by
  // comparing the filter's integer value with the chip's position, so the enum values must run in
  // the same order.
  for (const auto& [t, filter] : filters) {
    auto* chip = new QPushButton(QString::fromLatin1(t), itemsPage);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setMinimumSize(40, 40);
    connect(chip, &QPushButton::clicked, this, [this, filter] {
      filter_ = filter;
      rebuildItems();
    });
    chipRow->addWidget(chip);
    chips_.append(chip);
  }
  chipRow->addStretch();
  tagButton_ = new QToolButton(itemsPage);
  tagButton_->setObjectName(QStringLiteral("InventoryTagFilter"));
  tagButton_->setText(QStringLiteral("\u29E9 Tags"));
  tagButton_->setMinimumSize(40, 40);
  // Drawn as the chips beside it: the platform's pressed bevel is grey under grey text.
  tagButton_->setStyleSheet(
      QStringLiteral("QToolButton{background:white;color:#424242;border:1px solid #bdbdbd;border-radius:14px;padding:4px 12px;}"));
  connect(tagButton_, &QToolButton::clicked, this, [this] { showTagSheet(); });
  chipRow->addWidget(tagButton_);
  tagBadge_ = new QLabel(itemsPage);
  tagBadge_->setObjectName(QStringLiteral("InventoryTagBadge"));
  tagBadge_->setStyleSheet(QStringLiteral("background:#d32f2f;color:white;border-radius:9px;padding:0 6px;font-weight:bold;"));
  chipRow->addWidget(tagBadge_);
  itemsCol->addLayout(chipRow);
  itemsEmpty_ = centred(QStringLiteral("No items found"), itemsPage);
  itemsEmpty_->setObjectName(QStringLiteral("InventoryItemsEmpty"));
  itemsCol->addWidget(itemsEmpty_, 1);
  itemsModel_ = new InventoryItemsModel(this);
  itemList_ = new InventoryItemList(itemsModel_, itemsPage);
  itemList_->setBottomRoom(kBottomRoom);
  // The row number is resolved against the model at the moment of the click, so it refers to the
  // list as narrowed then, not to a position among all products.
  connect(itemList_, &InventoryItemList::itemOpened, this, [this](int row) { openItem(itemsModel_->item(row)); });
  itemsCol->addWidget(itemList_, 1);
  pages_->addWidget(itemsPage);

  // Category tab.
  auto* catPage = new QWidget(pages_);
  auto* catCol = new QVBoxLayout(catPage);
  auto* refreshRow = new QHBoxLayout;
  refreshRow->addStretch();
  auto* refresh = new QToolButton(catPage);
  refresh->setObjectName(QStringLiteral("CategoryRefresh"));
  refresh->setText(QStringLiteral("\u21BB Refresh"));
  refresh->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The coroutine gets the button and notifier as parameters, not captures: parameters are copied
  // into its frame, while captures would die with the temporary lambda at the first suspension.
  // The button stays disabled during the fetch so that clicks cannot start overlapping ones, and
  // its guarded pointer is checked afterwards because the page may be gone by then.
  connect(refresh, &QToolButton::clicked, this, [this, refresh]() { [](QPointer<QToolButton> button, CategoriesNotifier* c) -> QCoro::Task<void> {
      button->setEnabled(false);
      co_await c->fetchCategories();
      if (button) button->setEnabled(true);
    }(refresh, &ref_.read(categoriesProvider));
  });
  refreshRow->addWidget(refresh);
  catCol->addLayout(refreshRow);
  categoriesColumn_ = addListArea(catCol, catPage, &categoryState_, QStringLiteral("CategoryState"));
  pages_->addWidget(catPage);

  // Modifiers tab.
  auto* modPage = new QWidget(pages_);
  auto* modCol = new QVBoxLayout(modPage);
  // The table as this till holds it waits here when the back end refused it for good.
  modCol->addWidget(NotDeliveredPanel::ofOne(
      catalogue_sync::modifiersList().queue, [this] { return ref_.read(modifiersProvider).sendRefusedAgain(); },
      [this] { return ref_.read(modifiersProvider).letRefusalGo(); }, modPage));
  auto* inputs = new QHBoxLayout;
  auto* catHolder = new QWidget(modPage);
  auto* catHolderRow = new QHBoxLayout(catHolder);
  catHolderRow->setContentsMargins(0, 0, 0, 0);
  modCategory_ = new QComboBox(catHolder);
  modCategory_->setObjectName(QStringLiteral("ModifierCategory"));
  modCategory_->setPlaceholderText(QStringLiteral("Select Category"));
  modCategory_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  modCategory_->setMinimumContentsLength(6);
  // activated fires only for a choice made by the user, so refilling the box in
  // rebuildModifierInputs does not change selected_. The category is found by the id stored with
  // the entry, not by its position, since the provider's list may have moved on.
  connect(modCategory_, &QComboBox::activated, this, [this](int index) {
    for (const Category& c : ref_.read(categoriesProvider).currentCategories())
      if (c.id == modCategory_->itemData(index).toLongLong()) selected_ = c;
  });
  catHolderRow->addWidget(modCategory_);
  modCategoryState_ = new QLabel(catHolder);
  modCategoryState_->setObjectName(QStringLiteral("ModifierCategoryState"));
  catHolderRow->addWidget(modCategoryState_);
  inputs->addWidget(catHolder, 2);
  modName_ = new QLineEdit(modPage);
  modName_->setObjectName(QStringLiteral("ModifierName"));
  modName_->setPlaceholderText(QStringLiteral("Modifier Name"));
  inputs->addWidget(modName_, 2);
  modPrice_ = new QLineEdit(modPage);
  modPrice_->setObjectName(QStringLiteral("ModifierPrice"));
  modPrice_->setPlaceholderText(QStringLiteral("Price"));
  modPrice_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  inputs->addWidget(modPrice_, 1);
  modAdd_ = new QPushButton(QStringLiteral("Add"), modPage);
  modAdd_->setObjectName(QStringLiteral("ModifierAdd"));
  connect(modAdd_, &QPushButton::clicked, this, [this] { addModifier(); });
  inputs->addWidget(modAdd_);
  modCol->addLayout(inputs);
  modifiersColumn_ = addListArea(modCol, modPage, &modifiersState_, QStringLiteral("ModifiersState"));
  pages_->addWidget(modPage);

  // The pages follow the tabs through this connection, also when showAddOptions switches tabs from
  // code.
  connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
  // An out-of-range start tab is pulled to the nearest valid one: -1 gives 0 and 5 gives 2.
  // Setting the index a tab bar already has emits no signal, so the page is set explicitly on the
  // next line.
  tabs_->setCurrentIndex(std::clamp(initialTab, 0, 2));
  pages_->setCurrentIndex(tabs_->currentIndex());

  fab_ = new QPushButton(QStringLiteral("+"), this);
  fab_->setObjectName(QStringLiteral("InventoryAdd"));
  fab_->setFixedSize(56, 56);
  fab_->setStyleSheet(QStringLiteral("QPushButton{background:#6a1b9a;color:white;font-size:28px;border-radius:28px;}"));
  connect(fab_, &QPushButton::clicked, this, [this] { showAddOptions(); });

  watch(ref_, productsProvider, this, [this] { regroupItems(); });
  // Categories feed four places: the item thumbnails, the category rows, the modifier form's box,
  // and the modifier rows, which print category names. A new consumer of category data has to be
  // added here and to the first draw below.
  watch(ref_, categoriesProvider, this, [this] {
    showCategoryImages();
    rebuildCategories();
    rebuildModifierInputs();
    rebuildModifiers();
  });
  watch(ref_, modifiersProvider, this, [this] { rebuildModifiers(); });
  // First draw from what the providers hold now. It must come after the widgets above exist, since
  // each of these calls writes into them.
  showCategoryImages();
  regroupItems();
  rebuildCategories();
  rebuildModifierInputs();
  rebuildModifiers();
  // Fresh lists once the screen is set up; nothing waits for them.
  QTimer::singleShot(0, this, [this] {
    // The returned tasks are dropped on purpose: results and errors reach the screen through the
    // watches above. With the screen as the timer's context, the call does not happen if the
    // screen is destroyed first.
    ref_.read(productsProvider).fetchProducts();
    ref_.read(categoriesProvider).fetchCategories();
  });
}

// Looks a chip up by the exact text it shows at the moment and answers null when none matches.
QPushButton* InventoryManagementScreen::stockChip(const QString& text) const {
  for (QPushButton* c : chips_)
    if (c->text() == text) return c;
  return nullptr;
}

// Swaps title and search field in the bar. Leaving the search clears the text, which runs
// rebuildItems through textChanged; if the field was already empty no signal comes and the list
// stays as it is.
void InventoryManagementScreen::setSearching(bool on) {
  searching_ = on;
  title_->setVisible(!on);
  searchEdit_->setVisible(on);
  search_->setText(on ? QStringLiteral("\u2715") : QStringLiteral("\U0001F50D"));
  if (on) {
    searchEdit_->setFocus();
  } else {
    searchEdit_->clear();
  }
}

// The round button lies outside all layouts, so it is placed by hand 20 pixels from the right and
// bottom edges. In a 1000 by 700 screen the 56-pixel button lands at 924, 624. It reaches 76
// pixels up from the bottom, which the 88 pixels of kBottomRoom clear. raise() keeps it above the
// pages.
void InventoryManagementScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fab_->move(width() - fab_->width() - 20, height() - fab_->height() - 20);
  fab_->raise();
}

// First stage of the item list: groups the products only when the provider holds a different list.
// The test compares shared storage, not contents, so it costs nothing however long the list is.
// Empty lists are let through because two default-made ones also count as shared, and the very
// first call would then return before rebuildItems had styled the chips and shown the empty
// message.
void InventoryManagementScreen::regroupItems() {
  // A fresh list on its way keeps the items on show: the person may already
  // be tapping one.
  const QList<Product> products = ref_.read(productsProvider).currentProducts();
  // A delivery pass that set a change aside publishes the products it read.
  notDelivered_->refresh();
  // A reload setting out holds the very list on show: nothing to group
  // again, and the list stays where the person scrolled it.
  if (!products.isEmpty() && products.isSharedWith(groupedFrom_)) return;
  // Keeping this copy also keeps its storage alive, so a later list cannot reuse the same address
  // and be mistaken for it.
  groupedFrom_ = products;
  groupedItems_ = inventory::groupItems(products, activeCurrencySymbol);
  rebuildItems();
}

// Second stage: narrows the grouped items by stock filter, tags and search text together, and
// redraws the chips and tag badge to match. Every change to one of these three choices must end
// here. The current time is passed in on each call, so what counts as expired is judged afresh.
void InventoryManagementScreen::rebuildItems() {
  for (qsizetype i = 0; i < chips_.size(); ++i) chips_[i]->setStyleSheet(chipStyle(int(filter_) == i));
  tagBadge_->setText(QString::number(selectedTags_.size()));
  tagBadge_->setVisible(!selectedTags_.isEmpty());

  itemsModel_->setItems(inventory::narrow(groupedItems_, filter_, selectedTags_, searchText_, Clock::instance().now()));
  // A narrower list starts again from its top.
  itemList_->scrollToTop();
  // Exactly one of list and message is visible, so the one on show gets all the remaining height.
  const bool none = itemsModel_->rowCount() == 0;
  itemsEmpty_->setVisible(none);
  itemList_->setVisible(!none);
}

// Builds the id-to-image map from scratch, leaving out categories whose image is missing or empty,
// so a lookup in it finds either a usable address or nothing.
void InventoryManagementScreen::showCategoryImages() {
  QHash<qint64, QString> images;
  for (const Category& c : ref_.read(categoriesProvider).currentCategories())
    if (c.imageUrl && !c.imageUrl->isEmpty()) images.insert(c.id, *c.imageUrl);
  itemsModel_->setCategoryImages(std::move(images));
}

// Gathers the products behind the grouped item from the provider's current list. The page builder
// captures copies of the name and the products, plus the container itself, so it depends neither
// on the model's rows nor on this screen.
void InventoryManagementScreen::openItem(const inventory::InventoryItem& item) {
  const QList<Product> products = ref_.read(productsProvider).currentProducts();
  const QList<Product> list = inventory::productsOfItem(item, products);
  const QString name = item.name;
  ProviderContainer& ref = ref_;
  nav_.push([&ref, name, list](Navigator& n) -> QWidget* {
    if (editorBuilder()) return editorBuilder()(n, ref, name, list);
    return new ManageItemScreen(ref, n, name, list);
  });
}

// Redraws all rows from the category state. Visibility of the message depends only on whether data
// exists: a reload or an error that still carries data keeps the rows on show. Without data,
// loading is tested last, so a retry after an error reads "Loading..." and not the old error.
void InventoryManagementScreen::rebuildCategories() {
  clearColumn(categoriesColumn_);
  categoryRows_.clear();
  const auto& state = ref_.read(categoriesProvider).state();
  categoryState_->setVisible(!state.hasData());
  if (state.hasError()) categoryState_->setText(QStringLiteral("Error: ") + state.errorMessage());
  if (state.isLoading() && !state.hasData()) categoryState_->setText(QStringLiteral("Loading..."));
  if (!state.hasData()) return;
  const QList<Category> list = state.value();
  for (int i = 0; i < list.size(); ++i) {
    // Each row's handlers hold their own copy of the category, so they stay valid when the
    // provider swaps its list.
    const Category c = list[i];
    auto* row = new TapCard([this, c] {
      ProviderContainer& ref = ref_;
      nav_.push([&ref, c](Navigator& n) { return new EditCategoryScreen(ref, n, c); });
    }, categoriesColumn_->parentWidget());
    row->setObjectName(QStringLiteral("CategoryRow"));
    auto* h = new QHBoxLayout(row);
    QWidget* thumb = c.imageUrl && !c.imageUrl->isEmpty() ? ApiConstants::buildImageWidget(*c.imageUrl, new QWidget, row)
                                                          : new QWidget(row);
    thumb->setFixedSize(40, 40);
    // The mask cuts the thumbnail to a circle whether it holds an image or only the grey
    // background.
    thumb->setMask(QRegion(0, 0, 40, 40, QRegion::Ellipse));
    thumb->setStyleSheet(QStringLiteral("background:#eeeeee;"));
    h->addWidget(thumb);
    auto* name = new QLabel(c.name, row);
    name->setObjectName(QStringLiteral("CategoryName"));
    name->setStyleSheet(QStringLiteral("font-weight:bold;"));
    h->addWidget(name, 1);
    auto* del = new QToolButton(row);
    del->setObjectName(QStringLiteral("CategoryDelete"));
    del->setText(QStringLiteral("\U0001F5D1"));
    rowIcon(del, "#d32f2f");
    connect(del, &QToolButton::clicked, this, [this, c] { confirmDelete(c); });
    h->addWidget(del);
    auto* down = new QToolButton(row);
    down->setObjectName(QStringLiteral("CategoryDown"));
    down->setText(QStringLiteral("\u2193"));
    rowIcon(down, "#424242");
    // The ends of the list cannot move outwards: with three categories, row 0 has no active up
    // arrow and row 2 no active down arrow.
    down->setEnabled(i < list.size() - 1);
    connect(down, &QToolButton::clicked, this, [this, i] { moveCategory(i, i + 1); });
    h->addWidget(down);
    auto* up = new QToolButton(row);
    up->setObjectName(QStringLiteral("CategoryUp"));
    up->setText(QStringLiteral("\u2191"));
    rowIcon(up, "#424242");
    up->setEnabled(i > 0);
    connect(up, &QToolButton::clicked, this, [this, i] { moveCategory(i, i - 1); });
    h->addWidget(up);
    categoriesColumn_->addWidget(row);
    categoryRows_.append(row);
  }
}

// Swaps two places in a local copy and sends the complete new order of ids. With ids 7, 9, 4,
// moving index 2 to 1 sends 7, 4, 9. The bounds are checked again here because the index was fixed
// when the row was drawn, and the list may have shrunk since.
void InventoryManagementScreen::moveCategory(int from, int to) {
  QList<Category> list = ref_.read(categoriesProvider).currentCategories();
  if (from < 0 || to < 0 || from >= list.size() || to >= list.size()) return;
  list.swapItemsAt(from, to);
  QList<qint64> ids;
  for (const Category& c : list) ids.append(c.id);
  ref_.read(categoriesProvider).reorderCategories(ids);
}

// Takes the category by value because the row that asked may be deleted while the question is
// open; the coroutine keeps its own copy until the dialog is done.
QCoro::Task<void> InventoryManagementScreen::confirmDelete(Category category) {
  QPointer<InventoryManagementScreen> self(this);
  auto* dialog = new AppDialog(this, QStringLiteral("Delete Category"),
                               QStringLiteral("Are you sure you want to delete ") + category.name + QLatin1Char('?'));
  dialog->setObjectName(QStringLiteral("DeleteCategoryDialog"));
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  AppButton* del = dialog->addCheckedButton(QStringLiteral("Delete"), true);
  del->setStyleSheet(QStringLiteral("QPushButton{background:#d32f2f;color:white;}"));
  QPointer<AppDialog> alive(dialog);
  CategoriesNotifier* categories = &ref_.read(categoriesProvider);
  // The dialog is the connection's context, so the handler ends with it. As with the refresh
  // button, the inner coroutine receives everything as parameters because captures would not
  // survive the wait.
  connect(del, &QPushButton::clicked, dialog, [alive, categories, id = category.id, self] {
    [](QPointer<AppDialog> alive, CategoriesNotifier* categories, qint64 id,
       QPointer<InventoryManagementScreen> self) -> QCoro::Task<void> {
      const std::optional<QString> error = co_await categories->deleteCategory(id);
      // The dialog can be cancelled or destroyed while the delete is under way. In that case
      // nothing is accepted and no message appears.
      if (!alive || !alive->isVisible()) co_return;
      // The dialog closes on success and on failure alike; an error is then shown on the screen
      // behind it, provided that still exists.
      alive->accept();
      if (error && self) SnackBar::show(self, *error, SnackBar::Kind::Error, 4000);
    }(alive, categories, id, self);
  });
  co_await openAndWait(dialog);
}

// Shows either the category box or a line saying why there is none, never both. The box is only
// refilled when there is at least one category.
void InventoryManagementScreen::rebuildModifierInputs() {
  const auto& state = ref_.read(categoriesProvider).state();
  const bool list = state.hasData() && !state.value().isEmpty();
  modCategory_->setVisible(list);
  modCategoryState_->setVisible(!list);
  if (state.hasError())
    modCategoryState_->setText(QStringLiteral("Error: ") + state.errorMessage());
  else if (!state.hasData())
    modCategoryState_->setText(QStringLiteral("Loading..."));
  else if (state.value().isEmpty())
    modCategoryState_->setText(QStringLiteral("No categories"));
  if (!list) return;
  // Clearing and refilling moves the current index several times; signals are held back so that no
  // listener sees those passing values.
  modCategory_->blockSignals(true);
  modCategory_->clear();
  for (const Category& c : state.value()) modCategory_->addItem(c.name, c.id);
  // findData answers -1 when the chosen category is not in the list, the same index used for no
  // choice, and the box then shows its placeholder.
  modCategory_->setCurrentIndex(selected_ ? modCategory_->findData(selected_->id) : -1);
  modCategory_->blockSignals(false);
}

// Redraws the modifier rows, on changes to the modifiers and to the categories. The message is
// empty only when there is a non-empty list and no error, so unlike the category tab an error here
// takes the place of the rows even if data is still held.
void InventoryManagementScreen::rebuildModifiers() {
  clearColumn(modifiersColumn_);
  modifierRows_.clear();
  const auto& state = ref_.read(modifiersProvider).state();
  const auto& cats = ref_.read(categoriesProvider).state();
  QString message;
  if (state.hasError())
    message = QStringLiteral("Error: ") + state.errorMessage();
  else if (!state.hasData())
    message = QStringLiteral("Loading...");
  else if (state.value().isEmpty())
    message = QStringLiteral("No modifiers created yet.");
  modifiersState_->setText(message);
  modifiersState_->setVisible(!message.isEmpty());
  if (!message.isEmpty()) return;
  for (const QVariantMap& m : state.value()) {
    auto* row = new Card(modifiersColumn_->parentWidget());
    row->setObjectName(QStringLiteral("ModifierRow"));
    auto* h = new QHBoxLayout(row);
    auto* icon = new QLabel(QStringLiteral("+"), row);
    icon->setFixedSize(32, 32);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("background:#ff9800;color:white;border-radius:16px;font-weight:bold;"));
    h->addWidget(icon);
    auto* col = new QVBoxLayout;
    auto* name = new QLabel(m.value(QStringLiteral("name")).toString(), row);
    name->setObjectName(QStringLiteral("ModifierName"));
    name->setStyleSheet(QStringLiteral("font-weight:bold;"));
    col->addWidget(name);
    // The name stays "Unknown" when the categories have not loaded, the id matches none, or the
    // modifier has no category. The null test is needed because a null value converts to 0, which
    // could otherwise match a category with that id.
    QString categoryName = QStringLiteral("Unknown");
    if (cats.valueOrNull())
      for (const Category& c : *cats.valueOrNull())
        if (const QVariant id = m.value(QStringLiteral("category_id")); !id.isNull() && c.id == id.toLongLong())
          categoryName = c.name;
    auto* category = new QLabel(QStringLiteral("Category: ") + categoryName, row);
    category->setObjectName(QStringLiteral("ModifierCategoryName"));
    category->setStyleSheet(QStringLiteral("color:#757575;"));
    col->addWidget(category);
    h->addLayout(col, 1);
    // The price is the stored value's own text behind the currency symbol, with no rounding or
    // padding: a number 2.5 reads 2.5, not 2.50.
    auto* price = new QLabel(activeCurrencySymbol + m.value(QStringLiteral("price")).toString(), row);
    price->setObjectName(QStringLiteral("ModifierPriceText"));
    h->addWidget(price);
    auto* del = new QToolButton(row);
    del->setObjectName(QStringLiteral("ModifierDelete"));
    del->setText(QStringLiteral("\U0001F5D1"));
    rowIcon(del, "#d32f2f");
    const qint64 id = m.value(QStringLiteral("id")).toLongLong();
    connect(del, &QToolButton::clicked, this, [this, id] { ref_.read(modifiersProvider).deleteModifier(id); });
    h->addWidget(del);
    modifiersColumn_->addWidget(row);
    modifierRows_.append(row);
  }
}

// The name is trimmed first, so one made of spaces counts as missing. The category comes from
// selected_, set by the constructor or by a pick in the box.
void InventoryManagementScreen::addModifier() {
  const QString name = modName_->text().trimmed();
  const double price = add_item::readNumber(modPrice_->text());
  if (name.isEmpty() || !selected_) {
    SnackBar::show(this, QStringLiteral("Please enter name, price, and select category."), SnackBar::Kind::Error, 4000);
    return;
  }
  ref_.read(modifiersProvider).addModifier(name, selected_->id, price);
  // Only name and price are cleared. The category stays chosen so that several modifiers for it
  // can be entered in a row.
  modName_->clear();
  modPrice_->clear();
}

// Shows the sheet of things to add and acts on the label that comes back. Each button finishes the
// sheet with its own label, so the strings in the table and in the comparisons below must stay
// identical.
QCoro::Task<void> InventoryManagementScreen::showAddOptions() {
  QPointer<InventoryManagementScreen> self(this);
  auto* sheet = new AppBottomSheet(this);
  sheet->setObjectName(QStringLiteral("InventoryAddSheet"));
  auto* body = new QWidget(sheet);
  auto* grid = new QVBoxLayout(body);
  const QList<QStringList> rows = {{"Add Item", "Add Category"}, {"Add Modifier", "Add Ingredient"}, {"Bulk Edit"}};
  for (const QStringList& r : rows) {
    auto* h = new QHBoxLayout;
    for (const QString& label : r) {
      auto* card = new QPushButton(label, body);
      card->setObjectName(QStringLiteral("AddOption"));
      card->setMinimumHeight(64);
      card->setStyleSheet(QStringLiteral("QPushButton{background:white;color:#212121;border:1px solid #e0e0e0;border-radius:12px;font-weight:bold;font-size:15px;}"));
      connect(card, &QPushButton::clicked, sheet, [sheet, label] { sheet->finish(label); });
      h->addWidget(card);
    }
    grid->addLayout(h);
  }
  sheet->setBody(body);
  sheet->present();
  // The screen may be destroyed while the sheet is open, so no member is touched before the check
  // that follows. A result without text turns into an empty string and matches no branch.
  const QString choice = (co_await sheet->result()).toString();
  if (!self) co_return;
  if (choice == QLatin1String("Add Item")) {
    ProviderContainer& ref = ref_;
    nav_.push([&ref](Navigator& n) { return new AddItemScreen(ref, n); });
  } else if (choice == QLatin1String("Add Category")) {
    co_await showAddCategoryDialog();
  } else if (choice == QLatin1String("Add Modifier")) {
    // Modifiers have no dialog of their own: the entry form sits at the top of the third tab, and
    // switching the tab turns the page too.
    tabs_->setCurrentIndex(2);
  }
}

// Lets the cashier pick tags with immediate effect: each toggle changes selectedTags_ and narrows
// the list behind the sheet. Done merely closes the sheet, so there is nothing to apply or undo
// afterwards.
QCoro::Task<void> InventoryManagementScreen::showTagSheet() {
  auto* sheet = new AppBottomSheet(this, QStringLiteral("Filter by Tags"));
  sheet->setObjectName(QStringLiteral("TagFilterSheet"));
  auto* body = new QWidget(sheet);
  auto* col = new QVBoxLayout(body);
  auto* chipsHolder = new QWidget(body);
  auto* flow = new FlowLayout(chipsHolder, 6, 6);
  col->addWidget(chipsHolder);
  QPointer<InventoryManagementScreen> self(this);
  // Rebuilds the chips from the tag state, or puts a single message in their place. It runs once
  // directly and again on every change of the provider, so it must first remove what an earlier
  // run left.
  auto fill = [self, chipsHolder, flow] {
    if (!self) return;
    while (QLayoutItem* item = flow->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    const auto& state = self->ref_.read(tagsProvider).state();
    QString message;
    if (state.hasError())
      message = QStringLiteral("Error: ") + state.errorMessage();
    else if (!state.hasData())
      message = QStringLiteral("Loading...");
    else if (state.value().isEmpty())
      message = QStringLiteral("No tags available.");
    if (!message.isEmpty()) {
      flow->addWidget(new QLabel(message, chipsHolder));
      return;
    }
    for (const QVariantMap& t : state.value()) {
      const QString name = t.value(QStringLiteral("name")).toString();
      // The kit's chip: picked or not, it keeps its size, so the chips after
      // it stay where the pointer finds them.
      auto* chip = new ChoiceChip(name, chipsHolder);
      chip->setObjectName(QStringLiteral("TagChip"));
      // The earlier choice is restored before the handler is connected; the other way round, each
      // restored chip would trigger a needless rebuild of the list.
      chip->setChecked(self->selectedTags_.contains(name));
      QObject::connect(chip, &QPushButton::toggled, chip, [self, name](bool on) {
        if (!self) return;
        if (on)
          self->selectedTags_.insert(name);
        else
          self->selectedTags_.remove(name);
        self->rebuildItems();
      });
      flow->addWidget(chip);
    }
  };
  fill();
  // With the sheet as context the connection ends when the sheet does. That matters because the
  // function holds plain pointers to the chip holder and its layout, which belong to the sheet.
  connect(&ref_.read(tagsProvider), &StateNotifierBase::changed, sheet, fill);
  auto* done = new QPushButton(QStringLiteral("Done"), body);
  done->setObjectName(QStringLiteral("TagSheetDone"));
  connect(done, &QPushButton::clicked, sheet, [sheet] { sheet->finish(true); });
  col->addWidget(done);
  sheet->setBody(body);
  sheet->present();
  co_await sheet->result();
}

// Opens the dialog for a new category and passes it a function that turns its answer into a
// message. That function holds a guarded pointer to the screen, as it may run after a wait.
QCoro::Task<void> InventoryManagementScreen::showAddCategoryDialog() {
  QPointer<InventoryManagementScreen> self(this);
  // Here the dialog selects nothing; it only reports what became of the name.
  auto settle = [self](AddCategoryDialog* dialog, const AddCategoryDialog::Answer& answer) {
    // A name that is already taken is recognised by the wording of the error, in any letter case.
    // If that wording changes, such an answer is treated like any other error.
    const bool exists = answer.error && answer.error->contains(QLatin1String("already exists"), Qt::CaseInsensitive);
    if (answer.found || exists) {
      dialog->accept();
      // The found category's own name is preferred, as its spelling may differ from what was
      // typed. A found category without an error reads "created", one with another error reads "is
      // on the list", and a taken name reads "already exists" whether or not it was found.
      const QString shown = answer.found ? answer.found->name : answer.name;
      // After any other failure the name is only on the list: never "created".
      const QString outcome = exists         ? QStringLiteral("\" already exists.")
                              : answer.error ? QStringLiteral("\" is on the list.")
                                             : QStringLiteral("\" created successfully!");
      if (self)
        SnackBar::show(self, QStringLiteral("Category \"") + shown + outcome,
                       answer.error ? SnackBar::Kind::Info : SnackBar::Kind::Success, 4000);
    } else if (!answer.error) {
      // Neither a category nor an error came back, so the dialog closes without a message.
      dialog->accept();
    } else {
      // Nothing was found and the error is of another kind: the dialog stays open with the message
      // over it, so the typed name can be corrected or sent again.
      SnackBar::show(dialog, *answer.error, SnackBar::Kind::Error, 4000);
    }
  };
  co_await openAndWait(new AddCategoryDialog(ref_, settle, this));
}

}  // namespace tallimor
