/*
 * Builds the item picker and turns clicks, keys and scanner input into calls on one PickerState,
 * which owns the model, the filter, the marks and the cart moves. Signals from that state, and
 * changes of the cart, come back into refresh(), which sets texts and visibility, refills the rail
 * and lays the tiles out again. Mouse and focus events arrive through eventFilter(), while a
 * second filter on the whole application watches key events for scans and for the Enter that moves
 * marked items. The floating buttons belong to no layout, so placeFloating() has to run after a
 * resize or a change of their texts.
 */
#include "features/products/screens/items_screen.h"

#include "core/platform/clock.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/image_cache.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/scan_providers.h"
#include "features/products/logic/picker_layout.h"
#include "features/products/logic/picker_state.h"
#include "features/products/providers/item_search_providers.h"
#include "features/products/providers/products_provider.h"
#include "features/products/screens/instant_add_screen.h"
#include "features/products/widgets/picker_tile_delegate.h"
#include "features/products/widgets/quantity_selector_sheet.h"
#include "features/shell/providers/navigation_providers.h"
#include "core/utils/paise.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tallimor {
namespace {

// The same purple is written as #6a1b9a in the style sheets of the selection bar and the counter
// button, so a change of colour has to be made there as well.
const QColor kPrimary(0x6a, 0x1b, 0x9a);

QString menuPrice(double price) { return activeCurrencySymbol + QLatin1Char(' ') + pickerAmount(price); }

// Hands the application's key events to the picker while the picker lives.
class KeyFilter : public QObject {
 public:
  KeyFilter(std::function<bool(QObject*, QEvent*)> handle, QObject* parent) : QObject(parent), handle_(std::move(handle)) {}
  // The handler's answer is passed on as it is: true stops the event for the whole application, so
  // the handler may return true only for a key it has really used up.
  bool eventFilter(QObject* watched, QEvent* event) override { return handle_(watched, event); }

 private:
  std::function<bool(QObject*, QEvent*)> handle_;
};

}  // namespace

