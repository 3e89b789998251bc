/*
 * Draws the daily orders as cards in a list and turns clicks on a card into presses of its parts.
 * The model reads its lines from `day_`: `shown_` holds the places of those the filter lets
 * through, and `extras_` has one entry for each line of the day, so worked-out texts and pictures
 * outlive a filter change. After the day changes, `dayChanged` must run before rows are read, as
 * it brings both lists back into step. The delegate gets its rectangles from `geometryOf` for
 * painting, sizing and hit testing alike, so what is drawn and what can be pressed agree.
 */
#include "features/bills/screens/daily_orders_cards.h"

#include "core/utils/image_processing.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tallimor {
namespace {

// The picture of the line; none when the stored text is not a readable
// picture (the card then shows its placeholder).
std::optional<QImage> cardPicture(const CartItem& item) {
  if (!item.referenceImageBase64 || item.referenceImageBase64->isEmpty()) return std::nullopt;
  const auto bytes = safeBase64Decode(*item.referenceImageBase64);
  if (!bytes) return std::nullopt;
  QImage image;
  if (!image.loadFromData(*bytes) || image.isNull()) return std::nullopt;
  return image;
}

// Pixel measures behind the painted and the clickable rectangles alike. The gap is split between
// neighbours, half above a card and half below it.
constexpr int kCardGap = 8;
constexpr int kCardSideMargin = 12;
constexpr int kCardPad = 10;
constexpr int kCardNameHeight = 26;
constexpr int kCardRowHeight = 20;
constexpr int kCardBoxHeight = 26;
constexpr int kCardButtonHeight = 30;
constexpr int kCardWideButtonWidth = 108;
constexpr int kCardEyeSide = 26;

QFont cardFont(const QFont& base, int px, bool bold = false) {
  QFont f = base;
  // The card's rows have fixed pixel heights, so the type is set in pixels too, whatever point
  // size the base font has.
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

void drawCardEye(QPainter* p, const QRect& r) {
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(r).adjusted(3, 6, -3, -6);
  p->setPen(QPen(QColor(0x42, 0x42, 0x42), 1.8));
  p->setBrush(Qt::NoBrush);
  QPainterPath lids;
  lids.moveTo(box.left(), box.center().y());
  // A curve of this kind rises just half way to its control point. In a 26 pixel square the middle
  // is at 13 and the control point at 2, so the upper lid peaks at 7.5 and stays inside.
  lids.quadTo(box.center().x(), box.top() - 4, box.right(), box.center().y());
  lids.quadTo(box.center().x(), box.bottom() + 4, box.left(), box.center().y());
  p->drawPath(lids);
  p->setBrush(QColor(0x42, 0x42, 0x42));
  p->drawEllipse(box.center(), 3, 3);
  p->restore();
}

}  // namespace

BoardStatusLook boardStatusLook(BoardStatus s) {
  switch (s) {
    case BoardStatus::Finished: return {board_filter::kFinished, QColor("#2E7D32"), QColor("#E8F5E9")};
    case BoardStatus::Cancelled: return {board_filter::kCancelled, QColor("#D32F2F"), QColor("#FFEBEE")};
    // Pending shares the return after the switch, which also gives a value outside the enum a
    // look.
    case BoardStatus::Pending: break;
  }
  return {board_filter::kPending, QColor("#EF6C00"), QColor("#FFF3E0")};
}

BoardCardsModel::BoardCardsModel(const BoardDayLines& day, QObject* parent) : QAbstractListModel(parent), day_(day) {}

int BoardCardsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

QVariant BoardCardsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_.size()) return {};
  const DailyOrderItem& l = line(index.row());
  switch (role) {
    case Qt::DisplayRole: return l.item.name;
    // The second argument is the card's place in the filtered list counted from 1, so it can
    // change with the filter.
    case TokenRole: return boardToken(l.order, index.row() + 1);
    case MessageRole: return textsOf(index.row()).message;
    case NoteRole: return textsOf(index.row()).note;
    case HallRole: return textsOf(index.row()).hall;
    case CustomerRole: return textsOf(index.row()).customer;
    // -1 equals none of the button numbers 0 to 2 in `paint`, so a closed order has no button
    // marked.
    case SelectedStatusRole: return boardStatusClosed(l.order) ? -1 : int(boardStatus(l.order));
    case ButtonsEnabledRole: return !boardStatusClosed(l.order) && !busy_.contains(l.order.id);
    default: return {};
  }
}

