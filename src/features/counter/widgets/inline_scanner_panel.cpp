/*
 * Runs a camera loop: startScan starts the scanner, a detected code stops it and is passed on, and
 * a timer calls startScan again. scanning_ is true from a start until a code or a failure, and
 * guards against double starts and late codes. Frames replace the status text with the picture,
 * while a failure puts its reason there and schedules no new start.
 */
#include "features/counter/widgets/inline_scanner_panel.h"

#include "core/platform/media/barcode_scanner.h"

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

InlineScannerPanel::InlineScannerPanel(QWidget* parent) : QFrame(parent), scanner_(BarcodeScanner::create()) {
  setObjectName(QStringLiteral("InlineScanner"));
  setAttribute(Qt::WA_StyledBackground);
  setFixedHeight(kHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  view_ = new QLabel(this);
  view_->setObjectName(QStringLiteral("InlineScannerView"));
  view_->setAlignment(Qt::AlignCenter);
  column->addWidget(view_, 1);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("InlineScannerStatus"));
  status_->setTextFormat(Qt::PlainText);
  status_->setAlignment(Qt::AlignCenter);
  status_->setWordWrap(true);
  column->addWidget(status_);
  // Kept out of the column so that it floats over the picture; resizeEvent places it.
  close_ = new QToolButton(this);
  close_->setObjectName(QStringLiteral("InlineScannerClose"));
  close_->setText(QStringLiteral("\u2715"));
  close_->setFocusPolicy(Qt::NoFocus);
  close_->setCursor(Qt::PointingHandCursor);
  connect(close_, &QToolButton::clicked, this, &InlineScannerPanel::closeRequested);

  connect(scanner_.get(), &BarcodeScanner::frameReady, this, [this] {
    status_->hide();
    view_->setPixmap(QPixmap::fromImage(scanner_->lastFrame()).scaled(view_->size(), Qt::KeepAspectRatio));
  });
  connect(scanner_.get(), &BarcodeScanner::failed, this, [this](const QString& why) {
    scanning_ = false;
    showStatus(why);
  });
  connect(scanner_.get(), &BarcodeScanner::detected, this, [this](const QString& code) {
    // One start passes on one code at most; another arriving after the stop is dropped.
    if (!scanning_) return;
    scanning_ = false;
    scanner_->stop();
    // An empty code or "-1" is not passed on, but the scan still restarts.
    if (!code.isEmpty() && code != QLatin1String("-1")) emit scanned(code);
    // The camera reports one code per start: it looks again after a breath.
    QTimer::singleShot(kRestartMs, this, &InlineScannerPanel::startScan);
  });
  if (!scanner_->hasCamera()) {
    showStatus(QStringLiteral("No camera found"));
    return;
  }
  showStatus(QStringLiteral("Starting camera\u2026"));
  // Runs from the event loop, after the constructor is done, so the creator can connect to the
  // signals first.
  QTimer::singleShot(0, this, &InlineScannerPanel::startScan);
}

InlineScannerPanel::~InlineScannerPanel() {
  if (scanner_) scanner_->stop();
}

// Asks whether the label would show if the panel did, so the answer holds for a hidden panel too.
QString InlineScannerPanel::status() const { return status_->isVisibleTo(this) ? status_->text() : QString(); }

void InlineScannerPanel::startScan() {
  if (scanning_) return;
  scanning_ = true;
  scanner_->start();
}

void InlineScannerPanel::showStatus(const QString& text) {
  status_->setText(text);
  status_->show();
}

void InlineScannerPanel::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  close_->adjustSize();
  // Needs the adjusted width: in a panel 400 wide, a button of 24 goes to x = 368, leaving 8 at
  // the right.
  close_->move(width() - close_->width() - 8, 8);
  close_->raise();
}

}  // namespace tallimor
