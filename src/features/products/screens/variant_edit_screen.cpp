#include "features/products/screens/variant_edit_screen.h"

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/products/logic/item_barcode.h"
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

QFrame* card(QWidget* parent, const QString& name = QStringLiteral("VariantFormCard")) {
  return item_form::card(parent, name);
}
using item_form::field;
using item_form::labelled;

// What the label block prints while the name or the price is empty.
const QString kNewVariant = QStringLiteral("New Variant");
const QString kNoPrice = QStringLiteral("0.00");

}  // namespace

VariantEditScreen::VariantEditScreen(ProviderContainer& ref, Navigator& nav, VariantInputs inputs, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav), in_(std::move(inputs)), form_(openVariantForm(in_)) {
  setObjectName(QStringLiteral("VariantEditScreen"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#VariantEditScreen{background:#f5f5f5;}"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("VariantTopBar"));
  bar->setAttribute(Qt::WA_StyledBackground);
  bar->setStyleSheet(QStringLiteral("QFrame#VariantTopBar{background:white;border-bottom:1px solid #e0e0e0;}"));
  auto* row = new QHBoxLayout(bar);
  auto* close = new QToolButton(bar);
  close->setObjectName(QStringLiteral("CloseButton"));
  close->setText(QStringLiteral("\u2715"));
  connect(close, &QToolButton::clicked, this, [this] { finish(QVariant()); });
  row->addWidget(close);
  row->addStretch(1);
  auto* del = new QPushButton(QStringLiteral("DELETE"), bar);
  del->setObjectName(QStringLiteral("DeleteButton"));
  del->setStyleSheet(QStringLiteral("QPushButton{background:#e53935;color:white;border-radius:6px;padding:6px 12px;font-weight:bold;}"));
  connect(del, &QPushButton::clicked, this, [this] { deleteVariant(); });
  row->addWidget(del);
  row->addStretch(1);
  auto* next = new QPushButton(QStringLiteral("NEXT"), bar);
  next->setObjectName(QStringLiteral("NextButton"));
  next->setStyleSheet(QStringLiteral("QPushButton{background:#2e7d32;color:white;border-radius:6px;padding:6px 16px;font-weight:bold;}"));
  connect(next, &QPushButton::clicked, this, [this] { saveVariant(); });
  row->addWidget(next);
  col->addWidget(bar);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  col->addWidget(scroll_, 1);
  rebuild();
}

void VariantEditScreen::rebuild() { item_form::replacePage(scroll_, this, buildBody()); }

QWidget* VariantEditScreen::checkRow(QWidget* content, const QString& icon, const QString& colour,
                                     std::function<void(bool)> onChanged, const QString& title, bool value,
                                     const QString& key) {
  return item_form::checkRow(this, [this] { rebuild(); }, content, icon, colour, std::move(onChanged), title, value, key);
}

QWidget* VariantEditScreen::buildBody() {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("VariantBody"));
  body->setStyleSheet(QStringLiteral("QWidget#VariantBody{background:#f5f5f5;}"));
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(12, 12, 12, 40);
  col->setSpacing(10);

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
  auto* profit = new QCheckBox(QStringLiteral("Track Profit?"), priceCard);
  profit->setObjectName(QStringLiteral("TrackProfitCheck"));
  profit->setChecked(form_.trackProfit);
  connect(profit, &QCheckBox::toggled, this, [this](bool on) {
    form_.trackProfit = on;
    QTimer::singleShot(0, this, [this] { rebuild(); });
  });
  prow->addWidget(profit);
  pcol->addLayout(prow);
  if (form_.trackProfit) {
    auto* cost = field(QStringLiteral("Cost Price"), form_.cost, QStringLiteral("VariantCostField"), priceCard);
    cost->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(cost, &QLineEdit::textEdited, this, [this](const QString& t) { form_.cost = t; });
    pcol->addWidget(labelled(QStringLiteral("Cost Price"), cost, priceCard));
  }
  col->addWidget(priceCard);
  connect(label, &QLineEdit::textEdited, this, [this, price](const QString& t) {
    form_.label = t;
    onVariantNameChanged();
    if (price->text() != form_.price) price->setText(form_.price);
  });
  connect(price, &QLineEdit::textEdited, this, [this](const QString& t) {
    form_.price = t;
    form_.manualPrice = true;  // from now on the label leaves the price alone
  });

  // Stock.
  QFrame* stockCard = card(body);
  auto* srow = new QHBoxLayout(stockCard);
  auto* stock = field(QStringLiteral("Stock Available"), form_.stock, QStringLiteral("VariantStockField"), stockCard);
  stock->setInputMethodHints(Qt::ImhDigitsOnly);
  connect(stock, &QLineEdit::textEdited, this, [this](const QString& t) { form_.stock = t; });
  srow->addWidget(labelled(QStringLiteral("Stock Available"), stock, stockCard), 1);
  auto* low = new QCheckBox(QStringLiteral("Low stock alerts?"), stockCard);
  low->setObjectName(QStringLiteral("LowStockCheck"));
  low->setChecked(form_.lowStockAlerts);
  connect(low, &QCheckBox::toggled, this, [this](bool on) { form_.lowStockAlerts = on; });
  srow->addWidget(low);
  col->addWidget(stockCard);

  QFrame* autoCard = card(body);
  auto* arow = new QHBoxLayout(autoCard);
  arow->addWidget(new QLabel(QStringLiteral("Auto-update stock on item sales"), autoCard), 1);
  auto* autoBox = new QCheckBox(autoCard);
  autoBox->setObjectName(QStringLiteral("AutoUpdateStockCheck"));
  autoBox->setChecked(form_.autoUpdateStock);
  connect(autoBox, &QCheckBox::toggled, this, [this](bool on) { form_.autoUpdateStock = on; });
  arow->addWidget(autoBox);
  col->addWidget(autoCard);

  // Barcode, with the label block under the code.
  BarcodeLabelSection* labels = nullptr;
  QWidget* barcode = item_form::barcodeBlock(ref_, &form_.barcode, item_form::labelText(in_.product.name, kNewVariant),
                                             item_form::labelText(form_.price, kNoPrice), [this] { scanBarcode(); },
                                             &labels);
  // The price may change from the price field or from a weight in the name.
  auto followPrice = [this, labels] { labels->setPrice(item_form::labelText(form_.price, kNoPrice)); };
  connect(price, &QLineEdit::textEdited, labels, followPrice);
  connect(label, &QLineEdit::textEdited, labels, followPrice);
  col->addWidget(checkRow(
      barcode, QStringLiteral("|||"), QStringLiteral("#3949ab"),
      [this](bool on) {
        form_.hasBarcode = on;
        if (on && form_.barcode.trimmed().isEmpty()) form_.barcode = generateItemBarcode(Clock::instance().nowMs());
      },
      QStringLiteral("Barcode?"), form_.hasBarcode, QStringLiteral("Barcode")));

  // Expiry date.
  auto* expiry = new QPushButton(form_.expiryDate ? QStringLiteral("Expiry Date: ") + *form_.expiryDate
                                                  : QStringLiteral("Select Expiry Date"));
  expiry->setObjectName(QStringLiteral("ExpiryDateButton"));
  expiry->setText(expiry->text() + QStringLiteral("   \U0001F4C5"));
  connect(expiry, &QPushButton::clicked, this, [this] { selectExpiryDate(); });
  col->addWidget(checkRow(expiry, QStringLiteral("\u23F3"), QStringLiteral("#ef6c00"),
                          [this](bool on) { form_.trackExpiry = on; }, QStringLiteral("Track Expiry?"),
                          form_.trackExpiry, QStringLiteral("Expiry")));

  // Tax.
  auto* tax = new QWidget;
  {
    auto* tcol = new QVBoxLayout(tax);
    tcol->setContentsMargins(0, 0, 0, 0);
    auto* rate = field(QStringLiteral("Tax Percentage (%)"), form_.tax, QStringLiteral("TaxField"), tax);
    rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    connect(rate, &QLineEdit::textEdited, this, [this](const QString& t) { form_.tax = t; });
    tcol->addWidget(labelled(QStringLiteral("Tax Percentage (%)"), rate, tax));
    auto* inc = new QCheckBox(QStringLiteral("Include tax in selling price"), tax);
    inc->setObjectName(QStringLiteral("IncludeTaxCheck"));
    inc->setChecked(form_.taxInclusive);
    auto* exc = new QCheckBox(QStringLiteral("Exclude tax in selling price"), tax);
    exc->setObjectName(QStringLiteral("ExcludeTaxCheck"));
    exc->setChecked(form_.taxExclusive);
    connect(inc, &QCheckBox::toggled, this, [this](bool on) {
      form_.setTaxInclusive(on);
      QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    connect(exc, &QCheckBox::toggled, this, [this](bool on) {
      form_.setTaxExclusive(on);
      QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    tcol->addWidget(inc);
    tcol->addWidget(exc);
  }
  col->addWidget(checkRow(tax, QStringLiteral("%"), QStringLiteral("#00897b"), [this](bool on) { form_.setHasTax(on); },
                          QStringLiteral("Add Tax"), form_.hasTax, QStringLiteral("Tax")));

  // Notes.
  auto* notes = new QPlainTextEdit;
  notes->setObjectName(QStringLiteral("NotesField"));
  notes->setPlaceholderText(QStringLiteral("Enter internal notes for staff..."));
  notes->setPlainText(form_.notes);
  notes->setFixedHeight(notes->fontMetrics().lineSpacing() * 3 + 16);
  connect(notes, &QPlainTextEdit::textChanged, this, [this, notes] { form_.notes = notes->toPlainText(); });
  col->addWidget(checkRow(notes, QStringLiteral("\u270E"), QStringLiteral("#6d4c41"),
                          [this](bool on) { form_.hasNotes = on; }, QStringLiteral("Internal Notes"), form_.hasNotes,
                          QStringLiteral("Notes")));
  col->addWidget(checkRow(nullptr, QStringLiteral("+"), QStringLiteral("#8e24aa"),
                          [this](bool on) { form_.hasModifiers = on; }, QStringLiteral("Modifiers"),
                          form_.hasModifiers, QStringLiteral("Modifiers")));
  QWidget* recipe = nullptr;
  if (form_.hasRecipe) {
    recipe = new RecipeBuilderWidget(ref_, form_.recipe,
                                     [this](const std::optional<QString>& text) { form_.recipe = text; });
  }
  col->addWidget(checkRow(recipe, QStringLiteral("\u2615"), QStringLiteral("#c62828"),
                          [this](bool on) { form_.hasRecipe = on; }, QStringLiteral("Recipe"), form_.hasRecipe,
                          QStringLiteral("Recipe")));
  auto* tags = field(QStringLiteral("Enter tags (comma separated)"), form_.tags, QStringLiteral("TagsField"), nullptr);
  connect(tags, &QLineEdit::textEdited, this, [this](const QString& t) { form_.tags = t; });
  col->addWidget(checkRow(tags, QStringLiteral("#"), QStringLiteral("#1e88e5"), [this](bool on) { form_.hasTags = on; },
                          QStringLiteral("Tags"), form_.hasTags, QStringLiteral("Tags")));
  col->addStretch(1);
  return body;
}

void VariantEditScreen::onVariantNameChanged() {
  if (const auto price = priceFromWeight(in_, form_)) form_.price = *price;
}

void VariantEditScreen::finish(const QVariant& result) {
  if (done_) return;
  done_ = true;
  nav_.pop(result);
}

void VariantEditScreen::saveVariant() {
  const std::optional<Product> product = buildVariant(in_, form_, Clock::instance().nowMs());
  if (!product) {
    SnackBar::show(this, QStringLiteral("Please enter a valid price"), SnackBar::Kind::Error, 4000);
    return;
  }
  finish(QVariantMap{{QStringLiteral("action"), QStringLiteral("save")},
                     {QStringLiteral("product"), QVariant::fromValue(*product)}});
}

QCoro::Task<void> VariantEditScreen::deleteVariant() {
  QPointer<VariantEditScreen> self(this);
  auto* dialog = new AppDialog(this, QStringLiteral("Delete Variant"),
                               QStringLiteral("Are you sure you want to delete this variant \"%1\"?").arg(form_.label));
  dialog->setObjectName(QStringLiteral("DeleteVariantDialog"));
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  auto* del = dialog->addButton(QStringLiteral("Delete"), QDialog::Accepted, true);
  del->setObjectName(QStringLiteral("ConfirmDeleteButton"));
  del->setStyleSheet(QStringLiteral("background:#e53935;color:white;"));
  const int answer = co_await openAndWait(dialog);
  if (!self || answer != QDialog::Accepted) co_return;
  finish(QVariantMap{{QStringLiteral("action"), QStringLiteral("delete")}});
}

QCoro::Task<void> VariantEditScreen::scanBarcode() {
  QPointer<VariantEditScreen> self(this);
  const std::optional<QString> code = co_await item_form::scanCode(nav_);
  if (!self || !code) co_return;
  form_.barcode = *code;
  rebuild();
}

QCoro::Task<void> VariantEditScreen::selectExpiryDate() {
  QPointer<VariantEditScreen> self(this);
  auto* dialog = new AppDialog(this, QStringLiteral("Select Expiry Date"));
  dialog->setObjectName(QStringLiteral("ExpiryDateDialog"));
  auto* calendar = new QCalendarWidget(dialog);
  calendar->setObjectName(QStringLiteral("ExpiryCalendar"));
  calendar->setMinimumDate(QDate(2020, 1, 1));
  calendar->setMaximumDate(QDate(2035, 1, 1));
  calendar->setSelectedDate(Clock::instance().now().date());
  dialog->setBody(calendar);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  QDate picked;
  connect(dialog, &QDialog::finished, this, [&picked, calendar](int code) {
    if (code == QDialog::Accepted) picked = calendar->selectedDate();
  });
  const int answer = co_await openAndWait(dialog);
  if (!self || answer != QDialog::Accepted || !picked.isValid()) co_return;
  form_.expiryDate = picked.toString(QStringLiteral("yyyy-MM-dd"));
  rebuild();
}

}  // namespace tallimor