// The places come out in rising order, which the binary search in `dayChanged` depends on.
QList<int> BoardCardsModel::linesShown() const {
  const QList<DailyOrderItem>& day = day_.lines();
  QList<int> out;
  out.reserve(day.size());
  for (qsizetype i = 0; i < day.size(); ++i)
    if (boardFilterShows(filter_, day.at(i).order)) out.append(int(i));
  return out;
}

void BoardCardsModel::dayChanged(const BoardDayLines::Change& change) {
  // A size that differs means `extras_` no longer fits the day, as on the first call, when it is
  // still empty. Reading on would pair lines with the wrong entries or run past the end, so
  // everything is rebuilt.
  if (change.whole || extras_.size() != day_.lines().size()) {
    beginResetModel();
    extras_ = QList<Extras>(day_.lines().size());
    shown_ = linesShown();
    endResetModel();
    return;
  }
  // The picture and its thumbnail are kept, so a change of the picture itself has to come as a
  // `whole` change to be seen.
  for (int l : change.lines) extras_[l].texts.reset();  // the date and time follow the order
  QList<int> shown = linesShown();
  if (shown != shown_) {
    // A card left or joined the chip's list: the others keep what was worked out for them.
    beginResetModel();
    shown_ = std::move(shown);
    endResetModel();
    return;
  }
  for (int l : change.lines) {
    const auto at = std::lower_bound(shown_.cbegin(), shown_.cend(), l);
    if (at != shown_.cend() && *at == l) emitRow(int(at - shown_.cbegin()));
  }
}

void BoardCardsModel::setFilter(const QString& filter) {
  // Choosing the same filter again must not reset the model, since a reset makes views drop their
  // selection.
  if (filter == filter_) return;
  filter_ = filter;
  beginResetModel();
  shown_ = linesShown();
  endResetModel();
}

QList<DailyOrderItem> BoardCardsModel::lines() const {
  QList<DailyOrderItem> out;
  out.reserve(shown_.size());
  for (int l : shown_) out.append(day_.lines().at(l));
  return out;
}

void BoardCardsModel::setBusy(qint64 orderId, bool busy) {
  // A repeated call changes nothing and redraws nothing. A new day or filter leaves `busy_` as it
  // is, so each call with true needs a later one with false, or the buttons stay greyed.
  if (busy == busy_.contains(orderId)) return;
  if (busy)
    busy_.insert(orderId);
  else
    busy_.remove(orderId);
  // Busy belongs to the order, and an order with several items has several cards, so the loop does
  // not stop at the first match.
  for (int i = 0; i < shown_.size(); ++i)
    if (line(i).order.id == orderId) emitRow(i);
}

void BoardCardsModel::setCustomers(const QList<Customer>& customers) {
  customers_ = CustomerPhoneIndex(customers);
  // Hidden lines lose their texts as well, or they would come back under the old customer name
  // when the filter changes. Pictures do not depend on customers and stay.
  for (Extras& e : extras_) e.texts.reset();
  if (!shown_.isEmpty()) emit dataChanged(index(0), index(int(shown_.size()) - 1));
}

void BoardCardsModel::emitRow(int row) { emit dataChanged(index(row), index(row)); }

