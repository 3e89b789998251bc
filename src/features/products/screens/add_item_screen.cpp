/*
 * Shows the form for a new catalogue item and sends it as one product, or as one product per
 * variant line in advance mode. Widgets hold what is typed, while members such as the category,
 * unit, picture and lines hold what was picked; setters change a member and call redraw(), and a
 * change to the lines calls rebuildCards(). Pickers, questions and requests are coroutines that
 * check after a wait that the screen still exists. A save runs the field checks, takes one
 * snapshot through form(), compares it with the known products, then calls the products notifier.
 */
#include "features/products/screens/add_item_screen.h"

#include "core/network/api_constants.h"
#include "core/platform/clock.h"
#include "core/platform/ui/image_picker.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/utils/typed_amount.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/card.h"
#include "core/widgets/field_checks.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/screens/custom_barcode_scanner_page.h"
#include "features/products/dialogs/item_pickers.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/products_provider.h"
#include "features/products/screens/catalogue_widgets.h"
#include "features/products/screens/inventory_management_screen.h"

#include <QBuffer>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace tallimor {
namespace {

const QString kPurple = QStringLiteral("#6a1b9a");

// Leading icon, small label over the value, and a drop-down arrow.
QWidget* fieldCard(const QString& label, const QString& glyph, std::function<void()> onTap, QLabel** value,
                   QWidget* parent) {
  auto* card = new TapCard(std::move(onTap), parent);
  auto* row = new QHBoxLayout(card);
  auto* icon = new QLabel(glyph, card);
  icon->setStyleSheet(QStringLiteral("font-size:20px;color:%1;").arg(kPurple));
  row->addWidget(icon);
  auto* col = new QVBoxLayout;
  auto* small = new QLabel(label, card);
  small->setStyleSheet(QStringLiteral("color:#757575;font-size:11px;"));
  col->addWidget(small);
  *value = new QLabel(card);
  (*value)->setStyleSheet(QStringLiteral("font-weight:bold;"));
  // The value label goes back to the caller empty, while the card stays its owner. redraw() fills
  // in the text later, so the caller has to keep the pointer for as long as the card lives.
  col->addWidget(*value);
  row->addLayout(col, 1);
  row->addWidget(new QLabel(QStringLiteral("\u25BE"), card));
  return card;
}

// Puts a two-button question and resumes when the dialog is done. Only the `yes` button gives
// true; a dialog ended any other way counts as `no`. The texts are taken by value because the
// coroutine outlives the call that started it.
QCoro::Task<bool> ask(QWidget* parent, QString title, QString text, QString no, QString yes) {
  auto* dialog = new AppDialog(parent, title, text);
  dialog->setObjectName(QStringLiteral("AddItemQuestion"));
  dialog->addButton(no, QDialog::Rejected);
  dialog->addButton(yes, QDialog::Accepted, true);
  co_return co_await openAndWait(dialog) == QDialog::Accepted;
}

}  // namespace

// One option line with a tick box, and under it the fields that belong to the option. `content`
// may be null for an option that is nothing but a tick. The title is also the key
// AddItemScreen::row() finds the line by.
CheckRow::CheckRow(const QString& glyph, const QString& colour, const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), title_(title), content_(content) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  auto* card = new Card(this);
  auto* row = new QHBoxLayout(card);
  auto* tile = new QLabel(glyph, card);
  tile->setFixedSize(34, 34);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:8px;font-size:16px;").arg(colour));
  row->addWidget(tile);
  auto* text = new QLabel(title, card);
  text->setStyleSheet(QStringLiteral("font-weight:bold;"));
  row->addWidget(text, 1);
  auto* help = new QLabel(QStringLiteral("\u24D8"), card);
  help->setStyleSheet(QStringLiteral("color:#9e9e9e;"));
  row->addWidget(help);
  box_ = new FingerCheckBox(card);
  row->addWidget(box_);
  col->addWidget(card);
  if (content_) {
    // The boxes passed in are built without a parent, so the row takes ownership here. They start
    // hidden to match the unticked box.
    content_->setParent(this);
    col->addWidget(content_);
    content_->setVisible(false);
    // Bound to toggled rather than clicked, so the fields also follow a tick set from code.
    // Unticking just hides them: what was typed stays and comes back with the next tick.
    connect(box_, &QCheckBox::toggled, content_, &QWidget::setVisible);
  }
}

bool CheckRow::isTicked() const { return box_->isChecked(); }

