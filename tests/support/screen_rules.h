#pragma once

// What a person meets on a screen, measured on the widgets as they are drawn:
// text that reads against what is behind it, targets a finger or a pointer
// hits, sheets and dialogs without black corners, and in another language no
// label of the table left in English.
// Header only: it needs the screens, which the support library does not link.
#include "core/widgets/fitted_label.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/page_slider.h"
#include "core/widgets/shown_texts.h"
#include "features/receipts/widgets/receipt_preview_card.h"
#include "core/providers/language_provider.h"
#include "support/contrast.h"
#include "support/source_texts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSet>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QCoreApplication>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QWidget>
#include <optional>

namespace tallimor::test {

// The bill's preview is the paper as it prints: its sizes and words are the
// printer's, not the screen's.
inline bool onPaper(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if (qobject_cast<const ReceiptPreviewCard*>(p)) return true;
  return false;
}

// Where `w` can be seen in its window's coordinates: clipped by its parents
// and not covered by the widgets over it. Empty when nothing of it shows.
inline QRect seenRect(const QWidget* w) {
  if (!w->isVisible()) return {};
  const QRect seen = w->visibleRegion().boundingRect();
  if (seen.isEmpty()) return {};
  return seen.translated(w->mapTo(w->window(), QPoint(0, 0)));
}

inline QString describe(const QWidget* w) {
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  if (text.isEmpty()) text = w->toolTip();
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (text.size() > 40) text = text.left(37) + QStringLiteral("...");
  return QStringLiteral("%1 %2 \"%3\"")
      .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
}

inline bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
         std::abs(a.blue() - b.blue()) <= 24;
}

// The colour most of `area` shows apart from the text's own (`text`, when
// known): what a text drawn there stands on. A text on a field of its own
// colour (white on white) stands on that colour.
inline QColor backgroundOf(const QImage& image, const QRect& area, const std::optional<QColor>& text = {}) {
  QHash<QRgb, int> counts;
  const QRect r = area.intersected(image.rect());
  QRgb best = 0;
  int most = 0, other = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb c = image.pixel(x, y) | 0xff000000u;
      if (text && near(QColor::fromRgb(c), *text)) continue;
      ++other;
      if (int n = ++counts[c]; n > most) most = n, best = c;
    }
  if (text && other * 10 < r.width() * r.height()) return *text;
  return QColor::fromRgb(best);
}

inline bool shows(const QImage& image, const QRect& area, const QColor& colour) {
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (near(image.pixelColor(x, y), colour)) return true;
  return false;
}

// The contrast of `w`'s text with the colour behind it in `image` (a grab of
// `w`'s window). The text's colour is the widget's own, taken from its palette
// where the stylesheet puts it; when that colour is drawn nowhere in the
// widget (a checked chip, a text with colours of its own) the darkest or
// lightest pixel drawn there stands for the text.
inline double textContrast(const QWidget* w, const QImage& image, const QRect& seen) {
  const QColor own = w->palette().color(QPalette::Active, w->foregroundRole());
  const auto* l = qobject_cast<const QLabel*>(w);
  const bool rich = l && (l->textFormat() == Qt::RichText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())));
  if (!rich && shows(image, seen, own)) return contrast(own, backgroundOf(image, seen, own));
  return strongestContrast(image, seen, backgroundOf(image, seen));
}

// Text needs 4.5:1. A sign alone ("+", "🔍") is a graphic: on a control it
// tells what the control does and needs 3:1; beside a text (a product's
// picture, a heading's ornament) it adds nothing the words do not say.
inline double contrastNeeded(const QString& text, bool onControl) {
  for (const QChar c : text)
    if (c.isLetterOrNumber()) return 4.5;
  return onControl ? 3.0 : 0.0;
}

// Whether a press on `w` does something: a button, or a widget that shows the
// pointing hand of its own.
inline bool clickable(const QWidget* w) {
  if (qobject_cast<const QAbstractButton*>(w)) return true;
  return w->testAttribute(Qt::WA_SetCursor) && w->cursor().shape() == Qt::PointingHandCursor;
}