ItemsScreen::ItemsScreen(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent), ref_(ref), wedge_(Clock::instance().monotonicMs()) {
  setObjectName(QStringLiteral("ItemsScreen"));
  state_ = new PickerState(ref_, this);
  // isVisible() stays true for a widget that is fully covered or clipped away, so the visible
  // region is asked as well before the picker counts as active.
  state_->setActive([this] { return isVisible() && !visibleRegion().isEmpty(); });
  state_->setOpenSheet([this](const PickerItem& item, const QString& name) { showQuantitySelector(item, name); });
  // The decision travels as an int because the header's askSession() takes one; it is cast back
  // there, so the two casts belong together.
  state_->setAskSession([this](DailyDecision q, const QString& base, std::function<void(std::optional<QString>)> answer) {
    askSession(int(q), base, std::move(answer));
  });

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  rail_ = new QListWidget(this);
  rail_->setObjectName(QStringLiteral("PickerRail"));
  rail_->setFocusPolicy(Qt::NoFocus);
  rail_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rail_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rail_->setStyleSheet(QStringLiteral("QListWidget{background:white;border:none;}"));
  connect(rail_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { onRailClicked(rail_->row(it)); });
  // Watched for its resizes alone: the letter rows share the rail's height and have to be measured
  // again when it changes.
  rail_->installEventFilter(this);
  row->addWidget(rail_);

  auto* area = new QWidget(this);
  area->setObjectName(QStringLiteral("PickerArea"));
  area->setStyleSheet(QStringLiteral("#PickerArea{background:#f5f5f5;}"));
  auto* col = new QVBoxLayout(area);
  col->setContentsMargins(0, 0, 0, 0);
  tiles_ = new QListView(area);
  tiles_->setObjectName(QStringLiteral("PickerTiles"));
  // A stop of the search's Tab chain, never taken by a click (the search keeps the keys).
  tiles_->setFocusPolicy(Qt::TabFocus);
  // The view keeps no selection of its own. The highlighted row lives in itemSelectedIndexProvider
  // and the marks in state_, so a selection here would be a second, competing truth.
  tiles_->setSelectionMode(QAbstractItemView::NoSelection);
  tiles_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The view measures one item and uses that size for all, which holds because the delegate is
  // given a single tile size for the whole list in relayout().
  tiles_->setUniformItemSizes(true);
  tiles_->setMovement(QListView::Static);
  tiles_->setResizeMode(QListView::Adjust);
  tiles_->setLayoutMode(QListView::Batched);
  tiles_->setBatchSize(200);
  tiles_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The unfocused view already has a 2 px transparent border, so taking the focus changes the
  // colour but not the viewport's size, and no new layout is set off.
  tiles_->setStyleSheet(QStringLiteral("QListView{background:transparent;border:2px solid transparent;}"
                                      "QListView:focus{border-color:#1565C0;border-radius:8px;}"));
  tiles_->setModel(state_->model());
  delegate_ = new PickerTileDelegate(*state_, tiles_);
  tiles_->setItemDelegate(delegate_);
  // Two filters on one view: mouse presses and resizes reach the viewport, focus and keys reach
  // the view itself. eventFilter() tells them apart by the watched object.
  tiles_->viewport()->installEventFilter(this);
  tiles_->installEventFilter(this);
  col->addWidget(tiles_);
  empty_ = new QLabel(area);
  empty_->setObjectName(QStringLiteral("PickerEmpty"));
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setStyleSheet(QStringLiteral("color:grey;font-size:16px;"));
  col->addWidget(empty_);
  row->addWidget(area, 1);

  // The bar and the two buttons below are children of the screen but are never added to a layout;
  // they float over the tiles where placeFloating() puts them.
  selectionBar_ = new QPushButton(this);
  selectionBar_->setObjectName(QStringLiteral("SelectionBar"));
  selectionBar_->setFocusPolicy(Qt::NoFocus);
  selectionBar_->setCursor(Qt::PointingHandCursor);
  selectionBar_->setStyleSheet(QStringLiteral(
      "QPushButton{background:#6a1b9a;color:white;font-weight:bold;border-radius:22px;padding:10px 18px;}"));
  connect(selectionBar_, &QPushButton::clicked, this, [this] { state_->moveSelectedToCart(); });

  instantAdd_ = new QToolButton(this);
  instantAdd_->setObjectName(QStringLiteral("InstantAddButton"));
  instantAdd_->setText(QStringLiteral("\u26A1"));
  nameIconButton(instantAdd_, QStringLiteral("Instant add"));
  connect(instantAdd_, &QToolButton::clicked, this, [this] { openInstantAdd(); });
  instantAdd_->setFocusPolicy(Qt::NoFocus);
  instantAdd_->setFixedSize(48, 48);
  instantAdd_->setStyleSheet(QStringLiteral(
      "QToolButton{background:#d32f2f;color:white;border-radius:14px;font-size:20px;}"
      "QToolButton:disabled{background:#e57373;}"));

  goToCounter_ = new QPushButton(QStringLiteral("\U0001F6D2  Go to Counter"), this);
  goToCounter_->setObjectName(QStringLiteral("GoToCounterButton"));
  goToCounter_->setFocusPolicy(Qt::NoFocus);
  goToCounter_->setCursor(Qt::PointingHandCursor);
  goToCounter_->setMinimumHeight(40);
  goToCounter_->setStyleSheet(QStringLiteral(
      "QPushButton{background:#6a1b9a;color:white;font-weight:bold;border-radius:14px;padding:10px 16px;}"));
  connect(goToCounter_, &QPushButton::clicked, this,
          [this] { ref_.read(bottomNavIndexProvider).setState(kCounterPage); });

  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  longPress_->setInterval(kLongPressMs);
  connect(longPress_, &QTimer::timeout, this, [this] {
    // In category mode a long press does nothing and leaves longPressFired_ false, so the release
    // still counts as a normal tap. pressed_ is a persistent index, so it turns invalid if its row
    // has gone while the button was held.
    if (!pressed_.isValid() || state_->viewMode() == ProductViewMode::category) return;
    // Set before the item is taken back, so that the release ending this press does not also tap
    // the tile and add the item again.
    longPressFired_ = true;
    if (const PickerItem* item = state_->model()->item(pressed_.row())) state_->takeBackOne(*item);
  });

  connect(state_, &PickerState::rebuilt, this, &ItemsScreen::refresh);
  connect(state_, &PickerState::repaint, this, &ItemsScreen::refresh);
  connect(state_, &PickerState::movedToCounter, this, [this](int n) {
    SnackBar::show(this, n == 1 ? QStringLiteral("Moved item to counter")
                                : QStringLiteral("Moved ") + QString::number(n) + QStringLiteral(" items to counter"),
                   SnackBar::Kind::Success, 900);
  });
  connect(state_, &PickerState::refused, this, refusalSnack(this));
  connect(state_, &PickerState::nothingMatches, this, [this](const QString& query) {
    SnackBar::show(this, shownText(QStringLiteral("Barcode not found: %1"), {query}), SnackBar::Kind::Error, 2000);
  });
  connect(state_, &PickerState::variantAdded, this, [this](const QString& name, double price) {
    SnackBar::show(this,
                   QStringLiteral("Selected ") + name + QStringLiteral(" - ") + activeCurrencySymbol + QLatin1Char(' ') +
                       moneyAmountText(price),
                   SnackBar::Kind::Success, 900);
  });
  // A picture that has loaded changes no sizes, so the viewport is repainted without a new layout.
  connect(&ImageCache::instance(), &ImageCache::ready, tiles_->viewport(), [this] { tiles_->viewport()->update(); });
  // A new grid setting changes tile sizes only. A cart change below needs the full refresh,
  // because the visibility of the counter button depends on it.
  watch(ref_, gridLayoutProvider, this, [this] { relayout(); });
  watch(ref_, cartProvider, this, [this] { refresh(); });

  keyFilter_ = new KeyFilter([this](QObject* w, QEvent* e) { return handleGlobalKeyEvent(w, e); }, this);
  qApp->installEventFilter(keyFilter_);
  refresh();
}

