#pragma once

#include "features/products/logic/item_editor.h"
#include "features/products/models/category.h"
#include "features/products/models/product.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class Navigator;
class ProviderContainer;

// The full-page editor of one catalogue item: the products sold under one
// name, edited as one (Simple) or variant by variant (Advance). Nothing
// reaches the back end before SAVE.
class ManageItemScreen : public QWidget {
  Q_OBJECT
 public:
  // `products` are the item's products in the opener's order; an entry with
  // id -1 is not stored yet. The list may be empty (a new item).
  ManageItemScreen(ProviderContainer& ref, Navigator& nav, QString itemName, QList<Product> products,
                   QWidget* parent = nullptr);
  ~ManageItemScreen() override;

  // For tests and the gallery.
  const ItemEditorState& editorState() const { return state_; }
  ItemEditorState& editorState() { return state_; }
  QWidget* findPiece(const QString& objectName) const;
  // Runs SAVE / DELETE as the buttons do; the task ends when the work is done.
  QCoro::Task<void> saveAll();
  QCoro::Task<void> deleteItem();
  // Applies a variant editor result as the hand-off does (nothing for none).
  void applyVariantResult(int position, const QVariant& result);
  // Redraws the whole page from the state.
  void rebuild();

 private:
  void chooseCategoryAfterFirstFrame();
  QCoro::Task<void> pickImage();
  QCoro::Task<void> addNewVariant();
  QCoro::Task<void> navigateToVariantEdit(Product product, int position);
  QCoro::Task<void> scanBarcode();
  QCoro::Task<void> showUnitSelection();
  QCoro::Task<void> showCategorySelection();
  void closeScreen();
  QWidget* buildTopBar();
  QWidget* buildBody();
  QWidget* buildSimpleBlocks();
  QWidget* buildVariantCard(const Product& product, int position);
  QWidget* buildExpiryConfig();
  QWidget* buildTagsSection();
  QWidget* buildRecipeSection();

  // What a tick or a scan runs once it is over: the page drawn again.
  std::function<void()> redraw();
  void setSaving(bool saving);

  ProviderContainer& ref_;
  Navigator& nav_;
  QList<Product> given_;
  ItemEditorState state_;
  bool closed_ = false;
  QWidget* topBar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
};

}  // namespace tallimor
