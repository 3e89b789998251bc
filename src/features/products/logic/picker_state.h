#pragma once

#include "core/state/provider.h"
#include "features/products/logic/picker_cart.h"
#include "features/products/logic/picker_item.h"
#include "features/shell/providers/navigation_providers.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tallimor {

class CartNotifier;
class PickerSearchIndex;
class ProviderContainer;

// The one grouping of the catalogue that every picker of a container reads
// (the combined page builds two).
extern const Provider<PickerCatalogue> pickerCatalogueProvider;

// The shown picker items as one list model: rows are items, painted by a
// delegate that asks the picker state for the rest (variant, quantity, marks).
class PickerItemsModel : public QAbstractListModel {
  Q_OBJECT
 public:
  static constexpr int kItemRole = Qt::UserRole + 1;

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  void setItems(QList<const PickerItem*> items);
  const PickerItem* item(int row) const { return row >= 0 && row < items_.size() ? items_[row] : nullptr; }
  const QList<const PickerItem*>& items() const { return items_; }
  // Quantities, marks or the highlight changed: every row redraws.
  void repaintAll();

 private:
  QList<const PickerItem*> items_;
};

// The item picker's own state and every action a tile, the price bar, the
// selection bar or the search bar's keys take. Widgets only draw it.
class PickerState : public QObject {
  Q_OBJECT
 public:
  // A tile marked for a later move, with the values taken when it was marked.
  struct Selected {
    Product product;
    QString name;
    double price = 0;
    double listPrice = 0;
  };
  // Asks which session a daily product goes to; the answer is "morning",
  // "evening", "cancel" or none (dismissed).
  using AskSession =
      std::function<void(DailyDecision question, const QString& baseName, std::function<void(std::optional<QString>)>)>;
  using OpenSheet = std::function<void(const PickerItem& item, const QString& finalName)>;

  explicit PickerState(ProviderContainer& ref, QObject* parent = nullptr);
  ~PickerState() override;

  void setAskSession(AskSession ask) { askSession_ = std::move(ask); }
  void setOpenSheet(OpenSheet open) { openSheet_ = std::move(open); }
  // Two pickers can exist at once (the combined page is built for both the
  // counter and the items page); only the one in sight answers the keys.
  void setActive(std::function<bool()> active) { active_ = std::move(active); }
  bool isActive() const;

  PickerItemsModel* model() { return &model_; }
  ProductViewMode viewMode() const;
  const QString& letter() const { return letter_; }
  const QString& category() const { return category_; }
  void filterByLetter(const QString& letter);
  void filterByCategory(const QString& category);
  // The categories' names for the rail, in the list's order.
  QStringList categoryNames() const;

  // Recomputes the shown list from the providers (regrouping only when the
  // catalogue changed) and queues the highlight upkeep.
  void rebuild();
  const QList<const PickerItem*>& shown() const { return model_.items(); }
  int groupings() const { return catalogue_->groupings(); }

  int shownVariant(const PickerItem& item) const;
  QString shownFinalName(const PickerItem& item) const;
  const Product& shownProduct(const PickerItem& item) const;
  void chooseVariant(const QString& itemName, int index);
  qint64 cartQuantity(const PickerItem& item) const;
  bool isHighlighted(int row) const;
  bool isMarked(const PickerItem& item) const;
  int markedCount() const { return int(selection_.size()); }
  bool cartHasLines() const;

  // Actions.
  void addOrPromptProduct(const QString& displayName, const Product& product, qint64 quantity, double listPrice,
                          double price);
  void toggleItemSelection(const QString& finalName, const Product& product);
  void moveSelectedToCart();
  void takeBackOne(const PickerItem& item);
  // A tap without Alt on the tile in the current view.
  void tapTile(const PickerItem& item);
  // A variant chosen on the price bar (or the single variant tapped when
  // `remember` is false).
  void pickVariant(const PickerItem& item, int index, bool remember);
  void modifyHighlightedQuantity(int change);
  void deleteHighlighted();
  void enterAction();
  // The Enter of the application's key filter: moves a selection. True when it did.
  bool enterMovesSelection();

 signals:
  // Something a tile shows changed; the view repaints.
  void repaint();
  // The shown list or its filters changed.
  void rebuilt();
  // "Moved item to counter" / "Moved 2 items to counter".
  void movedToCounter(int count);
  // A variant chosen in the popup went into the cart ("Selected ...").
  void variantAdded(const QString& displayName, double price);
  // Enter on a search that no item matches.
  void nothingMatches(const QString& query);
  // A pick the role may not make (it may keep the items, not bill them).
  void refused(const QString& message);

 private:
  struct Highlighted {
    const PickerItem* item;
    QString finalName;
    const Product* product;
  };
  std::optional<Highlighted> highlighted() const;
  void upkeepHighlight();
  void onTrigger(int previous, int next, void (PickerState::*action)());
  void modifyUp() { modifyHighlightedQuantity(+1); }
  void modifyDown() { modifyHighlightedQuantity(-1); }
  void modifyLastLine(int change);
  void stepLine(CartItem line, int change);
  void clearSearch();
  // The one way this picker reaches the cart to change it: null, after the
  // refusal is shown, for a role that may not bill.
  CartNotifier* billToChange();
  void openSheetOn(const PickerItem& item, const QString& finalName);
  QList<Category> categories() const;
  QString currency() const;

  ProviderContainer& ref_;
  PickerItemsModel model_;
  std::shared_ptr<PickerCatalogue> catalogue_;
  VariantChoice choice_;
  QString letter_ = QStringLiteral("All");
  QString category_ = QStringLiteral("All");
  QList<QPair<QString, Selected>> selection_;
  // The letter or category list before the search, kept while neither the
  // catalogue nor the filter changes.
  QList<const PickerItem*> filtered_;
  std::shared_ptr<const QList<PickerItem>> filteredFrom_;
  QString filteredBy_;
  // Of the grouping `filtered_` was taken from.
  std::shared_ptr<const PickerSearchIndex> searchIndex_;
  AskSession askSession_;
  OpenSheet openSheet_;
  std::function<bool()> active_;
  bool upkeepQueued_ = false;
};

}  // namespace tallimor