// The filter is a child object and would be deleted in the base class's destructor, after members
// such as wedge_ are gone. Taking it off the application first keeps key events away from a half
// destroyed screen.
ItemsScreen::~ItemsScreen() { qApp->removeEventFilter(keyFilter_); }

void ItemsScreen::openInstantAdd() {
  // The picker lives inside the home screen or the combined view; the page
  // opens on the navigator that holds them.
  Navigator* nav = nullptr;
  // Climbs the parents until one is a Navigator, for example tiles page, home screen, navigator.
  // If the top is reached without one, the button does nothing.
  for (QWidget* w = parentWidget(); w && !nav; w = w->parentWidget()) nav = qobject_cast<Navigator*>(w);
  if (!nav) return;
  ProviderContainer& ref = ref_;
  const QString category = state_->category();
  // The builder captures the container by reference and the category by copy, but not this screen,
  // so it does not depend on the picker still being there.
  nav->push([&ref, category](Navigator& n) { return new InstantAddScreen(ref, n, category); });
}

bool ItemsScreen::handleGlobalKeyEvent(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  // The application sees one key event once per widget it passes; only its first receiver counts.
  QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  // A key that a line edit ignores is sent on to its parent, and the application filter sees it
  // again each time. Without this test a scanned "8" could reach the wedge as "88".
  if (watched != first) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  BarcodeWedge::Key k;
  k.press = event->type() == QEvent::KeyPress;
  k.autoRepeat = key->isAutoRepeat();
  k.enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  for (const QChar c : key->text()) {
    // Control characters end the text: the "\r" an Enter carries gives an empty string, so the
    // wedge learns of Enter through k.enter and not through the text.
    if (!c.isPrint()) break;
    k.text += c;
  }
  // The Enter that ends a scanner's burst belongs to the scan, not to the selection.
  const auto verdict = wedge_.feed(k, Clock::instance().monotonicMs(), kNeverScanned).verdict;
  // Releases and ordinary characters have been fed to the wedge above, which needs them for its
  // timing, but only a pressed Enter that did not end a scan goes further. Returning false lets
  // the key travel on to its widget.
  if (!k.press || !k.enter || verdict == BarcodeWedge::Verdict::Scan) return false;
  // With a dialog, a popup or an in-window dialog open, Enter belongs to that and must not move
  // items behind it.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || InWindowDialog::openOver(this))
    return false;
  return state_->enterMovesSelection();
}

