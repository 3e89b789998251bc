/*
 * Builds the cards, rows and bars of editor pages whose state lives in the host's own variables.
 * The builders take pointers to those variables, show their current values and write edits
 * straight back through them, so the variables have to outlive the widgets. Check rows and tax
 * ticks also queue the host's redraw, which can build a new page from the changed state and swap
 * it in with `replacePage`. Scanning and the delete question are coroutines that check whether
 * their host still exists after the wait.
 */
#include "features/products/screens/item_form_parts.h"

#include "core/platform/clock.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "features/counter/screens/custom_barcode_scanner_page.h"
#include "features/products/logic/item_barcode.h"
#include "features/products/widgets/barcode_label_section.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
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

namespace tallimor::item_form {

// `name` goes into the selector as well as the object name, so it has to be a plain identifier:
// "BarcodeCard" gives `QFrame#BarcodeCard{...}`. Without the name the rule would also match the
// labels inside, since QLabel is a QFrame, and each would get its own border.
QFrame* card(QWidget* parent, const QString& name) {
  auto* c = new QFrame(parent);
  c->setObjectName(name);
  c->setAttribute(Qt::WA_StyledBackground);
  c->setStyleSheet(QStringLiteral("QFrame#%1{background:white;border-radius:10px;border:1px solid #eeeeee;}").arg(name));
  return c;
}

QLabel* caption(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color:#757575;font-size:11px;"));
  return l;
}

QLineEdit* field(const QString& placeholder, const QString& text, const QString& name, QWidget* parent) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(name);
  e->setPlaceholderText(placeholder);
  e->setMinimumHeight(34);
  return e;
}

// Takes `edit` over from whatever parent it had: it moves into the new wrapper and is deleted with
// it.
QWidget* labelled(const QString& label, QWidget* edit, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  col->addWidget(caption(label, w));
  edit->setParent(w);
  col->addWidget(edit);
  return w;
}

// Takes ownership of `content`, which is either placed in the row or deleted here, so the caller
// must not use it after passing it with `value` off. The row itself has no parent yet; the caller
// adds it to a layout. `value` is only read now, so a later tick shows or hides the content
// through the redraw, not by itself.
QWidget* checkRow(QObject* context, std::function<void()> redraw, QWidget* content, const QString& icon,
                  const QString& colour, std::function<void(bool)> onChanged, const QString& title, bool value,
                  const QString& key) {
  auto* w = new QWidget;
  w->setObjectName(key + QStringLiteral("Row"));
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  QFrame* c = card(w, QStringLiteral("OptionCard"));
  auto* row = new QHBoxLayout(c);
  auto* tile = new QLabel(icon, c);
  tile->setFixedSize(30, 30);
  tile->setAlignment(Qt::AlignCenter);
  tile->setStyleSheet(QStringLiteral("background:%1;color:white;border-radius:6px;font-weight:bold;").arg(colour));
  row->addWidget(tile);
  auto* t = new QLabel(title, c);
  t->setStyleSheet(QStringLiteral("font-weight:bold;"));
  row->addWidget(t);
  auto* help = new QLabel(QStringLiteral("\u24D8"), c);
  help->setStyleSheet(QStringLiteral("color:#9e9e9e;"));
  row->addWidget(help);
  row->addStretch(1);
  auto* box = new FingerCheckBox(c);
  box->setObjectName(key + QStringLiteral("Check"));
  // Set before the connection below, so that showing the stored value doesn't count as a change.
  // Otherwise building a ticked row would queue a redraw, which would build the row again.
  box->setChecked(value);
  QObject::connect(box, &QCheckBox::toggled, context, [context, onChanged, redraw](bool on) {
    onChanged(on);
    // The redraw may replace the page that holds this very checkbox, so it waits for the event
    // loop instead of running inside the box's own signal. Tied to `context`, it is dropped if the
    // host goes first.
    QTimer::singleShot(0, context, redraw);
  });
  row->addWidget(box);
  col->addWidget(c);
  if (value && content) {
    // A name the content already has is kept, as with "NotesField". The unnamed barcode block gets
    // "BarcodeContent" from the key "Barcode".
    if (content->objectName().isEmpty()) content->setObjectName(key + QStringLiteral("Content"));
    auto* indent = new QHBoxLayout;
    indent->setContentsMargins(16, 0, 0, 0);
    content->setParent(w);
    indent->addWidget(content);
    col->addLayout(indent);
  } else {
    // Content may be null; deleting null does nothing.
    delete content;
  }
  return w;
}

