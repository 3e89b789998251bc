/*
 * Lets a person set the quantity or weight of one picked item, and its variant, in a bottom sheet
 * before it goes to the cart. Controls do not update one another: each writes its change into
 * state_ and then calls refresh(), which copies the state back onto the widgets. The cart is
 * written only in select(), so closing the sheet in another way leaves it as it was. present()
 * builds the sheet around this widget and closes it on closeRequested.
 */
#include "features/products/widgets/quantity_selector_sheet.h"

#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/page_parts.h"
#include "features/counter/providers/cart_provider.h"
#include "features/products/providers/categories_provider.h"
#include "core/utils/paise.h"

#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

QString money(double amount) { return activeCurrencySymbol + QLatin1Char(' ') + moneyAmountText(amount); }

}  // namespace

// The state starts from the cart, categories and currency symbol as they are when the sheet opens.
// The constructor builds the weight field and the stepper whatever the item is, since refresh()
// touches both and merely hides the one that does not apply.
QuantitySelectorSheet::QuantitySelectorSheet(ProviderContainer& ref, const PickerItem& item, const QString& chosenName,
                                             QWidget* parent)
    : QWidget(parent),
      ref_(ref),
      state_(item, chosenName, ref.read(cartProvider).state(), ref.read(categoriesProvider).currentCategories(),
             activeCurrencySymbol) {
  setObjectName(QStringLiteral("QuantitySelectorSheet"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);

  auto* top = new QHBoxLayout;
  auto* edit = new QPushButton(QStringLiteral("EDIT ITEM"), this);
  edit->setObjectName(QStringLiteral("EditItemButton"));
  sizeForFinger(edit);
  connect(edit, &QPushButton::clicked, this, &QuantitySelectorSheet::closeRequested);
  auto* title = new QLabel(this);
  title->setObjectName(QStringLiteral("SheetItemName"));
  title->setAlignment(Qt::AlignCenter);
  title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:16px;"));
  // Cut to 260 pixels so that a long name does not squeeze the buttons on either side.
  title->setText(title->fontMetrics().elidedText(item.name.toUpper(), Qt::ElideRight, 260));
  select_ = new QPushButton(QStringLiteral("SELECT"), this);
  select_->setObjectName(QStringLiteral("SelectButton"));
  select_->setStyleSheet(QStringLiteral("QPushButton{background:#2e7d32;color:white;font-weight:bold;padding:8px 16px;border-radius:6px;}"
                                        "QPushButton:disabled{background:#9e9e9e;}"));
  sizeForFinger(select_);
  connect(select_, &QPushButton::clicked, this, &QuantitySelectorSheet::select);
  top->addWidget(edit);
  top->addWidget(title, 1);
  top->addWidget(select_);
  col->addLayout(top);

  // A single variant leaves nothing to choose; chips_ then stays empty and the chip loop in
  // refresh() does nothing.
  if (item.variants.size() >= 2) {
    auto* chipBox = new QWidget(this);
    // Four chips a row; more wrap onto further rows.
    auto* flow = new QGridLayout(chipBox);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < item.variants.size(); ++i) {
      auto* chip = new ChoiceChip(state_.chipLabel(i), chipBox);
      // The index is captured by value, as i has moved on by the time of a click. The cart is read
      // at the click too, so the variant is matched against its current content and not that of
      // the opening.
      connect(chip, &QPushButton::clicked, this, [this, i] {
        state_.selectVariant(i, ref_.read(cartProvider).state());
        refresh();
      });
      // The fifth chip, i = 4, lands in row 1, column 0.
      flow->addWidget(chip, i / 4, i % 4);
      chips_.append(chip);
    }
    col->addWidget(chipBox);
  }

  auto* bar = new QHBoxLayout;
  auto* totals = new QVBoxLayout;
  total_ = new QLabel(this);
  total_->setObjectName(QStringLiteral("SheetTotal"));
  total_->setStyleSheet(QStringLiteral("font-weight:bold;font-size:20px;"));
  unit_ = new QLabel(this);
  unit_->setObjectName(QStringLiteral("SheetUnitPrice"));
  unit_->setStyleSheet(QStringLiteral("color:#616161;"));
  totals->addWidget(total_);
  totals->addWidget(unit_);
  bar->addLayout(totals, 1);

  weightBox_ = new QWidget(this);
  auto* wrow = new QHBoxLayout(weightBox_);
  wrow->setContentsMargins(0, 0, 0, 0);
  wrow->addWidget(new QLabel(QStringLiteral("Weight: "), weightBox_));
  // The starting text goes in before textChanged is connected; the other way round refresh() would
  // run here and reach widgets that do not exist yet.
  weight_ = new QLineEdit(state_.weightText(), weightBox_);
  weight_->setObjectName(QStringLiteral("WeightField"));
  weight_->setFixedWidth(80);
  weight_->addAction(new QAction(QStringLiteral("kg"), weight_), QLineEdit::TrailingPosition);
  // Runs on each keystroke, so total and error follow the typing. refresh() leaves this field's
  // text alone; writing it there would disturb the cursor and set off this signal again.
  connect(weight_, &QLineEdit::textChanged, this, [this](const QString& t) {
    state_.setWeightText(t);
    refresh();
  });
  wrow->addWidget(weight_);
  bar->addWidget(weightBox_);
  weightError_ = new QLabel(this);
  weightError_->setObjectName(QStringLiteral("WeightError"));
  weightError_->setStyleSheet(QStringLiteral("color:#c62828;"));
  weightError_->setWordWrap(true);

  stepper_ = new QWidget(this);
  auto* srow = new QHBoxLayout(stepper_);
  srow->setContentsMargins(0, 0, 0, 0);
  minus_ = new QToolButton(stepper_);
  minus_->setObjectName(QStringLiteral("MinusButton"));
  minus_->setText(QStringLiteral("\u2212"));
  // refresh() disables this button below 1, so 0 is the lowest count it asks for.
  connect(minus_, &QToolButton::clicked, this, [this] {
    state_.setQuantity(state_.quantity() - 1);
    refresh();
  });
  quantity_ = new QPushButton(stepper_);
  quantity_->setObjectName(QStringLiteral("QuantityBox"));
  quantity_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #bbb;border-radius:4px;padding:6px 14px;}"));
  connect(quantity_, &QPushButton::clicked, this, &QuantitySelectorSheet::openQuantityDialog);
  plus_ = new QToolButton(stepper_);
  plus_->setObjectName(QStringLiteral("PlusButton"));
  plus_->setText(QStringLiteral("+"));
  connect(plus_, &QToolButton::clicked, this, [this] {
    state_.setQuantity(state_.quantity() + 1);
    refresh();
  });
  // The box keeps the width of a four-digit count: the count growing a digit
  // moves neither "−" nor "+" from under the finger pressing them.
  QStringList counts;
  // Digits can differ in width within a font, so all ten are offered, from "0000" to "9999", and
  // the widest decides.
  for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1)) counts << QString(4, digit);
  keepWidthFor(quantity_, counts);
  for (QWidget* target : std::initializer_list<QWidget*>{minus_, quantity_, plus_}) sizeForFinger(target);
  // The signs read on their keys as the count does on its box.
  for (QToolButton* key : {minus_, plus_})
    key->setStyleSheet(QStringLiteral("QToolButton{background:#424242;color:white;border-radius:4px;font-size:16px;}"
                                      "QToolButton:disabled{background:#bdbdbd;color:#616161;}"));
  srow->addWidget(minus_);
  srow->addWidget(quantity_);
  srow->addWidget(plus_);
  bar->addWidget(stepper_);
  col->addLayout(bar);
  col->addWidget(weightError_);
  // Has to come last: it uses every widget created above and gives the labels their first text.
  refresh();
}

