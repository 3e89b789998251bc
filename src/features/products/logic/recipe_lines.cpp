/*
 * Moves a recipe between its stored JSON text and a list of lines, makes a line from an ingredient
 * row and adds up the cost. readRecipe and recipeText share the same five keys, so a key renamed
 * in one must be renamed in the other. Numbers pass through two helpers, one for JSON values and
 * one for table values, which give 0 for what does not read.
 */
#include "features/products/logic/recipe_lines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallimor {

namespace {

// A number stored as text, such as "2.5", still counts; null, a boolean or a missing key gives 0.
double number(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) return v.toString().toDouble();
  return 0;
}

double number(const QVariant& v) {
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok ? d : 0;
}

}  // namespace

// `error` is written only on a failure, so the caller must pass it in empty to tell the two
// outcomes apart.
QList<RecipeLine> readRecipe(const std::optional<QString>& text, QString* error) {
  QList<RecipeLine> lines;
  if (!text || !text->startsWith(QLatin1Char('['))) return lines;
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isArray()) {
    if (error) *error = err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("not a list");
    return lines;
  }
  // An entry that is not an object is not skipped: it gives a line with id 0, no name and quantity
  // 0.
  for (const QJsonValue& v : doc.array()) {
    const QJsonObject o = v.toObject();
    RecipeLine line;
    line.ingredientId = static_cast<qint64>(number(o.value(QStringLiteral("ingredient_id"))));
    line.name = o.value(QStringLiteral("name")).toString();
    line.quantity = number(o.value(QStringLiteral("quantity")));
    line.unit = o.value(QStringLiteral("unit")).toString();
    line.cost = number(o.value(QStringLiteral("cost")));
    lines.append(line);
  }
  return lines;
}

std::optional<QString> recipeText(const QList<RecipeLine>& lines) {
  if (lines.isEmpty()) return std::nullopt;
  QJsonArray list;
  for (const RecipeLine& l : lines) {
    QJsonObject o;
    o.insert(QStringLiteral("ingredient_id"), l.ingredientId);
    o.insert(QStringLiteral("name"), l.name);
    o.insert(QStringLiteral("quantity"), l.quantity);
    o.insert(QStringLiteral("unit"), l.unit);
    o.insert(QStringLiteral("cost"), l.cost);
    list.append(o);
  }
  return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

RecipeLine recipeLineFor(const QVariantMap& ingredient) {
  RecipeLine line;
  line.ingredientId = static_cast<qint64>(number(ingredient.value(QStringLiteral("id"))));
  line.name = ingredient.value(QStringLiteral("name")).toString();
  line.quantity = 1.0;
  line.unit = ingredient.value(QStringLiteral("unit")).toString();
  line.cost = number(ingredient.value(QStringLiteral("cost_per_unit")));
  return line;
}

// 2 units at 15 and 0.5 at 40 give 30 + 20 = 50; nothing is rounded here.
double recipeTotalCost(const QList<RecipeLine>& lines) {
  double total = 0;
  for (const RecipeLine& l : lines) total += l.cost * l.quantity;
  return total;
}

}  // namespace tallimor