// Only a truly empty text is replaced: "" gives `whenEmpty`, but a single space comes back as it
// is.
QString labelText(const QString& text, const QString& whenEmpty) { return text.isEmpty() ? whenEmpty : text; }

QWidget* barcodeBlock(ProviderContainer& ref, QString* barcode, const QString& itemName, const QString& price,
                      std::function<void()> onScan, BarcodeLabelSection** section) {
  auto* block = new QWidget;
  auto* col = new QVBoxLayout(block);
  col->setContentsMargins(0, 0, 0, 0);
  QFrame* c = card(block, QStringLiteral("BarcodeCard"));
  auto* row = new QHBoxLayout(c);
  auto* edit = field(QStringLiteral("Scan or Enter Barcode"), *barcode, QStringLiteral("BarcodeField"), c);
  // `textEdited` fires for typing only, not for `setText`, so text put in by code doesn't reach
  // `*barcode` this way.
  QObject::connect(edit, &QLineEdit::textEdited, block, [barcode](const QString& t) { *barcode = t; });
  row->addWidget(labelled(QStringLiteral("Scan or Enter Barcode"), edit, c), 1);
  auto* scan = new QToolButton(c);
  scan->setObjectName(QStringLiteral("ScanButton"));
  scan->setText(QStringLiteral("\u2750"));
  scan->setToolTip(QStringLiteral("Scan"));
  QObject::connect(scan, &QToolButton::clicked, block, std::move(onScan));
  row->addWidget(scan);
  col->addWidget(c);
  auto* labels = new BarcodeLabelSection(ref, edit, itemName, price, block);
  col->addWidget(labels);
  // The pointer handed out is good only as long as the block lives. `checkRow` deletes the block
  // when its row is off, and a redraw replaces it.
  if (section) *section = labels;
  return block;
}

// `host` limits the focus search to this editor, so focus held elsewhere is left alone. Only line
// edits get their focus back, and the new page has to give the field the same object name as the
// old one.
void replacePage(QScrollArea* scroll, QWidget* host, QWidget* page) {
  // Position and focus are read before the old page is taken out, because both can be lost with
  // it.
  const int at = scroll->verticalScrollBar()->value();
  QWidget* focus = QApplication::focusWidget();
  const QString focusName = focus && host->isAncestorOf(focus) ? focus->objectName() : QString();
  if (QWidget* old = scroll->takeWidget()) {
    old->hide();
    old->setParent(nullptr);  // out of reach of lookups until it goes
    old->deleteLater();
  }
  scroll->setWidget(page);
  // The scroll bar clamps the value to its range: a position of 240 becomes 100 if the range now
  // ends at 100.
  scroll->verticalScrollBar()->setValue(at);
  if (focusName.isEmpty()) return;
  if (auto* again = page->findChild<QLineEdit*>(focusName)) {
    again->setFocus();
    // Puts the cursor after the last character without selecting, so continued typing appends
    // instead of overwriting.
    again->end(false);
  }
}

QCoro::Task<std::optional<QString>> scanCode(Navigator& nav) {
  // A named builder: a capturing temporary inside the awaited call is not safe here.
  const ScreenBuilder build = [](Navigator& n) -> QWidget* { return new CustomBarcodeScannerPage(n); };
  const QVariant result = co_await nav.pushForResult(build);
  co_return scannedBarcode(result);
}