// Every fault of `root`'s texts and targets in sight, as "<where>: <widget>:
// <figure>"; `image` is a grab of `root`'s window.
inline QStringList screenFaults(const QString& where, QWidget* root, const QImage& image) {
  QStringList faults;
  const auto fault = [&](const QWidget* w, const QString& figure) {
    faults << QStringLiteral("%1: %2: %3").arg(where, describe(w), figure);
  };
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isEnabled() || w->window() != root->window() || onPaper(w)) continue;
    const QRect seen = seenRect(w);
    if (seen.isEmpty()) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    // A text partly scrolled out of sight is measured where it shows whole.
    const bool whole = seen.size() == w->size();
    if (whole && !text.trimmed().isEmpty()) {
      const double ratio = textContrast(w, image, seen);
      if (ratio < contrastNeeded(text, clickable(w))) fault(w, QStringLiteral("contrast %1:1").arg(ratio, 0, 'f', 2));
    }
    if (clickable(w) && (w->width() < 40 || w->height() < 40))
      fault(w, QStringLiteral("target %1x%2").arg(w->width()).arg(w->height()));
    // Qt's own clear button appears only once something is typed, at 22x18.
    if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isClearButtonEnabled()) fault(w, QStringLiteral("Qt's clear button"));
  }
  return faults;
}

// Every field in sight under `root` (a line to type into, a drop-down, a
// spin box) smaller than a finger's 40x40, as "<where>: <widget>: field
// <w>x<h>": a person taps a field to type into it as they press a button.
inline QStringList smallFields(const QString& where, QWidget* root) {
  QStringList faults;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isEnabled() || w->window() != root->window() || onPaper(w) || seenRect(w).isEmpty()) continue;
    if (!qobject_cast<QLineEdit*>(w) && !w->inherits("QComboBox") && !w->inherits("QAbstractSpinBox")) continue;
    // A spin box's or a drop-down's own line is measured as the box it is part of.
    if (qobject_cast<QLineEdit*>(w) && w->parentWidget() &&
        (w->parentWidget()->inherits("QComboBox") || w->parentWidget()->inherits("QAbstractSpinBox")))
      continue;
    if (w->width() < 40 || w->height() < 40)
      faults << QStringLiteral("%1: %2: field %3x%4").arg(where, describe(w)).arg(w->width()).arg(w->height());
  }
  return faults;
}

// Every field in sight under `root` that opens holding a number a person's
// typing is added to, as "<where>: <widget>: "<text>" typed 4 reads
// "<after>"": clicked into and typed, "0" would read "04" (a stock of 40
// saved as 40 only once the 0 is found and taken out). A field meant to be
// filled opens empty, its hint showing what it takes when left so. Each
// field is put back as it was.
inline QStringList appendedFields(const QString& where, QWidget* root) {
  QStringList faults;
  for (auto* e : root->findChildren<QLineEdit*>()) {
    if (!e->isVisible() || !e->isEnabled() || e->isReadOnly() || e->window() != root->window() || seenRect(e).isEmpty())
      continue;
    // A spin box's or a drop-down's own line steps or picks; it is not typed over.
    if (e->parentWidget() && (e->parentWidget()->inherits("QComboBox") || e->parentWidget()->inherits("QAbstractSpinBox")))
      continue;
    const QString was = e->text();
    bool number = false;
    was.trimmed().toDouble(&number);
    if (!number) continue;
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 4, e->height() / 2));
    QTest::keyClick(e, Qt::Key_4);
    if (e->text() != QLatin1String("4"))
      faults << QStringLiteral("%1: %2: \"%3\" typed 4 reads \"%4\"").arg(where, describe(e), was, e->text());
    e->setText(was);
  }
  return faults;
}

