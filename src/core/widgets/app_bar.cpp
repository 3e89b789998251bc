/*
 * Lays out a page's top bar as one row: leading widgets, a title that takes the spare width, an
 * optional note and the action widgets. Widgets added at either end pass through the same sizing
 * step, and the dark look is a dynamic property that style rules can select on.
 */
#include "core/widgets/app_bar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/widgets/finger_target.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"

namespace tallimor {

AppBar::AppBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("AppBar"));
  setAttribute(Qt::WA_StyledBackground);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(8, 0, 8, 0);
  row_->setSpacing(4);
  leading_ = new QHBoxLayout;
  row_->addLayout(leading_);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("AppBarTitle"));
  title_->setMinimumWidth(40);
  // The title's own width is ignored, so a long one is cut instead of widening the bar; the
  // tooltip set in setTitle() still gives it in full.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("AppBarNote"));
  note_->hide();
  row_->addWidget(title_, 1);
  row_->addWidget(note_);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(2);
  row_->addLayout(actions_);
}

void AppBar::setDark(bool dark) {
  setProperty("dark", dark);
  // The dark bar heads full-page admin screens; it keeps a toolbar's height so
  // its back arrow has room for a finger.
  setMinimumHeight(dark ? kDarkHeight : 0);
  // Qt does not reapply property-based style rules when a property changes, so the children and
  // the bar are polished again once "dark" is set.
  for (QWidget* w : findChildren<QWidget*>()) style()->polish(w);
  style()->unpolish(this);
  style()->polish(this);
}

void AppBar::setTitle(const QString& title) {
  title_->setText(title);
  title_->setToolTip(title);
}
QString AppBar::title() const { return title_->text(); }

void AppBar::setNote(const QString& note) {
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
}
QString AppBar::note() const { return note_->text(); }

// Every button of the bar, at either end, is a target a finger hits,
// whatever its glyph.
static void sizeButtonForFinger(QWidget* w) {
  if (qobject_cast<QAbstractButton*>(w)) sizeForFinger(w);
}

void AppBar::addLeading(QWidget* w) {
  sizeButtonForFinger(w);
  leading_->addWidget(w);
}
void AppBar::addAction(QWidget* w) {
  sizeButtonForFinger(w);
  actions_->addWidget(w);
}

// The click is left unconnected: the caller connects the returned button, which stays owned by the
// bar.
QToolButton* AppBar::addBackButton() {
  auto* back = new QToolButton(this);
  back->setObjectName(QStringLiteral("BackButton"));
  back->setText(QStringLiteral("\u2190"));
  nameIconButton(back, QStringLiteral("Back"));
  back->setCursor(Qt::PointingHandCursor);
  addLeading(back);
  return back;
}

}  // namespace tallimor
