/*
 * Edits a product's recipe as rows of ingredient, quantity and unit, with the running cost below.
 * lines_ is what everything is built from: the rows are drawn from it, and their fields and
 * buttons write back to it by index. Adding or removing changes the list, redraws the rows and
 * then recalculates, while typing a quantity skips the redraw. The recalculation also hands the
 * recipe text to the holder, so each path that changes lines_ has to end there. The ingredient
 * menu is refreshed on its own whenever the ingredients provider reports a change.
 */
#include "features/products/widgets/recipe_builder_widget.h"

#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/utils/logging.h"
#include "core/utils/paise.h"
#include "features/products/providers/modifiers_provider.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace tallimor {

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color:#e0e0e0;"));
  return line;
}

}  // namespace

RecipeBuilderWidget::RecipeBuilderWidget(ProviderContainer& ref, std::optional<QString> startingRecipe,
                                         OnChanged onChanged, QWidget* parent)
    : QFrame(parent), ref_(ref), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("RecipeBuilder"));
  setAttribute(Qt::WA_StyledBackground);
  // The object name in the selector keeps this border and background off the children, since
  // labels and dividers are QFrames too.
  setStyleSheet(QStringLiteral("QFrame#RecipeBuilder{background:white;border:1px solid #bdbdbd;border-radius:8px;}"));
  auto* col = new QVBoxLayout(this);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Ingredients"), this);
  title->setStyleSheet(QStringLiteral("font-weight:bold;"));
  header->addWidget(title);
  header->addStretch(1);
  menuSlot_ = new QWidget(this);
  new QHBoxLayout(menuSlot_);
  menuSlot_->layout()->setContentsMargins(0, 0, 0, 0);
  header->addWidget(menuSlot_);
  col->addLayout(header);
  linesHost_ = new QWidget(this);
  linesColumn_ = new QVBoxLayout(linesHost_);
  linesColumn_->setContentsMargins(0, 0, 0, 0);
  col->addWidget(linesHost_);
  col->addWidget(divider(this));
  total_ = new QLabel(this);
  total_->setObjectName(QStringLiteral("RecipeTotal"));
  total_->setAlignment(Qt::AlignRight);
  total_->setStyleSheet(QStringLiteral("color:#2e7d32;font-weight:bold;"));
  col->addWidget(total_);

  QString error;
  // A recipe that can't be read is only logged; the widget goes on with whatever lines readRecipe
  // returned.
  lines_ = readRecipe(startingRecipe, &error);
  if (!error.isEmpty()) TLOG(lcUi) << "Error parsing recipe JSON: " << error;

  auto& ingredients = ref_.read(ingredientsProvider);
  connect(&ingredients, &IngredientsNotifier::changed, this, [this] { refreshMenu(); });
  refreshMenu();
  rebuildLines();
  // This already calls onChanged_, so the callback runs before the constructor returns and can't
  // yet rely on the holder's pointer to this widget.
  calculateTotalCost();
}

// Rows dropped by rebuildLines() stay children of linesHost_ until the event loop deletes them, so
// a plain search would also find their fields. The "leaving" mark sits on the row, which is the
// field's parent.
QList<QLineEdit*> RecipeBuilderWidget::quantityFields() const {
  QList<QLineEdit*> out;
  for (QLineEdit* e : linesHost_->findChildren<QLineEdit*>(QStringLiteral("RecipeQuantity")))
    if (!e->parentWidget()->property("leaving").toBool()) out.append(e);
  return out;
}

