/*
 * Shows inventory items as cards, one per row, with name, stock count, price and tappable variant
 * chips. The model turns an item into ready-made strings for the variant now chosen, the delegate
 * paints a row from those roles alone, and the list view turns a tap back into a new choice or an
 * opened item. A choice goes through choose(), which stores it under the item's key and emits
 * dataChanged, so the row is painted again with the new count and price. Painting and tapping both
 * take their chip positions from chipRects(), so what is drawn and what is hit agree.
 */
#include "features/products/widgets/inventory_item_list.h"

#include "core/providers/settings_fields.h"
#include "core/widgets/image_cache.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tallimor {
namespace {

const QColor kStockGreen(0x2e, 0x7d, 0x32);
const QColor kStockRed(0xd3, 0x2f, 0x2f);
const QColor kPricePurple(0x6a, 0x1b, 0x9a);

constexpr int kThumb = 50;
// Text starts 76 pixels in from the card's left edge: a 12 pixel margin, the 50 pixel picture and
// a 14 pixel gap. paint() places the picture with its own 12, so the two must change together.
constexpr int kTextLeft = 12 + kThumb + 14;
constexpr int kChipHeight = 26;
constexpr int kChipGap = 6;

QFont fontOf(int px, bool bold) {
  QFont f;
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// The gaps between rows come from this inset, not from the view: a 360 by 112 cell gives a 344 by
// 104 card, and two stacked cards lie 8 pixels apart.
QRect cardOf(const QRect& cell) { return cell.adjusted(8, 4, -8, -4); }

// A rounded label that fits its text; answers its width.
int paintPill(QPainter* p, const QPoint& at, const QString& text, const QColor& back, const QColor& fore) {
  const QFont f = fontOf(12, false);
  // Six pixels of padding on either side of the text. The painter's pen, brush and font stay
  // changed afterwards, so a caller restores them or sets its own.
  const int w = QFontMetrics(f).horizontalAdvance(text) + 12;
  const QRect r(at, QSize(w, 20));
  p->setPen(Qt::NoPen);
  p->setBrush(back);
  p->drawRoundedRect(r, 8, 8);
  p->setPen(fore);
  p->setFont(f);
  p->drawText(r, Qt::AlignCenter, text);
  return w;
}

}  // namespace

InventoryItemsModel::InventoryItemsModel(QObject* parent) : QAbstractListModel(parent) {}

int InventoryItemsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

// The remembered index is checked against the item as it is now: if 3 was chosen and the item
// comes back with two variants, this answers 0, while the stored 3 stays and counts again once it
// fits. An item without variants also gets 0, so callers still check a list's length before
// indexing with the answer.
int InventoryItemsModel::chosen(const inventory::InventoryItem& item) const {
  const int v = chosen_.value(item.key, 0);
  return v >= 0 && v < item.variants.size() ? v : 0;
}

QVariant InventoryItemsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= items_.size()) return {};
  const inventory::InventoryItem& item = items_.at(index.row());
  const int v = chosen(item);
  switch (role) {
    case Qt::DisplayRole:
      return item.name;
    case StockTextRole:
    case OutOfStockRole: {
      // The chosen variant's own count: one sold-out size does not make the others out of stock.
      const qint64 count = v < item.variantStock.size() ? item.variantStock[v] : item.product.stockAvailable;
      // The per-variant lists may be shorter than the chosen index; count, tracking and price each
      // fall back to the product's or item's own value separately.
      const bool tracked = v < item.variantTracked.size() ? item.variantTracked[v] : item.product.autoUpdateStock;
      // Without tracking the count means nothing, so the text is empty and the row is not marked
      // as sold out.
      if (!tracked) return role == OutOfStockRole ? QVariant(false) : QVariant(QString());
      if (role == OutOfStockRole) return count < 1;
      return count < 1 ? QStringLiteral("Out of stock") : QStringLiteral("Stock: ") + QString::number(count);
    }
    case PriceTextRole:
      return activeCurrencySymbol + inventory::shortPrice(v < item.prices.size() ? item.prices[v] : item.price);
    case TagsRole:
      return item.tags;
    case TaxRole:
      return inventory::taxChip(item.product);
    case VariantsRole:
      return item.variants;
    case ChosenRole:
      return v;
    case ImageRole:
      if (!item.imageUrl.isEmpty()) return item.imageUrl;
      // No category, or one without an entry in the hash, gives an empty string, and paint() then
      // leaves the plain grey circle.
      return item.categoryId ? categoryImages_.value(*item.categoryId) : QString();
    default:
      return {};
  }
}