// Reads the state and changes only widgets, so it can be called at any time after construction and
// as often as needed. Any new handler that alters state_ must call it, or the sheet goes on
// showing old values.
void QuantitySelectorSheet::refresh() {
  for (int i = 0; i < chips_.size(); ++i) {
    // Setting every chip, not just the clicked one, keeps exactly the selected one checked and
    // bold.
    chips_[i]->setChecked(i == state_.selected());
    QFont f = chips_[i]->font();
    f.setBold(i == state_.selected());
    chips_[i]->setFont(f);
  }
  total_->setText(money(state_.total()));
  // value() answers 0 for an index outside the list, where [] would read past its end.
  unit_->setText(money(state_.item().prices.value(state_.selected())));
  const bool weighed = state_.isWeighable();
  weightBox_->setVisible(weighed);
  stepper_->setVisible(!weighed);
  // A weight that cannot be read is marked and cannot be billed.
  const QString error = state_.weightError();
  // One string drives the message, the red border and the SELECT button; empty means the weight is
  // accepted.
  weightError_->setText(error);
  weightError_->setVisible(!error.isEmpty());
  weight_->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("QLineEdit{border:2px solid #c62828;}"));
  select_->setEnabled(error.isEmpty());
  quantity_->setText(QString::number(state_.quantity()));
  // Enabled at 1 as well, so the count can be brought down to 0.
  minus_->setEnabled(state_.quantity() >= 1);
}