void ItemsScreen::refresh() {
  const ProductViewMode mode = state_->viewMode();
  const bool list = mode == ProductViewMode::list;
  const bool category = mode == ProductViewMode::category;
  const bool none = state_->shown().isEmpty();
  tiles_->setVisible(!none);
  empty_->setVisible(none);
  // Nothing to show is not always an empty catalogue: one still on its way
  // or one the back end refused says so, or a cashier looks for an item the
  // shop has.
  const auto& catalogue = ref_.read(productsProvider).state();
  // Both special texts need a catalogue without a value. If a list is already held, a reload or a
  // later error does not replace the ordinary "No items found" wording.
  if (none && !catalogue.valueOrNull() && catalogue.isLoading())
    empty_->setText(QStringLiteral("Loading..."));
  else if (none && !catalogue.valueOrNull() && catalogue.hasError())
    setShownText(empty_, QStringLiteral("The items could not be loaded: %1"), {catalogue.errorMessage()});
  else
    empty_->setText(category ? QStringLiteral("No items found in this category")
                             : QStringLiteral("No items found for this letter"));
  const int marked = state_->markedCount();
  selectionBar_->setVisible(category && marked > 0);
  selectionBar_->setText(QStringLiteral("( ") + QString::number(marked) +
                         QStringLiteral(" )   Selected  \u2022  Press Enter to Move to Counter   \u2192"));
  goToCounter_->setVisible(!counterBeside_ && state_->cartHasLines());
  const QListView::ViewMode wanted = list ? QListView::ListMode : QListView::IconMode;
  if (tiles_->viewMode() != wanted) {
    // Forgetting the last laid out size makes relayout() run in full even if the new mode happens
    // to give the same size.
    laidOut_ = QSize();
    tiles_->setViewMode(wanted);
    tiles_->setMovement(QListView::Static);
    tiles_->setResizeMode(QListView::Adjust);
    // List mode is one column running down; tiles run left to right and wrap. Both are set by
    // hand, since Qt no longer adapts them to the view mode once they have been set explicitly.
    tiles_->setWrapping(!list);
    tiles_->setFlow(list ? QListView::TopToBottom : QListView::LeftToRight);
  }
  // The rail comes before the tiles because its width, 100 or 32, decides what is left for them.
  // When the layout applies that width, the viewport's resize calls relayout() once more.
  refreshRail();
  relayout();
  tiles_->viewport()->update();
  placeFloating();
}

void ItemsScreen::setCounterBeside(bool beside) {
  counterBeside_ = beside;
  refresh();
}

void ItemsScreen::refreshRail() {
  const bool category = state_->viewMode() == ProductViewMode::category;
  QStringList entries{QStringLiteral("All")};
  if (category) {
    entries += state_->categoryNames();
  } else {
    for (char c = 'A'; c <= 'Z'; ++c) entries.append(QString(QLatin1Char(c)));
  }
  rail_->setFixedWidth(category ? 100 : 32);
  // Rows are made anew only if their number or the mode changes; otherwise the loop below restyles
  // the ones there, which keeps a refresh cheap. The "category" property records which kind of
  // rows the rail holds now, and fitLetters() relies on it.
  if (rail_->count() != entries.size() || rail_->property("category").toBool() != category) {
    rail_->clear();
    for (const QString& e : entries) rail_->addItem(category ? e.toUpper() : e);
    rail_->setProperty("category", category);
  }
  const QString chosen = category ? state_->category() : state_->letter();
  for (int i = 0; i < rail_->count(); ++i) {
    QListWidgetItem* it = rail_->item(i);
    // Covers categories that were renamed while their number stayed the same, in which case the
    // rows above were not rebuilt.
    if (category) it->setText(entries[i].toUpper());
    // "All" is the program's word, the letters and categories are not: only it is shown in the chosen language.
    if (i == 0) it->setText(category ? shownText(entries[0]).toUpper() : shownText(entries[0]));
    const bool on = entries[i].compare(chosen, Qt::CaseInsensitive) == 0;
    QFont f = it->font();
    f.setBold(true);
    f.setPixelSize(category ? 11 : (i == 0 ? 10 : 13));
    it->setFont(f);
    it->setTextAlignment(Qt::AlignCenter);
    it->setSizeHint(QSize(category ? 100 : 32, category ? 40 : letterRowHeight()));
    it->setBackground(on ? kPrimary : QColor(Qt::white));
    it->setForeground(on ? QColor(Qt::white) : QColor(Qt::black));
    // The raw entry is kept beside the text, since the text may be upper-cased or translated.
    // onRailClicked() filters by this value and never by what the row shows.
    it->setData(Qt::UserRole, entries[i]);
  }
}

