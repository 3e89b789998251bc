/*
 * Puts a quickly typed item into the cart and, when the save box is ticked, creates it as a
 * product first. The constructor builds the form and ties inputs to refresh methods, so that the
 * chips, the save note and the category list follow the current values. Adding to the cart runs in
 * order: check the form, look for the same item among the saved products, create the product, add
 * the cart line, close the page. The chosen category is kept as an id in chosen_, which the combo
 * box, the initial choice and the save all share.
 */
#include "features/products/screens/instant_add_screen.h"

#include "core/platform/clock.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/providers/cart_provider.h"
#include "features/products/logic/instant_add.h"
#include "features/products/logic/picker_item.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/products_provider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// A form field with a clear button at its end.
class ClearableField : public FormField {
 public:
  ClearableField(const QString& label, const QString& hint, QWidget* parent) : FormField(label, QString(), hint, parent) {
    clear_ = addTrailingButton(QStringLiteral("\u2715"), QStringLiteral("Clear"));
    // Shown only while something is typed: its room stays, so the field
    // keeps its width under the typing.
    QSizePolicy room = clear_->sizePolicy();
    room.setRetainSizeWhenHidden(true);
    clear_->setSizePolicy(room);
  }
  QToolButton* clearButton() const { return clear_; }

 private:
  QToolButton* clear_;
};

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("font-weight:bold;color:#424242;"));
  return l;
}

// Gives an empty list while the store holds no value, so callers need no separate case for loading
// or failure.
QList<Category> currentCategories(ProviderContainer& ref) {
  return ref.read(categoriesProvider).state().valueOrNull().value_or(QList<Category>());
}

// The dialog for a name already saved in the chosen category; true when the
// cashier bills the saved item instead.
QCoro::Task<bool> askExistingItem(QWidget* parent, FilledText text) {
  auto* dialog = new AppDialog(parent, QStringLiteral("\u26A0  Item Already Exists"), shownText(text.pattern, text.args));
  dialog->setObjectName(QStringLiteral("ExistingItemDialog"));
  auto* box = new QLabel(QStringLiteral("Suggestions to differentiate:\n"
                                        "\u2022 Add a size: 500g, 1kg, 2kg, Small, Medium, Large\n"
                                        "\u2022 Add a detail: With Design, Eggless, Heart Shape, Slice"),
                         dialog);
  box->setObjectName(QStringLiteral("ExistingItemSuggestions"));
  box->setStyleSheet(QStringLiteral("background:#fff8e1;border:1px solid #ffe082;border-radius:8px;padding:8px;"));
  dialog->setBody(box);
  dialog->addButton(QStringLiteral("Change Name / Add Variant"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("Bill Existing Item"), QDialog::Accepted, true);
  const int answer = co_await openAndWait(dialog);
  // Only the accepting button bills the saved item; every other result counts as going back to
  // change the name.
  co_return answer == QDialog::Accepted;
}

}  // namespace