// Every one-line text in sight under `root` wider than the room it is drawn
// in, as "<where>: <widget>: needs <n> px, has <m>": a word a person reads
// only in part. Texts that wrap, and rich texts, find their own lines.
inline QStringList cutTexts(const QString& where, QWidget* root) {
  QStringList faults;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (w->window() != root->window() || onPaper(w) || seenRect(w).isEmpty()) continue;
    QString text;
    int room = 0;
    if (auto* f = dynamic_cast<FittedLabel*>(w)) {
      if (!f->fitsWhole()) faults << QStringLiteral("%1: %2: cut at its smallest size").arg(where, describe(w));
      continue;
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->wordWrap() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text())) continue;
      text = l->text();
      room = l->contentsRect().width() - 2 * l->margin() - std::max(0, l->indent());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      text = b->text();
      room = b->contentsRect().width() - (b->icon().isNull() ? 0 : b->iconSize().width());
    }
    if (text.isEmpty() || text.contains(QLatin1Char('\n'))) continue;
    const int needs = w->fontMetrics().horizontalAdvance(text);
    if (needs > room)
      faults << QStringLiteral("%1: %2: needs %3 px, has %4").arg(where, describe(w)).arg(needs).arg(room);
  }
  return faults;
}

// A column of a list that shortens its words itself, as the list is meant to
// read: the first `keeps` characters (as a person counts them) and "...".
// Such a cell is no fault of the window's width, yet it must still fit whole.
struct OwnCut {
  const char* list;  // the view's object name
  int column;
  int keeps;
  const char* why;
};
inline constexpr OwnCut kOwnCuts[] = {
    {"BillsTable", 3, 8,
     "the bills list shows a customer's first 8 characters and \"...\"; the whole name is on the bill a tap "
     "on the row opens"},
};

// Whether `text` is `view`'s own cut of its column `column`.
inline bool ownCut(const QAbstractItemView* view, int column, const QString& text) {
  for (const OwnCut& cut : kOwnCuts) {
    if (view->objectName() != QLatin1String(cut.list) || column != cut.column) continue;
    if (!text.endsWith(QStringLiteral("..."))) return false;
    const QString kept = text.chopped(3);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, kept);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0) ++count;
    return count == cut.keeps;
  }
  return false;
}

// Every cell of the lists in sight under `root` whose text is drawn cut
// short ("Walk-in Cust…", by the view or already in the words), as "<where>: <list> column <heading>:
// "<text>" needs <n> px, has <m>": a column too narrow for the words it
// holds. Each row in sight is measured in every column, also one reached by
// scrolling sideways; a list that wraps its cells finds its own lines. A
// list's own cut (kOwnCuts) is measured, not counted as cut short.
inline QStringList cutCells(const QString& where, QWidget* root) {
  QStringList faults;
  for (auto* view : root->findChildren<QAbstractItemView*>()) {
    if (qobject_cast<QHeaderView*>(view) || !view->model() || view->window() != root->window() ||
        seenRect(view->viewport()).isEmpty() || view->textElideMode() == Qt::ElideNone)
      continue;
    if (auto* table = qobject_cast<QTableView*>(view); table && table->wordWrap()) continue;
    if (auto* list = qobject_cast<QListView*>(view); list && list->wordWrap()) continue;
    const QAbstractItemModel* m = view->model();
    // The room the style keeps either side of a cell's text.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const auto heading = [&](int column) {
      const QString h = m->headerData(column, Qt::Horizontal).toString();
      return h.isEmpty() ? QString::number(column) : h;
    };
    for (int r = 0; r < std::min(m->rowCount(view->rootIndex()), 60); ++r) {
      for (int c = 0; c < m->columnCount(view->rootIndex()); ++c) {
        const QModelIndex at = m->index(r, c, view->rootIndex());
        const QRect cell = view->visualRect(at);
        if (cell.isEmpty() || cell.bottom() < 0 || cell.top() > view->viewport()->height()) continue;
        const QString text = at.data().toString();
        if (text.isEmpty() || text.contains(QLatin1Char('\n')) || view->indexWidget(at)) continue;
        QFont font = view->font();
        if (const QVariant f = at.data(Qt::FontRole); f.canConvert<QFont>()) font = f.value<QFont>().resolve(font);
        int room = cell.width() - 2 * margin;
        if (const QVariant icon = at.data(Qt::DecorationRole); icon.isValid() && !icon.isNull())
          room -= view->iconSize().isValid() ? view->iconSize().width() + margin : 16 + margin;
        // Cut short before the view drew it: the words end in an ellipsis.
        if ((text.endsWith(QStringLiteral("...")) || text.endsWith(QChar(0x2026))) && !ownCut(view, c, text)) {
          faults << QStringLiteral("%1: %2 column %3: \"%4\" cut short").arg(where, view->objectName(), heading(c), text);
          continue;
        }
        const int needs = QFontMetrics(font).horizontalAdvance(text);
        if (needs > room)
          faults << QStringLiteral("%1: %2 column %3: \"%4\" needs %5 px, has %6")
                        .arg(where, view->objectName(), heading(c), text)
                        .arg(needs)
                        .arg(room);
      }
    }
  }
  return faults;
}

