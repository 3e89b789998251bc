/*
 * Draws barcode labels for one item and gets them to a thermal printer, a PDF or a PNG. The
 * section mirrors its host's barcode field; its print button opens the set-up dialog, while a long
 * press or the download takes a fixed 80 mm label instead. The dialog turns field edits into
 * stored sizes and derives what it shows from them, but prints nothing itself: the section listens
 * to its print button, takes the finished image and sizes, and lets directPrintOrExport() pick the
 * way out. Printing and sharing are coroutines that may resume after their widget is gone, so a
 * QPointer is checked before members are used again. sending_ keeps a section to one thermal job
 * at a time.
 */
#include "features/products/widgets/barcode_label_section.h"
#include "core/utils/signal_or_gone.h"

#include "core/utils/atomic_file.h"

#include "core/platform/app_paths.h"
#include "core/platform/share_service.h"
#include "core/state/provider_container.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/long_press.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/typed_over.h"
#include "features/products/logic/add_item.h"
#include "features/products/logic/barcode_labels.h"
#include "features/printing/print_job_queue.h"
#include "features/settings/providers/printer_provider.h"
#include "features/printing/widgets/not_printed_text.h"

#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// A refused size turns its field's frame red. Both frames are drawn by the
// same rule, of the same width: a field that changed height as its frame
// changed colour would move every field and button under it.
QString fieldFrame(bool refused) {
  return QStringLiteral("QLineEdit{border:1px solid %1;border-radius:4px;padding:0 6px;background:white;}")
      .arg(refused ? QStringLiteral("#c62828") : QStringLiteral("#9e9e9e"));
}

// Every row of the two papers' forms is this tall (a finger's field), the
// width list's as much as a field's, so a field of one paper sits where the
// other's row was.
constexpr int kRowHeight = kFingerTarget;

// Builds a field with the unrefused frame, so the caller must pass a starting text that is in
// range: nothing is checked until the person edits it.
QLineEdit* numberField(const QString& text, const char* name, QWidget* parent) {
  auto* e = new QLineEdit(text, parent);
  e->setObjectName(QLatin1String(name));
  e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  e->setStyleSheet(fieldFrame(false));
  e->setFixedHeight(kRowHeight);
  typedOverWhenEntered(e);
  return e;
}

// Empty text, letters, a fraction such as 2.5 and a number too big for an int all fail toInt, so
// ok must be tested before the range. With most = 500, " 500 " gives 500, while 0 and 501 give
// nullopt.
std::optional<int> wholeAboveZero(const QString& text, int most) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok || v <= 0 || v > most) return std::nullopt;
  return v;
}

// The upper bound itself is accepted and zero is not. With most = 120, a value read as 50.8 or 120
// is taken, and 0 or 120.5 gives nullopt.
std::optional<double> numberAboveZero(const QString& text, double most) {
  const double v = add_item::readNumber(text);
  if (v <= 0 || v > most) return std::nullopt;
  return v;
}

// wholeRange("Columns", 6) gives "Columns: a whole number from 1 to 6". The field is named because
// several refusals can be shown together, one to a line.
QString wholeRange(const char* field, int most) {
  return QStringLiteral("%1: a whole number from 1 to %2").arg(QLatin1String(field)).arg(most);
}

// sizeRange("Label Width (mm)", 120) gives "Label Width (mm): a number above 0 up to 120".
QString sizeRange(const char* field, double most) {
  return QStringLiteral("%1: a number above 0 up to %2").arg(QLatin1String(field)).arg(most);
}

}  // namespace