InstantAddScreen::InstantAddScreen(ProviderContainer& ref, Navigator& nav, QString pickerCategory, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), pickerCategory_(std::move(pickerCategory)) {
  setObjectName(QStringLiteral("InstantAddScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#InstantAddScreen{background:#fafafa;}"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* bar = new AppBar(this);
  close_ = new QToolButton(bar);
  close_->setObjectName(QStringLiteral("InstantAddClose"));
  close_->setText(QStringLiteral("\u2715"));
  close_->setToolTip(QStringLiteral("Close"));
  close_->setAutoRaise(true);
  connect(close_, &QToolButton::clicked, this, [this] { closeScreen(); });
  bar->addLeading(close_);
  bar->setTitle(QStringLiteral("INSTANT/QUICK ADD"));
  outer->addWidget(bar);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("InstantAddBody"));
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(24, 16, 24, 16);
  col->setSpacing(12);

  auto* priceRow = new QHBoxLayout;
  priceRow->addStretch();
  auto* currency = new QLabel(activeCurrencySymbol, body);
  currency->setStyleSheet(QStringLiteral("font-size:32px;font-weight:bold;color:#6a1b9a;"));
  priceRow->addWidget(currency);
  price_ = new QLineEdit(body);
  // The price is asked first and largest: an item sold now needs it before its name.
  focusWhenShown(this, price_);
  price_->setObjectName(QStringLiteral("InstantAddPrice"));
  price_->setPlaceholderText(QStringLiteral("0.00"));
  price_->setAlignment(Qt::AlignCenter);
  price_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  price_->setFixedWidth(220);
  price_->setStyleSheet(QStringLiteral("font-size:32px;font-weight:bold;border:none;border-bottom:2px solid #6a1b9a;"));
  priceRow->addWidget(price_);
  priceRow->addStretch();
  col->addLayout(priceRow);
  priceError_ = new QLabel(body);
  priceError_->setObjectName(QStringLiteral("InstantAddPriceError"));
  priceError_->setAlignment(Qt::AlignCenter);
  priceError_->setStyleSheet(QStringLiteral("color:#d32f2f;"));
  keepLineRoom(priceError_);
  priceError_->hide();
  col->addWidget(priceError_);

  name_ = new FormField(QStringLiteral("Item Name"), QString(), QStringLiteral("e.g. Vanilla Cake, Black Forest"), body);
  name_->setObjectName(QStringLiteral("InstantAddName"));
  col->addWidget(name_);

  auto* variant = new ClearableField(QStringLiteral("Variant / Size / Type (Optional)"),
                                     QStringLiteral("e.g. 500g, 1kg, 2kg, Small, With Design"), body);
  variant->setObjectName(QStringLiteral("InstantAddVariant"));
  variant_ = variant;
  variantClear_ = variant->clearButton();
  connect(variantClear_, &QToolButton::clicked, this, [this] { variant_->setText(QString()); });
  // textChanged also fires for text set by code, which textEdited would not, so the chips and the
  // clear button keep up with more than typing.
  connect(variant_->lineEdit(), &QLineEdit::textChanged, this, [this] { refreshVariant(); });
  col->addWidget(variant_);

  auto* chipScroll = new QScrollArea(body);
  chipScroll->setFrameShape(QFrame::NoFrame);
  chipScroll->setWidgetResizable(true);
  chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipScroll->setFixedHeight(48);
  auto* chipRow = new QWidget(chipScroll);
  auto* chips = new QHBoxLayout(chipRow);
  chips->setContentsMargins(0, 0, 0, 0);
  for (const QString& label : instant_add::kVariantChips) {
    auto* chip = new ChoiceChip(label, chipRow);
    // Tapping a chip leaves the focus in the field being typed in.
    chip->setFocusPolicy(Qt::NoFocus);
    connect(chip, &QPushButton::clicked, this, [this, chip] {
      // Tapping the chosen chip again takes the variant away.
      const bool selected = variant_->text().trimmed().compare(chip->text(), Qt::CaseInsensitive) == 0;
      // Whether the chip was chosen is judged by the field's text, not by the chip's checked
      // state, which a click may already have flipped. The text is the one source of the variant.
      variant_->setText(selected ? QString() : chip->text());
    });
    chips->addWidget(chip);
    chips_.append(chip);
  }
  chips->addStretch();
  chipScroll->setWidget(chipRow);
  col->addWidget(chipScroll);

  col->addWidget(heading(QStringLiteral("Select Category"), body));
  category_ = new QComboBox(body);
  category_->setObjectName(QStringLiteral("InstantAddCategory"));
  connect(category_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Refilling the box emits index changes of its own: adding the first entry to an empty box
    // selects it. Without this flag, refreshCategories() would overwrite the chosen id with that
    // entry.
    if (filling_ || index < 0) return;
    chosen_ = category_->itemData(index).toLongLong();
  });
  col->addWidget(category_);
  categoryState_ = new QLabel(body);
  categoryState_->setObjectName(QStringLiteral("InstantAddCategoryState"));
  categoryState_->setWordWrap(true);
  col->addWidget(categoryState_);
  categoryError_ = new QLabel(body);
  categoryError_->setObjectName(QStringLiteral("InstantAddCategoryError"));
  categoryError_->setStyleSheet(QStringLiteral("color:#d32f2f;"));
  keepLineRoom(categoryError_);
  categoryError_->hide();
  col->addWidget(categoryError_);

  auto* taxRow = new QHBoxLayout;
  auto* taxCol = new QVBoxLayout;
  taxCol->addWidget(heading(QStringLiteral("Tax %"), body));
  tax_ = new QComboBox(body);
  tax_->setObjectName(QStringLiteral("InstantAddTax"));
  // The label is for reading only, such as "5%"; the number itself travels as item data, and
  // addToCart() reads that back.
  for (double t : instant_add::kTaxChoices) tax_->addItem(QString::number(t, 'f', 0) + QLatin1Char('%'), t);
  // The start value is found by exact match, so 5 must stay among the choices. A miss gives -1,
  // and the box would open with nothing selected.
  tax_->setCurrentIndex(int(instant_add::kTaxChoices.indexOf(5)));
  taxCol->addWidget(tax_);
  taxRow->addLayout(taxCol, 1);
  auto* typeCol = new QVBoxLayout;
  typeCol->addWidget(heading(QStringLiteral("Tax Type"), body));
  taxType_ = new QComboBox(body);
  taxType_->setObjectName(QStringLiteral("InstantAddTaxType"));
  // A list's entries are not relabelled as widgets are: put in the shown language.
  taxType_->addItem(shownText(QStringLiteral("Including Tax")), true);
  taxType_->addItem(shownText(QStringLiteral("Excluding Tax")), false);
  typeCol->addWidget(taxType_);
  taxRow->addLayout(typeCol, 1);
  col->addLayout(taxRow);

  savePanel_ = new QFrame(body);
  savePanel_->setObjectName(QStringLiteral("InstantAddSavePanel"));
  savePanel_->setAttribute(Qt::WA_StyledBackground);
  savePanel_->setCursor(Qt::PointingHandCursor);
  // A frame and plain labels have no click signal, so this filter, also set on the title and the
  // note below, lets the whole panel act as the check box.
  savePanel_->installEventFilter(this);
  auto* panel = new QVBoxLayout(savePanel_);
  auto* saveRow = new QHBoxLayout;
  save_ = new FingerCheckBox(savePanel_);
  save_->setObjectName(QStringLiteral("InstantAddSave"));
  connect(save_, &QCheckBox::toggled, this, [this] { refreshSavePanel(); });
  saveRow->addWidget(save_);
  // A label of its own: in a check box's text "&" would mark a shortcut.
  saveTitle_ = new QLabel(QStringLiteral("Save to Database & Inventory"), savePanel_);
  saveTitle_->setStyleSheet(QStringLiteral("font-weight:bold;"));
  saveTitle_->installEventFilter(this);
  saveRow->addWidget(saveTitle_, 1);
  panel->addLayout(saveRow);
  saveNote_ = new QLabel(savePanel_);
  saveNote_->setObjectName(QStringLiteral("InstantAddSaveNote"));
  saveNote_->installEventFilter(this);
  panel->addWidget(saveNote_);
  col->addWidget(savePanel_);
  col->addStretch();
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  add_ = new AppButton(QStringLiteral("ADD TO CART"), AppButton::Variant::Primary, this);
  add_->setObjectName(QStringLiteral("InstantAddToCart"));
  add_->setMinimumHeight(52);
  connect(add_, &QPushButton::clicked, this, [this] {
    // A click that arrives while a product is being created is dropped, or the same item could be
    // created and billed twice.
    if (!saving_) addToCart();
  });
  auto* foot = new QHBoxLayout;
  foot->setContentsMargins(24, 8, 24, 16);
  // The button is laid out under the scroll area, not inside it, so it stays in reach however long
  // the form gets.
  foot->addWidget(add_);
  outer->addLayout(foot);

  // The watch covers later changes of the store; the direct calls after it give the widgets their
  // first contents.
  watch(ref_, categoriesProvider, this, [this] { refreshCategories(); });
  refreshCategories();
  refreshVariant();
  refreshSavePanel();
  // The category is chosen from what the store holds once the page is drawn;
  // categories that arrive later leave the choice to the cashier.
  QTimer::singleShot(0, this, [this] { chooseInitialCategory(); });
}

