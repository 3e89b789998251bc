/*
 * Shows a receipt as plain text in a read-only, fixed-width view with ways to close it or print.
 * The text is converted once, in the constructor. The print button and Ctrl+P both lead to
 * print(), which starts an asynchronous job and returns at once. printing_ blocks a second job
 * until the first has answered, and the answer goes out as printAttempted.
 */
#include "features/receipts/dialogs/thermal_receipt_preview_dialog.h"

#include "core/theme/app_theme.h"
#include "core/widgets/app_button.h"
#include "features/receipts/logic/web_receipt.h"
#include "features/settings/providers/web_printer_stub.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {
constexpr int kWidth = 420;
constexpr int kMaxHeight = 650;
constexpr int kFontPt = 14;
}  // namespace

ThermalReceiptPreviewDialog::ThermalReceiptPreviewDialog(const QString& receipt, QWidget* parent) : InWindowDialog(parent) {
  setObjectName(QStringLiteral("ThermalReceiptPreview"));
  setWindowTitle(QStringLiteral("Thermal Receipt Preview"));
  setModal(true);
  setFixedWidth(kWidth);
  setMaximumHeight(kMaxHeight);
  // Opens at the full height of 650, which it may go below but not above; the width is held at
  // 420.
  resize(kWidth, kMaxHeight);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 16);
  column->setSpacing(10);

  auto* titleRow = new QHBoxLayout;
  auto* icon = new QLabel(QStringLiteral("\U0001F9FE"), this);
  icon->setStyleSheet(QStringLiteral("font-size: 18px;"));
  titleRow->addWidget(icon);
  auto* title = new QLabel(QStringLiteral("Thermal Receipt Preview"), this);
  title->setObjectName(QStringLiteral("PreviewTitle"));
  QFont tf = title->font();
  tf.setPointSize(16);
  tf.setBold(true);
  title->setFont(tf);
  titleRow->addWidget(title, 1);
  closeIcon_ = new QToolButton(this);
  closeIcon_->setObjectName(QStringLiteral("PreviewCloseIcon"));
  closeIcon_->setText(QStringLiteral("\u2715"));
  closeIcon_->setToolTip(QStringLiteral("Close"));
  closeIcon_->setAutoRaise(true);
  titleRow->addWidget(closeIcon_);
  column->addLayout(titleRow);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("ThermalPreviewText"));
  text_->setReadOnly(true);
  // Wrapping would put the end of a wide line under the columns of the next one; a horizontal
  // scroll bar appears instead.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  text_->setStyleSheet(
      QStringLiteral("QPlainTextEdit { background: white; color: black; border: 1px solid #E0E0E0; }"));
  QFont mono(AppTheme::monoFamily());
  // If the named family is not installed, the hint steers Qt to another monospaced font, which the
  // columns depend on.
  mono.setStyleHint(QFont::Monospace);
  mono.setFixedPitch(true);
  mono.setWeight(QFont::DemiBold);
  mono.setPointSize(kFontPt);
  text_->setFont(mono);
  text_->setPlainText(webReceiptPlainText(receipt));
  text_->moveCursor(QTextCursor::Start);
  column->addWidget(text_, 1);

  auto* buttons = new QHBoxLayout;
  close_ = new AppButton(QStringLiteral("Close"), AppButton::Variant::Secondary, this);
  close_->setObjectName(QStringLiteral("OutlinedButton"));
  print_ = new AppButton(QStringLiteral("\U0001F5A8 Print (Ctrl+P)"), AppButton::Variant::Primary, this);
  print_->setObjectName(QStringLiteral("PreviewPrint"));
  buttons->addWidget(close_, 1);
  buttons->addWidget(print_, 1);
  column->addLayout(buttons);

  connect(closeIcon_, &QToolButton::clicked, this, &QDialog::reject);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(print_, &QPushButton::clicked, this, [this] { print(); });
  // A shortcut's default context is its window, so the keys work whichever control there has the
  // focus.
  auto* keys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
  connect(keys, &QShortcut::activated, this, [this] { print(); });
}

void ThermalReceiptPreviewDialog::print() {
  // A second press while the hook is busy would only queue the same text.
  if (printing_) return;
  // Set before the coroutine starts: it runs at once up to its first wait and may even finish
  // there, and setting the flag afterwards would then leave printing blocked for good.
  printing_ = true;
  QPointer<ThermalReceiptPreviewDialog> self(this);
  // The lambda captures nothing and takes the pointer as a parameter, since parameters are copied
  // into the coroutine's frame while captures would vanish with the temporary lambda. The returned
  // task is dropped, and the coroutine runs on without it.
  [](QPointer<ThermalReceiptPreviewDialog> self) -> QCoro::Task<void> {
    const bool printed = co_await WebSerialHelper::printThermalHTML();
    // The dialog may be destroyed during the wait; the QPointer is then null and no member may be
    // touched.
    if (!self) co_return;
    // Cleared after a failed print too, and before the signal, so a slow receiver does not keep
    // printing blocked.
    self->printing_ = false;
    emit self->printAttempted(printed);
  }(self);
}

}  // namespace tallimor