// Builds the rows of both papers once and leaves it to redraw() to show the chosen ones. The edit
// handlers follow one pattern: parse, store the value only if it was accepted, then report to
// noteRefusal(). A refused text therefore leaves the last good value in its member.
PrintSetupDialog::PrintSetupDialog(QString itemName, QString price, QString code, QWidget* parent)
    : InWindowDialog(parent), name_(std::move(itemName)), price_(std::move(price)), code_(std::move(code)) {
  setObjectName(QStringLiteral("PrintSetupDialog"));
  setWindowTitle(QStringLiteral("Print Barcode Setup"));
  auto* col = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("Print Barcode Setup"), this);
  title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:17px;"));
  col->addWidget(title);
  auto* item = new QLabel(this);
  setShownText(item, QStringLiteral("Item: %1"), {name_});
  item->setStyleSheet(QStringLiteral("font-weight:bold;"));
  col->addWidget(item);
  auto* codeLine = new QLabel(this);
  setShownText(codeLine, QStringLiteral("Barcode: %1"), {code_});
  codeLine->setStyleSheet(QStringLiteral("color:#757575;"));
  col->addWidget(codeLine);
  auto* paper = new QLabel(QStringLiteral("Paper Type:"), this);
  paper->setStyleSheet(QStringLiteral("font-weight:bold;"));
  col->addWidget(paper);
  auto* choices = new QHBoxLayout;
  rollButton_ = new QPushButton(QStringLiteral("Continuous Roll"), this);
  dieButton_ = new QPushButton(QStringLiteral("Die-Cut Sticker"), this);
  for (QPushButton* b : {rollButton_, dieButton_}) {
    b->setCheckable(true);
    // Auto-exclusive works among buttons of one parent, so both choices must stay children of the
    // dialog. roll_ is still the real state; redraw() sets the checks from it.
    b->setAutoExclusive(true);
    choices->addWidget(b);
  }
  connect(rollButton_, &QPushButton::clicked, this, [this] {
    roll_ = true;
    redraw();
  });
  connect(dieButton_, &QPushButton::clicked, this, [this] {
    roll_ = false;
    redraw();
  });
  col->addLayout(choices);

  // One form holds both papers' rows, only the chosen paper's shown: the
  // label column is one width for both, so a press on the other paper puts
  // its fields where the first one's were, not a label's width aside.
  auto* sizes = new QFormLayout;
  // The width in millimetres travels as the entry's data, and redraw() finds the entry again by
  // that data. The shown text can be translated or reordered without touching the logic.
  widthBox_ = new QComboBox(this);
  widthBox_->setObjectName(QStringLiteral("LabelPrinterWidth"));
  widthBox_->setFixedHeight(kRowHeight);
  // A drop-down's entries are not looked up by the language hook.
  widthBox_->addItem(shownText(QStringLiteral("2 Inch (58mm)")), 58);
  widthBox_->addItem(shownText(QStringLiteral("3 Inch (80mm)")), 80);
  // activated fires only for a person's choice, not for the setCurrentIndex() in redraw(), so the
  // two do not call each other in a loop.
  connect(widthBox_, &QComboBox::activated, this, [this](int i) {
    width_ = widthBox_->itemData(i).toInt();
    if (width_ == 58) {
      columns_ = 1;
      // setText() does not emit textEdited, so the columns handler stays silent here and columns_
      // has to be set alongside the text.
      columnsEdit_->setText(QStringLiteral("1"));
    }
    redraw();
  });
  sizes->addRow(QStringLiteral("Printer Width"), widthBox_);
  columnsEdit_ = numberField(QString::number(columns_), "LabelColumns", this);
  connect(columnsEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
    const auto v = wholeAboveZero(t, kMaxColumns);
    // On a 58 mm roll an accepted number is stored as 1, whatever was typed; at 80 mm, typing 3
    // stores 3. Typing 9 is above kMaxColumns, so columns_ keeps its earlier value.
    if (v) columns_ = (roll_ && width_ == 58) ? 1 : *v;
    noteRefusal(columnsEdit_, v.has_value(), wholeRange("Columns", kMaxColumns));
    redraw();
  });
  sizes->addRow(QStringLiteral("Columns"), columnsEdit_);
  rollCopiesEdit_ = numberField(QString::number(rollCopies_), "RollCopies", this);
  connect(rollCopiesEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
    const auto v = wholeAboveZero(t, kMaxCopies);
    if (v) rollCopies_ = *v;
    noteRefusal(rollCopiesEdit_, v.has_value(), wholeRange("Copies (Cuts)", kMaxCopies));
  });
  sizes->addRow(QStringLiteral("Copies (Cuts)"), rollCopiesEdit_);

  // The die-cut sizes may be fractions, so they start from plainNumber() and are parsed as
  // doubles, unlike the columns and copies.
  labelWEdit_ = numberField(add_item::plainNumber(labelW_), "LabelWidth", this);
  connect(labelWEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
    const auto v = numberAboveZero(t, kMaxWidthMm);
    if (v) labelW_ = *v;
    noteRefusal(labelWEdit_, v.has_value(), sizeRange("Label Width (mm)", kMaxWidthMm));
    redraw();
  });
  sizes->addRow(QStringLiteral("Label Width (mm)"), labelWEdit_);
  labelHEdit_ = numberField(add_item::plainNumber(labelH_), "LabelHeight", this);
  connect(labelHEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
    const auto v = numberAboveZero(t, kMaxHeightMm);
    if (v) labelH_ = *v;
    noteRefusal(labelHEdit_, v.has_value(), sizeRange("Label Height (mm)", kMaxHeightMm));
    redraw();
  });
  sizes->addRow(QStringLiteral("Label Height (mm)"), labelHEdit_);
  // The text repeats the starting value of dieCopies_ by hand; change one and the other must
  // follow, as no handler runs for a text set here.
  dieCopiesEdit_ = numberField(QStringLiteral("1"), "DieCutCopies", this);
  connect(dieCopiesEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
    const auto v = wholeAboveZero(t, kMaxCopies);
    if (v) dieCopies_ = *v;
    noteRefusal(dieCopiesEdit_, v.has_value(), wholeRange("Copies", kMaxCopies));
  });
  sizes->addRow(QStringLiteral("Copies"), dieCopiesEdit_);
  // redraw() hides and shows whole rows through this pointer, which takes each row's caption along
  // with its field.
  sizes_ = sizes;
  col->addLayout(sizes);

  auto* live = new QLabel(QStringLiteral("Live Preview:"), this);
  live->setStyleSheet(QStringLiteral("font-weight:bold;"));
  col->addWidget(live);
  // What is refused is said in the preview's place, which is tall enough
  // for every field's reason at once: a line opening above the buttons
  // would push them from under the pointer at each key typed.
  auto* shown = new QGridLayout;
  preview_ = new QLabel(this);
  preview_->setObjectName(QStringLiteral("LabelPreview"));
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setMinimumWidth(360);
  preview_->setFixedHeight(216);  // the 200 px preview and its padding
  preview_->setStyleSheet(QStringLiteral("background:#eeeeee;border:1px solid #bdbdbd;border-radius:6px;padding:6px;"));
  // The preview and the refusal share this one grid cell and the same fixed height, and redraw()
  // shows one or the other, so swapping them moves nothing below.
  shown->addWidget(preview_, 0, 0);
  refusal_ = new QLabel(this);
  refusal_->setObjectName(QStringLiteral("LabelSetupRefusal"));
  // Plain text keeps any character in a reason from being read as markup; the reasons are joined
  // with line breaks, which plain text shows as they are.
  refusal_->setTextFormat(Qt::PlainText);
  refusal_->setWordWrap(true);
  refusal_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  refusal_->setFixedHeight(216);
  refusal_->setStyleSheet(
      QStringLiteral("color:#c62828;background:#fdecea;border:1px solid #ef9a9a;border-radius:6px;padding:10px;"));
  refusal_->hide();
  shown->addWidget(refusal_, 0, 0);
  col->addLayout(shown);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  // reject() ends in the finished signal that showPrintModal() waits for. Cancel stays enabled
  // while labels are on their way; it closes the dialog but does not call the job back.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  // Not connected here: the section that opened the dialog connects it through printButton(), as
  // it holds the way to the printer.
  print_ = new QPushButton(QStringLiteral("Print / Export"), this);
  print_->setObjectName(QStringLiteral("PrintExport"));
  print_->setStyleSheet(QStringLiteral("QPushButton{background:#2e7d32;color:white;font-weight:bold;padding:6px 14px;border-radius:6px;}"));
  buttons->addWidget(print_);
  col->addLayout(buttons);
  setMinimumWidth(420);
  // redraw() reaches into the buttons, fields, rows and preview, so it can first run only once all
  // of them exist.
  redraw();
}