// Turns a left-button release on the panel, its title or its note into a toggle of the check box.
// The box itself is not filtered and handles its own clicks.
bool InstantAddScreen::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == savePanel_ || watched == saveNote_ || watched == saveTitle_) && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    save_->toggle();
    // Reporting the event as handled keeps a release on a label from moving on to the panel, where
    // this filter would toggle the box a second time and undo the first.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void InstantAddScreen::chooseInitialCategory() {
  // Makes the choice at most once and never over one the cashier has already made. The flag is set
  // before the store is read, so an empty store uses up the chance too.
  if (initialChoiceDone_ || chosen_) return;
  initialChoiceDone_ = true;
  chosen_ = instant_add::initialCategory(currentCategories(ref_), pickerCategory_);
  refreshCategories();
}

// Rebuilds the category box from the store. The selection is restored from the chosen id and not
// from the old index, because a changed list can put another category at the same place.
void InstantAddScreen::refreshCategories() {
  const auto& state = ref_.read(categoriesProvider).state();
  const QList<Category> categories = currentCategories(ref_);
  categoryState_->setVisible(state.isLoading() || state.hasError());
  if (state.isLoading()) categoryState_->setText(QStringLiteral("Loading categories..."));
  // Set after the loading text, so the error is what shows if both states hold.
  if (state.hasError()) categoryState_->setText(QStringLiteral("Error loading categories: ") + state.errorMessage());
  category_->setVisible(!state.hasError() && !categories.isEmpty());
  filling_ = true;
  category_->clear();
  // The id goes in as item data, so two categories with the same name still stay apart.
  for (const Category& c : categories) category_->addItem(c.name, c.id);
  const std::optional<qint64> shown = instant_add::shownCategory(categories, chosen_);
  // An index of -1 leaves the box without a selection. This runs with filling_ still set, so
  // chosen_ keeps its id even when the box shows something else.
  category_->setCurrentIndex(shown ? category_->findData(*shown) : -1);
  filling_ = false;
}

