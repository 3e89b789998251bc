#include "core/widgets/in_window_dialog.h"

#include "core/widgets/finger_target.h"

#include <QApplication>
#include <QChildEvent>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <algorithm>

namespace tallimor {

// The dim behind an in-window dialog. It covers the screen the dialog was
// opened from and swallows the pointer, so nothing beneath reacts while the
// dialog is up; it goes when its dialog goes.
class DialogLayer : public QWidget {
 public:
  DialogLayer(QWidget* host, QObject* dialog) : QWidget(host), dialog_(dialog) {
    setObjectName(QStringLiteral("DialogLayer"));
    setAttribute(Qt::WA_NoMousePropagation);
    setGeometry(host->rect());
    host->installEventFilter(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 110)); }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
  void wheelEvent(QWheelEvent* e) override { e->accept(); }
  bool event(QEvent* e) override {
    // The dialog may be half torn down already: it is only compared.
    if (e->type() == QEvent::ChildRemoved && static_cast<QChildEvent*>(e)->child() == dialog_) deleteLater();
    return QWidget::event(e);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched == parentWidget() && e->type() == QEvent::Resize) {
      setGeometry(parentWidget()->rect());
      for (auto* d : findChildren<InWindowDialog*>(Qt::FindDirectChildrenOnly)) d->place();
    }
    return QWidget::eventFilter(watched, e);
  }

 private:
  QObject* dialog_;
};

namespace {

// The in-window dialogs up now, the last shown on top.
QList<QPointer<InWindowDialog>>& shownDialogs() {
  static QList<QPointer<InWindowDialog>> list;
  return list;
}

// Per dialog up, the widget of it that last had the keys.
QHash<const InWindowDialog*, QPointer<QWidget>>& lastInside() {
  static QHash<const InWindowDialog*, QPointer<QWidget>> map;
  return map;
}

InWindowDialog* topDialogOf(const QWidget* window) {
  auto& list = shownDialogs();
  list.removeAll(nullptr);
  for (auto it = list.crbegin(); it != list.crend(); ++it)
    if ((*it)->isVisible() && (*it)->window() == window) return *it;
  return nullptr;
}

// The widget the layer covers: the nearest of `parent` and its ancestors that
// fills the window (the screen on show), so the dialog stays a descendant of
// the screen that opened it.
QWidget* hostFor(QWidget* parent) {
  QWidget* window = parent->window();
  for (QWidget* w = parent; w; w = w->parentWidget()) {
    if (w == window || (w->isVisible() && w->size() == window->size())) return w;
  }
  return window;
}

// Whatever hands the keys to the screen beneath while a dialog is up (a
// message over it closed, a field of it hidden, a screen's own "back to the
// search"), the dialog on top takes them back: to its field last used, else
// its first.
void keepFocus(InWindowDialog* d, QWidget* now) {
  if (!d->isInWindow() || !d->isVisible() || !now) return;
  if (d->isAncestorOf(now)) {
    lastInside()[d] = now;
    return;
  }
  // Popups and other windows keep what they took.
  if (now->window() != d->window() || topDialogOf(d->window()) != d) return;
  static bool restoring = false;
  if (restoring) return;
  restoring = true;
  QWidget* last = lastInside().value(d);
  if (last && last->isVisible() && last->isEnabled()) {
    last->setFocus(Qt::OtherFocusReason);
  } else {
    // The first field of the dialog along its Tab chain, else the dialog itself.
    QWidget* first = d;
    for (QWidget* w = d->nextInFocusChain(); w && w != d; w = w->nextInFocusChain())
      if (d->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
        first = w;
        break;
      }
    first->setFocus(Qt::OtherFocusReason);
  }
  restoring = false;
}

}  // namespace

InWindowDialog::InWindowDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
  focusWatch_ =
      connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { keepFocus(this, now); });
  connect(this, &QObject::destroyed, qApp, [key = static_cast<const InWindowDialog*>(this)] { lastInside().remove(key); });
}

InWindowDialog::~InWindowDialog() { disconnect(focusWatch_); }

bool InWindowDialog::openOver(const QWidget* w) {
  if (!w) return false;
  const auto dialogs = w->window()->findChildren<InWindowDialog*>();
  for (const auto* d : dialogs) {
    if (d->isInWindow() && d->isVisible()) return true;
  }
  return false;
}

namespace {

// Every field and button a dialog or sheet brings is a finger's target at
// least: a field is tapped to be typed into as a button is pressed. Done as
// it first shows; what it lays in later sizes itself.
void fitForFingers(QWidget* dialog) {
  if (dialog->property("fitForFingers").toBool()) return;
  dialog->setProperty("fitForFingers", true);
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    QWidget* up = w->parentWidget();
    // A spin box's or a drop-down's own line is the box it is part of; a tab
    // bar's scroll arrows are the bar's.
    if (up && (up->inherits("QComboBox") || up->inherits("QAbstractSpinBox") || up->inherits("QTabBar") ||
               up->inherits("QLineEdit")))
      continue;
    if (w->inherits("QToolButton"))
      sizeForFinger(w);
    else if (w->inherits("QPushButton") || w->inherits("QLineEdit") || w->inherits("QComboBox") ||
             w->inherits("QAbstractSpinBox"))
      w->setMinimumHeight(std::max(w->minimumHeight(), kFingerTarget));
  }
}

}  // namespace

