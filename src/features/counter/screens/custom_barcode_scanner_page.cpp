/*
 * Runs a scan as a screen that ends by popping one string off the navigator. A detected code, a
 * typed code and the back button all go through close(), which lets just the first of them take
 * effect. The typed row starts hidden, and offerTyping reveals it when there is no camera or the
 * scanner reports a failure.
 */
#include "features/counter/screens/custom_barcode_scanner_page.h"

#include "core/platform/media/barcode_scanner.h"
#include "core/widgets/keyboard_rules.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/navigator.h"
#include "core/widgets/shown_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

CustomBarcodeScannerPage::CustomBarcodeScannerPage(Navigator& nav, QWidget* parent)
    : QWidget(parent), nav_(nav), scanner_(BarcodeScanner::create()) {
  setObjectName(QStringLiteral("CustomBarcodeScannerPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* bar = new AppBar(this);
  bar->setFixedHeight(55);
  QToolButton* back = bar->addBackButton();
  bar->setTitle(QStringLiteral("Scan Barcode"));
  column->addWidget(bar);

  view_ = new QLabel(this);
  view_->setObjectName(QStringLiteral("CameraView"));
  view_->setAlignment(Qt::AlignCenter);
  view_->setMinimumHeight(240);
  view_->setStyleSheet(QStringLiteral("background: black;"));
  column->addWidget(view_, 1);
  note_ = new QLabel(QStringLiteral("Point the camera at a barcode"), this);
  note_->setObjectName(QStringLiteral("ScannerNote"));
  note_->setAlignment(Qt::AlignCenter);
  note_->setWordWrap(true);
  column->addWidget(note_);

  typedRow_ = new QWidget(this);
  auto* row = new QHBoxLayout(typedRow_);
  row->setContentsMargins(16, 8, 16, 16);
  typed_ = new QLineEdit(typedRow_);
  // Shown only when the camera cannot read: then the code is typed.
  focusWhenShown(this, typed_);
  typed_->setObjectName(QStringLiteral("TypedCode"));
  typed_->setPlaceholderText(QStringLiteral("Type the barcode"));
  sizeForFinger(typed_);
  auto* use = new AppButton(QStringLiteral("Use code"), AppButton::Variant::Primary, typedRow_);
  use->setObjectName(QStringLiteral("UseCodeButton"));
  row->addWidget(typed_, 1);
  row->addWidget(use);
  column->addWidget(typedRow_);
  typedRow_->hide();

  connect(back, &QToolButton::clicked, this, [this] { close(kCancelled); });
  const auto submit = [this] {
    // A blank entry leaves the page open, and " 8901 " is handed on as "8901". Detected codes are
    // passed on untrimmed.
    const QString code = typed_->text().trimmed();
    if (!code.isEmpty()) close(code);
  };
  connect(use, &QPushButton::clicked, this, submit);
  connect(typed_, &QLineEdit::returnPressed, this, submit);
  connect(scanner_.get(), &BarcodeScanner::detected, this, [this](const QString& code) { close(code); });
  connect(scanner_.get(), &BarcodeScanner::failed, this, [this](const QString& why) { offerTyping(why); });
  connect(scanner_.get(), &BarcodeScanner::frameReady, this, [this] {
    // Fits the frame inside the view as it is sized now: a 640x480 frame in a 400x240 view becomes
    // 320x240.
    view_->setPixmap(QPixmap::fromImage(scanner_->lastFrame()).scaled(view_->size(), Qt::KeepAspectRatio));
  });

  // Starting comes after the connections, so a signal sent during start() already has its handler.
  if (scanner_->hasCamera()) scanner_->start();
  else offerTyping(QStringLiteral("No camera found on this computer."));
}

CustomBarcodeScannerPage::~CustomBarcodeScannerPage() {
  // Covers a page destroyed without close(). After close() this is a second stop, so stop() must
  // tolerate repeated calls.
  if (scanner_) scanner_->stop();
}

// The scanner is not stopped here, so a code it still detects closes the page as usual.
void CustomBarcodeScannerPage::offerTyping(const QString& why) {
  // The reason in the words the camera gave, the way forward in the shown language.
  setShownText(note_, QStringLiteral("%1 Type the code instead."), {shownText(why)});
  typedRow_->show();
  typed_->setFocus();
}

void CustomBarcodeScannerPage::close(const QString& result) {
  // A code read twice, or a press racing a read, closes once.
  if (closed_ || nav_.top() != this) return;
  // Set before stop() and pop(), so a signal raised while they run finds the page already closed
  // and cannot pop a second result.
  closed_ = true;
  scanner_->stop();
  nav_.pop(result);
}

}  // namespace tallimor
