#include "core/widgets/row_button_delegate.h"

#include <QMouseEvent>
#include <QPainter>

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

}  // namespace tallimor