// Whether a person acts on `w`: presses it, types into it or picks from it.
inline bool isControl(const QWidget* w) {
  return clickable(w) || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         w->inherits("QComboBox") || w->inherits("QAbstractSpinBox");
}

// Every enabled control under `root` that a person cannot bring into sight,
// as "<where>: <widget>: <figure>". Each control out of sight is scrolled to
// through the scroll areas around it (innermost first); it must then show at
// least a finger's 40x40 of itself (all of a smaller one), and a target met
// only by scrolling must be 40x40 as those in sight are.
inline QStringList unreachableControls(const QString& where, QWidget* root) {
  QStringList faults;
  // Scrolling lets a screen lay itself out again: a widget may go meanwhile.
  QList<QPointer<QWidget>> all;
  for (QWidget* w : root->findChildren<QWidget*>()) all << w;
  for (const QPointer<QWidget>& kept : std::as_const(all)) {
    QWidget* w = kept.data();
    if (!w || !w->isVisible() || !w->isEnabled() || !isControl(w) || w->window() != root->window() || onPaper(w))
      continue;
    // A control inside a list or a field is the view's own to scroll to; one
    // on a page slid aside is reached by its page's tab, not by scrolling.
    bool elsewhere = false;
    for (QWidget* p = w; p && p != root; p = p->parentWidget()) {
      QWidget* up = p->parentWidget();
      if (p != w && (qobject_cast<QAbstractItemView*>(p) || qobject_cast<QLineEdit*>(p))) elsewhere = true;
      if (auto* slider = qobject_cast<PageSlider*>(up); slider && slider->page(slider->currentPage()) != p) elsewhere = true;
    }
    if (elsewhere) continue;
    const QSize need(std::min(w->width(), 40), std::min(w->height(), 40));
    const auto reached = [&] {
      // A list's own frame is covered by its viewport: what shows is the viewport.
      auto* list = qobject_cast<QAbstractScrollArea*>(w);
      const QRect seen = list ? seenRect(list->viewport()) : seenRect(w);
      return seen.width() >= need.width() && seen.height() >= need.height();
    };
    if (reached()) continue;
    QList<QPointer<QScrollArea>> areas;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w))
        areas << area;
    for (const QPointer<QScrollArea>& area : std::as_const(areas)) {
      if (!kept || !area || reached()) break;
      // The whole control, not a field's cursor, which is what ensureWidgetVisible shows.
      const QPoint centre = w->mapTo(area->widget(), w->rect().center());
      area->ensureVisible(centre.x(), centre.y(), w->width() / 2 + 1, w->height() / 2 + 1);
      QCoreApplication::processEvents();
    }
    if (!kept) continue;
    if (!reached()) {
      const QRect seen = seenRect(w);
      QString name = describe(w);
      for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (!p->objectName().isEmpty()) name += QLatin1Char('<') + p->objectName();
      faults << QStringLiteral("%1: %2: out of reach (%3x%4 of %5x%6 can be brought into sight)")
                    .arg(where, name)
                    .arg(seen.width())
                    .arg(seen.height())
                    .arg(w->width())
                    .arg(w->height());
    } else if (clickable(w) && (w->width() < 40 || w->height() < 40)) {
      faults << QStringLiteral("%1: %2: target %3x%4 (scrolled to)").arg(where, describe(w)).arg(w->width()).arg(w->height());
    }
  }
  return faults;
}

