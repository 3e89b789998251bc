/*
 * Covers a window with a child widget laid over its whole area, holding a centred box with the bar
 * and the text. The cover is in no layout of the window, so it filters the window's events and
 * copies its size on each resize. `start` creates and shows it; `finish` ends its life.
 */
#include "core/widgets/modal_progress.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tallimor {

ModalProgress::ModalProgress(QWidget* window, const QString& text) : QWidget(window) {
  setObjectName(QStringLiteral("ModalProgress"));
  setAttribute(Qt::WA_StyledBackground);
  auto* outer = new QVBoxLayout(this);
  auto* box = new QFrame(this);
  box->setObjectName(QStringLiteral("ModalProgressBox"));
  box->setAttribute(Qt::WA_StyledBackground);
  box->setFixedWidth(280);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(20, 18, 20, 18);
  auto* bar = new QProgressBar(box);
  // An empty range makes the bar show endless movement instead of a percentage.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  text_ = new QLabel(text, box);
  text_->setTextFormat(Qt::PlainText);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  column->addWidget(bar);
  column->addWidget(text_);
  outer->addWidget(box, 0, Qt::AlignCenter);
  window->installEventFilter(this);
  setGeometry(window->rect());
}

ModalProgress* ModalProgress::start(QWidget* anchor, const QString& text) {
  auto* p = new ModalProgress(anchor->window(), text);
  p->show();
  // Puts the cover above sibling widgets already in the window.
  p->raise();
  p->setFocus();
  return p;
}

// Hiding uncovers the window at once, while the deletion waits for the event loop. The caller must
// not use the pointer afterwards.
void ModalProgress::finish() {
  hide();
  deleteLater();
}

QString ModalProgress::text() const { return text_->text(); }

bool ModalProgress::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

}  // namespace tallimor