// The same image serves the screen and the print, so what is shown is what goes out. The columns
// of a roll are drawn into it; the number of copies is not and has to be passed along separately.
QImage PrintSetupDialog::preview() const {
  return roll_ ? labels::rollRow(name_, price_, code_, width_, columns_)
               : labels::dieCut(name_, price_, code_, labelW_, labelH_);
}

// A refusal is kept per field and stays when the other paper is chosen. With a label width of 0
// typed, switching to the roll frees Print, and switching back to the sticker brings the refusal
// up again.
void PrintSetupDialog::noteRefusal(QLineEdit* edit, bool taken, const QString& refusal) {
  if (taken) refused_.remove(edit);
  else refused_.insert(edit, refusal);
  edit->setStyleSheet(fieldFrame(!taken));
  redraw();
}

// Brings the whole dialog in line with the stored values, whatever changed. It may be called at
// any time after construction: setChecked() does not emit clicked, and setCurrentIndex() does not
// emit activated, so it never sets off its own handlers.
void PrintSetupDialog::redraw() {
  // Only the chosen paper's fields are printed with, so only theirs hold the button back.
  QStringList refused;
  for (QLineEdit* e : roll_ ? QList<QLineEdit*>{columnsEdit_, rollCopiesEdit_}
                            : QList<QLineEdit*>{labelWEdit_, labelHEdit_, dieCopiesEdit_})
    if (refused_.contains(e)) refused << refused_.value(e);
  // A code whose bars would print too thin to scan at this size is refused
  // here, not printed unreadable.
  const QString unreadable = roll_ ? labels::rollCodeRefusal(code_, width_, columns_)
                                   : labels::dieCutCodeRefusal(code_, labelW_, labelH_);
  if (!unreadable.isEmpty()) refused << unreadable;
  if (refusal_) {
    refusal_->setText(refused.join(QLatin1Char('\n')));
    refusal_->setVisible(!refused.isEmpty());
    preview_->setVisible(refused.isEmpty());
  }
  // printing_ is part of the condition because an edit made while the labels are on their way
  // comes through here too and would otherwise enable the button again.
  if (print_) print_->setEnabled(refused.isEmpty() && !printing_);
  rollButton_->setChecked(roll_);
  dieButton_->setChecked(!roll_);
  // The chosen paper's frame is as wide as the other's: a choice that grew
  // as it was picked would nudge its neighbour.
  const QString on = QStringLiteral(
      "QPushButton{background:#2e7d32;color:white;font-weight:bold;border:1px solid #2e7d32;border-radius:6px;padding:6px;}");
  const QString off = QStringLiteral("QPushButton{background:white;color:#424242;border:1px solid #bdbdbd;border-radius:6px;padding:6px;}");
  rollButton_->setStyleSheet(roll_ ? on : off);
  dieButton_->setStyleSheet(roll_ ? off : on);
  for (QWidget* field : {static_cast<QWidget*>(widthBox_), static_cast<QWidget*>(columnsEdit_),
                         static_cast<QWidget*>(rollCopiesEdit_)})
    sizes_->setRowVisible(field, roll_);
  for (QWidget* field : {labelWEdit_, labelHEdit_, dieCopiesEdit_}) sizes_->setRowVisible(field, !roll_);
  widthBox_->setCurrentIndex(widthBox_->findData(width_));
  const QImage image = preview();
  const QSize room(380, 200);
  // Scaled to fit within 380 by 200 with its proportions kept: an 800 by 200 image becomes 380 by
  // 95. Only this copy is scaled; the print takes preview() at full size.
  preview_->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// barcodeField belongs to the host and may be null, in which case the code is empty. It is kept as
// a plain pointer, so a field that is given must outlive the section's use of it.
BarcodeLabelSection::BarcodeLabelSection(ProviderContainer& ref, QLineEdit* barcodeField, QString itemName,
                                         QString price, QWidget* parent)
    : QWidget(parent), ref_(ref), field_(barcodeField), itemName_(std::move(itemName)), price_(std::move(price)) {
  setObjectName(QStringLiteral("BarcodeLabelSection"));
  // A QWidget subclass does not paint its style sheet background without this attribute.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#BarcodeLabelSection{background:#f5f5f5;border-radius:8px;}"));
  auto* row = new QHBoxLayout(this);
  code_ = new QLabel(this);
  code_->setObjectName(QStringLiteral("BarcodeLabelCode"));
  QFont f = code_->font();
  f.setBold(true);
  f.setPixelSize(18);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  code_->setFont(f);
  row->addWidget(code_, 1);
  download_ = new QToolButton(this);
  download_->setObjectName(QStringLiteral("BarcodeDownload"));
  download_->setText(QStringLiteral("\u2B07"));
  download_->setToolTip(QStringLiteral("Download PNG"));
  download_->setStyleSheet(QStringLiteral("QToolButton{background:#1565c0;color:white;border-radius:6px;padding:6px;}"));
  // The Task returned is dropped on purpose: a QCoro task starts at once and runs on without being
  // awaited. The same holds for the two print connections below.
  connect(download_, &QToolButton::clicked, this, [this] { downloadLabelPng(); });
  row->addWidget(download_);
  print_ = new QToolButton(this);
  print_->setObjectName(QStringLiteral("BarcodePrint"));
  print_->setText(QStringLiteral("\U0001F5B6"));
  print_->setToolTip(QStringLiteral("Print Barcode (Long press for Quick Thermal Print)"));
  print_->setStyleSheet(QStringLiteral("QToolButton{background:#2e7d32;color:white;border-radius:6px;padding:6px;}"));
  connect(print_, &QToolButton::clicked, this, [this] { showPrintModal(); });
  auto* hold = new LongPress(print_);
  connect(hold, &LongPress::longPressed, this, [this] { onLongPressPrint(); });
  row->addWidget(print_);
  // textChanged, not textEdited, so a code set by the program, and not typed, reaches the label as
  // well.
  if (field_) connect(field_, &QLineEdit::textChanged, this, [this] { redraw(); });
  redraw();
}

// Nothing is redrawn, since the section shows only the code; the name is read when the next label,
// dialog or file name is made. A dialog already open keeps the name it was given.
void BarcodeLabelSection::setItemName(const QString& name) { itemName_ = name; }
void BarcodeLabelSection::setPrice(const QString& price) { price_ = price; }

QString BarcodeLabelSection::code() const { return field_ ? field_->text() : QString(); }

void BarcodeLabelSection::redraw() { code_->setText(code()); }

QImage BarcodeLabelSection::quickLabel() const { return labels::rollRow(itemName_, price_, code(), 80, 1); }

// printing_ is not cleared again, so a dialog serves one print and is then closed by the section.
void PrintSetupDialog::markPrinting() {
  printing_ = true;
  print_->setEnabled(false);
  print_->setText(QStringLiteral("Printing\u2026"));
}

// Opens the dialog and stays suspended until it finishes; the printing itself runs in a separate
// coroutine started by the button.
QCoro::Task<void> BarcodeLabelSection::showPrintModal() {
  QPointer<BarcodeLabelSection> self(this);
  auto* dialog = new PrintSetupDialog(itemName_, price_, code(), this);
  QPointer<PrintSetupDialog> alive(dialog);
  connect(dialog->printButton(), &QPushButton::clicked, dialog, [self, alive] {
    // Pressed once, the labels are on their way: a second press would print them again.
    alive->markPrinting();
    // The inner coroutine takes its pointers as parameters, which are copied into its frame.
    // Captures would live in the lambda object, which is gone by the time the coroutine resumes.
    [](QPointer<BarcodeLabelSection> self, QPointer<PrintSetupDialog> alive) -> QCoro::Task<void> {
      if (!alive || !self) co_return;
      // Image and sizes are read before the first wait, so later edits in the dialog cannot mix
      // with the job under way.
      const QByteArray png = labels::pngBytes(alive->preview());
      const bool roll = alive->isRoll();
      if (!png.isEmpty()) {
        if (roll)
          co_await self->directPrintOrExport(png, true, alive->rollCopies(), alive->printerWidth(), 24);
        else
          co_await self->directPrintOrExport(png, false, alive->dieCutCopies(), alive->labelWidth(), alive->labelHeight());
      }
      // The dialog may have been cancelled and deleted during the wait, hence the second check. It
      // closes on failure too; the section's snack bar tells the outcome.
      if (alive) alive->accept();
    }(self, alive);
  });
  dialog->open();
  co_await signalOrGone(dialog, &QDialog::finished);
  // If the dialog went away with its parent section, alive is null and there is nothing left to
  // delete.
  if (alive) alive->deleteLater();
}

// The PDF is made only for a Bluetooth printer that is not connected. A printer of another type is
// tried even when its state says not connected, and the queue's answer then tells whether it
// printed.
QCoro::Task<void> BarcodeLabelSection::directPrintOrExport(QByteArray png, bool feedAndCut, int copies, double widthMm,
                                                           double heightMm) {
  const PrinterState state = ref_.read(printerProvider).state();
  if (state.isConnected || state.connectionType != AppPrinterType::bluetooth)
    co_await sendToThermalPrinter(png, feedAndCut, copies, widthMm, heightMm);
  else
    co_await executePdfExport(png, copies, widthMm, heightMm);
}

QCoro::Task<void> BarcodeLabelSection::sendToThermalPrinter(QByteArray png, bool feedAndCut, int copies, double widthMm,
                                                            double heightMm) {
  QPointer<BarcodeLabelSection> self(this);
  // A long press again, or the dialog's Print, while labels are on their way adds nothing.
  if (sending_) co_return;
  // Bytes that do not decode as an image end the job here, before anything is built or queued.
  QImage probe;
  if (!probe.loadFromData(png)) co_return;
  QByteArray bytes;
  try {
    bytes = labels::thermalBytes(png, feedAndCut, copies, widthMm, heightMm);
  } catch (const std::exception& e) {
    SnackBar::show(this, QStringLiteral("Print failed: ") + QString::fromUtf8(e.what()), SnackBar::Kind::Error, 4000);
    co_return;
  }
  // Set only after the bytes are built, so the early returns above cannot leave it on and block
  // later prints. There is no wait between the test of sending_ and this line, so two presses
  // cannot both get through.
  sending_ = true;
  const PrintJobAnswer answer =
      co_await ref_.read(printJobQueueProvider).send(bytes, QStringLiteral("Barcode labels"), PrintJobOrigin::screen);
  // The section may have been destroyed while the queue worked; sending_ and the snack bar may be
  // touched only after this check.
  if (!self) co_return;
  sending_ = false;
  if (answer.result == PrintJobResult::printed)
    SnackBar::show(self, QStringLiteral("Sent to thermal printer!"), SnackBar::Kind::Success, 4000);
  else
    SnackBar::show(self, notPrintedText(answer, QStringLiteral("The printer did not take the labels")),
                   SnackBar::Kind::Error, 4000);
}

// Parameters are taken by value so that they live in the coroutine's frame across the wait for the
// share sheet.
QCoro::Task<void> BarcodeLabelSection::executePdfExport(QByteArray png, int copies, double widthMm, double heightMm) {
  QPointer<BarcodeLabelSection> self(this);
  try {
    const QByteArray pdf = labels::labelsPdf(png, copies, widthMm, heightMm);
    const QString name = labels::fileBase(itemName_) + QStringLiteral("_Labels.pdf");
    const QString path = AppPaths::temporaryDir() + QLatin1Char('/') + name;
    // A failed write is thrown so that it reaches the person through the same message as a failure
    // in building the PDF.
    if (!atomicWriteFile(path, pdf)) throw std::runtime_error("the file could not be written");
    ShareRequest request;
    request.text = QStringLiteral("Print Labels");
    request.files = {SharedFile{name, QStringLiteral("application/pdf"), pdf}};
    request.anchor = this;
    co_await ShareService::instance().share(request);
  } catch (const std::exception& e) {
    // The error may come after the wait, when the section is already gone; then there is nowhere
    // to show it.
    if (self)
      SnackBar::show(self, QStringLiteral("Export failed: ") + QString::fromUtf8(e.what()), SnackBar::Kind::Error, 4000);
  }
}

// Skips the dialog and has no PDF to fall back on, so unlike directPrintOrExport() it insists on a
// connected printer of whatever type.
QCoro::Task<void> BarcodeLabelSection::onLongPressPrint() {
  if (!ref_.read(printerProvider).state().isConnected) {
    SnackBar::show(this, QStringLiteral("No thermal printer connected. Setup in Settings."), SnackBar::Kind::Error, 4000);
    co_return;
  }
  // Tested with the same 80 mm and single column that quickLabel() draws with; a change to one
  // must be made in the other, or the test would judge a different label.
  if (const QString unreadable = labels::rollCodeRefusal(code(), 80, 1); !unreadable.isEmpty()) {
    SnackBar::show(this, unreadable, SnackBar::Kind::Error, 4000);
    co_return;
  }
  SnackBar::show(this, QStringLiteral("Generating direct thermal print..."), SnackBar::Kind::Info, 4000);
  const QByteArray png = labels::pngBytes(quickLabel());
  if (png.isEmpty()) co_return;
  co_await sendToThermalPrinter(png, true, 1, 80, 24);
}

// Shares the fixed quick label, not the sizes last chosen in the dialog. The name, path and image
// are settled before the wait, and no member is used after it.
QCoro::Task<void> BarcodeLabelSection::downloadLabelPng() {
  const QByteArray png = labels::pngBytes(quickLabel());
  if (png.isEmpty()) co_return;
  const QString name = labels::fileBase(itemName_) + QStringLiteral("_Barcode.png");
  const QString path = AppPaths::temporaryDir() + QLatin1Char('/') + name;
  try {
    if (!atomicWriteFile(path, png)) co_return;
    ShareRequest request;
    request.files = {SharedFile{name, QStringLiteral("image/png"), png}};
    request.anchor = this;
    co_await ShareService::instance().share(request);
  } catch (const std::exception&) {
    // Nothing to tell: the person sees no share sheet.
  }
}

}  // namespace tallimor