void QuantitySelectorSheet::openQuantityDialog() {
  auto* dialog = new AppDialog(this, QStringLiteral("Enter Quantity"));
  dialog->setObjectName(QStringLiteral("QuantityDialog"));
  // The dialog frees itself once closed. The handler for accepted may still read the field,
  // because that deletion is deferred until control is back in the event loop.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* field = new QLineEdit(QString::number(state_.quantity()), dialog);
  field->setObjectName(QStringLiteral("QuantityField"));
  field->setPlaceholderText(QStringLiteral("Enter quantity"));
  // Digits only, which rules out signs and decimals. The pattern also matches an empty text;
  // otherwise the Enter key would do nothing in an emptied field, as returnPressed is sent only
  // for input the validator accepts.
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), field));
  dialog->setBody(field);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  connect(field, &QLineEdit::returnPressed, dialog, &QDialog::accept);
  connect(dialog, &QDialog::accepted, this, [this, field] {
    // The current count goes along with the text, since the text alone may be empty.
    state_.setQuantity(quantityFromDialog(field->text(), state_.quantity()));
    refresh();
  });
  // open() returns at once instead of waiting for an answer, so the result arrives through
  // accepted. Cancel has no handler and leaves the count unchanged.
  dialog->open();
  field->setFocus();
  // With the old count selected, the first digit typed replaces it.
  field->selectAll();
}

void QuantitySelectorSheet::select() {
  // The button is already disabled while there is an error; this check holds for any other way of
  // calling the method. The cart is written before the signal, as the sheet closes in response to
  // it.
  if (!state_.weightError().isEmpty()) return;
  state_.select(ref_.read(cartProvider));
  emit closeRequested();
}

QuantitySelectorSheet* QuantitySelectorSheet::present(ProviderContainer& ref, QWidget* anchor, const PickerItem& item,
                                                      const QString& chosenName) {
  auto* sheet = new AppBottomSheet(anchor);
  auto* body = new QuantitySelectorSheet(ref, item, chosenName);
  sheet->setBody(body);
  // The sheet finishes with an empty value, so its result does not tell whether something was
  // chosen; the outcome is found in the cart. Connected before the sheet is shown, so no request
  // to close is missed.
  connect(body, &QuantitySelectorSheet::closeRequested, sheet, [sheet] { sheet->finish(QVariant()); });
  sheet->present();
  return body;
}

}  // namespace tallimor