int ItemsScreen::letterRowHeight() const {
  // Every letter in sight however short the window: the rows share the rail's
  // height, up to a comfortable 26 px each.
  const int rows = 27;
  // The 27 rows are "All" and the 26 letters. A rail of 540 px gives 20 px each, 900 px gives 33
  // and is held at 26, and 270 px gives 10 and is raised to 12.
  return std::clamp(rail_->contentsRect().height() / rows, 12, 26);
}

void ItemsScreen::fitLetters() {
  if (rail_->property("category").toBool()) return;
  const QSize row(32, letterRowHeight());
  // All letter rows share one size hint, so the first one speaks for the rest and an unchanged
  // height costs nothing.
  if (rail_->count() == 0 || rail_->item(0)->sizeHint() == row) return;
  for (int i = 0; i < rail_->count(); ++i) rail_->item(i)->setSizeHint(row);
}

void ItemsScreen::onRailClicked(int row) {
  QListWidgetItem* it = rail_->item(row);
  if (!it) return;
  const QString choice = it->data(Qt::UserRole).toString();
  if (state_->viewMode() == ProductViewMode::category) state_->filterByCategory(choice);
  else state_->filterByLetter(choice);
}

void ItemsScreen::relayout() {
  const int width = tiles_->viewport()->width();
  const bool list = state_->viewMode() == ProductViewMode::list;
  // In list mode a row spans the viewport less 2 px, and never less than 100 px, at the delegate's
  // fixed height.
  QSize size(qMax(100, width - 2), PickerTileDelegate::kListRowHeight);
  if (!list) {
    const GridShape shape = gridShape(width, tiles_->viewport()->height(), ref_.read(gridLayoutProvider).state());
    // Whole division rounds down so the columns fit: 803 px in 5 columns gives tiles of 160. The
    // ratio is width over height, so 0.8 makes those tiles 200 high. Under 60 px a tile is not
    // narrowed further.
    const int tileW = qMax(60, width / shape.columns);
    size = QSize(tileW, int(tileW / shape.ratio));
  }
  // An empty grid size switches QListView's grid off, so that list rows take their size from the
  // delegate.
  const QSize grid = list ? QSize() : size;
  // Ends the call when nothing changed, which is the usual case as refresh() runs at each cart
  // change. It also stops the circle in which a layout shows a scroll bar, the viewport shrinks
  // and its resize calls this method again.
  if (size == laidOut_ && tiles_->gridSize() == grid) return;
  laidOut_ = size;
  delegate_->setTileSize(size);
  tiles_->setGridSize(grid);
  tiles_->doItemsLayout();
}

void ItemsScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  relayout();
  placeFloating();
}

void ItemsScreen::placeFloating() {
  const int margin = 16;
  // Drawn at 85 % of their size, as the floating buttons of this screen are.
  int y = height() - margin - int(instantAdd_->height());
  instantAdd_->move(width() - margin - instantAdd_->width(), y);
  instantAdd_->raise();
  goToCounter_->adjustSize();
  // Stacked upwards from the bottom right corner: in a screen 600 high the 48 px instant button
  // starts at 536, and this one ends 12 px above it, at 524. adjustSize() comes first because no
  // layout sizes it.
  goToCounter_->move(width() - margin - goToCounter_->width(), y - 12 - goToCounter_->height());
  goToCounter_->raise();
  selectionBar_->adjustSize();
  selectionBar_->move((width() - selectionBar_->width()) / 2, height() - 24 - selectionBar_->height());
  selectionBar_->raise();
}