// Where `w` lies in its window.
inline QRect placeOf(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

struct PlacedControl {
  QPointer<QWidget> widget;
  QRect place;
};

// Each enabled control of `root` in sight, with where it lies in its window,
// keyed by what it is and says (and its rank among its look-alikes), so a
// screen that rebuilds its widgets on a change is still compared control by
// control.
inline QHash<QString, PlacedControl> placedControls(QWidget* root) {
  QHash<QString, PlacedControl> places;
  QHash<QString, int> seen;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible() || !w->isEnabled() || !isControl(w) || w->window() != root->window()) continue;
    if (seenRect(w).isEmpty()) continue;
    QString name = describe(w);
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
      if (!p->objectName().isEmpty()) name += QLatin1Char('<') + p->objectName();
    places.insert(name + QStringLiteral(" #") + QString::number(seen[name]++), {w, placeOf(w)});
  }
  return places;
}

inline QHash<QString, QRect> controlPlaces(QWidget* root) {
  QHash<QString, QRect> places;
  const QHash<QString, PlacedControl> placed = placedControls(root);
  for (auto it = placed.cbegin(); it != placed.cend(); ++it) places.insert(it.key(), it.value().place);
  return places;
}

// Where each control of `before` lies now, as "key -> place": the same
// widget wherever it still shows (its words may have changed, "Activate"
// becoming "Active"), else the control now shown under the same key (a
// screen that drew itself again). A control gone from sight has no place.
inline QHash<QString, QRect> placesNow(const QHash<QString, PlacedControl>& before, QWidget* root) {
  QHash<QString, QRect> out;
  const QHash<QString, PlacedControl> now = placedControls(root);
  QSet<const QWidget*> still;
  for (const PlacedControl& p : now) still.insert(p.widget.data());
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    if (QWidget* w = it.value().widget.data()) {
      if (still.contains(w)) out.insert(it.key(), placeOf(w));
      continue;
    }
    if (auto found = now.constFind(it.key()); found != now.cend()) out.insert(it.key(), found.value().place);
  }
  return out;
}

// The controls shown both `before` and now under `root` that changed place
// or size, as "<control>: <before> -> <now>": what a pointer aimed at them
// would have missed.
inline QStringList movedControls(const QHash<QString, QRect>& before, QWidget* root) {
  QStringList moved;
  const QHash<QString, QRect> now = controlPlaces(root);
  const auto text = [](const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  };
  for (auto it = before.cbegin(); it != before.cend(); ++it)
    if (now.contains(it.key()) && now.value(it.key()) != it.value())
      moved << QStringLiteral("%1: %2 -> %3").arg(it.key(), text(it.value()), text(now.value(it.key())));
  moved.sort();
  return moved;
}