// Builds both modes' widgets once and lets redraw() show one of them, so switching modes loses
// nothing typed. `ref` and `nav` are kept as references and have to outlive the screen. redraw()
// must come after the last widget is made, since it touches widgets from all parts of the form.
AddItemScreen::AddItemScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("AddItemScreen"));
  QVBoxLayout* outer = nullptr;
  QHBoxLayout* barRow =
      pageWithBar(this, QStringLiteral("AddItemBar"), QStringLiteral("border-bottom:1px solid #e0e0e0;"), &outer);
  QWidget* bar = barRow->parentWidget();
  close_ = new QPushButton(QStringLiteral("\u2715"), bar);
  close_->setObjectName(QStringLiteral("AddItemClose"));
  close_->setFlat(true);
  close_->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:#424242;font-size:18px;border:none;padding:4px 10px;}"));
  sizeForFinger(close_);
  // The slots start coroutines and drop the returned task. QCoro runs a task at once and lets it
  // finish without its handle, which is why those methods guard themselves with a QPointer instead
  // of relying on the caller.
  connect(close_, &QPushButton::clicked, this, [this] { closeScreen(); });
  barRow->addWidget(close_);
  auto* title = new QLabel(QStringLiteral("ADD ITEM"), bar);
  title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:17px;"));
  barRow->addWidget(title, 1);
  save_ = new QPushButton(QStringLiteral("SAVE"), bar);
  save_->setObjectName(QStringLiteral("AddItemSave"));
  save_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;font-weight:bold;border-radius:6px;padding:6px 18px;}").arg(kPurple));
  sizeForFinger(save_);
  connect(save_, &QPushButton::clicked, this, [this] { saveItem(); });
  barRow->addWidget(save_);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The form is centred: a bar coming as a section opens would slide it
  // sideways under the pointer, so the bar's room is always taken.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* holder = new QWidget(scroll);
  auto* centre = new QHBoxLayout(holder);
  auto* body = new QWidget(holder);
  body->setMaximumWidth(600);
  centre->addWidget(body);
  auto* col = new QVBoxLayout(body);
  col->setSpacing(10);

  imageBox_ = new QPushButton(QStringLiteral("\U0001F4F7\nAdd Image"), body);
  imageBox_->setObjectName(QStringLiteral("AddItemImage"));
  imageBox_->setFixedSize(120, 120);
  // A 116 pixel picture in the 120 pixel box leaves 2 pixels on each side, enough to keep the 1
  // pixel border in view.
  imageBox_->setIconSize(QSize(116, 116));
  imageBox_->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px dashed #bdbdbd;border-radius:12px;color:#757575;}"));
  connect(imageBox_, &QPushButton::clicked, this, [this] { pickImage(); });
  col->addWidget(imageBox_, 0, Qt::AlignHCenter);

  name_ = new FormField(QStringLiteral("Item Name *"), QString(), QStringLiteral("Ex: Apple"), body);
  focusWhenShown(this, name_->lineEdit());
  name_->setObjectName(QStringLiteral("AddItemName"));
  col->addWidget(name_);

  categoryCard_ = fieldCard(QStringLiteral("Category: *"), QStringLiteral("\U0001F5C2"), [this] { showCategorySelection(); },
                            &categoryValue_, body);
  categoryCard_->setObjectName(QStringLiteral("AddItemCategory"));
  col->addWidget(categoryCard_);
  // The category card is no FormField with a place for its own message, so it gets a separate
  // error line, laid directly below it and tied to it in the checks further down.
  auto* categoryError = FieldChecks::errorLine(body);
  col->addWidget(categoryError);
  sellCard_ = fieldCard(QStringLiteral("Sell by Unit"), QStringLiteral("\u2696"), [this] { showUnitSelection(); }, &sellValue_, body);
  sellCard_->setObjectName(QStringLiteral("AddItemSellMode"));
  col->addWidget(sellCard_);

  weightRow_ = new QWidget(body);
  auto* wRow = new QHBoxLayout(weightRow_);
  wRow->setContentsMargins(0, 0, 0, 0);
  wRow->addWidget(new QLabel(QStringLiteral("Weight/Qty:"), weightRow_));
  weight_ = new QLineEdit(QStringLiteral("1"), weightRow_);
  weight_->setPlaceholderText(QStringLiteral("e.g., 1 or 2"));
  weight_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  wRow->addWidget(weight_, 1);
  kg_ = new QPushButton(QStringLiteral("kg"), weightRow_);
  g_ = new QPushButton(QStringLiteral("g"), weightRow_);
  for (QPushButton* b : {kg_, g_}) {
    b->setCheckable(true);
    // Auto-exclusive buttons form a group through their shared parent, weightRow_, so pressing one
    // releases the other. The text on the button is also the unit that is stored, so changing a
    // caption changes what form() hands on.
    b->setAutoExclusive(true);
    sizeForFinger(b);
    wRow->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, b] { setUnit(b->text()); });
  }
  kg_->setChecked(true);
  col->addWidget(weightRow_);

  auto* modes = new QHBoxLayout;
  modes->setSpacing(0);
  simpleMode_ = new QPushButton(QStringLiteral("Simple"), body);
  advanceMode_ = new QPushButton(body);
  // The mode reads "Advance" as the payment does, but French names them apart
  // ("Avancé", not "Acompte"): the mode has a table entry of its own.
  setShownText(advanceMode_, QStringLiteral("Advance%1"), {QString()});
  // These two are not auto-exclusive. A press on the mode already active would release its button,
  // but setMode() runs redraw(), which sets both checked states again from advance_.
  for (QPushButton* b : {simpleMode_, advanceMode_}) {
    b->setCheckable(true);
    sizeForFinger(b);
    modes->addWidget(b);
  }
  connect(simpleMode_, &QPushButton::clicked, this, [this] { setMode(false); });
  connect(advanceMode_, &QPushButton::clicked, this, [this] { setMode(true); });
  col->addLayout(modes);

  // Simple mode.
  simpleBox_ = new QWidget(body);
  auto* simple = new QVBoxLayout(simpleBox_);
  simple->setContentsMargins(0, 0, 0, 0);
  price_ = new FormField(QStringLiteral("Selling Price *"), QString(), QStringLiteral("0.00"), simpleBox_);
  price_->setObjectName(QStringLiteral("AddItemPrice"));
  price_->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  simple->addWidget(price_);

  checks_ = new FieldChecks(this);
  checks_->add(name_, [this] {
    return name_->text().trimmed().isEmpty() ? QStringLiteral("Please enter item name") : QString();
  });
  // The test reads the member, not the label, because the label shows the example text "Ex:
  // Fruits" while nothing is chosen.
  checks_->add(categoryCard_, categoryError,
               [this] { return category_ ? QString() : QStringLiteral("Please select a category"); });
  // Variants carry their own prices; the simple form's price is the item's.
  checks_->add(price_, [this] {
    if (advance_) return QString();
    const TypedAmount typed = readTypedAmount(price_->text(), QStringLiteral("the selling price"));
    // The order matters: a blank field gets the plain request for a price, an unreadable one gets
    // the reader's own message, and value() is read only after ok(). A typed 0 is readable, so it
    // gets as far as the last test and is refused there.
    if (typed.empty) return QStringLiteral("Please enter selling price");
    if (!typed.ok()) return typed.error;
    return typed.value() > 0 ? QString() : QStringLiteral("Please enter a price greater than 0");
  });
  autoStock_ = new FingerCheckBox(QStringLiteral("Auto-update stock on item sales"), simpleBox_);
  simple->addWidget(autoStock_);

  // This box and the ones below are made without a parent. CheckRow adopts each when the rows are
  // built, so a new box has to be entered in the `rows` table or nothing will own or show it.
  auto* barcodeBox = new QWidget;
  auto* bRow = new QHBoxLayout(barcodeBox);
  barcode_ = new QLineEdit(barcodeBox);
  barcode_->setPlaceholderText(QStringLiteral("Scan or Enter Barcode"));
  bRow->addWidget(barcode_, 1);
  scan_ = new QPushButton(QStringLiteral("\u2637 Scan"), barcodeBox);
  sizeForFinger(scan_);
  connect(scan_, &QPushButton::clicked, this, [this] { scanBarcode(); });
  bRow->addWidget(scan_);

  auto* expiryBox = new QWidget;
  auto* eRow = new QHBoxLayout(expiryBox);
  expiryTile_ = new QPushButton(expiryBox);
  expiryTile_->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:8px;background:white;color:#424242;border:1px solid #e0e0e0;border-radius:8px;}"));
  sizeForFinger(expiryTile_);
  connect(expiryTile_, &QPushButton::clicked, this, [this] { selectExpiryDate(); });
  eRow->addWidget(expiryTile_);

  auto* taxBox = new QWidget;
  auto* tCol = new QVBoxLayout(taxBox);
  tax_ = new QLineEdit(taxBox);
  tax_->setPlaceholderText(QStringLiteral("Tax Percentage (%)"));
  tax_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  tCol->addWidget(tax_);
  // Bound to clicked, which setChecked() does not emit, so the two handlers cannot set each other
  // off. Unticking one ticks the other: after the first click exactly one is on.
  include_ = new FingerCheckBox(QStringLiteral("Include tax in selling price"), taxBox);
  exclude_ = new FingerCheckBox(QStringLiteral("Exclude tax in selling price"), taxBox);
  tCol->addWidget(include_);
  tCol->addWidget(exclude_);
  // The two options are each other's opposite.
  connect(include_, &QCheckBox::clicked, this, [this](bool on) { exclude_->setChecked(!on); });
  connect(exclude_, &QCheckBox::clicked, this, [this](bool on) { include_->setChecked(!on); });

  auto* notesBox = new QWidget;
  auto* nCol = new QVBoxLayout(notesBox);
  notes_ = new QPlainTextEdit(notesBox);
  notes_->setPlaceholderText(QStringLiteral("Enter internal notes for staff..."));
  // Room for three lines of text plus 16 pixels for the frame and margins: with a line spacing of
  // 18 the field is 18 * 3 + 16 = 70 pixels high.
  notes_->setFixedHeight(notes_->fontMetrics().lineSpacing() * 3 + 16);
  nCol->addWidget(notes_);

  auto* modifiersBox = new QWidget;
  auto* mCol = new QVBoxLayout(modifiersBox);
  manageModifiers_ = new QPushButton(QStringLiteral("Manage Modifiers"), modifiersBox);
  sizeForFinger(manageModifiers_);
  connect(manageModifiers_, &QPushButton::clicked, this, [this] {
    // The page builder captures the container itself through a local reference, so it does not
    // depend on this screen's `this`.
    ProviderContainer& ref = ref_;
    nav_.push([&ref](Navigator& n) { return new InventoryManagementScreen(ref, n, 2, std::nullopt); });
  });
  mCol->addWidget(manageModifiers_);

  auto* tagsBox = new QWidget;
  auto* gCol = new QVBoxLayout(tagsBox);
  tags_ = new QLineEdit(tagsBox);
  tags_->setPlaceholderText(QStringLiteral("Enter tags (comma separated)"));
  gCol->addWidget(tags_);

  // Glyph, tile colour, title and fields of each option, in the order shown. form() and the "Add
  // Tax" connection look rows up by these exact titles and use the result without a null test, so
  // a title changed here must be changed there too. "Recipe" has no fields and contributes just
  // its tick.
  const QList<std::tuple<QString, QString, QString, QWidget*>> rows = {
      {QStringLiteral("\u2161"), QStringLiteral("#1565c0"), QStringLiteral("Barcode?"), barcodeBox},
      {QStringLiteral("\u231B"), QStringLiteral("#ef6c00"), QStringLiteral("Track Expiry?"), expiryBox},
      {QStringLiteral("%"), QStringLiteral("#2e7d32"), QStringLiteral("Add Tax"), taxBox},
      {QStringLiteral("\u270E"), QStringLiteral("#6d4c41"), QStringLiteral("Internal Notes"), notesBox},
      {QStringLiteral("+"), QStringLiteral("#c2185b"), QStringLiteral("Modifiers"), modifiersBox},
      {QStringLiteral("\u2615"), QStringLiteral("#00838f"), QStringLiteral("Recipe"), nullptr},
      {QStringLiteral("#"), QStringLiteral("#5e35b1"), QStringLiteral("Tags"), tagsBox},
  };
  for (const auto& [glyph, colour, text, content] : rows) {
    auto* r = new CheckRow(glyph, colour, text, content, simpleBox_);
    simple->addWidget(r);
    rows_.append(r);
  }
  // The first tick on "Add Tax" preselects "Exclude tax", so the tax does not go out with neither
  // option chosen. A choice made earlier is kept when the row is unticked and ticked again.
  connect(row(QStringLiteral("Add Tax"))->box(), &QCheckBox::clicked, this, [this](bool on) {
    if (on && !include_->isChecked() && !exclude_->isChecked()) exclude_->setChecked(true);
  });
  previewHolder_ = new QWidget(simpleBox_);
  auto* pRow = new QHBoxLayout(previewHolder_);
  pRow->setContentsMargins(0, 0, 0, 0);
  simple->addWidget(previewHolder_);
  auto* tip = new QLabel(QStringLiteral("\u2139 Pro Tip: Use advance mode for features like stock and profit tracking"), simpleBox_);
  tip->setWordWrap(true);
  tip->setStyleSheet(QStringLiteral("color:#1565c0;background:#e3f2fd;border-radius:8px;padding:8px;"));
  simple->addWidget(tip);
  col->addWidget(simpleBox_);

  // Advance mode.
  advanceBox_ = new QWidget(body);
  auto* adv = new QVBoxLayout(advanceBox_);
  adv->setContentsMargins(0, 0, 0, 0);
  cardsColumn_ = new QVBoxLayout;
  adv->addLayout(cardsColumn_);
  addVariant_ = new QPushButton(QStringLiteral("ADD VARIANT +"), advanceBox_);
  addVariant_->setObjectName(QStringLiteral("AddItemAddVariant"));
  addVariant_->setMinimumHeight(44);
  // One arg() call fills both places, since QString replaces every occurrence of the lowest
  // numbered marker: the border and the text take the same colour.
  addVariant_->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid %1;color:%1;font-weight:bold;border-radius:8px;}").arg(kPurple));
  connect(addVariant_, &QPushButton::clicked, this, [this] { showAddVariantSheet(); });
  adv->addWidget(addVariant_);
  col->addWidget(advanceBox_);
  col->addStretch();

  scroll->setWidget(holder);
  outer->addWidget(scroll, 1);
  redraw();
  // The list is refreshed once the form is on screen; nothing waits for it.
  QTimer::singleShot(0, this, [this] { ref_.read(categoriesProvider).fetchCategories(); });
}