void InstantAddScreen::refreshVariant() {
  const QString v = variant_->text().trimmed();
  // Tests the untrimmed text, so a field that holds only spaces can still be cleared.
  variantClear_->setVisible(!variant_->text().isEmpty());
  // Compared without regard to case and outer spaces: typing " small " ticks a chip labelled
  // "Small", and text that matches no label unticks them all.
  for (ChoiceChip* chip : chips_) chip->setChecked(v.compare(chip->text(), Qt::CaseInsensitive) == 0);
}

void InstantAddScreen::refreshSavePanel() {
  const bool on = save_->isChecked();
  saveNote_->setText(on ? QStringLiteral("Item will stay in POS & Inventory for future billing")
                        : QStringLiteral("One-off item only (will not be saved to database)"));
  // The style selects the panel by name, so its border and background do not spread to the labels
  // inside.
  savePanel_->setStyleSheet(on ? QStringLiteral("#InstantAddSavePanel{background:#ede7f6;border:1px solid #6a1b9a;border-radius:10px;}")
                               : QStringLiteral("#InstantAddSavePanel{background:white;border:1px solid #e0e0e0;border-radius:10px;}"));
}

// The flag blocks a second run, while the button shows the state. Every way out of addToCart()
// after switching this on must switch it off again if the page still exists.
void InstantAddScreen::setSaving(bool saving) {
  saving_ = saving;
  add_->setBusy(saving);
  add_->setEnabled(!saving);
}

void InstantAddScreen::closeScreen() {
  // Leaves the navigator alone when another page is on top or this one has already been popped.
  if (nav_.top() == this) nav_.pop();
}