// The controls of `root` followed across the states a test drives it
// through (loading, empty, an error, an answer, busy): each look names the
// controls shown both at the look before and now that changed place or
// size, as "<state>: <control>: <before> -> <now>". A control that appears
// or goes is not a move; one that slides is.
class KeptPlaces {
 public:
  explicit KeptPlaces(QWidget* root) : root_(root) { placed_ = placedControls(root); }
  // Looks again once `state` is shown; every move is kept for `moved`.
  void look(const QString& state) {
    QCoreApplication::processEvents();
    if (!root_) return;
    const QHash<QString, QRect> now = placesNow(placed_, root_);
    const auto text = [](const QRect& r) {
      return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    for (auto it = placed_.cbegin(); it != placed_.cend(); ++it)
      if (now.contains(it.key()) && now.value(it.key()) != it.value().place)
        moved_ << QStringLiteral("%1: %2: %3 -> %4").arg(state, it.key(), text(it.value().place), text(now.value(it.key())));
    placed_ = placedControls(root_);
    ++looks_;
  }
  QStringList moved() const { return moved_; }
  int looks() const { return looks_; }

 private:
  QPointer<QWidget> root_;
  QHash<QString, PlacedControl> placed_;
  QStringList moved_;
  int looks_ = 0;
};

// Corners of an in-window sheet or dialog drawn black, as "<where>: <corner>":
// outside its rounded card each corner shows what lies beside it (the dimmed
// screen), never a black square.
inline QStringList blackCorners(const QString& where, const QWidget* dialog, const QImage& image) {
  QStringList faults;
  const QRect r(dialog->mapTo(dialog->window(), QPoint(0, 0)), dialog->size());
  const auto black = [](const QColor& c) { return c.red() < 16 && c.green() < 16 && c.blue() < 16; };
  struct Corner {
    const char* name;
    QPoint at, beside;
  };
  const Corner corners[] = {
      {"top left", r.topLeft() + QPoint(1, 1), r.topLeft() + QPoint(-3, 1)},
      {"top right", r.topRight() + QPoint(-1, 1), r.topRight() + QPoint(3, 1)},
      {"bottom left", r.bottomLeft() + QPoint(1, -1), r.bottomLeft() + QPoint(-3, -1)},
      {"bottom right", r.bottomRight() + QPoint(-1, -1), r.bottomRight() + QPoint(3, -1)},
  };
  for (const Corner& c : corners) {
    if (!image.rect().contains(c.at)) continue;
    const QColor at = image.pixelColor(c.at);
    const bool besideBlack = image.rect().contains(c.beside) && black(image.pixelColor(c.beside));
    if (black(at) && !besideBlack)
      faults << QStringLiteral("%1: %2 corner %3 of %4").arg(where, QString::fromLatin1(c.name), at.name(),
                                                            describe(dialog));
  }
  return faults;
}

// Calls `check(widget, text, what)` for every text a person reads or a
// screen reader speaks under `root` in sight: labels, buttons, hints, list
// headers and cells, a choice list's entries, tooltips and accessible names.
template <typename Check>
void forEachShownText(QWidget* root, Check check) {
  for (QWidget* w : root->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->window() != root->window() || onPaper(w)) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) check(w, l->text(), "label");
    if (auto* b = qobject_cast<QAbstractButton*>(w)) check(w, b->text(), "button");
    if (auto* e = qobject_cast<QLineEdit*>(w)) check(w, e->placeholderText(), "hint");
    if (auto* h = qobject_cast<QHeaderView*>(w); h && h->model())
      for (int i = 0; i < h->count(); ++i) check(w, h->model()->headerData(i, h->orientation()).toString(), "header");
    // A list's cells: the program's words in them (a mode, a placeholder) as
    // much as the labels around them.
    if (auto* v = qobject_cast<QAbstractItemView*>(w); v && v->model() && !qobject_cast<QHeaderView*>(w)) {
      const QAbstractItemModel* m = v->model();
      for (int r = 0; r < std::min(m->rowCount(v->rootIndex()), 60); ++r)
        for (int c = 0; c < m->columnCount(v->rootIndex()); ++c)
          check(w, m->index(r, c, v->rootIndex()).data().toString(), "cell");
    }
    if (auto* tabs = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < tabs->count(); ++i) check(w, tabs->tabText(i), "tab");
    // A choice list's entries are read when it opens, the chosen one always.
    if (auto* box = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < box->count(); ++i) check(w, box->itemText(i), "entry");
    check(w, w->toolTip(), "tooltip");
    check(w, w->accessibleName(), "accessible name");
  }
}