// Finds an option by its title as written in the table, case and question mark included. Null when
// there is none.
CheckRow* AddItemScreen::row(const QString& title) const {
  for (CheckRow* r : rows_)
    if (r->title() == title) return r;
  return nullptr;
}

// Mirrors the rule in redraw(): "g" means grams and any other text falls back to the kg button.
QPushButton* AddItemScreen::unitButton(const QString& unit) const { return unit == QLatin1String("g") ? g_ : kg_; }

void AddItemScreen::setMode(bool advance) {
  advance_ = advance;
  redraw();
}

void AddItemScreen::setSellMode(const QString& mode) {
  sellMode_ = mode;
  redraw();
}

void AddItemScreen::setUnit(const QString& unit) {
  unit_ = unit;
  redraw();
}

// Both calls are needed: redraw() updates the category card and the preview, but the variant cards
// carry the category's picture too and are drawn only by rebuildCards().
void AddItemScreen::setCategory(const Category& c) {
  category_ = c;
  redraw();
  rebuildCards();
}

// Brings the widgets into line with the members. It can be called as often as needed: it sets
// states and texts from scratch and replaces the preview instead of adding to it. A setter that
// changes a member without calling it leaves the form showing the old choice.
void AddItemScreen::redraw() {
  if (checks_) checks_->recheck();  // a category chosen or a mode changed
  categoryValue_->setText(category_ ? category_->name : QStringLiteral("Ex: Fruits"));
  sellValue_->setText(sellMode_);
  // The weight and its unit are shown just for selling by fraction. Hiding the row does not clear
  // it, so form() still reports the last weight and unit in the other modes.
  weightRow_->setVisible(sellMode_ == add_item::kSellByFraction);
  kg_->setChecked(unit_ != QLatin1String("g"));
  g_->setChecked(unit_ == QLatin1String("g"));
  const QString unitOn = QStringLiteral("QPushButton{background:%1;color:white;font-weight:bold;border-radius:6px;padding:4px 12px;}").arg(kPurple);
  const QString unitOff = QStringLiteral("QPushButton{background:white;color:#424242;border:1px solid #bdbdbd;border-radius:6px;padding:4px 12px;}");
  kg_->setStyleSheet(kg_->isChecked() ? unitOn : unitOff);
  g_->setStyleSheet(g_->isChecked() ? unitOn : unitOff);
  simpleMode_->setChecked(!advance_);
  advanceMode_->setChecked(advance_);
  const QString on = QStringLiteral("QPushButton{background:%1;color:white;font-weight:bold;border:1px solid %1;}").arg(kPurple);
  const QString off = QStringLiteral("QPushButton{background:white;color:#424242;border:1px solid #bdbdbd;}");
  simpleMode_->setStyleSheet(advance_ ? off : on);
  advanceMode_->setStyleSheet(advance_ ? on : off);
  simpleBox_->setVisible(!advance_);
  advanceBox_->setVisible(advance_);
  expiryTile_->setText(expiryDate_ ? QStringLiteral("\U0001F4C5  Expiry Date: ") + *expiryDate_
                                   : QStringLiteral("\U0001F4C5  Select Expiry Date"));
  if (image_) {
    QImage img;
    // The picture is kept as a data URL, and only the part after the comma is base64. In
    // "data:image/jpeg;base64,AAAA" the comma is at index 22, so decoding starts at 23. Without a
    // comma indexOf() gives -1 and the whole text is decoded.
    img.loadFromData(QByteArray::fromBase64(image_->mid(image_->indexOf(QLatin1Char(',')) + 1).toLatin1()));
    imageBox_->setText(QString());
    imageBox_->setIcon(QIcon(QPixmap::fromImage(img)));
  }
  auto* pRow = static_cast<QHBoxLayout*>(previewHolder_->layout());
  // A layout item does not own its widget, so both have to go: the item at once, the widget
  // through deleteLater(), as a redraw may run while events for it are still being handled.
  while (QLayoutItem* item = pRow->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  pRow->addWidget(categoryCircle(category_ ? category_->imageUrl : std::nullopt, 100, previewHolder_), 0, Qt::AlignHCenter);
}

// Draws one card per entry of lines_, replacing the earlier ones. Each card captures its index, so
// the cards are valid only for the list they were built from. After a removal at index 1 the old
// third card would still open index 2, hence a full rebuild after each change to lines_.
void AddItemScreen::rebuildCards() {
  for (QWidget* c : cards_) c->deleteLater();
  cards_.clear();
  for (int i = 0; i < lines_.size(); ++i) {
    const add_item::VariantLine& line = lines_[i];
    auto* card = new TapCard([this, i] { showAddVariantSheet(i); }, advanceBox_);
    card->setObjectName(QStringLiteral("VariantCard"));
    auto* c = new QVBoxLayout(card);
    auto* top = new QHBoxLayout;
    top->addWidget(categoryCircle(category_ ? category_->imageUrl : std::nullopt, 40, card));
    auto* title = new QLabel(add_item::variantTitle(line, activeCurrencySymbol), card);
    title->setObjectName(QStringLiteral("VariantTitle"));
    title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:15px;"));
    top->addWidget(title, 1);
    c->addLayout(top);
    auto* values = new QHBoxLayout;
    // The cost is a fixed dash, since the variant sheet asks for no cost; the price and stock come
    // from the line.
    const QList<std::pair<QString, QString>> cells = {
        {QStringLiteral("Selling Price*"), activeCurrencySymbol + add_item::plainNumber(line.price)},
        {QStringLiteral("Cost Price"), QStringLiteral("-")},
        {QStringLiteral("Stock Available"), QString::number(line.stock)}};
    for (const auto& [label, value] : cells) {
      auto* cell = new QVBoxLayout;
      auto* l = new QLabel(label, card);
      l->setStyleSheet(QStringLiteral("color:#757575;font-size:11px;"));
      cell->addWidget(l);
      auto* v = new QLabel(value, card);
      v->setObjectName(QStringLiteral("VariantValue"));
      cell->addWidget(v);
      values->addLayout(cell, 1);
    }
    c->addLayout(values);
    auto* icons = new QLabel(QStringLiteral("\u2637  \u231B  \u270E"), card);
    icons->setStyleSheet(QStringLiteral("color:#9e9e9e;"));
    c->addWidget(icons);
    cardsColumn_->addWidget(card);
    cards_.append(card);
  }
}

// Copies the whole form into plain values, whatever the mode. Fields of the hidden mode and of
// unticked rows are copied too, so whoever reads the form has to look at `advance` and the
// `...Wanted` flags before using the texts beside them.
add_item::Form AddItemScreen::form() const {
  add_item::Form f;
  f.itemName = name_->text();
  f.priceText = price_->text();
  f.category = category_;
  f.sellMode = sellMode_;
  f.fractionUnit = unit_;
  f.weightQty = weight_->text();
  f.advance = advance_;
  f.image = image_;
  f.lines = lines_;
  f.autoUpdateStock = autoStock_->isChecked();
  f.barcodeWanted = row(QStringLiteral("Barcode?"))->isTicked();
  f.barcode = barcode_->text();
  f.trackExpiry = row(QStringLiteral("Track Expiry?"))->isTicked();
  f.expiryDate = expiryDate_;
  f.addTax = row(QStringLiteral("Add Tax"))->isTicked();
  f.taxText = tax_->text();
  f.includeTax = include_->isChecked();
  f.excludeTax = exclude_->isChecked();
  f.notesWanted = row(QStringLiteral("Internal Notes"))->isTicked();
  f.notes = notes_->toPlainText();
  f.modifiersWanted = row(QStringLiteral("Modifiers"))->isTicked();
  f.recipeWanted = row(QStringLiteral("Recipe"))->isTicked();
  f.tagsWanted = row(QStringLiteral("Tags"))->isTicked();
  f.tags = tags_->text();
  return f;
}

// Leaving the picker without a picture keeps the present one. A failure to pick or to read the
// picture ends in the same catch block and is shown on the screen, provided that it still exists.
QCoro::Task<void> AddItemScreen::pickImage() {
  QPointer<AddItemScreen> self(this);
  try {
    const auto picked = co_await ImagePicker::instance().pickImage(ImagePicker::Source::Gallery, this,
                                                                   ImagePicker::kMaxFileBytes, 50);
    if (!self || !picked) co_return;
    const std::optional<QString> url = jpegDataUrl(picked->bytes, 400);
    // Thrown just to reach the handler below, so an unreadable picture is reported in the same way
    // as an error from the picker. image_ is not touched until a new URL is ready.
    if (!url) throw std::runtime_error("The picture could not be read");
    self->image_ = url;
    self->redraw();
  } catch (const std::exception& e) {
    if (self) SnackBar::show(self, QString::fromUtf8(e.what()), SnackBar::Kind::Error, 4000);
  }
}

QCoro::Task<void> AddItemScreen::selectExpiryDate() {
  QPointer<AddItemScreen> self(this);
  // Days from 1 January 2020 to 1 January 2035 are offered, with the calendar starting from the
  // app's own clock. The choice is kept as text with the year first, for example 2031-03-05, and
  // cannot be cleared here: closing the calendar keeps the earlier date.
  const auto date = co_await pickCalendarDate(this, Clock::instance().now().date(), QDate(2020, 1, 1), QDate(2035, 1, 1));
  if (!self || !date) co_return;
  self->expiryDate_ = date->toString(QStringLiteral("yyyy-MM-dd"));
  self->redraw();
}

QCoro::Task<void> AddItemScreen::scanBarcode() {
  QPointer<AddItemScreen> self(this);
  const QVariant result = co_await nav_.pushForResult([](Navigator& n) { return new CustomBarcodeScannerPage(n); });
  if (!self) co_return;
  const QString code = result.toString();
  // A page closed without an answer gives an invalid variant, which reads as an empty string. The
  // scanner's own cancel value is text, so it needs a test of its own or it would land in the
  // field as a barcode. A real code replaces what was typed.
  if (code.isEmpty() || code == CustomBarcodeScannerPage::kCancelled) co_return;
  self->barcode_->setText(code);
}

QCoro::Task<void> AddItemScreen::showUnitSelection() {
  QPointer<AddItemScreen> self(this);
  const std::optional<QString> mode = co_await item_pickers::pickSellMode(this);
  if (self && mode) self->setSellMode(*mode);
}

QCoro::Task<void> AddItemScreen::showCategorySelection() {
  QPointer<AddItemScreen> self(this);
  const std::optional<Category> chosen = co_await item_pickers::pickCategory(
      ref_, this, {QStringLiteral("Error loading categories: "), QStringLiteral("No categories available")});
  if (self && chosen) self->setCategory(*chosen);
}

// Adds a line, or edits the one at `editIndex`. An index outside lines_ is treated as no index, so
// the sheet opens empty and without DELETE. The sheet answers in one of three ways: an invalid
// variant for closed, the text "delete", or a list with the new values.
QCoro::Task<void> AddItemScreen::showAddVariantSheet(std::optional<int> editIndex) {
  QPointer<AddItemScreen> self(this);
  const bool editing = editIndex && *editIndex >= 0 && *editIndex < lines_.size();
  const add_item::VariantLine start = editing ? lines_[*editIndex] : add_item::VariantLine{};
  auto* sheet = new AppBottomSheet(this);
  sheet->setObjectName(QStringLiteral("AddVariantSheet"));
  auto* body = new QWidget(sheet);
  auto* col = new QVBoxLayout(body);
  auto* top = new QHBoxLayout;
  auto* close = new QPushButton(QStringLiteral("\u2715"), body);
  close->setObjectName(QStringLiteral("VariantSheetClose"));
  close->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:#424242;font-size:18px;}"));
  sizeForFinger(close);
  top->addWidget(close);
  top->addStretch();
  QPushButton* remove = nullptr;
  if (editing) {
    remove = new QPushButton(QStringLiteral("DELETE"), body);
    remove->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:#d32f2f;font-weight:bold;}"));
    sizeForFinger(remove);
    top->addWidget(remove);
  }
  auto* confirm = new QPushButton(editing ? QStringLiteral("SAVE") : QStringLiteral("ADD"), body);
  confirm->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;font-weight:bold;border-radius:6px;padding:6px 16px;}").arg(kPurple));
  sizeForFinger(confirm);
  top->addWidget(confirm);
  col->addLayout(top);
  col->addWidget(categoryCircle(category_ ? category_->imageUrl : std::nullopt, 60, body), 0, Qt::AlignHCenter);
  auto* nameField = new FormField(QStringLiteral("Variant Name (Optional)"), QString(),
                                  QStringLiteral("500g, 1kg, or leave blank for price-only"), body);
  nameField->setObjectName(QStringLiteral("VariantName"));
  nameField->setText(start.name);
  col->addWidget(nameField);
  auto* priceField = new FormField(QStringLiteral("Selling Price *"), QString(), QStringLiteral("0.00"), body);
  priceField->setObjectName(QStringLiteral("VariantPrice"));
  priceField->setText(editing ? add_item::plainNumber(start.price) : QString());
  col->addWidget(priceField);
  auto* stockField = new FormField(QStringLiteral("Stock Available"), QString(), QStringLiteral("0"), body);
  stockField->setObjectName(QStringLiteral("VariantStock"));
  // A new line's stock starts empty, its hint saying what is taken when left
  // so: a "0" kept in the field would turn a typed 40 into "040".
  if (editing) stockField->setText(QString::number(start.stock));
  col->addWidget(stockField);
  sheet->setBody(body);

  connect(close, &QPushButton::clicked, sheet, [sheet] { sheet->finish({}); });
  if (remove) connect(remove, &QPushButton::clicked, sheet, [sheet] { sheet->finish(QStringLiteral("delete")); });
  connect(confirm, &QPushButton::clicked, sheet, [this, sheet, nameField, priceField, stockField] {
    // The item's name is read when the button is pressed, not when the sheet opened. An unusable
    // entry leaves the sheet open with its fields intact, as finish() is not reached.
    const add_item::SheetOutcome o =
        add_item::readVariantSheet(name_->text(), nameField->text(), priceField->text(), stockField->text());
    if (!o.line) {
      SnackBar::show(sheet, o.error, SnackBar::Kind::Error, 4000);
      return;
    }
    // The order name, price, stock is a contract with the code after the wait, which reads the
    // list by position as v[0], v[1] and v[2].
    sheet->finish(QVariant::fromValue(QVariantList{o.line->name, o.line->price, o.line->stock}));
  });
  sheet->present();
  const QVariant answer = co_await sheet->result();
  if (!self || !answer.isValid()) co_return;
  // A list does not convert to a string, so toString() is empty for new values and even a variant
  // named "delete" is not mistaken for the button.
  if (answer.toString() == QLatin1String("delete")) {
    if (editing) self->lines_.removeAt(*editIndex);
  } else {
    const QVariantList v = answer.toList();
    const add_item::VariantLine line{v[0].toString(), v[1].toDouble(), v[2].toLongLong()};
    if (editing)
      self->lines_[*editIndex] = line;
    else
      self->lines_.append(line);
  }
  self->rebuildCards();
}