// Empties the slot and puts one widget in it: a note on an error, while loading or with no
// ingredients, otherwise the menu. menu_ stays null in the first three cases, so ingredientMenu()
// can return null.
void RecipeBuilderWidget::refreshMenu() {
  QLayout* slot = menuSlot_->layout();
  while (QLayoutItem* item = slot->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  menu_ = nullptr;
  const auto state = ref_.read(ingredientsProvider).state();
  auto note = [&](const QString& text) {
    auto* l = new QLabel(text, menuSlot_);
    l->setObjectName(QStringLiteral("IngredientsNote"));
    l->setStyleSheet(QStringLiteral("color:#757575;"));
    slot->addWidget(l);
  };
  if (state.hasError()) {
    note(QStringLiteral("Error loading ingredients"));
    return;
  }
  if (!state.valueOrNull()) {
    note(QStringLiteral("Loading…"));
    return;
  }
  offered_ = *state.valueOrNull();
  if (offered_.isEmpty()) {
    note(QStringLiteral("No ingredients created yet"));
    return;
  }
  menu_ = new QComboBox(menuSlot_);
  menu_->setObjectName(QStringLiteral("IngredientMenu"));
  menu_->addItem(QStringLiteral("Add Ingredient"));
  for (const QVariantMap& row : offered_) {
    menu_->addItem(QStringLiteral("%1 (%2)")
                       .arg(row.value(QStringLiteral("name")).toString(), row.value(QStringLiteral("unit")).toString()));
  }
  // activated fires on the user's choice and not on setCurrentIndex, so going back to the hint
  // does not run this again. Entry 0 is the hint, which shifts the rest by one: index 3 picks
  // offered_.at(2).
  connect(menu_, &QComboBox::activated, this, [this](int index) {
    if (index <= 0 || index > offered_.size()) return;
    const QVariantMap chosen = offered_.at(index - 1);
    menu_->setCurrentIndex(0);  // the hint again
    addIngredient(chosen);
  });
  slot->addWidget(menu_);
}

// The lambdas of a row keep the index it had when drawn. Each insertion or removal in lines_
// therefore needs a call here, or the rows after it would change the wrong line.
void RecipeBuilderWidget::rebuildLines() {
  // A remove button may be the one asking for this redraw: its row goes later.
  while (QLayoutItem* item = linesColumn_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->setProperty("leaving", true);
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  if (lines_.isEmpty()) return;
  linesColumn_->addWidget(divider(linesHost_));
  for (int i = 0; i < lines_.size(); ++i) {
    const RecipeLine& line = lines_.at(i);
    auto* row = new QWidget(linesHost_);
    row->setObjectName(QStringLiteral("RecipeLine"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->addWidget(new QLabel(line.name, row), 2);
    // The usual decimal form: 1.0, 0.25.
    const QString shown = line.quantity == std::floor(line.quantity) && std::abs(line.quantity) < 1e15
                              ? QString::number(line.quantity, 'f', 1)
                              : QString::number(line.quantity);
    // A fraction is shown with six significant digits, so 1234.5678 reads 1234.57, while lines_
    // keeps the full value until the user types.
    auto* qty = new QLineEdit(shown, row);
    qty->setObjectName(QStringLiteral("RecipeQuantity"));
    qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // textEdited fires for typing only. Text that is no number, such as an empty field, counts as
    // 0.
    connect(qty, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      bool ok = false;
      const double v = text.trimmed().toDouble(&ok);
      updateQuantity(i, ok ? v : 0);
    });
    h->addWidget(qty, 1);
    h->addSpacing(6);
    h->addWidget(new QLabel(line.unit, row));
    auto* remove = new QToolButton(row);
    remove->setObjectName(QStringLiteral("RecipeRemove"));
    remove->setText(QStringLiteral("\u2716"));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setStyleSheet(QStringLiteral("color:#e53935;border:none;"));
    connect(remove, &QToolButton::clicked, this, [this, i] { removeIngredient(i); });
    h->addWidget(remove);
    linesColumn_->addWidget(row);
  }
}

// There is no check for duplicates: choosing the same ingredient twice gives two lines.
void RecipeBuilderWidget::addIngredient(const QVariantMap& ingredient) {
  lines_.append(recipeLineFor(ingredient));
  rebuildLines();
  calculateTotalCost();
}

void RecipeBuilderWidget::removeIngredient(int position) {
  if (position < 0 || position >= lines_.size()) return;
  lines_.removeAt(position);
  rebuildLines();
  calculateTotalCost();
}

// Runs on each keystroke, so it leaves the rows alone; a redraw would replace the field being
// typed in and lose the cursor.
void RecipeBuilderWidget::updateQuantity(int position, double quantity) {
  if (position < 0 || position >= lines_.size()) return;
  lines_[position].quantity = quantity;
  calculateTotalCost();  // the field keeps its typed text
}

// totalCost_ and the label are set before the holder is told, so a callback that reads totalCost()
// gets the new sum.
void RecipeBuilderWidget::calculateTotalCost() {
  totalCost_ = recipeTotalCost(lines_);
  total_->setText(QStringLiteral("Total Recipe Cost: %1%2").arg(activeCurrencySymbol).arg(moneyText(totalCost_)));
  if (onChanged_) onChanged_(recipeText(lines_));
}

}  // namespace tallimor
