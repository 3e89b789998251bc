/*
 * Shows one block per named tax plus a row that turns tax off, and reports the choice as the text
 * to store. The dialog edits its own copy of the options: each combo box or rate change is written
 * into options_ and followed by refresh(), which redraws every block from that copy. current_
 * stays the text the dialog was opened with, so "Activated" marks what is in force, not what is
 * being typed. Every activating button ends in choose().
 */
#include "features/settings/dialogs/tax_selection_dialog.h"

#include "core/widgets/finger_target.h"
#include "core/widgets/shown_texts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace tallimor {

namespace {

const QString kEnterLabel = QStringLiteral("Enter Value");
const QString kCustomLabel = QStringLiteral("Customized Value");

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
  return line;
}

// Sets the word first and measures afterwards; the idle colour is passed in because the tax
// buttons and the disable button differ in it.
void markActive(QPushButton* b, bool active, const QString& idleColour) {
  b->setText(active ? QStringLiteral("Activated") : QStringLiteral("Activate"));
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                  "padding: 6px 14px; font-weight: 600; }")
                       .arg(active ? QStringLiteral("#2E7D32") : idleColour));
  // As wide as its longer word, in whichever language: the button under the
  // pointer neither grows nor shrinks as its option becomes the active one.
  b->ensurePolished();
  int wide = 0;
  for (const QString& word : {shownText(QStringLiteral("Activated")), shownText(QStringLiteral("Activate"))})
    wide = std::max(wide, b->fontMetrics().horizontalAdvance(word));
  // If the longer word is 60 pixels wide, the minimum is 60 + 28 + 2 = 90. The 14 must follow the
  // side padding in the stylesheet above.
  b->setMinimumWidth(wide + 2 * 14 + 2);  // its padding either side, and a pixel of slack each side
  sizeForFinger(b);
}

}  // namespace

TaxSelectionDialog::TaxSelectionDialog(QWidget* parent, const QString& currentTaxText)
    : AppDialog(parent, QStringLiteral("Tax Configurations")),
      current_(currentTaxText),
      options_(taxOptionsFor(currentTaxText)) {
  setObjectName(QStringLiteral("TaxSelectionDialog"));
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* body = new QWidget(scroll);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 8, 0);
  for (int i = 0; i < options_.size(); ++i) {
    // Blocks are built in option order and each call appends one, so blocks_[i] belongs to
    // options_[i]; refresh() relies on this.
    column->addWidget(buildBlock(i, body));
    column->addWidget(divider(body));
  }
  auto* none = new QWidget(body);
  auto* noneRow = new QHBoxLayout(none);
  noneRow->setContentsMargins(0, 4, 0, 4);
  auto* noneLabel = new QLabel(QStringLiteral("Disable Tax (-)"), none);
  noneLabel->setStyleSheet(QStringLiteral("font-weight: 700;"));
  noneRow->addWidget(noneLabel, 1);
  disable_ = new QPushButton(none);
  disable_->setObjectName(QStringLiteral("TaxDisableButton"));
  noneRow->addWidget(disable_);
  column->addWidget(none);
  column->addStretch();
  scroll->setWidget(body);
  setBody(scroll);
  setMinimumSize(520, 560);
  addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  connect(disable_, &QPushButton::clicked, this, [this] { choose(kNoTaxText); });
  // The buttons have no text until this first refresh, which needs disable_ and all the blocks to
  // exist.
  refresh();
}

// Builds the row's widgets, then connects them, then appends the block. The handlers hold the
// index, not a pointer, and look the option up in options_ each time.
QWidget* TaxSelectionDialog::buildBlock(int index, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 4, 0, 4);
  Block b;
  b.name = options_[index].name;
  auto* top = new QHBoxLayout;
  auto* name = new QLabel(b.name, w);
  name->setStyleSheet(QStringLiteral("font-weight: 700;"));
  top->addWidget(name, 2);
  b.mode = new QComboBox(w);
  b.mode->addItem(shownText(kEnterLabel));
  b.mode->addItem(shownText(kCustomLabel));
  sizeForFinger(b.mode);
  // Entry 0 is Enter and entry 1 is Custom, the same mapping the handler below uses. It is set
  // before the connection is made, so it does not call refresh() on a half-built block.
  b.mode->setCurrentIndex(options_[index].mode == TaxMode::Enter ? 0 : 1);
  top->addWidget(b.mode, 1);
  column->addLayout(top);

  auto* second = new QHBoxLayout;
  b.enterLabel = new QLabel(QStringLiteral("Enter %:"), w);
  b.enterLabel->setStyleSheet(QStringLiteral("color: #757575;"));
  second->addWidget(b.enterLabel);
  b.rate = new QLineEdit(options_[index].rate, w);
  b.rate->setFixedWidth(80);
  sizeForFinger(b.rate);
  b.rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  second->addWidget(b.rate);
  b.customNote = new QLabel(QStringLiteral("Use rate from Inventory"), w);
  b.customNote->setStyleSheet(QStringLiteral("color: #2E7D32;"));
  second->addWidget(b.customNote);
  second->addStretch();
  b.button = new QPushButton(w);
  second->addWidget(b.button);
  column->addLayout(second);

  connect(b.mode, &QComboBox::currentIndexChanged, this, [this, index](int i) {
    options_[index].mode = i == 0 ? TaxMode::Enter : TaxMode::Custom;
    refresh();
  });
  connect(b.rate, &QLineEdit::textChanged, this, [this, index](const QString& text) {
    options_[index].rate = text;
    refresh();
  });
  // The text is made at the click, so it carries the mode and rate as they are then.
  connect(b.button, &QPushButton::clicked, this, [this, index] { choose(taxOptionText(options_[index])); });
  blocks_.append(b);
  return w;
}

// The pointer leads into blocks_, which does not change after construction; an unknown name gives
// nullptr.
const TaxSelectionDialog::Block* TaxSelectionDialog::block(const QString& name) const {
  for (const Block& b : blocks_)
    if (b.name == name) return &b;
  return nullptr;
}

void TaxSelectionDialog::refresh() {
  for (int i = 0; i < blocks_.size(); ++i) {
    const Block& b = blocks_[i];
    // Hiding the rate field does not clear it, so switching to the customized value and back shows
    // the same rate again.
    const bool enter = options_[i].mode == TaxMode::Enter;
    b.rate->setVisible(enter);
    b.enterLabel->setVisible(enter);
    b.customNote->setVisible(!enter);
    // Opened with "VAT (5%)", the VAT button reads "Activated"; typing 12 makes the option's text
    // "VAT (12%)" and the button goes back to "Activate".
    markActive(b.button, isTaxOptionActive(options_[i], current_), QStringLiteral("#7B1FA2"));
  }
  markActive(disable_, isNoTaxActive(current_), QStringLiteral("#9E9E9E"));
}

void TaxSelectionDialog::choose(const QString& text) {
  // Emitted before accept(), so directly connected listeners have the text before the dialog
  // closes.
  emit chosen(text);
  accept();
}

}  // namespace tallimor