// Every text in sight under `root` that is a label of the language table
// still shown in English: what a cashier who chose another language would
// read in English.
inline QStringList englishLeft(QWidget* root) {
  QStringList left;
  forEachShownText(root, [&left](QWidget* w, const QString& text, const char* what) {
    if (text.isEmpty() || shownText(text) == text) return;
    left << QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(what), w->objectName(), text);
  });
  return left;
}

// Every text in sight under `root` that the program wrote in English and the
// language table cannot show in `language` (it is no label of the table, nor
// what the table shows for one): a screen's own words a translator never
// saw. A month calendar drawn in English counts too. `names` are the shop's
// goods and taxes that happen to read like a text of the program. Under a
// widget of a class in `joinedElsewhere` sentences joined in code are not
// looked into (their mend is under way elsewhere).
inline QStringList untranslatedLeft(QWidget* root, const QString& language, const QSet<QString>& names = {},
                                    const QStringList& joinedElsewhere = {}) {
  QStringList left;
  const ProgramTexts& program = programTexts();
  const auto under = [&](const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
      if (joinedElsewhere.contains(QString::fromLatin1(p->metaObject()->className()).section(QStringLiteral("::"), -1)))
        return true;
    return false;
  };
  forEachShownText(root, [&](QWidget* w, const QString& shown, const char* what) {
    QString text = shown.trimmed();
    // A required field's label is its words with a star after them.
    if (text.endsWith(QLatin1Char('*'))) text = text.chopped(1).trimmed();
    if (text.isEmpty() || names.contains(text) || LanguageTranslations::isTranslation(text, language) ||
        LanguageTranslations::translate(text, language) != text)
      return;
    // A sign before the words ("● Paid", "ℹ Pro Tip") is looked up without
    // it: the information sign counts as a letter of no script.
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QChar first = space > 0 ? text.at(0) : QChar();
    if (space > 0 && (!first.isLetterOrNumber() || (first.isLetter() && first.script() == QChar::Script_Common))) {
      const QString rest = text.mid(space).trimmed();
      if (LanguageTranslations::isTranslation(rest, language)) return;
      if (program.whole.contains(rest) && LanguageTranslations::translate(rest, language) == rest) {
        left << QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(what), w->objectName(), text);
        return;
      }
    }
    if (program.whole.contains(text) || program.filled.match(text).hasMatch()) {
      left << QStringLiteral("%1 %2 \"%3\"").arg(QString::fromLatin1(what), w->objectName(), text);
      return;
    }
    // A sentence the program joins in code is never a label of the table
    // as a whole: its English pieces are looked for in it, word for word.
    if (under(w)) return;
    // The shop's names inside a sentence are its data, not the program's words.
    QString scan = text;
    for (const QString& name : names) scan.replace(name, QString(name.size(), QLatin1Char(' ')));
    for (const QString& piece : program.joined) {
      if (piece.size() >= text.size() || names.contains(piece) || LanguageTranslations::isTranslation(piece, language) ||
          LanguageTranslations::translate(piece, language) != piece)
        continue;
      for (qsizetype at = scan.indexOf(piece); at >= 0; at = scan.indexOf(piece, at + 1)) {
        const auto letterAt = [&](qsizetype i) { return i >= 0 && i < scan.size() && scan.at(i).isLetter(); };
        if (letterAt(at - 1) || letterAt(at + piece.size())) continue;
        left << QStringLiteral("%1 %2 \"%3\" (joined \"%4\")")
                    .arg(QString::fromLatin1(what), w->objectName(), text, piece);
        return;
      }
    }
  });
  for (auto* calendar : root->findChildren<QCalendarWidget*>())
    if (calendar->isVisible() && calendar->locale().language() == QLocale::English)
      left << QStringLiteral("calendar %1 in English").arg(calendar->objectName());
  left.removeDuplicates();
  return left;
}

}  // namespace tallimor::test