// `redraw` is taken by value so that the coroutine's frame keeps it alive during the scan.
QCoro::Task<void> scanInto(Navigator& nav, QWidget* host, QString* code, std::function<void()> redraw) {
  QPointer<QWidget> self(host);
  const std::optional<QString> read = co_await scanCode(nav);
  // The host is checked before anything else because `code` points into it and `redraw` acts on
  // it. Without a code read, the old one stays and nothing is redrawn.
  if (!self || !read) co_return;
  *code = *read;
  redraw();
}

QVBoxLayout* setUpPage(QWidget* page, const QString& name) {
  page->setObjectName(name);
  // A QWidget subclass doesn't paint a style-sheet background without this attribute. The name in
  // the selector keeps the grey off the child widgets.
  page->setAttribute(Qt::WA_StyledBackground);
  page->setStyleSheet(QStringLiteral("QWidget#%1{background:#f5f5f5;}").arg(name));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  return col;
}

// The body comes back without a parent; it gets one when it is put into a scroll area, which then
// owns it.
QWidget* pageBody(const QString& name, QVBoxLayout** col) {
  auto* body = new QWidget;
  body->setObjectName(name);
  body->setStyleSheet(QStringLiteral("QWidget#%1{background:#f5f5f5;}").arg(name));
  *col = new QVBoxLayout(body);
  (*col)->setContentsMargins(12, 12, 12, 40);
  (*col)->setSpacing(10);
  return body;
}

QScrollArea* pageScroll(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  // Lets the body follow the width of the viewport; otherwise it would keep its own size when the
  // window changes.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("QScrollArea{background:#f5f5f5;}"));
  return scroll;
}

QToolButton* closeButton(QWidget* bar) {
  auto* close = new QToolButton(bar);
  close->setObjectName(QStringLiteral("CloseButton"));
  close->setText(QStringLiteral("\u2715"));
  close->setToolTip(QStringLiteral("Close"));
  // Drawn dark on the white bar, not as a raised button's light glyph.
  close->setAutoRaise(true);
  sizeForFinger(close);
  return close;
}

// `extraStyle` is appended after the placeholders are filled, so it has to be complete rules of
// its own, and a percent sign in it is left untouched. With a padding of 12 the base rule reads
// `padding:6px 12px`.
QPushButton* barButton(const QString& text, const QString& name, const QString& colour, int padding, QWidget* bar,
                       const QString& extraStyle) {
  auto* b = new QPushButton(text, bar);
  b->setObjectName(name);
  b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border-radius:6px;padding:6px %2px;font-weight:bold;}")
                       .arg(colour)
                       .arg(padding) +
                   extraStyle);
  sizeForFinger(b);
  return b;
}

QCoro::Task<bool> confirmDelete(QWidget* parent, QString title, QString text, QString dialogName) {
  // The parent can be destroyed while the question is open. The guarded pointer then turns null
  // and the result is false, so a caller that gets true can go on using the parent.
  QPointer<QWidget> self(parent);
  auto* dialog = new AppDialog(parent, title, text);
  dialog->setObjectName(dialogName);
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  auto* del = dialog->addButton(QStringLiteral("Delete"), QDialog::Accepted, true);
  del->setObjectName(QStringLiteral("ConfirmDeleteButton"));
  del->setStyleSheet(QStringLiteral("background:%1;color:white;").arg(kDeleteColour));
  const int answer = co_await openAndWait(dialog);
  co_return self && answer == QDialog::Accepted;
}

QWidget* flagRow(QObject* context, std::function<void()> redraw, QWidget* content, const QString& icon,
                 const QString& colour, bool* value, const QString& title, const QString& key) {
  // The tick writes `*value` at once and the redraw comes later, so the rebuilt page already sees
  // the new state.
  return checkRow(context, std::move(redraw), content, icon, colour, [value](bool on) { *value = on; }, title, *value,
                  key);
}

