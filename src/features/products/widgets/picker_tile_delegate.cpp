/*
 * Paints products for picking, either as tiles with image, name and price bar or as compact list
 * rows. The view mode held by the picker state decides which: sizeHint(), imageRect(),
 * priceBarRect() and paint() each ask it anew, so they agree as long as the view lays out again
 * after a mode change. Cart quantity, highlight, mark and shown variant are also read from that
 * state at paint time, and the delegate itself keeps only the tile size. The two rectangle methods
 * hold the geometry that painting uses.
 */
#include "features/products/widgets/picker_tile_delegate.h"

#include "core/providers/settings_fields.h"
#include "core/widgets/image_cache.h"
#include "features/products/logic/picker_state.h"
#include "core/utils/paise.h"

#include <QPainter>
#include <QPainterPath>

namespace tallimor {
namespace {

const QColor kGreen(0x2e, 0x7d, 0x32);
const QColor kBlue(0x19, 0x76, 0xd2);
const QColor kPurple(0x6a, 0x1b, 0x9a);
const QColor kLightPurple(0xf3, 0xe5, 0xf5);
const QColor kRed(0xd3, 0x2f, 0x2f);
const QString kCake = QStringLiteral("\U0001F382");

// The model hands out a bare pointer to its item, so the result is for use at once and not for
// keeping. An index without that role gives null, which paint() checks for.
const PickerItem* itemAt(const QModelIndex& index) {
  return static_cast<const PickerItem*>(index.data(PickerItemsModel::kItemRole).value<const void*>());
}

QFont sized(const QFont& base, int px, bool bold) {
  QFont f(base);
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

QString money(double amount) { return activeCurrencySymbol + QLatin1Char(' ') + moneyAmountText(amount); }

// The chip showing the shown variant's label with a drop-down arrow.
QRect paintChip(QPainter* p, const QPoint& at, const QString& label, int maxWidth) {
  const QFont f = sized(p->font(), 10, true);
  const QFontMetrics fm(f);
  // The 22 pixels beside the text are 6 on the left, 14 kept for the arrow and 2 spare. With a
  // maxWidth of 60 the label is cut to 38 pixels; below 42 it still gets 20, so that something of
  // it can be read.
  const QString text = fm.elidedText(label, Qt::ElideRight, qMax(20, maxWidth - 22));
  const QRect r(at, QSize(fm.horizontalAdvance(text) + 22, 18));
  p->setPen(Qt::NoPen);
  p->setBrush(QColor(0xe3, 0xf2, 0xfd));
  p->drawRoundedRect(r, 4, 4);
  p->setPen(kBlue);
  p->setFont(f);
  p->drawText(r.adjusted(6, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
  p->drawText(r.adjusted(0, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("\u25BE"));
  return r;
}

}  // namespace

// Only a reference to the state is kept, so the state must outlive the delegate.
PickerTileDelegate::PickerTileDelegate(PickerState& state, QObject* parent) : QStyledItemDelegate(parent), state_(state) {}

QSize PickerTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  if (state_.viewMode() == ProductViewMode::list) return {option.rect.width() > 0 ? option.rect.width() : 300, kListRowHeight};
  return tile_;
}

QRect PickerTileDelegate::imageRect(const QRect& cell) const {
  if (state_.viewMode() == ProductViewMode::list) return QRect(cell.left() + 10, cell.top() + (cell.height() - 45) / 2, 45, 45);
  const QRect inner = cell.adjusted(2, 2, -2, -2);
  // The image gets the height left over by 40 pixels of name and the price bar: a 140 by 190 tile
  // has an inner area of 136 by 186, so its image is 136 by 120. The floor of 20 keeps the
  // rectangle valid in a very small tile.
  return QRect(inner.left(), inner.top(), inner.width(), qMax(20, inner.height() - 40 - kPriceBarHeight));
}

QRect PickerTileDelegate::priceBarRect(const QRect& cell, const PickerItem& item) const {
  if (state_.viewMode() == ProductViewMode::list) {
    if (item.variants.size() < 2) return {};
    const QFontMetrics fm(sized(QFont(), 14, true));
    // The chip follows the name, so its place depends on the name's width in the 14 pixel bold
    // font that paintRow() uses. In a row 300 pixels wide at 0, a name of 80 pixels puts the chip
    // at 65 + 80 + 8 = 153 with 299 - 90 - 153 = 56 pixels of room; the 90 are kept for the price.
    const int x = cell.left() + 65 + fm.horizontalAdvance(item.name) + 8;
    return QRect(x, cell.top() + 10, qMax(40, cell.right() - 90 - x), 20);
  }
  const QRect inner = cell.adjusted(2, 2, -2, -2);
  return QRect(inner.left(), inner.bottom() - kPriceBarHeight + 1, inner.width(), kPriceBarHeight);
}

void PickerTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const PickerItem* item = itemAt(index);
  if (!item) return;
  // The helpers below leave pen, brush and font changed, and derive new fonts from the painter's
  // current one, so the state is put back before the view paints the next item.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (state_.viewMode() == ProductViewMode::list) paintRow(painter, option.rect, *item, index.row());
  else paintTile(painter, option.rect, *item, index.row());
  painter->restore();
}

void PickerTileDelegate::paintImage(QPainter* p, const QRect& r, const PickerItem& item, bool onRed) const {
  QImage image;
  // An item without an image address is treated like a failed load and gets the cake sign. In any
  // state other than ready or failed nothing is drawn here, so a tile stays blank and a list row
  // shows just its red square.
  const ImageCache::State s = item.imageUrl ? ImageCache::instance().image(*item.imageUrl, r.size(), &image)
                                            : ImageCache::State::Failed;
  if (onRed) {
    p->setPen(Qt::NoPen);
    p->setBrush(kRed);
    p->drawRoundedRect(r, 6, 6);
  }
  if (s == ImageCache::State::Ready) {
    p->save();
    QPainterPath clip;
    clip.addRoundedRect(r, 6, 6);
    p->setClipPath(clip);
    const QSize covered = image.size().scaled(r.size(), Qt::KeepAspectRatioByExpanding);
    p->drawImage(QRect(QPoint(r.center().x() - covered.width() / 2, r.center().y() - covered.height() / 2), covered), image);
    p->restore();
  } else if (s == ImageCache::State::Failed) {
    p->setFont(sized(p->font(), onRed ? 24 : 36, false));
    p->setPen(onRed ? Qt::white : kRed);
    p->drawText(r, Qt::AlignCenter, kCake);
  }
}

void PickerTileDelegate::paintBadge(QPainter* p, const QRect& cell, qint64 quantity, bool xOnly) const {
  if (quantity <= 0) return;
  const QString text = xOnly ? QStringLiteral("x") : QString::number(quantity) + QLatin1Char('x');
  const QFont f = sized(p->font(), 11, true);
  // At the least width of 22 the badge is as wide as it is high and the radius of 11 makes it a
  // circle; longer counts stretch it to the left, as its right edge is fixed.
  const int w = qMax(22, QFontMetrics(f).horizontalAdvance(text) + 10);
  const QRect r(cell.right() - w - 4, cell.top() + 4, w, 22);
  p->setPen(Qt::NoPen);
  p->setBrush(kGreen);
  p->drawRoundedRect(r, 11, 11);
  p->setPen(Qt::white);
  p->setFont(f);
  p->drawText(r, Qt::AlignCenter, text);
}

void PickerTileDelegate::paintTile(QPainter* p, const QRect& cell, const PickerItem& item, int row) const {
  const bool category = state_.viewMode() == ProductViewMode::category;
  const bool marked = category && state_.isMarked(item);
  const qint64 quantity = state_.cartQuantity(item);
  const QRectF tile = QRectF(cell).adjusted(2, 2, -2, -2);
  QPen border(QColor(0xdd, 0xdd, 0xdd), 1);
  // One border has to speak for several states, so the order matters: highlight wins over mark,
  // and mark over being in the cart. The fill below depends on the mark alone, so a highlighted
  // tile still shows that it is marked.
  if (state_.isHighlighted(row)) border = QPen(kBlue, 3);
  else if (marked) border = QPen(kPurple, 2.5);
  else if (quantity >= 1) border = QPen(kGreen, 2);
  p->setPen(border);
  p->setBrush(marked ? kLightPurple : QColor(Qt::white));
  // A pen paints half its width on either side of the path; moving the path in by that half, 1.5
  // pixels for the highlight, keeps thick borders inside the tile.
  p->drawRoundedRect(tile.adjusted(border.widthF() / 2, border.widthF() / 2, -border.widthF() / 2, -border.widthF() / 2), 8, 8);

  const QRect img = imageRect(cell).adjusted(3, 3, -3, 0);
  paintImage(p, img, item, false);

  const QRect nameRect(img.left() + 2, img.bottom() + 2, img.width() - 4, 38);
  p->setPen(Qt::black);
  p->setFont(sized(p->font(), 14, true));
  const QFontMetrics fm(p->font());
  // Two lines at most, the second cut with an ellipsis.
  QString name = item.name;
  const int lineW = nameRect.width();
  if (fm.horizontalAdvance(name) > lineW) {
    int cut = name.size();
    while (cut > 1 && fm.horizontalAdvance(name.left(cut)) > lineW) --cut;
    // Goes back to the last space so that no word is split: if "Chocolate Truf" is what fits of
    // "Chocolate Truffle Cake", the cut moves from 14 to 9 and the second line reads "Truffle
    // Cake". A single long word has no space and is cut where it stops fitting.
    const int space = name.left(cut).lastIndexOf(QLatin1Char(' '));
    if (space > 0) cut = space;
    name = name.left(cut) + QLatin1Char('\n') + fm.elidedText(name.mid(cut).trimmed(), Qt::ElideRight, lineW);
  }
  p->drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter, name);

  const QRect bar = priceBarRect(cell, item).adjusted(3, 0, -3, -3);
  p->setPen(Qt::NoPen);
  p->setBrush(QColor(0xee, 0xee, 0xee));
  p->drawRoundedRect(bar, 4, 4);
  // The same index is used for prices and variants, so both lists must have an entry for it.
  const int shown = state_.shownVariant(item);
  const QString price = money(item.prices[shown]);
  const QFont priceFont = sized(p->font(), 12, true);
  if (item.variants.size() >= 2) {
    // The price is measured first and the chip takes the rest: in a bar of 130 pixels, a price 50
    // wide counts as 58 and leaves the chip at most 66.
    const int priceW = QFontMetrics(priceFont).horizontalAdvance(price) + 8;
    paintChip(p, QPoint(bar.left() + 3, bar.top() + (bar.height() - 18) / 2), item.variants[shown], bar.width() - priceW - 6);
    p->setPen(Qt::black);
    p->setFont(priceFont);
    p->drawText(bar.adjusted(0, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, price);
  } else {
    p->setPen(Qt::black);
    p->setFont(priceFont);
    p->drawText(bar, Qt::AlignCenter, price);
  }

  // Drawn after the image so that it lies on top. In the category view it is a bare "x" without
  // the count, and the check mark takes the opposite corner.
  paintBadge(p, cell, quantity, category);
  if (marked) {
    const QRect check(cell.left() + 8, cell.top() + 8, 22, 22);
    p->setPen(Qt::NoPen);
    p->setBrush(kPurple);
    p->drawEllipse(check);
    p->setPen(Qt::white);
    p->setFont(sized(p->font(), 13, true));
    p->drawText(check, Qt::AlignCenter, QStringLiteral("\u2713"));
  }
}

void PickerTileDelegate::paintRow(QPainter* p, const QRect& cell, const PickerItem& item, int row) const {
  const qint64 quantity = state_.cartQuantity(item);
  QPen border(QColor(0xdd, 0xdd, 0xdd), 1);
  if (state_.isHighlighted(row)) border = QPen(kBlue, 3);
  else if (quantity >= 1) border = QPen(kGreen, 2);
  p->setPen(border);
  p->setBrush(Qt::white);
  p->drawRoundedRect(QRectF(cell).adjusted(3, 2, -3, -2), 8, 8);
  paintImage(p, imageRect(cell), item, true);

  const int shown = state_.shownVariant(item);
  p->setPen(Qt::black);
  p->setFont(sized(p->font(), 14, true));
  // The 160 pixels taken off are 65 for the image on the left and 95 for price and badge on the
  // right.
  p->drawText(QRect(cell.left() + 65, cell.top() + 10, cell.width() - 160, 20), Qt::AlignLeft | Qt::AlignVCenter,
              QFontMetrics(p->font()).elidedText(item.name, Qt::ElideRight, cell.width() - 160));
  if (item.variants.size() >= 2) {
    const QRect bar = priceBarRect(cell, item);
    paintChip(p, bar.topLeft() + QPoint(0, 1), item.variants[shown], bar.width());
  }
  p->setPen(QColor(0x75, 0x75, 0x75));
  p->setFont(sized(p->font(), 11, false));
  p->drawText(QRect(cell.left() + 65, cell.top() + 34, cell.width() - 160, 18), Qt::AlignLeft | Qt::AlignVCenter,
              item.category.toUpper());
  p->setPen(kPurple);
  p->setFont(sized(p->font(), 15, true));
  // Ends 40 pixels before the cell's edge, leaving that strip to the badge in the corner.
  p->drawText(cell.adjusted(0, 0, -40, 0), Qt::AlignRight | Qt::AlignVCenter, money(item.prices[shown]));
  paintBadge(p, cell, quantity, false);
}

}  // namespace tallimor
