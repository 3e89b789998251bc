/*
 * Shows one variant as an editable page and hands the outcome back to whoever opened it. Inputs
 * are turned into a form state once, and the page body is then drawn from that state as often as
 * needed. Field handlers write straight into the form, while ticks, scans and a picked date change
 * it and then have the body drawn again. NEXT builds a product from the form and DELETE asks for
 * confirmation first. Both end in the same single exit as the close button, which pops the page
 * with a result. The code here does no storing of its own.
 */
#include "features/products/screens/variant_edit_screen.h"

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/products/logic/item_barcode.h"
#include "core/widgets/shown_texts.h"
#include "features/products/screens/item_form_parts.h"
#include "features/products/widgets/barcode_label_section.h"
#include "features/products/widgets/recipe_builder_widget.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

// Gives the cards built here one shared object name, the same one passed to the automatic stock
// card further down.
QFrame* card(QWidget* parent, const QString& name = QStringLiteral("VariantFormCard")) {
  return item_form::card(parent, name);
}
using item_form::field;
using item_form::labelled;

// What the label block prints while the name or the price is empty.
const QString kNewVariant = QStringLiteral("New Variant");
const QString kNoPrice = QStringLiteral("0.00");

}  // namespace

// The form is opened from in_ and not from the parameter, which has already been moved from by
// then. The top bar is built once and stays; only the content of scroll_ is replaced later, so
// rebuild() has to come after scroll_ is set.
VariantEditScreen::VariantEditScreen(ProviderContainer& ref, Navigator& nav, VariantInputs inputs, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), in_(std::move(inputs)), form_(openVariantForm(in_)) {
  QVBoxLayout* col = item_form::setUpPage(this, QStringLiteral("VariantEditScreen"));

  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("VariantTopBar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(QStringLiteral("QFrame#VariantTopBar{background:white;border-bottom:1px solid #e0e0e0;}"));
  auto* row = new QHBoxLayout(bar);
  QToolButton* close = item_form::closeButton(bar);
  // An invalid QVariant is the result for leaving without a change, so edits in the form are
  // dropped.
  connect(close, &QToolButton::clicked, this, [this] { finish(QVariant()); });
  row->addWidget(close);
  row->addStretch(1);
  QPushButton* del = item_form::barButton(QStringLiteral("DELETE"), QStringLiteral("DeleteButton"),
                                         item_form::kDeleteColour, 12, bar);
  // The click handler drops the returned task. A QCoro task starts at once and carries on after
  // its handle is gone, so the dialog still runs to its end.
  connect(del, &QPushButton::clicked, this, [this] { deleteVariant(); });
  row->addWidget(del);
  row->addStretch(1);
  QPushButton* next = item_form::barButton(QStringLiteral("NEXT"), QStringLiteral("NextButton"),
                                          QStringLiteral("#2e7d32"), 16, bar);
  connect(next, &QPushButton::clicked, this, [this] { saveVariant(); });
  row->addWidget(next);
  col->addWidget(bar);

  scroll_ = item_form::pageScroll(this);
  col->addWidget(scroll_, 1);
  rebuild();
}

// Makes a fresh body from form_ and swaps it in. Any value that must outlive a redraw has to be in
// form_ first, because text held only by a widget is lost with the old body.
void VariantEditScreen::rebuild() { item_form::replacePage(scroll_, this, buildBody()); }

// The callback holds a plain this pointer, so it must not be called once the screen is gone.
std::function<void()> VariantEditScreen::redraw() {
  return [this] { rebuild(); };
}

// Builds the cards from top to bottom out of form_. Several rows receive addresses of form_
// members and write through them, which works because form_ is a member and keeps its address
// across redraws.
QWidget* VariantEditScreen::buildBody() {
  QVBoxLayout* col = nullptr;
  QWidget* body = item_form::pageBody(QStringLiteral("VariantBody"), &col);

  // Name.
  QFrame* nameCard = card(body);
  auto* nrow = new QHBoxLayout(nameCard);
  auto* circle = new QLabel(nameCard);
  circle->setFixedSize(40, 40);
  circle->setStyleSheet(QStringLiteral("background:#e53935;border-radius:20px;"));
  nrow->addWidget(circle);
  auto* label = field(QStringLiteral("500g, 1kg, or leave empty for price-only"), form_.label,
                      QStringLiteral("VariantNameField"), nameCard);
  nrow->addWidget(labelled(QStringLiteral("Variant Name (Optional)"), label, nameCard), 1);
  col->addWidget(nameCard);

  // Price.
  QFrame* priceCard = card(body);
  auto* pcol = new QVBoxLayout(priceCard);
  auto* prow = new QHBoxLayout;
  auto* price = field(QStringLiteral("Selling Price *"), form_.price, QStringLiteral("VariantPriceField"), priceCard);
  price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  prow->addWidget(labelled(QStringLiteral("Selling Price *"), price, priceCard), 1);
  auto* profit = new FingerCheckBox(QStringLiteral("Track Profit?"), priceCard);
  profit->setObjectName(QStringLiteral("TrackProfitCheck"));
  profit->setChecked(form_.trackProfit);
  connect(profit, &QCheckBox::toggled, this, [this](bool on) {
    form_.trackProfit = on;
    // The redraw waits for the next turn of the event loop, since it replaces the very check box
    // that is still emitting toggled. With this as the timer's context, the call is dropped if the
    // screen is destroyed first.
    QTimer::singleShot(0, this, [this] { rebuild(); });
  });
  prow->addWidget(profit);
  pcol->addLayout(prow);
  // The cost field exists only while profit is tracked. Unticking the box does not clear
  // form_.cost here, so ticking it again shows the earlier text.
  if (form_.trackProfit) {
    auto* cost = field(QStringLiteral("Cost Price"), form_.cost, QStringLiteral("VariantCostField"), priceCard);
    cost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(cost, &QLineEdit::textEdited, this, [this](const QString& t) { form_.cost = t; });
    pcol->addWidget(labelled(QStringLiteral("Cost Price"), cost, priceCard));
  }
  col->addWidget(priceCard);
  // Connected only now because the handler needs the price field as well. It stores the name
  // first, lets onVariantNameChanged() derive a price from it, then copies that price into the
  // field if it differs.
  connect(label, &QLineEdit::textEdited, this, [this, price](const QString& t) {
    form_.label = t;
    onVariantNameChanged();
    // setText() does not emit textEdited, so a derived price does not set manualPrice and later
    // name changes can still update it.
    if (price->text() != form_.price) price->setText(form_.price);
  });
  connect(price, &QLineEdit::textEdited, this, [this](const QString& t) {
    form_.price = t;
    // Set by typing alone, and no handler here sets it back.
    form_.manualPrice = true;  // from now on the label leaves the price alone
  });

  // Stock.
  QFrame* stockCard = card(body);
  auto* srow = new QHBoxLayout(stockCard);
  auto* stock = field(QStringLiteral("Stock Available"), form_.stock, QStringLiteral("VariantStockField"), stockCard);
  stock->setInputMethodHints(Qt::ImhDigitsOnly);
  connect(stock, &QLineEdit::textEdited, this, [this](const QString& t) { form_.stock = t; });
  srow->addWidget(labelled(QStringLiteral("Stock Available"), stock, stockCard), 1);
  auto* low = new FingerCheckBox(QStringLiteral("Low stock alerts?"), stockCard);
  low->setObjectName(QStringLiteral("LowStockCheck"));
  low->setChecked(form_.lowStockAlerts);
  // No redraw is needed, as no other piece of the page is drawn from this flag.
  connect(low, &QCheckBox::toggled, this, [this](bool on) { form_.lowStockAlerts = on; });
  srow->addWidget(low);
  col->addWidget(stockCard);

  col->addWidget(item_form::autoStockCard(body, QStringLiteral("VariantFormCard"), this, &form_.autoUpdateStock));

  // Barcode, with the label block under the code.
  BarcodeLabelSection* labels = nullptr;
  // The label block gets its name from the product as it was opened, not from the variant name
  // being typed, so only the price has to be followed afterwards.
  QWidget* barcode = item_form::barcodeBlock(ref_, &form_.barcode, item_form::labelText(in_.product.name, kNewVariant),
                                             item_form::labelText(form_.price, kNoPrice), [this] { scanBarcode(); },
                                             &labels);
  // The price may change from the price field or from a weight in the name.
  auto followPrice = [this, labels] { labels->setPrice(item_form::labelText(form_.price, kNoPrice)); };
  connect(price, &QLineEdit::textEdited, labels, followPrice);
  // The name field needs its own connection because a price derived from it reaches the price
  // field without textEdited. Qt runs slots in the order they were connected, so form_.price is
  // already up to date when this one reads it. Connecting these before the handlers above would
  // print the previous price.
  connect(label, &QLineEdit::textEdited, labels, followPrice);
  col->addWidget(item_form::barcodeRow(this, redraw(), barcode, &form_.hasBarcode, &form_.barcode));

  // Expiry date.
  auto* expiry = new QPushButton(form_.expiryDate ? QStringLiteral("Expiry Date: ") + *form_.expiryDate
                                                  : QStringLiteral("Select Expiry Date"));
  expiry->setObjectName(QStringLiteral("ExpiryDateButton"));
  // Added after the text is chosen, so the picture follows both the stored date and the prompt.
  expiry->setText(expiry->text() + QStringLiteral("   \U0001F4C5"));
  connect(expiry, &QPushButton::clicked, this, [this] { selectExpiryDate(); });
  col->addWidget(item_form::flagRow(this, redraw(), expiry, QStringLiteral("\u23F3"), QStringLiteral("#ef6c00"),
                                    &form_.trackExpiry, QStringLiteral("Track Expiry?"), QStringLiteral("Expiry")));

  // Tax.
  auto* tax = new QWidget;
  {
    auto* tcol = new QVBoxLayout(tax);
    tcol->setContentsMargins(0, 0, 0, 0);
    // The two tax flags are passed by value, as they stand at this drawing, and changes go through
    // the form's setters. The fields show a changed flag only after the redraw passed along with
    // them.
    item_form::addTaxFields(tcol, tax, this, redraw(),
                            {&form_.tax, form_.taxInclusive, form_.taxExclusive,
                             [this](bool on) { form_.setTaxInclusive(on); },
                             [this](bool on) { form_.setTaxExclusive(on); }},
                            false);
  }
  col->addWidget(item_form::checkRow(this, redraw(), tax, QStringLiteral("%"), QStringLiteral("#00897b"),
                                     [this](bool on) { form_.setHasTax(on); }, QStringLiteral("Add Tax"), form_.hasTax,
                                     QStringLiteral("Tax")));

  // Notes.
  col->addWidget(item_form::notesRow(this, redraw(), QStringLiteral("Enter internal notes for staff..."), &form_.notes,
                                     &form_.hasNotes));
  col->addWidget(item_form::flagRow(this, redraw(), nullptr, QStringLiteral("+"), QStringLiteral("#8e24aa"),
                                    &form_.hasModifiers, QStringLiteral("Modifiers"), QStringLiteral("Modifiers")));
  // Stays null while the recipe is off; flagRow takes a null content, as the modifiers row shows.
  // The builder reports its text into form_.recipe, from which the next redraw creates it again.
  QWidget* recipe = nullptr;
  if (form_.hasRecipe) {
    recipe = new RecipeBuilderWidget(ref_, form_.recipe,
                                     [this](const std::optional<QString>& text) { form_.recipe = text; });
  }
  col->addWidget(item_form::flagRow(this, redraw(), recipe, QStringLiteral("\u2615"), QStringLiteral("#c62828"),
                                    &form_.hasRecipe, QStringLiteral("Recipe"), QStringLiteral("Recipe")));
  auto* tags = field(QStringLiteral("Enter tags (comma separated)"), form_.tags, QStringLiteral("TagsField"), nullptr);
  connect(tags, &QLineEdit::textEdited, this, [this](const QString& t) { form_.tags = t; });
  col->addWidget(item_form::flagRow(this, redraw(), tags, QStringLiteral("#"), QStringLiteral("#1e88e5"), &form_.hasTags,
                                    QStringLiteral("Tags"), QStringLiteral("Tags")));
  col->addStretch(1);
  return body;
}

// Replaces the price only when priceFromWeight() yields one. With no result the current price
// stays as it is.
void VariantEditScreen::onVariantNameChanged() {
  if (const auto price = priceFromWeight(in_, form_)) form_.price = *price;
}

// The one way out of the page. done_ lets the first call pop and ignores later ones, so a second
// click on NEXT or close cannot pop the page beneath.
void VariantEditScreen::finish(const QVariant& result) {
  if (done_) return;
  done_ = true;
  nav_.pop(result);
}

// Without a product from buildVariant() the page stays open with the form intact and shows the
// message. Otherwise the result is a map with action "save" and the product, which the opener has
// to apply.
void VariantEditScreen::saveVariant() {
  const std::optional<Product> product = buildVariant(in_, form_, Clock::instance().nowMs());
  if (!product) {
    SnackBar::show(this, QStringLiteral("Please enter a valid price"), SnackBar::Kind::Error, 4000);
    return;
  }
  finish(QVariantMap{{QStringLiteral("action"), QStringLiteral("save")},
                     {QStringLiteral("product"), QVariant::fromValue(*product)}});
}

// The question quotes the name as currently typed, even if it was not saved. A confirmed delete
// only returns action "delete", with no product in the map; the removal is left to the opener.
QCoro::Task<void> VariantEditScreen::deleteVariant() {
  // Named first: GCC 12 cannot keep a braced list alive across a co_await's statement.
  const QString question = shownText(QStringLiteral("Are you sure you want to delete this variant \"%1\"?"), {form_.label});
  const bool sure = co_await item_form::confirmDelete(this, QStringLiteral("Delete Variant"), question,
                                                      QStringLiteral("DeleteVariantDialog"));
  if (!sure) co_return;
  finish(QVariantMap{{QStringLiteral("action"), QStringLiteral("delete")}});
}

// The scanned code goes into form_.barcode, and the redraw makes the page show it.
QCoro::Task<void> VariantEditScreen::scanBarcode() {
  co_await item_form::scanInto(nav_, this, &form_.barcode, redraw());
}

QCoro::Task<void> VariantEditScreen::selectExpiryDate() {
  // The screen can be destroyed while the dialog is open, and the guarded pointer then turns null.
  QPointer<VariantEditScreen> self(this);
  auto* dialog = new AppDialog(this, QStringLiteral("Select Expiry Date"));
  dialog->setObjectName(QStringLiteral("ExpiryDateDialog"));
  auto* calendar = new QCalendarWidget(dialog);
  calendar->setObjectName(QStringLiteral("ExpiryCalendar"));
  calendar->setMinimumDate(QDate(2020, 1, 1));
  calendar->setMaximumDate(QDate(2035, 1, 1));
  calendar->setSelectedDate(Clock::instance().now().date());
  steadyCalendar(calendar);
  dialog->setBody(calendar);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  QDate picked;
  // The date is copied while finished is being emitted, so the calendar, a child of the dialog, is
  // not read after the wait. picked lives in the coroutine's frame, which is kept while it is
  // suspended, so the reference holds. On Cancel it stays an invalid date.
  connect(dialog, &QDialog::finished, this, [&picked, calendar](int code) {
    if (code == QDialog::Accepted) picked = calendar->selectedDate();
  });
  const int answer = co_await openAndWait(dialog);
  // self is tested first, before any member is touched. A cancelled dialog leaves the earlier
  // expiry date in place.
  if (!self || answer != QDialog::Accepted || !picked.isValid()) co_return;
  // Stored as text with the year first and zeros filled in: 5 March 2027 becomes "2027-03-05". The
  // button shows this same text after the redraw.
  form_.expiryDate = picked.toString(QStringLiteral("yyyy-MM-dd"));
  rebuild();
}

}  // namespace tallimor
