#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tallimor {

// One ingredient of a recipe: what one unit of the product uses up.
struct RecipeLine {
  qint64 ingredientId = 0;
  QString name;
  double quantity = 1.0;
  QString unit;
  double cost = 0;  // cost of one unit of the ingredient when the line was added

  bool operator==(const RecipeLine&) const = default;
};

// The lines of a stored recipe text; empty for none, "enabled" or any text
// not beginning "[". A text beginning "[" that does not read sets `error`.
QList<RecipeLine> readRecipe(const std::optional<QString>& text, QString* error = nullptr);
// The compact JSON list the stock effects read; none for no lines.
std::optional<QString> recipeText(const QList<RecipeLine>& lines);
// A new line for an ingredient row of the local table, quantity 1.
RecipeLine recipeLineFor(const QVariantMap& ingredient);
double recipeTotalCost(const QList<RecipeLine>& lines);

}  // namespace tallimor
