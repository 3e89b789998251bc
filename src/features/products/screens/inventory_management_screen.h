/*
 * Declares the catalogue screen as one widget that owns its view state: the stock filter, the
 * chosen tags, the search text and the selected category. Private rebuild methods, one for each
 * part of the tabs, redraw from that state, while the add, tag and delete dialogs are coroutines.
 * The accessors hand out the inner widgets themselves, not copies of their contents. The item
 * editor builder is set on the class, not on one screen, so a replacement stays in force for later
 * screens until it is set again.
 */
#pragma once

#include "features/products/logic/inventory_items.h"
#include "features/products/models/category.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

// Declared by name because the class deals in pointers to widgets. Code that calls through one of
// the accessors has to include that widget's own header.
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class CategoriesNotifier;
class InventoryItemList;
class InventoryItemsModel;
class NotDeliveredPanel;
class Navigator;
class ProviderContainer;

// The shop's catalogue: its items with their variants, its categories and its
// modifiers, on three tabs.
class InventoryManagementScreen : public QWidget {
  Q_OBJECT
 public:
  // The item editor an items row opens, given the item's name and products.
  using ItemEditorBuilder =
      std::function<QWidget*(Navigator&, ProviderContainer&, const QString& name, const QList<Product>& products)>;
  // Without one a row opens the item editor; tests put their own in.
  static void setItemEditorBuilder(ItemEditorBuilder builder);

  // `ref` and `nav` are kept as references, so both have to outlive the screen.
  InventoryManagementScreen(ProviderContainer& ref, Navigator& nav, int initialTab = 0,
                            std::optional<Category> category = std::nullopt, QWidget* parent = nullptr);

  // For tests: the pieces a person touches.
  QTabBar* tabs() const { return tabs_; }
  QToolButton* backButton() const { return back_; }
  QToolButton* searchButton() const { return search_; }
  QLineEdit* searchEdit() const { return searchEdit_; }
  QLabel* titleLabel() const { return title_; }
  QPushButton* addButton() const { return fab_; }
  QPushButton* stockChip(const QString& text) const;
  QToolButton* tagFilterButton() const { return tagButton_; }
  QLabel* tagBadge() const { return tagBadge_; }
  InventoryItemList* itemList() const { return itemList_; }
  InventoryItemsModel* itemsModel() const { return itemsModel_; }
  NotDeliveredPanel* notDelivered() const { return notDelivered_; }
  QLabel* itemsEmpty() const { return itemsEmpty_; }
  // Returns a copy of the list of pointers. A list fetched before a rebuild doesn't follow later
  // changes to the member, so fetch it again afterwards.
  QList<QWidget*> categoryRows() const { return categoryRows_; }
  QLabel* categoryState() const { return categoryState_; }
  QComboBox* modifierCategory() const { return modCategory_; }
  QLabel* modifierCategoryState() const { return modCategoryState_; }
  QLineEdit* modifierName() const { return modName_; }
  QLineEdit* modifierPrice() const { return modPrice_; }
  QPushButton* modifierAdd() const { return modAdd_; }
  QList<QWidget*> modifierRows() const { return modifierRows_; }
  QLabel* modifiersState() const { return modifiersState_; }
  std::optional<Category> selectedCategory() const { return selected_; }

  QCoro::Task<void> showAddOptions();
  QCoro::Task<void> showTagSheet();
  QCoro::Task<void> showAddCategoryDialog();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void setSearching(bool on);
  void rebuildItems();
  void rebuildCategories();
  void rebuildModifierInputs();
  void rebuildModifiers();
  // Groups the products again, then shows the rows.
  void regroupItems();
  void showCategoryImages();
  void openItem(const inventory::InventoryItem& item);
  void moveCategory(int from, int to);
  // Takes the category by value: the copy lives in the coroutine's frame, so it stays valid while
  // the question is open, even if the list it came from changes meanwhile.
  QCoro::Task<void> confirmDelete(Category category);
  void addModifier();

  ProviderContainer& ref_;
  Navigator& nav_;
  inventory::StockFilter filter_ = inventory::StockFilter::All;
  QSet<QString> selectedTags_;
  bool searching_ = false;
  QString searchText_;
  // Empty while no category is selected, so test it before reading the value.
  std::optional<Category> selected_;

  // The plain pointers from here on have no initial value. The constructor has to set each one
  // before an accessor or an event handler reads it.
  QToolButton* back_;
  QLabel* title_;
  QLineEdit* searchEdit_;
  QToolButton* search_;
  QTabBar* tabs_;
  QStackedWidget* pages_;
  QPushButton* fab_;
  QList<QPushButton*> chips_;
  QToolButton* tagButton_;
  QLabel* tagBadge_;
  InventoryItemsModel* itemsModel_;
  InventoryItemList* itemList_;
  NotDeliveredPanel* notDelivered_;
  // This list and `groupedFrom_` belong together: regrouping has to update both, or the rows would
  // no longer match the list recorded as their source.
  QList<inventory::InventoryItem> groupedItems_;  // grouped once per list change, narrowed per keystroke
  QList<Product> groupedFrom_;                     // the list they were grouped from (shared, not copied)
  QLabel* itemsEmpty_;
  QVBoxLayout* categoriesColumn_;
  QList<QWidget*> categoryRows_;
  QLabel* categoryState_;
  QComboBox* modCategory_;
  QLabel* modCategoryState_;
  QLineEdit* modName_;
  QLineEdit* modPrice_;
  QPushButton* modAdd_;
  QVBoxLayout* modifiersColumn_;
  QList<QWidget*> modifierRows_;
  QLabel* modifiersState_;
};

}  // namespace tallimor