// Fills the line's entry on first use and returns a reference into it, so don't hold the result
// across `dayChanged` or `setCustomers`, which drop the texts.
const BoardCardsModel::Texts& BoardCardsModel::textsOf(int row) const {
  Extras& e = extras_[shown_.at(row)];
  if (!e.texts) {
    const DailyOrderItem& l = line(row);
    Texts t;
    t.message = boardMessageText(l);
    t.note = l.item.note.value_or(QString());
    // A voice note without written words still needs some text: `geometryOf` gives an empty note
    // no box, and the play button sits inside that box.
    if (t.note.isEmpty() && l.item.voiceNoteUrl) t.note = QStringLiteral("Voice note attached");
    t.hall = boardPartyHallText(l.order);
    t.customer = billCustomerLabel(customers_, l.order);
    t.date = boardDateText(l);
    t.time = boardTimeText(l);
    e.texts = t;
  }
  return *e.texts;
}

const std::optional<QImage>& BoardCardsModel::pictureOf(int row) const {
  Extras& e = extras_[shown_.at(row)];
  // The flag is kept apart from the picture because "none" is an answer too; without it, a line
  // with no readable picture would be decoded again at each repaint.
  if (!e.pictureRead) {
    e.picture = cardPicture(line(row).item);
    e.pictureRead = true;
  }
  return e.picture;
}

QPixmap BoardCardsModel::thumbnailOf(int row, int side) const {
  const std::optional<QImage>& picture = pictureOf(row);
  if (!picture) return {};
  Extras& e = extras_[shown_.at(row)];
  // One size is kept for each line, so a switch between the wide and narrow layouts scales the
  // picture again. An unset pixmap has width 0 and so counts as the wrong size.
  if (e.thumbnail.width() != side) {
    // The shorter side is fitted and the overhang cut evenly: a 400 by 200 picture at side 80
    // becomes 160 by 80, and the copy starts at x 40.
    const QImage scaled = picture->scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    e.thumbnail =
        QPixmap::fromImage(scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side));
  }
  return e.thumbnail;
}

// Parts a card lacks keep an empty rectangle, which contains no point, so they can't be pressed.
// The places in `status` must match the values of BoardStatus, as `paint` casts one to the other.
struct BoardCardDelegate::Geometry {
  QRect card, picture, number, name, eye, customer, when, message, note, play, hall;
  QRect status[3];  // Pending, Finished, Cancelled
};

