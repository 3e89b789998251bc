#pragma once

#include "features/products/logic/recipe_lines.h"

#include <QFrame>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tallimor {

class ProviderContainer;

// The recipe of one product: the ingredients one unit uses up, their
// quantities and total cost. Every change (and the opening) is told to the
// holder as the recipe text, none when there are no lines.
class RecipeBuilderWidget : public QFrame {
  Q_OBJECT
 public:
  using OnChanged = std::function<void(const std::optional<QString>&)>;

  RecipeBuilderWidget(ProviderContainer& ref, std::optional<QString> startingRecipe, OnChanged onChanged,
                      QWidget* parent = nullptr);

  const QList<RecipeLine>& lines() const { return lines_; }
  double totalCost() const { return totalCost_; }
  QComboBox* ingredientMenu() const { return menu_; }
  QList<QLineEdit*> quantityFields() const;
  QLabel* totalLabel() const { return total_; }

  void addIngredient(const QVariantMap& ingredient);
  void removeIngredient(int position);
  void updateQuantity(int position, double quantity);

 private:
  void calculateTotalCost();
  void refreshMenu();
  void rebuildLines();

  ProviderContainer& ref_;
  OnChanged onChanged_;
  QList<RecipeLine> lines_;
  double totalCost_ = 0;
  QList<QVariantMap> offered_;
  QWidget* menuSlot_;
  QComboBox* menu_ = nullptr;
  QWidget* linesHost_;
  QVBoxLayout* linesColumn_;
  QLabel* total_;
};

}  // namespace tallimor