// Unlike a check row, this only stores the tick and asks for no redraw.
QFrame* autoStockCard(QWidget* parent, const QString& cardName, QObject* context, bool* value, const QString& icon) {
  QFrame* c = card(parent, cardName);
  auto* row = new QHBoxLayout(c);
  if (!icon.isEmpty()) row->addWidget(new QLabel(icon, c));
  row->addWidget(new QLabel(QStringLiteral("Auto-update stock on item sales"), c), 1);
  auto* box = new FingerCheckBox(c);
  box->setObjectName(QStringLiteral("AutoUpdateStockCheck"));
  box->setChecked(*value);
  QObject::connect(box, &QCheckBox::toggled, context, [value](bool on) { *value = on; });
  row->addWidget(box);
  return c;
}

QWidget* barcodeRow(QObject* context, std::function<void()> redraw, QWidget* block, bool* hasBarcode,
                    QString* barcode) {
  return checkRow(
      context, std::move(redraw), block, QStringLiteral("|||"), QStringLiteral("#3949ab"),
      [hasBarcode, barcode](bool on) {
        *hasBarcode = on;
        // Codes of nothing but spaces count as empty, while an existing code survives switching
        // the row off and on. The new code is derived from the current time in milliseconds and is
        // stored before the queued redraw, so the rebuilt field shows it.
        if (on && barcode->trimmed().isEmpty()) *barcode = generateItemBarcode(Clock::instance().nowMs());
      },
      QStringLiteral("Barcode?"), *hasBarcode, QStringLiteral("Barcode"));
}

void addTaxFields(QVBoxLayout* col, QWidget* parent, QObject* context, std::function<void()> redraw,
                  const TaxTicks& ticks, bool divided) {
  auto* rate = field(QStringLiteral("Tax Percentage (%)"), *ticks.rate, QStringLiteral("TaxField"), parent);
  // Only a hint to on-screen keyboards. It doesn't reject other characters, so `*ticks.rate` can
  // hold any text and has to be checked where it is read as a number.
  rate->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // The pointer is copied out because `ticks` is a reference that may be gone by the time the user
  // types.
  QString* target = ticks.rate;
  QObject::connect(rate, &QLineEdit::textEdited, context, [target](const QString& t) { *target = t; });
  col->addWidget(labelled(QStringLiteral("Tax Percentage (%)"), rate, parent));
  if (divided) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    col->addWidget(line);
  }
  // Captures by reference, which holds because `tick` is only called inside this function. The
  // handler it connects outlives the call and so takes copies.
  auto tick = [&](const QString& text, const QString& name, bool on, std::function<void(bool)> set) {
    auto* box = new FingerCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(on);
    QObject::connect(box, &QCheckBox::toggled, context, [context, set, redraw](bool now) {
      set(now);
      QTimer::singleShot(0, context, redraw);
    });
    col->addWidget(box);
  };
  // Nothing here makes the two ticks exclude each other. Any such rule belongs in the setters, and
  // the redraw then shows what they decided.
  tick(QStringLiteral("Include tax in selling price"), QStringLiteral("IncludeTaxCheck"), ticks.inclusive,
       ticks.setInclusive);
  tick(QStringLiteral("Exclude tax in selling price"), QStringLiteral("ExcludeTaxCheck"), ticks.exclusive,
       ticks.setExclusive);
}

QWidget* notesRow(QObject* context, std::function<void()> redraw, const QString& placeholder, QString* notes,
                  bool* hasNotes) {
  auto* edit = new QPlainTextEdit;
  edit->setObjectName(QStringLiteral("NotesField"));
  edit->setPlaceholderText(placeholder);
  // Filled before the connection below, so loading the text isn't written back as an edit.
  edit->setPlainText(*notes);
  // Room for three lines plus 16 pixels for frame and margins: with a line spacing of 15 the
  // height is 61.
  edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + 16);
  QObject::connect(edit, &QPlainTextEdit::textChanged, context, [edit, notes] { *notes = edit->toPlainText(); });
  // The editor is built even when the row is off, and `checkRow` then deletes it. The text stays
  // in `*notes`, so ticking the row again brings it back.
  return flagRow(context, std::move(redraw), edit, QStringLiteral("\u270E"), QStringLiteral("#6d4c41"), hasNotes,
                 QStringLiteral("Internal Notes"), QStringLiteral("Notes"));
}

}  // namespace tallimor::item_form
