#include "core/widgets/row_button_delegate.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTableView>
#include <QTimer>

namespace tallimor {

void RowButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (const QVariant back = index.data(Qt::BackgroundRole); back.canConvert<QBrush>())
    painter->fillRect(option.rect, back.value<QBrush>());
  const QString text = index.data(Qt::DisplayRole).toString();
  if (text.isEmpty()) return;
  const QVariant fg = index.data(Qt::ForegroundRole);
  const bool enabled = index.flags().testFlag(Qt::ItemIsEnabled);
  const QColor tone = !enabled              ? QColor(0x9E, 0x9E, 0x9E)
                      : fg.canConvert<QColor>() ? fg.value<QColor>()
                                                : option.palette.color(QPalette::ButtonText);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QFont f = option.font;
  f.setPixelSize(16);
  painter->setFont(f);
  const QRect box = QFontMetrics(f).boundingRect(text).adjusted(-8, -4, 8, 4);
  QRect button(QPoint(0, 0), box.size().expandedTo(QSize(32, 28)));
  button.moveCenter(option.rect.center());
  if (enabled && (option.state & QStyle::State_MouseOver)) {
    QColor hover = tone;
    hover.setAlpha(28);
    painter->setPen(Qt::NoPen);
    painter->setBrush(hover);
    painter->drawRoundedRect(button, 6, 6);
  }
  painter->setPen(tone);
  painter->drawText(button, Qt::AlignCenter, text);
  painter->restore();
}

QSize RowButtonDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QFont f = option.font;
  f.setPixelSize(16);
  const QSize text = QFontMetrics(f).size(Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
  return text.expandedTo(QSize(32, 28)) + QSize(16, 8);
}

bool RowButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::LeftButton && option.rect.contains(e->position().toPoint()) &&
        index.flags().testFlag(Qt::ItemIsEnabled) && !index.data(Qt::DisplayRole).toString().isEmpty()) {
      emit pressed(index);
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

namespace {

// Drawn above the list's rows, beside its viewport rather than in it: the
// viewport scrolls its children with the rows, and the ring is placed anew
// at each paint.
class CurrentCellRing : public QWidget {
 public:
  explicit CurrentCellRing(QAbstractItemView* view) : QWidget(view), view_(view) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(view->viewport()->geometry());
    raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!view_->hasFocus()) return;
    const QRect cell = view_->visualRect(view_->currentIndex());
    if (cell.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour of the program's ring round a focused control.
    p.setPen(QPen(QColor(0x15, 0x65, 0xc0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(cell).adjusted(1, 1, -1, -1), 4, 4);
  }

 private:
  QAbstractItemView* view_;
};

bool isActionKey(const QKeyEvent* key) {
  const bool action = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
  return action && !(key->modifiers() & ~Qt::KeypadModifier);
}

}  // namespace

RowKeys::RowKeys(QAbstractItemView* view, Act act, bool ring) : QObject(view), view_(view), act_(std::move(act)) {
  view->setFocusPolicy(Qt::StrongFocus);
  if (auto* table = qobject_cast<QTableView*>(view)) table->setTabKeyNavigation(false);
  view->installEventFilter(this);
  if (ring) {
    ring_ = new CurrentCellRing(view);
    view->viewport()->installEventFilter(this);
  }
}

bool RowKeys::eventFilter(QObject* watched, QEvent* event) {
  // Only the view and its viewport are watched. The viewport is told apart
  // without asking the view: it still sends events while the view is torn
  // down, when the view is no longer a scroll area to ask.
  if (ring_ && watched != view_) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
      ring_->setGeometry(static_cast<QWidget*>(watched)->geometry());
    return false;
  }
  if (ring_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) ring_->update();
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!isActionKey(key)) {
    // The view moves its current cell after this: the ring follows it there.
    if (ring_) QTimer::singleShot(0, ring_, [ring = ring_] { ring->update(); });
    return false;
  }
  const QPersistentModelIndex at = view_->currentIndex();
  if (!at.isValid()) return false;
  if (key->isAutoRepeat()) return true;
  if (act_) {
    act_(at);
    return true;
  }
  // As a click on the cell: its button pressed when it has a live one, and
  // the view told either way, unless the press took the list away.
  const QPointer<QAbstractItemView> view(view_);
  if (auto* button = qobject_cast<RowButtonDelegate*>(view_->itemDelegateForIndex(at));
      button && at.flags().testFlag(Qt::ItemIsEnabled) && !at.data(Qt::DisplayRole).toString().isEmpty())
    emit button->pressed(at);
  if (view && at.isValid()) emit view->clicked(at);
  return true;
}

}  // namespace tallimor