QPoint ItemsScreen::tileCentre(int row) const { return tiles_->visualRect(state_->model()->index(row)).center(); }

QPoint ItemsScreen::priceBarCentre(int row) const {
  const PickerItem* item = state_->model()->item(row);
  if (!item) return {};
  return delegate_->priceBarRect(tiles_->visualRect(state_->model()->index(row)), *item).center();
}

bool ItemsScreen::resultsKey(QEvent* event) {
  // A negative index means that nothing is highlighted yet; an index already set is kept when the
  // focus comes back.
  if (event->type() == QEvent::FocusIn) {
    // The results are entered at the first one.
    if (ref_.read(itemSelectedIndexProvider).state() < 0 && !state_->shown().isEmpty())
      ref_.read(itemSelectedIndexProvider).setState(0);
    // Not consumed, as the view needs the event itself to draw its focus border.
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const int count = int(state_->shown().size());
  auto& index = ref_.read(itemSelectedIndexProvider);
  switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Wraps at both ends. Adding count - 1 steps left without a negative remainder: with 5
      // items, Left from 0 gives (0 + 4) % 5 = 4 and Right from 4 gives 0. An index of -1 is read
      // as 0, so Right then goes to 1.
      if (count > 0) index.setState((qMax(0, index.state()) + (key->key() == Qt::Key_Right ? 1 : count - 1)) % count);
      return true;
    case Qt::Key_Up: state_->modifyHighlightedQuantity(+1); return true;
    case Qt::Key_Down: state_->modifyHighlightedQuantity(-1); return true;
    case Qt::Key_Delete: state_->deleteHighlighted(); return true;
    case Qt::Key_Return:
    // Enter is not carried out here but handed on through the trigger. The application's key
    // filter runs first, so an Enter that moved marked items never gets this far.
    case Qt::Key_Enter: ref_.read(itemSearchEnterTriggerProvider).setState(true); return true;
    default: return false;
  }
}

bool ItemsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tiles_) return resultsKey(event) || QWidget::eventFilter(watched, event);
  if (watched == rail_) {
    if (event->type() == QEvent::Resize) fitLetters();
    return QWidget::eventFilter(watched, event);
  }
  if (watched != tiles_->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() != Qt::LeftButton) break;
      pressed_ = tiles_->indexAt(m->position().toPoint());
      longPressFired_ = false;
      if (pressed_.isValid()) longPress_->start();
      // Consumed, so the view does none of its own press handling; tapping is decided wholly by
      // the release below.
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(event);
      if (m->button() != Qt::LeftButton) break;
      longPress_->stop();
      if (!longPressFired_) onRelease(m->position().toPoint(), m->modifiers());
      pressed_ = QPersistentModelIndex();
      return true;
    }
    // Qt delivers the second press of a double click as this event. pressed_ stays cleared, so the
    // release after it matches no tile and a double click counts as one tap.
    case QEvent::MouseButtonDblClick: return true;
    case QEvent::Resize: relayout(); break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void ItemsScreen::onRelease(const QPoint& pos, Qt::KeyboardModifiers mods) {
  const QModelIndex at = tiles_->indexAt(pos);
  // Press and release must meet on the same tile; sliding off before letting go cancels the tap.
  if (!at.isValid() || at != QModelIndex(pressed_)) return;
  const PickerItem* item = state_->model()->item(at.row());
  if (!item) return;
  // Alt and click does what a long press does, but in category mode too.
  if (mods & Qt::AltModifier) {
    state_->takeBackOne(*item);
    return;
  }
  const QRect bar = delegate_->priceBarRect(tiles_->visualRect(at), *item);
  if (bar.contains(pos)) {
    // The price bar offers a menu if there is a choice to make; with fewer than two variants index
    // 0 is picked directly. A tap elsewhere on the tile goes to tapTile().
    if (item->variants.size() >= 2) openVariantMenu(*item, bar);
    else state_->pickVariant(*item, 0, false);
    return;
  }
  state_->tapTile(*item);
}