// chosen_ is left alone, so a choice survives a list that lacks its item and applies again when
// the item returns.
void InventoryItemsModel::setItems(QList<inventory::InventoryItem> items) {
  beginResetModel();
  items_ = std::move(items);
  endResetModel();
}

void InventoryItemsModel::setCategoryImages(QHash<qint64, QString> images) {
  if (images == categoryImages_) return;
  categoryImages_ = std::move(images);
  // On an empty list index(0) would be invalid, so there is nothing to announce.
  if (!items_.isEmpty()) emit dataChanged(index(0), index(int(items_.size()) - 1), {ImageRole});
}

void InventoryItemsModel::choose(int row, int variant) {
  if (row < 0 || row >= items_.size() || variant < 0 || variant >= items_.at(row).variants.size()) return;
  chosen_[items_.at(row).key] = variant;
  // No roles are named, which tells views that any of them may have changed: stock, price and the
  // marked chip all depend on the choice.
  emit dataChanged(index(row), index(row));
}

QSize InventoryItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width() > 0 ? option.rect.width() : 360, kRowHeight};
}

// Stops at the first chip that does not fit, even if a later one would, so position i in the
// result is always variant i; paint() and mouseReleaseEvent() index by that. In a 360 pixel wide
// cell at 0 the first chip starts at 84 and none may pass 343: four chips of 60 pixels fit, the
// last from 282 to 342, and a fifth does not.
QList<QRect> InventoryItemDelegate::chipRects(const QRect& cell, const QStringList& variants) {
  const QRect card = cardOf(cell);
  // Must be the font paint() sets for the chips, or labels and chip widths no longer match.
  const QFontMetrics fm(fontOf(13, true));
  QList<QRect> out;
  int x = card.left() + kTextLeft;
  const int y = card.bottom() - 10 - kChipHeight;
  for (const QString& v : variants) {
    const int w = fm.horizontalAdvance(v) + 24;
    if (x + w > card.right() - 8) break;
    out.append(QRect(x, y, w, kChipHeight));
    x += w + kChipGap;
  }
  return out;
}

void InventoryItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRect card = cardOf(option.rect);
  p->setPen(QPen(QColor(0xe0, 0xe0, 0xe0), 1));
  p->setBrush(Qt::white);
  p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

  const QRect thumb(card.left() + 12, card.top() + 12, kThumb, kThumb);
  p->setPen(Qt::NoPen);
  p->setBrush(QColor(0xee, 0xee, 0xee));
  p->drawEllipse(thumb);
  const QString image = index.data(InventoryItemsModel::ImageRole).toString();
  QImage picture;
  if (!image.isEmpty() && ImageCache::instance().image(image, thumb.size(), &picture) == ImageCache::State::Ready &&
      !picture.isNull()) {
    p->save();
    QPainterPath clip;
    clip.addEllipse(thumb);
    p->setClipPath(clip);
    // Scales the picture to cover the circle and lets the clip cut the rest: 200 by 100 becomes
    // 100 by 50, centred, losing 25 pixels on either side.
    const QSize covered = picture.size().scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
    p->drawImage(QRect(QPoint(thumb.center().x() - covered.width() / 2, thumb.center().y() - covered.height() / 2), covered),
                 picture);
    p->restore();
  }

  const int left = card.left() + kTextLeft;
  const int right = card.right() - 12;
  const QString stock = index.data(InventoryItemsModel::StockTextRole).toString();
  const bool out = index.data(InventoryItemsModel::OutOfStockRole).toBool();
  // The stock text is measured before the name is placed, in the weight it will be drawn in,
  // because the name gets only what is left over.
  const QFont stockFont = fontOf(13, out);
  const int stockW = QFontMetrics(stockFont).horizontalAdvance(stock);
  p->setFont(stockFont);
  p->setPen(out ? kStockRed : kStockGreen);
  p->drawText(QRect(right - stockW, card.top() + 10, stockW, 22), Qt::AlignRight | Qt::AlignVCenter, stock);
  const QFont nameFont = fontOf(15, true);
  p->setFont(nameFont);
  p->setPen(QColor(0x21, 0x21, 0x21));
  // In a 360 pixel wide cell at 0, a stock text 60 pixels wide leaves 339 - 60 - 10 - 84 = 185
  // pixels for the name.
  const int nameW = qMax(20, right - stockW - 10 - left);
  p->drawText(QRect(left, card.top() + 10, nameW, 22), Qt::AlignLeft | Qt::AlignVCenter,
              QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, nameW));

  const int infoTop = card.top() + 38;
  const QString price = index.data(InventoryItemsModel::PriceTextRole).toString();
  const QFont priceFont = fontOf(14, true);
  p->setFont(priceFont);
  p->setPen(kPricePurple);
  const int priceW = QFontMetrics(priceFont).horizontalAdvance(price);
  p->drawText(QRect(left, infoTop, priceW, 20), Qt::AlignLeft | Qt::AlignVCenter, price);
  int x = left + priceW + 8;
  p->save();
  // Pills are not elided, so the clip keeps long tags from running over the card's edge.
  p->setClipRect(QRect(left, infoTop, right - left, 20));
  if (const QString tags = index.data(InventoryItemsModel::TagsRole).toString(); !tags.isEmpty())
    x += paintPill(p, QPoint(x, infoTop), tags, QColor(0xe3, 0xf2, 0xfd), QColor(0x15, 0x65, 0xc0)) + 6;
  if (const QString tax = index.data(InventoryItemsModel::TaxRole).toString(); !tax.isEmpty())
    paintPill(p, QPoint(x, infoTop), tax, QColor(0xff, 0xf3, 0xe0), QColor(0xef, 0x6c, 0x00));
  p->restore();

  const QStringList variants = index.data(InventoryItemsModel::VariantsRole).toStringList();
  const int chosen = index.data(InventoryItemsModel::ChosenRole).toInt();
  const QList<QRect> chips = chipRects(option.rect, variants);
  p->setFont(fontOf(13, true));
  for (int v = 0; v < chips.size(); ++v) {
    const bool on = v == chosen;
    p->setPen(on ? QPen(Qt::NoPen) : QPen(QColor(0xbd, 0xbd, 0xbd), 1));
    p->setBrush(on ? QColor(0x21, 0x21, 0x21) : QColor(Qt::white));
    p->drawRoundedRect(QRectF(chips[v]).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
    p->setPen(on ? QColor(Qt::white) : QColor(0x42, 0x42, 0x42));
    p->drawText(chips[v], Qt::AlignCenter, variants[v]);
  }
  if (chips.size() < variants.size()) {
    // More sizes than the row has room for: say so rather than hide them silently.
    const int from = chips.isEmpty() ? left : chips.last().right() + kChipGap;
    p->setPen(QColor(0x75, 0x75, 0x75));
    p->drawText(QRect(from, card.bottom() - 10 - kChipHeight, qMax(0, right - from), kChipHeight),
                Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("+%1").arg(variants.size() - chips.size()));
  }
  p->restore();
}

InventoryItemList::InventoryItemList(InventoryItemsModel* model, QWidget* parent) : QListView(parent), model_(model) {
  setObjectName(QStringLiteral("InventoryItemList"));
  setModel(model_);
  setItemDelegate(new InventoryItemDelegate(this));
  // Rows of one height: a catalogue of thousands is laid out without measuring each.
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::PointingHandCursor);
  // The viewport is the connection's context, so the connection ends with it. Any picture that
  // arrives repaints all visible rows, as the handler does not look up which row it belongs to.
  connect(&ImageCache::instance(), &ImageCache::ready, viewport(), [this] { viewport()->update(); });
}

// Recomputes the chips from the row's visual rectangle, the cell paint() was given. A hit on a
// chip returns early, so choosing a variant does not also open the item; a tap between chips or on
// the "+2" label does open it.
void InventoryItemList::mouseReleaseEvent(QMouseEvent* e) {
  QListView::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton) return;
  const QModelIndex at = indexAt(e->position().toPoint());
  if (!at.isValid()) return;
  const QList<QRect> chips =
      InventoryItemDelegate::chipRects(visualRect(at), at.data(InventoryItemsModel::VariantsRole).toStringList());
  for (int v = 0; v < chips.size(); ++v) {
    if (chips[v].contains(e->position().toPoint())) {
      model_->choose(at.row(), v);
      return;
    }
  }
  emit itemOpened(at.row());
}

}  // namespace tallimor