void InWindowDialog::setVisible(bool visible) {
  if (visible && !isVisible()) fitForFingers(this);
  if (visible && !isVisible()) mount();
  if (!layer_) {
    QDialog::setVisible(visible);
    return;
  }
  if (visible) {
    if (QWidget* f = QApplication::focusWidget(); f && !isAncestorOf(f)) focusBefore_ = f;
    place();
    layer_->show();
    layer_->raise();
    shownDialogs().removeAll(this);
    shownDialogs().append(this);
    QDialog::setVisible(true);
    takeFocus();
    return;
  }
  shownDialogs().removeAll(this);
  QDialog::setVisible(false);
  if (layer_) layer_->hide();
  if (focusBefore_ && focusBefore_->isVisible()) focusBefore_->setFocus(Qt::PopupFocusReason);
  focusBefore_ = nullptr;
}

void InWindowDialog::mount() {
  if (layer_) return;
  QWidget* parent = parentWidget();
  if (!parent || !parent->window()->isVisible()) return;
  // The focus the dialog's own code chose before it was shown; moving the
  // dialog into the layer forgets it.
  wanted_ = focusWidget();
  sizedByOwner_ = testAttribute(Qt::WA_Resized);
  auto* layer = new DialogLayer(hostFor(parent), this);
  layer_ = layer;
  setParent(layer, Qt::SubWindow);
  setProperty("inWindow", true);
  style()->unpolish(this);
  style()->polish(this);
}

// As a dialog window takes the focus when it comes up: where its own code put
// it, else the first field in Tab order, else its default button.
void InWindowDialog::takeFocus() {
  QWidget* target = wanted_ ? wanted_.data() : focusWidget();
  wanted_ = nullptr;
  if (target && isAncestorOf(target) && target->isVisible()) {
    target->setFocus(Qt::PopupFocusReason);
    return;
  }
  setFocus(Qt::PopupFocusReason);
  focusNextChild();
  QWidget* first = focusWidget();
  if (first && first != this && !qobject_cast<QPushButton*>(first)) return;
  for (auto* b : findChildren<QPushButton*>()) {
    if (b->isDefault() && b->isVisible() && b->isEnabled()) return b->setFocus(Qt::PopupFocusReason);
  }
}

QRect InWindowDialog::placement(const QRect& area) const {
  const QSize room = area.size() - QSize(32, 32);
  // A size the dialog's own code chose stays, unless its content outgrows it.
  QSize size = sizedByOwner_ ? this->size().expandedTo(sizeHint()) : sizeHint();
  size = size.expandedTo(minimumSizeHint()).expandedTo(minimumSize()).boundedTo(maximumSize()).boundedTo(room);
  // A card narrower than this wraps its words into a column.
  size.setWidth(qMin(qMax(size.width(), 360), room.width()));
  // Wrapped words need the height their width gives them.
  if (hasHeightForWidth()) size.setHeight(qMin(qMax(size.height(), heightForWidth(size.width())), room.height()));
  QRect r(QPoint(0, 0), size);
  r.moveCenter(area.center());
  return r;
}

void InWindowDialog::place(bool grown) {
  if (!layer_) return;
  QRect r = placement(layer_->rect());
  // Once up, a dialog that grows (a line appears) keeps its top where it is
  // while it fits, so its buttons do not jump from under the pointer.
  if (grown && isVisible() && keepsTopWhenGrowing()) {
    const int top = qMin(y(), layer_->height() - r.height());
    r.moveTop(qMax(0, top));
  }
  setGeometry(r);
}

bool InWindowDialog::event(QEvent* e) {
  if (layer_) {
    if (e->type() == QEvent::LayoutRequest && isVisible()) {
      const bool handled = QDialog::event(e);
      place(true);
      return handled;
    }
    // A modal window would keep its keys from the screen beneath; so does
    // the dialog, except for the shortcuts of its own.
    if (e->type() == QEvent::ShortcutOverride) {
      const QKeySequence pressed(static_cast<QKeyEvent*>(e)->keyCombination());
      bool own = false;
      for (const auto* s : findChildren<QShortcut*>()) own = own || (s->isEnabled() && s->key() == pressed);
      if (!own) e->accept();
      return true;
    }
    // A key the dialog leaves would go on to the screen beneath (a window's
    // keys end at the window): undo or Delete would act on the till.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      QDialog::event(e);
      e->accept();
      return true;
    }
  }
  return QDialog::event(e);
}

QPainterPath InWindowDialog::cardShape() const {
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 12, 12);
  return path;
}

void InWindowDialog::paintFrame(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1));
  p.setBrush(Qt::white);
  // The pen's middle half a pixel in, so the whole line lies on the card.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// The card's corners stay the dim's, whatever background a dialog's own
// style gives it: nothing of it is drawn outside the shape.
void InWindowDialog::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (layer_) setMask(QRegion(cardShape().toFillPolygon().toPolygon()));
}

void InWindowDialog::paintEvent(QPaintEvent* e) {
  if (!layer_) return QDialog::paintEvent(e);
  QPainter p(this);
  paintFrame(p);
}

}  // namespace tallimor