void ItemsScreen::openVariantMenu(const PickerItem& item, const QRect& bar) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("VariantMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const int shown = state_->shownVariant(item);
  const QString itemName = item.name;
  for (int i = 0; i < item.variants.size(); ++i) {
    const QString& label = item.variants[i];
    const QString mark = i == shown ? QStringLiteral("\u25C9  ") : QStringLiteral("\u25CB  ");
    // A label that begins with the currency symbol is itself a price, so the price is shown once.
    // Another label, such as "Half", is followed by a tab, which QMenu uses to set the price in a
    // column at the right.
    const QString text = label.startsWith(activeCurrencySymbol)
                             ? mark + menuPrice(item.prices[i])
                             : mark + label + QStringLiteral("\t") + menuPrice(item.prices[i]);
    QAction* a = menu->addAction(text);
    QFont f = a->font();
    f.setBold(i == shown);
    a->setFont(f);
    a->setData(i);
  }
  // The item is looked up again by name: the shown list may be rebuilt while the menu is open.
  connect(menu, &QMenu::triggered, this, [this, itemName](QAction* a) {
    // The action carries just the variant's index. If the item has left the shown list meanwhile,
    // the loop finds nothing and the choice is dropped.
    for (const PickerItem* it : state_->shown()) {
      if (it->name == itemName) {
        state_->pickVariant(*it, a->data().toInt(), true);
        return;
      }
    }
  });
  // popup() returns at once, so the handler above runs after this method has ended and must not
  // use the item reference, which is why it holds a copy of the name.
  menu->popup(tiles_->viewport()->mapToGlobal(bar.topLeft()));
}

void ItemsScreen::askSession(int question, const QString& baseName,
                             std::function<void(std::optional<QString>)> answer) {
  const bool morningTaken = DailyDecision(question) == DailyDecision::AskMorningTaken;
  const QString text = morningTaken ? shownText(QStringLiteral("%1 is already added/billed for Morning section."), {baseName})
                                    : shownText(QStringLiteral("%1 is already added for Evening section."), {baseName});
  // The kit shows its text as written (a name is never read as markup): two lines, no tags.
  auto* dialog = new AppDialog(this, shownText(QStringLiteral("Daily Product: %1"), {baseName}),
                               text + QLatin1Char('\n') +
                                   shownText(morningTaken ? QStringLiteral("Do you want to add with Evening section for this client?")
                                                          : QStringLiteral("Do you want to add with Morning section for this client?")));
  dialog->setObjectName(QStringLiteral("DailySessionDialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The codes start at 10 to stay clear of QDialog's own 0 and 1. A dialog dismissed without one
  // of its buttons thus falls through to the empty answer and is not taken for a cancel.
  enum { kCancel = 10, kMorning, kEvening };
  dialog->addButton(QStringLiteral("Cancel"), kCancel);
  if (morningTaken) {
    dialog->addButton(QStringLiteral("\u2600 Add to Morning"), kMorning);
    dialog->addButton(QStringLiteral("\U0001F319 Add for Evening"), kEvening, true);
  } else {
    dialog->addButton(QStringLiteral("\U0001F319 Add to Evening"), kEvening);
    dialog->addButton(QStringLiteral("\u2600 Add for Morning"), kMorning, true);
  }
  connect(dialog, &QDialog::finished, this, [answer](int r) {
    if (r == kMorning) answer(QStringLiteral("morning"));
    else if (r == kEvening) answer(QStringLiteral("evening"));
    else if (r == kCancel) answer(QStringLiteral("cancel"));
    else answer(std::nullopt);
  });
  // open() does not wait. The answer arrives later through finished, so the callback is captured
  // by copy there.
  dialog->open();
}

void ItemsScreen::showQuantitySelector(const PickerItem& item, const QString& finalName) {
  QuantitySelectorSheet::present(ref_, this, item, finalName);
}

}  // namespace tallimor