QCoro::Task<void> InstantAddScreen::addToCart() {
  QPointer<InstantAddScreen> self(this);
  // Taken as locals because members cannot be read once the page is destroyed. The cart line is
  // added even if the page was closed while the product was being created, and that needs ref.
  Navigator& nav = nav_;
  ProviderContainer& ref = ref_;

  const QList<Category> categories = currentCategories(ref);
  instant_add::Form form;
  form.name = name_->text();
  form.variant = variant_->text();
  form.price = price_->text();
  form.saveToDatabase = save_->isChecked();
  form.shownCategory = instant_add::shownCategory(categories, chosen_);
  // All three messages are set on each run, including empty ones, so an error from an earlier
  // press disappears once its field is put right.
  const instant_add::FormErrors errors = instant_add::check(form);
  priceError_->setText(errors.price);
  priceError_->setVisible(!errors.price.isEmpty());
  name_->setError(errors.name);
  categoryError_->setText(errors.category);
  categoryError_->setVisible(!errors.category.isEmpty());
  if (!errors.ok()) co_return;

  // Everything is copied out of the widgets before the first wait, so later typing cannot make the
  // product differ from its cart line.
  const QString itemName = form.name.trimmed();
  const QString variant = form.variant.trimmed();
  const double price = instant_add::parsePrice(form.price).value_or(0);
  const bool saveToDatabase = form.saveToDatabase;
  const std::optional<qint64> categoryId = chosen_;
  const double taxPercentage = tax_->currentData().toDouble();
  const bool taxInclusive = taxType_->currentData().toBool();
  // The check above looked at the category shown in the box; this one looks at the id that will be
  // stored. It also guarantees that the id read in the creation step below is not empty.
  if (saveToDatabase && !categoryId) {
    SnackBar::show(this, QStringLiteral("Please select a category to add to the database"), SnackBar::Kind::Error, 4000);
    co_return;
  }
  const QString fullName = buildInstantItemName(itemName, variant, activeCurrencySymbol);
  const std::optional<Category> category = instant_add::categoryById(categories, categoryId);

  if (saveToDatabase) {
    ProductsNotifier& products = ref.read(productsProvider);
    const std::optional<QList<Product>> read = products.productsToCheck();
    // Without a product list a duplicate cannot be ruled out, so the save is refused with the
    // store's own reason. One-off items skip this whole block.
    if (!read) {
      SnackBar::show(this, products.refusalWhileUnread(), SnackBar::Kind::Error, 4000);
      co_return;
    }
    const std::optional<Product> existing = instant_add::existingProduct(*read, categoryId, fullName);
    if (existing) {
      const QString shownName = category ? category->name : QStringLiteral("Category");
      // Named first: GCC 12 destroys an aggregate temporary of a co_await's statement twice.
      const FilledText question = instant_add::existingItemText(fullName, shownName, existing->price);
      const bool bill = co_await askExistingItem(this, question);
      // Declining leaves the page open with everything typed, ready for another name or variant.
      // If the page is gone by now, nothing is billed.
      if (!bill || !self) co_return;
      ref.read(cartProvider).addItem(instant_add::existingLine(*existing, form.price, shownName, taxPercentage));
      // Shown on the navigator and not on this page, because the page closes right after and would
      // take the message with it.
      SnackBar::show(&nav, QStringLiteral("Existing item \"%1\" added to Cart!").arg(fullName), SnackBar::Kind::Info, 4000);
      self->closeScreen();
      co_return;
    }
  }

  setSaving(true);
  const std::optional<QString> categoryName = category ? std::optional<QString>(category->name) : std::nullopt;
  try {
    if (saveToDatabase) {
      const Product product = instant_add::newProduct(fullName, variant, price, *categoryId, taxPercentage, taxInclusive,
                                                      Clock::instance().nowMs());
      ProductsNotifier& products = ref.read(productsProvider);
      const bool created = co_await products.createProduct(product);
      // A failed creation returns before the cart line is added, so an item meant to be saved is
      // not billed as if it had been. The page stays open for another try.
      if (!created) {
        if (self) {
          self->setSaving(false);
          SnackBar::show(self, QStringLiteral("Failed to save item to Database: ") + products.lastError().value_or(QString()),
                         SnackBar::Kind::Error, 4000);
        }
        co_return;
      }
    }
    // Reached at once by a one-off item, and by a saved one only after its creation has succeeded.
    ref.read(cartProvider).addItem(instant_add::newLine(fullName, price, categoryName, taxPercentage, taxInclusive));
    if (self) {
      self->setSaving(false);
      SnackBar::show(&nav, instant_add::successText(saveToDatabase, itemName, variant, fullName, categoryName),
                     SnackBar::Kind::Success, 4000);
      self->closeScreen();
    }
  } catch (const std::exception& e) {
    // The exception ends here as a message. The button is freed first, so the cashier can try
    // again with the same entries.
    if (self) {
      self->setSaving(false);
      SnackBar::show(self, QStringLiteral("Failed to add item: ") + QString::fromUtf8(e.what()), SnackBar::Kind::Error,
                     4000);
    }
  }
}

}  // namespace tallimor