// Runs in three stages: the checks, the question about items that already exist, and the requests.
// Refusing the question returns to the form with nothing sent. In advance mode created_ remembers
// the lines already stored, so a repeated press continues where the last one failed.
QCoro::Task<void> AddItemScreen::saveItem() {
  // A second press while products are being created would create them twice.
  if (saving_) co_return;
  QPointer<AddItemScreen> self(this);
  ProviderContainer& ref = ref_;
  if (!checks_->check()) co_return;
  // Taken once, before any question or request: what the user is asked about is exactly what is
  // sent, even if the fields change during a wait. The category can be read directly because the
  // check above fails without one.
  const add_item::Form f = form();
  const QString itemName = f.itemName.trimmed();
  // Used only in the simple mode's question, where the check has already made sure it is readable
  // and above 0.
  const double price = readTypedAmount(f.priceText, {}).value();
  const Category category = *f.category;
  ProductsNotifier& products = ref.read(productsProvider);
  // During a reload the list it replaces still tells a same-named item.
  const std::optional<QList<Product>> read = products.productsToCheck();
  if (!read) {
    SnackBar::show(this, products.refusalWhileUnread(), SnackBar::Kind::Error, 4000);
    co_return;
  }
  const QList<Product> current = *read;

  bool asNewPrice = false;
  if (!f.advance) {
    // A simple item clashes when its category already holds the name. Agreeing does not change the
    // stored item: it is passed on as asNewPrice and a further product is created.
    if (const auto same = add_item::sameItem(current, category.id, itemName)) {
      const bool yes = co_await ask(this, QStringLiteral("\u2139  Item Name Exists"),
                                    add_item::sameItemText(itemName, category.name, same->price, price, activeCurrencySymbol),
                                    QStringLiteral("Change Name"), QStringLiteral("Add as New Price"));
      if (!yes || !self) co_return;
      asNewPrice = true;
    }
  } else {
    // Another name or category makes every line new again.
    const QString under = itemName + QLatin1Char('\n') + QString::number(category.id);
    if (under != createdUnder_) {
      created_.clear();
      createdUnder_ = under;
    }
    QList<int> existing;
    // After a partly failed save the stored lines may show up in the product list themselves.
    // Leaving out those in created_ keeps a second press from asking about its own work.
    for (int i : add_item::existingLines(current, category.id, itemName, f.lines))
      if (!created_.contains(f.lines[i])) existing << i;
    if (!existing.isEmpty()) {
      const bool yes = co_await ask(
          this, QStringLiteral("\u26A0  Variant Already Exists"),
          add_item::existingVariantsText(itemName, category.name, f.lines, existing, activeCurrencySymbol),
          QStringLiteral("Review Variants"), QStringLiteral("Save Anyway"));
      if (!yes || !self) co_return;
    }
  }

  if (!f.advance) {
    saving_ = true;
    const bool ok = co_await products.createProduct(add_item::simpleProduct(f, asNewPrice, Clock::instance().nowMs()));
    if (!self) co_return;
    // Lowered after success and failure alike. Left raised after a refusal, it would make each
    // later press return at the top of the method.
    self->saving_ = false;
    if (ok) {
      // Shown on the navigator because this screen is closed in the next step. The failure message
      // goes on the screen itself, which stays open with its entries for another try.
      SnackBar::show(&self->nav_, QStringLiteral("Item saved successfully!"), SnackBar::Kind::Success, 4000);
      self->closeScreen();
    } else {
      SnackBar::show(self, QStringLiteral("Failed to save item to database: ") + products.lastError().value_or(QString()),
                     SnackBar::Kind::Error, 4000);
    }
    co_return;
  }

  // With no lines the question above has nothing to ask and the loop below nothing to send.
  // allSaved would stay true, and the user would be told that variants were saved.
  if (f.lines.isEmpty()) {
    SnackBar::show(this, QStringLiteral("Please add at least one variant"), SnackBar::Kind::Error, 4000);
    co_return;
  }
  saving_ = true;
  bool allSaved = true;
  QStringList refused;  // each line the back end did not take, with its reason
  // Lines go one after another, and a refusal does not stop the rest. If the second of three
  // different lines is refused, created_ holds the first and third, the message names the second,
  // and the next press sends that one alone.
  for (int i = 0; i < f.lines.size(); ++i) {
    if (created_.contains(f.lines[i])) continue;
    const bool ok = co_await products.createProduct(add_item::variantProduct(f, i, Clock::instance().nowMs()));
    if (!self) co_return;
    if (ok) {
      self->created_ << f.lines[i];
    } else {
      allSaved = false;
      // The product is built again just for its name, so the message tells the lines apart.
      // lastError() is read here, before the next request can replace the reason.
      refused << add_item::variantProduct(f, i, 0).name + QStringLiteral(": ") + products.lastError().value_or(QString());
    }
  }
  if (!self) co_return;
  self->saving_ = false;
  if (allSaved) {
    SnackBar::show(&self->nav_, QStringLiteral("All variants saved successfully!"), SnackBar::Kind::Success, 4000);
    self->closeScreen();
  } else {
    SnackBar::show(self, QStringLiteral("Failed to save some variants. ") + refused.join(QStringLiteral("; ")),
                   SnackBar::Kind::Error, 4000);
  }
}

// Pops only while this screen is on top. A second press on close, or a save that finishes after
// another page was opened, would otherwise take away a page that is not this one.
void AddItemScreen::closeScreen() {
  if (nav_.top() == this) nav_.pop();
}

}  // namespace tallimor