BoardCardDelegate::BoardCardDelegate(const BoardCardsModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

// Lays the card out from the top down, with `y` as the next free line of the text column. Of the
// cell, its top and sides are used but never its bottom, so the height is a result and not an
// input.
BoardCardDelegate::Geometry BoardCardDelegate::geometryOf(const QRect& cell, int row) const {
  const BoardCardsModel::Texts& t = model_.textsOf(row);
  const DailyOrderItem& l = model_.line(row);
  Geometry g;
  const int side = wide_ ? 95 : 80;
  const int left = cell.left() + kCardSideMargin + kCardPad;
  const int right = cell.right() - kCardSideMargin - kCardPad;
  const int top = cell.top() + kCardGap / 2 + kCardPad;
  g.picture = QRect(left, top, side, side);
  g.number = QRect(left, g.picture.bottom() + 5, side, 18);
  const int textLeft = left + side + kCardPad;
  // QRect's right edge is the last pixel inside, hence the +1 that makes the eye end exactly on
  // `right`.
  g.eye = QRect(right - kCardEyeSide + 1, top, kCardEyeSide, kCardEyeSide);
  int nameRight = g.eye.left() - 6;
  if (wide_) {
    // Three buttons of 108 and two gaps of 6 take 336 pixels, placed so that 6 more are left
    // before the eye.
    int x = g.eye.left() - 6 - 3 * kCardWideButtonWidth - 2 * 6;
    for (QRect& b : g.status) {
      b = QRect(x, top - 2, kCardWideButtonWidth, kCardButtonHeight);
      x += kCardWideButtonWidth + 6;
    }
    nameRight = g.status[0].left() - 8;
  }
  g.name = QRect(textLeft, top, qMax(0, nameRight - textLeft), kCardNameHeight);
  const int textWidth = qMax(0, right - textLeft + 1);
  int y = g.name.bottom() + 5;
  g.customer = QRect(textLeft, y, textWidth, kCardRowHeight);
  y += kCardRowHeight + 4;
  g.when = QRect(textLeft, y, textWidth, kCardRowHeight);
  y += kCardRowHeight + 4;
  // `y` moves on just for a box that is shown, so later ones close up. The calls below therefore
  // have to stay in the order the boxes appear on the card.
  const auto box = [&](bool shown) {
    if (!shown) return QRect();
    const QRect r(textLeft, y, textWidth, kCardBoxHeight);
    y += kCardBoxHeight + 4;
    return r;
  };
  g.message = box(!t.message.isEmpty());
  g.note = box(!t.note.isEmpty());
  if (!g.note.isEmpty() && l.item.voiceNoteUrl) g.play = QRect(g.note.right() - 26, g.note.top() + 1, 24, 24);
  g.hall = box(!t.hall.isEmpty());
  // The taller column decides, and `y - 4` takes off the last gap. In the wide layout with no
  // boxes the number ends at top + 116 and the text at top + 74; with two boxes the text reaches
  // top + 134 and wins.
  int bottom = qMax(g.number.bottom(), y - 4);
  if (!wide_) {
    // The narrow layout puts the buttons below both columns: a cell 400 wide leaves 356 between
    // the pads, so each button gets 114.
    const int width = (right - left + 1 - 2 * 6) / 3;
    int x = left;
    for (QRect& b : g.status) {
      b = QRect(x, bottom + 9, width, kCardButtonHeight);
      x += width + 6;
    }
    bottom = g.status[0].bottom();
  }
  g.card = QRect(QPoint(cell.left() + kCardSideMargin, cell.top() + kCardGap / 2), QPoint(cell.right() - kCardSideMargin, bottom + kCardPad));
  return g;
}

QRect BoardCardDelegate::partRect(const QRect& cell, int row, CardPart part) const {
  const Geometry g = geometryOf(cell, row);
  switch (part) {
    case CardPart::Picture: return g.picture;
    case CardPart::Name: return g.name;
    case CardPart::Pending: return g.status[0];
    case CardPart::Finished: return g.status[1];
    case CardPart::Cancelled: return g.status[2];
    case CardPart::ViewReceipt: return g.eye;
    case CardPart::PlayVoiceNote: return g.play;
    case CardPart::None: break;
  }
  return {};
}

CardPart BoardCardDelegate::partAt(const QRect& cell, int row, const QPoint& at) const {
  // The name is not tried, so a click on it gives None and goes to the base class.
  for (CardPart p : {CardPart::Pending, CardPart::Finished, CardPart::Cancelled, CardPart::ViewReceipt,
                     CardPart::PlayVoiceNote, CardPart::Picture})
    if (partRect(cell, row, p).contains(at)) return p;
  return CardPart::None;
}

QSize BoardCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Before a view has given a width, 400 stands in for it; the 10000 has no effect, as the layout
  // does not read the cell's height.
  const QRect cell(0, 0, qMax(option.rect.width(), 400), 10000);
  // The cell starts at 0, so the bottom pixel + 1 is the height, with the lower half of the gap
  // added. Measuring works out the row's texts but does not read its picture.
  return QSize(1, geometryOf(cell, index.row()).card.bottom() + 1 + kCardGap / 2);
}

void BoardCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row();
  const Geometry g = geometryOf(option.rect, row);
  const DailyOrderItem& l = model_.line(row);
  const BoardCardsModel::Texts& t = model_.textsOf(row);
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  p->setPen(QColor("#EEEEEE"));
  p->setBrush(Qt::white);
  p->drawRoundedRect(QRectF(g.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

  // The picture, or the cake placeholder, with the token over it and the bill number under it.
  const QPixmap thumb = model_.thumbnailOf(row, g.picture.width());
  QPainterPath clip;
  clip.addRoundedRect(g.picture, 8, 8);
  if (!thumb.isNull()) {
    // The clip gets its own save and restore, or it would cut off everything painted after the
    // picture.
    p->save();
    p->setClipPath(clip);
    p->drawPixmap(g.picture, thumb);
    p->restore();
  } else {
    p->fillPath(clip, QColor("#EEEEEE"));
    p->setFont(cardFont(option.font, 30));
    p->setPen(QColor("#9E9E9E"));
    p->drawText(g.picture, Qt::AlignCenter, QStringLiteral("\U0001F382"));
  }
  const QString token = index.data(BoardCardsModel::TokenRole).toString();
  const QFont tokenFont = cardFont(option.font, 11, true);
  p->setFont(tokenFont);
  // The rectangle comes back placed around the text's baseline, so just its size is of use and the
  // next line moves it to the picture's corner.
  QRect tokenBox = QFontMetrics(tokenFont).boundingRect(token).adjusted(-5, -1, 5, 1);
  tokenBox.moveTopLeft(g.picture.topLeft() + QPoint(2, 2));
  p->setPen(Qt::NoPen);
  p->setBrush(QColor("#FCE4EC"));
  p->drawRoundedRect(tokenBox, 6, 6);
  p->setPen(QColor("#D32F2F"));
  p->drawText(tokenBox, Qt::AlignCenter, token);
  const QFont small = cardFont(option.font, 11);
  p->setFont(small);
  p->setPen(Qt::NoPen);
  p->setBrush(QColor("#F5F5F5"));
  p->drawRoundedRect(g.number, 4, 4);
  p->setPen(QColor("#616161"));
  p->drawText(g.number.adjusted(3, 0, -3, 0), Qt::AlignCenter,
              QFontMetrics(small).elidedText(l.order.orderNumber, Qt::ElideRight, g.number.width() - 6));

  const QFont nameFont = cardFont(option.font, 15, true);
  p->setFont(nameFont);
  p->setPen(QColor("#212121"));
  p->drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter,
              QFontMetrics(nameFont).elidedText(l.item.name, Qt::ElideRight, g.name.width()));

  // The status buttons: the order's own marked, all greyed while it changes or once it was returned.
  const int marked = index.data(BoardCardsModel::SelectedStatusRole).toInt();
  const bool enabled = index.data(BoardCardsModel::ButtonsEnabledRole).toBool();
  const QFont buttonFont = cardFont(option.font, wide_ ? 13 : 11);
  for (int i = 0; i < 3; ++i) {
    const BoardStatus s = BoardStatus(i);
    const BoardStatusLook look = boardStatusLook(s);
    const bool selected = marked == i;
    const QRectF b = QRectF(g.status[i]).adjusted(0.75, 0.75, -0.75, -0.75);
    QColor text = QColor("#757575");
    QColor dot = QColor("#9E9E9E");
    if (selected) {
      p->setPen(QPen(look.colour, 1.5));
      // An order that is being changed keeps its coloured ring and label and loses the tinted
      // fill, so its status can still be read.
      p->setBrush(enabled ? look.light : QColor("#F5F5F5"));
      text = dot = look.colour;
    } else if (enabled) {
      p->setPen(QPen(QColor("#E0E0E0"), 1));
      p->setBrush(Qt::white);
    } else {
      p->setPen(QPen(QColor("#BDBDBD"), 1, Qt::DashLine));
      p->setBrush(QColor("#F5F5F5"));
      text = QColor("#BDBDBD");
    }
    p->drawRoundedRect(b, 8, 8);
    QFont f = buttonFont;
    f.setBold(selected);
    p->setFont(f);
    // Measured after the weight is set, since bold text is wider. Dot and gap take 14 pixels: a
    // label of 50 makes 64, so drawing starts 32 left of the middle.
    const int labelWidth = QFontMetrics(f).horizontalAdvance(look.label);
    const int start = int(b.center().x()) - (labelWidth + 14) / 2;
    p->setPen(Qt::NoPen);
    p->setBrush(dot);
    p->drawEllipse(QPointF(start + 4, b.center().y()), 4, 4);
    p->setPen(text);
    p->drawText(QRectF(start + 14, b.top(), labelWidth + 2, b.height()), Qt::AlignLeft | Qt::AlignVCenter, look.label);
  }
  drawCardEye(p, g.eye);

  const QFont rowFont = cardFont(option.font, 13);
  const QFont glyphFont = cardFont(option.font, 12);
  const auto iconRow = [&](const QRect& r, const QString& glyph, const QString& text) {
    p->setFont(glyphFont);
    p->setPen(QColor("#757575"));
    p->drawText(QRect(r.left(), r.top(), 18, r.height()), Qt::AlignLeft | Qt::AlignVCenter, glyph);
    p->setFont(rowFont);
    p->setPen(QColor("#424242"));
    const QRect textBox = r.adjusted(22, 0, 0, 0);
    p->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(rowFont).elidedText(text, Qt::ElideRight, textBox.width()));
    // This is the width of the full text, even where a shortened one was drawn, so the caller has
    // to cap it.
    return QFontMetrics(rowFont).horizontalAdvance(text) + 22;
  };
  iconRow(g.customer, QStringLiteral("\u260E"), t.customer);
  const int dateWidth = iconRow(QRect(g.when.left(), g.when.top(), g.when.width() / 2, g.when.height()),
                                QStringLiteral("\U0001F4C5"), t.date);
  // The time follows the date but starts no later than half way. In a row 300 wide, a date text of
  // 90 returns 112, so the time starts at 128; a long date would stop it at 150.
  iconRow(g.when.adjusted(qMin(dateWidth + 16, g.when.width() / 2), 0, 0, 0), QStringLiteral("\U0001F552"), t.time);

  const QFont boxFont = cardFont(option.font, 12);
  const auto boxRow = [&](const QRect& r, const QColor& fill, const QString& glyph, const QString& text,
                          const QColor& tone, bool bold, int reserved) {
    // A box the card doesn't have arrives empty, so the calls below need no tests of their own.
    if (r.isEmpty()) return;
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(r, 6, 6);
    p->setFont(boxFont);
    p->setPen(tone);
    p->drawText(QRect(r.left() + 6, r.top(), 18, r.height()), Qt::AlignLeft | Qt::AlignVCenter, glyph);
    QFont f = boxFont;
    f.setBold(bold);
    p->setFont(f);
    const QRect textBox = r.adjusted(28, 0, -6 - reserved, 0);
    p->drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(f).elidedText(text, Qt::ElideRight, textBox.width()));
  };
  boxRow(g.message, QColor("#F5F5F5"), QStringLiteral("\U0001F4AC"), t.message, QColor("#424242"), false, 0);
  boxRow(g.note, QColor("#E3F2FD"), QStringLiteral("\U0001F4DD"), t.note, QColor("#0D47A1"), false,
         g.play.isEmpty() ? 0 : g.play.width() + 4);
  if (!g.play.isEmpty()) {
    p->setPen(Qt::NoPen);
    p->setBrush(QColor("#1E88E5"));
    p->drawEllipse(g.play);
    p->setBrush(Qt::white);
    const QPointF c = QRectF(g.play).center();
    p->drawPolygon(QPolygonF{c + QPointF(-3, -5), c + QPointF(-3, 5), c + QPointF(5, 0)});
  }
  boxRow(g.hall, QColor("#F3E5F5"), QStringLiteral("\U0001F389"), QStringLiteral("Party Hall: ") + t.hall,
         QColor("#4A148C"), true, 0);
  p->restore();
}

bool BoardCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  if (event->type() == QEvent::MouseButtonRelease && index.isValid()) {
    auto* e = static_cast<QMouseEvent*>(event);
    if (e->button() == Qt::LeftButton) {
      // The hit test lays the card out again from `option.rect`, so it fits the painted card as
      // long as both are given the same cell and layout.
      const CardPart part = partAt(option.rect, index.row(), e->position().toPoint());
      if (part != CardPart::None) {
        // The delegate changes no data itself: it reports the part, and returning true marks the
        // click as handled.
        emit partPressed(index.row(), part);
        return true;
      }
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

}  // namespace tallimor
