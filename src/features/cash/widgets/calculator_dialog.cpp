/*
 * Shows the cash calculator as a card inside a graphics view, so that the whole card can be moved
 * and scaled. Its buttons change calculatorProvider; the watch on that provider calls refresh,
 * which discards the old body, builds the selected tab from the present state and ends in
 * applyGeometry, where card, handles, scene and view are fitted to the scale. Mouse events reach
 * eventFilter first, which leaves a press to the button under it or starts a drag.
 * installCalculatorOverlay creates and removes the dialog as calculatorVisibilityProvider changes,
 * so closing means setting that state.
 */
#include "features/cash/widgets/calculator_dialog.h"

#include "core/platform/clock.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_watch.h"
#include "core/utils/json_text.h"
#include "core/widgets/app_button.h"
#include "core/widgets/card.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/snack_bar.h"
#include "features/cash/logic/calculator_engine.h"
#include "features/shell/providers/navigation_providers.h"

#include <QFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace tallimor {

namespace {

const QString kRed = QStringLiteral("#E53935");
const QString kBlue = QStringLiteral("#1E88E5");
const QString kGreen = QStringLiteral("#43A047");
const QString kKeyGrey = QStringLiteral("#EEEEEE");
const QString kInk = QStringLiteral("#212121");
const QString kMuted = QStringLiteral("#757575");

const QString kDivide = QString::fromUtf8("\u00F7");
const QString kBackspace = QString::fromUtf8("\u232B");

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
  return line;
}

QLabel* label(const QString& text, const QString& style = {}) {
  auto* l = new QLabel(text);
  if (!style.isEmpty()) l->setStyleSheet(style);
  return l;
}

QString filledButtonStyle(const QString& background, const QString& text) {
  return QStringLiteral(
             "QPushButton { background: %1; color: %2; border: none; border-radius: 8px; padding: 8px; "
             "font-weight: 600; } QPushButton:disabled { background: #BDBDBD; color: #F5F5F5; }")
      .arg(background, text);
}

// A round button with one sign in it, for the counts of the cash counter.
QToolButton* roundSign(const QString& sign, const QString& color, const QString& name) {
  auto* b = new QToolButton;
  b->setObjectName(name);
  b->setText(sign);
  // The radius of 13 in the style is half of this size, which is what makes the button a circle;
  // change both together.
  b->setFixedSize(26, 26);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 2px solid %1; border-radius: 13px; "
                                  "font-weight: 700; background: white; }")
                       .arg(color));
  return b;
}

// A vertical list that scrolls inside the tab's fixed height; `rows` receives its layout.
QScrollArea* scrollingList(QVBoxLayout*& rows) {
  // The caller fills the list through `rows`, also after this function has returned. The scroll
  // area owns the list widget and with it the layout.
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 4, 0);
  scroll->setWidget(list);
  return scroll;
}

QIcon cartIcon() {
  QPixmap pixmap(18, 18);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1.6));
  p.drawPolyline(QPolygonF{QPointF(1, 3), QPointF(4, 3), QPointF(6, 12), QPointF(15, 12), QPointF(17, 5),
                           QPointF(5, 5)});
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(7, 15.5), 1.5, 1.5);
  p.drawEllipse(QPointF(14, 15.5), 1.5, 1.5);
  return QIcon(pixmap);
}

// Wraps chips over as many rows as the width needs.
QWidget* wrapped(const QList<QWidget*>& items, int width) {
  // Fills a row from left to right and opens a new one when the next item would pass `width`. With
  // a width of 400 and items of 150, the first leaves 156 used, the second ends at 306 and leaves
  // 312, and the third would end at 462, so it begins the second row.
  auto* box = new QWidget;
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(6);
  QHBoxLayout* row = nullptr;
  int used = 0;
  for (QWidget* item : items) {
    const int w = item->sizeHint().width();
    // The test for a missing row makes the first item open one even if it is wider than `width` by
    // itself; such an item gets a row of its own instead of being dropped.
    if (!row || used + w > width) {
      row = new QHBoxLayout;
      row->setSpacing(6);
      rows->addLayout(row);
      used = 0;
    }
    row->addWidget(item);
    used += w + 6;
  }
  // Added last, so that the items of each row stay together on the left. The cast holds because
  // nothing but QHBoxLayouts is put into `rows` above.
  for (int i = 0; i < rows->count(); ++i) static_cast<QHBoxLayout*>(rows->itemAt(i)->layout())->addStretch();
  return box;
}

// The history's total: a decimal number with at least one decimal (1500 reads 1500.0).
QString totalWithDecimal(double total) {
  // Fixed notation: 100000 must never read "1e+05".
  QString text = QString::number(total, 'f', QLocale::FloatingPointShortest);
  // 1500 comes out of the conversion as "1500" and gets its ".0" here, while 12.5 already has a
  // point. Infinity and not-a-number are words, to which no decimal is added.
  if (std::isfinite(total) && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

// Reads a face value or a count that may be stored as a number or as a text: 5 and "5" both give
// 5. Fractions such as 2.5, unreadable texts, null and other types give 0, so one odd value turns
// its line's amount into 0 without stopping the list.
qint64 wholeOf(const QJsonValue& value) {
  if (value.isDouble()) {
    const double d = value.toDouble();
    // Below 9.0e15 a double still holds each whole number exactly and the cast cannot overflow.
    // Not-a-number fails the first comparison and gives 0 too.
    return d == std::floor(d) && std::fabs(d) < 9.0e15 ? static_cast<qint64>(d) : 0;
  }
  bool ok = false;
  const qint64 n = value.toString().toLongLong(&ok);
  return ok ? n : 0;
}

}  // namespace

CalculatorDialog::CalculatorDialog(ProviderContainer& ref, QWidget* parent) : QGraphicsView(parent), ref_(ref) {
  setObjectName(QStringLiteral("CalculatorDialog"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setStyleSheet(QStringLiteral("QGraphicsView#CalculatorDialog { background: transparent; }"));
  setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  setScene(new QGraphicsScene(this));

  // Created without a parent because a scene accepts only top-level widgets. The proxy made
  // further down takes the card over and deletes it together with the scene.
  auto* card = new Card;
  card->setFixedWidth(kWidth);
  panel_ = card;
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(12, 10, 12, 12);
  column->setSpacing(8);

  auto* header = new QHBoxLayout;
  header->setSpacing(4);
  const QStringList names{QStringLiteral("Standard"), QStringLiteral("Cost"), QStringLiteral("History")};
  for (int i = 0; i < names.size(); ++i) {
    auto* tab = new ChoiceChip(names[i]);
    tab->setProperty("tab", i);
    connect(tab, &QPushButton::clicked, this, [this, i] {
      ref_.read(calculatorProvider).setSelectedTab(i);
      refresh();  // a click on the selected tab must leave it checked
    });
    header->addWidget(tab, 1);
    tabs_ << tab;
  }
  auto* close = new QToolButton;
  close->setObjectName(QStringLiteral("calculatorClose"));
  close->setText(QString::fromUtf8("\u2715"));
  close->setAutoRaise(true);
  close->setCursor(Qt::PointingHandCursor);
  // Only the shared state is changed; the overlay function at the end reacts to it and takes the
  // dialog away.
  connect(close, &QToolButton::clicked, this, [this] { ref_.read(calculatorVisibilityProvider).setState(false); });
  header->addWidget(close);
  column->addLayout(header);

  bodyHolder_ = new QVBoxLayout;
  bodyHolder_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(bodyHolder_);

  // The handles are children of the card but not in its layout, so they lie over the content and
  // placeHandles has to position them. Their order in handles_ is the corner order, on which
  // placeHandles and eventFilter both rely.
  for (int i = 0; i < 4; ++i) {
    auto* handle = new QLabel(QString::fromUtf8(i % 2 == 0 ? "\u25E4" : "\u25E5"), card);
    if (i >= 2) handle->setText(QString::fromUtf8(i == 2 ? "\u25E2" : "\u25E3"));
    handle->setObjectName(QStringLiteral("scaleHandle"));
    handle->setProperty("corner", i);  // top-left, top-right, bottom-right, bottom-left
    handle->setFixedSize(kHandleSize, kHandleSize);
    handle->setAlignment((i == 0   ? Qt::AlignLeft | Qt::AlignTop
                          : i == 1 ? Qt::AlignRight | Qt::AlignTop
                          : i == 2 ? Qt::AlignRight | Qt::AlignBottom
                                   : Qt::AlignLeft | Qt::AlignBottom));
    handle->setStyleSheet(QStringLiteral("color: #BDBDBD; font-size: 9px; background: transparent; padding: 2px;"));
    // Lets childAt in eventFilter look through the handle to the button below it; otherwise the
    // handle would be found and the button would lose its press.
    handle->setAttribute(Qt::WA_TransparentForMouseEvents);
    handles_ << handle;
  }

  proxy_ = scene()->addWidget(card);
  // A graphics view gets its mouse events through the viewport, so the filter has to sit there to
  // see them before they are passed on to the card.
  viewport()->installEventFilter(this);
  viewport()->setAutoFillBackground(false);

  watch(ref_, calculatorProvider, this, [this] { refresh(); });
  watch(ref_, generalSettingsProvider, this, [this] { refresh(); });
  watch(ref_, shopProfileProvider, this, [this] { refresh(); });
  refresh();
  move(position_);
}

CalculatorDialog::~CalculatorDialog() = default;

// Replaces the whole body with a new one for the selected tab. Whatever is kept only in body
// widgets, such as a scroll position or an opened history entry, starts afresh, so lasting state
// belongs in the engine or in members of this class.
void CalculatorDialog::refresh() {
  CalculatorEngine& engine = ref_.read(calculatorProvider);
  const QString symbol =
      calculatorCurrencySymbol(ref_.read(generalSettingsProvider).state().currency, activeCurrencySymbol);
  const auto& profile = ref_.read(shopProfileProvider).state();
  // Until the shop profile has data there is no country code, and the choice is made with the
  // currency symbol alone. The watch on the profile refreshes the dialog once it changes.
  const QString country = calculatorCountryCode(
      profile.hasData() ? std::optional<QString>(profile.value().countryCode) : std::nullopt, symbol);

  const int tab = engine.selectedTab();
  for (auto* t : tabs_) t->setChecked(t->property("tab").toInt() == tab);
  // The history is watched only from the first time its tab is opened. The flag keeps later
  // refreshes from adding another watch, each of which would rebuild the body once more per
  // change.
  if (tab == CalculatorEngine::History && !watchingHistory_) {
    watchingHistory_ = true;
    watch(ref_, cashCountsProvider, this, [this] {
      // The watch stays on after the user leaves the tab, so a change in the history must not
      // rebuild a page that does not show it.
      if (ref_.read(calculatorProvider).selectedTab() == CalculatorEngine::History) refresh();
    });
  }

  QWidget* next = tab == CalculatorEngine::Standard ? buildStandard(symbol)
                   : tab == CalculatorEngine::Cost  ? buildCostCalculator(country, symbol)
                                                    : buildHistoryTab(symbol);
  if (body_) {
    // The old body may hold the button whose click got us here: take it out of
    // the tree now and let it finish its signal before it goes.
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
  }
  body_ = next;
  bodyHolder_->addWidget(body_);
  body_->show();  // at once, not when the layout's queued show arrives
  // Comes after show(), because a layout leaves hidden widgets out of its size hint and the card
  // would be measured without its new body.
  applyGeometry();
}

// Fits everything to the present content and scale: the card in its own unscaled size, then the
// proxy's scale, then scene and view. Run it after a change of either, as refresh and the corner
// drag do.
void CalculatorDialog::applyGeometry() {
  // Makes the layout take in added or removed widgets now; the size hint read next would otherwise
  // still describe the old content.
  panel_->layout()->activate();
  panel_->resize(kWidth, panel_->layout()->sizeHint().height());
  placeHandles();
  proxy_->setScale(scale_);
  // Rounded up, so that no part of a pixel is cut off at the right or lower edge: a card 301 wide
  // at scale 1.5 needs 451.5 and gets 452.
  const QSize scaled(static_cast<int>(std::ceil(panel_->width() * scale_)),
                     static_cast<int>(std::ceil(panel_->height() * scale_)));
  // Scene and view get the same size, with the scene starting at 0,0, so the view has nothing to
  // scroll and the card fills it.
  scene()->setSceneRect(0, 0, scaled.width(), scaled.height());
  resize(scaled);
  move(position_);
}

void CalculatorDialog::placeHandles() {
  const int w = panel_->width();
  const int h = panel_->height();
  // In card coordinates before scaling, and in the same order as handles_: clockwise from the top
  // left.
  const QPoint corners[] = {{0, 0}, {w - kHandleSize, 0}, {w - kHandleSize, h - kHandleSize}, {0, h - kHandleSize}};
  for (int i = 0; i < handles_.size(); ++i) {
    handles_[i]->move(corners[i]);
    // A body added later lies above older children of the card, so the handles are lifted again
    // each time to remain visible.
    handles_[i]->raise();
  }
}

// Goes from the card's unscaled coordinates through the proxy's scale into viewport pixels, the
// opposite way to the mapping in eventFilter.
QPoint CalculatorDialog::toViewport(const QPointF& panelPoint) const {
  return mapFromScene(proxy_->mapToScene(panelPoint));
}

// The label is both the text on the key and the command passed to the engine's press, so changing
// a caption here also changes what the engine receives. It is captured by value, since the click
// comes long after the reference has ended.
QPushButton* CalculatorDialog::buildButton(const QString& label, const QString& color, const QString& textColor,
                                           bool isWide) {
  auto* b = new QPushButton(label);
  b->setObjectName(QStringLiteral("key"));
  b->setProperty("wide", isWide);
  b->setMinimumHeight(44);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; "
                                  "font-size: 18px; font-weight: 600; }")
                       .arg(color, textColor));
  connect(b, &QPushButton::clicked, this, [this, label] { ref_.read(calculatorProvider).press(label); });
  return b;
}

QWidget* CalculatorDialog::buildStandard(const QString& symbol) {
  CalculatorEngine& engine = ref_.read(calculatorProvider);
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* display = new QFrame;
  display->setObjectName(QStringLiteral("calculatorDisplayBox"));
  display->setStyleSheet(QStringLiteral("QFrame#calculatorDisplayBox { background: #F5F5F5; border-radius: 8px; }"));
  auto* lines = new QVBoxLayout(display);
  lines->setContentsMargins(10, 6, 10, 6);
  lines->setSpacing(2);
  // The history and the pending sum have their room from the start: the
  // first "=" must not push the keys from under the finger.
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("calculatorHistoryScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* history = label(engine.history().join(QLatin1Char('\n')), QStringLiteral("color: #9E9E9E; font-size: 11px;"));
  history->setObjectName(QStringLiteral("calculatorHistory"));
  history->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  scroll->setWidget(history);
  // Measured on a copy of the font with the style's 11 pixels set by hand, because the label's own
  // font need not carry the style sheet's size yet. The area gets the height of two lines,
  // whatever the number of entries.
  QFont small = history->font();
  small.setPixelSize(11);
  scroll->setFixedHeight(2 * QFontMetrics(small).lineSpacing() + 2);
  // Starts at the newest line, however often the range changes while laid out.
  QScrollBar* bar = scroll->verticalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int max) { bar->setValue(max); });
  lines->addWidget(scroll);
  // An operand and its operator, "12 +" for example, are shown only while an operator is set and
  // startNewEntry is false. In other cases the label is empty but still there, with its fixed
  // height.
  const bool pendingShown = !engine.pendingOperator().isEmpty() && !engine.startNewEntry();
  auto* pending = label(pendingShown ? engine.storedOperand() + QLatin1Char(' ') + engine.pendingOperator() : QString(),
                        QStringLiteral("color: #9E9E9E; font-size: 14px;"));
  pending->setObjectName(QStringLiteral("calculatorPending"));
  pending->setAlignment(Qt::AlignRight);
  QFont middle = pending->font();
  middle.setPixelSize(14);
  pending->setFixedHeight(QFontMetrics(middle).lineSpacing() + 2);
  lines->addWidget(pending);
  auto* shown = new QLabel;
  shown->setObjectName(QStringLiteral("calculatorDisplay"));
  QFont big = shown->font();
  big.setPointSize(32);
  big.setBold(true);
  shown->setFont(big);
  shown->setStyleSheet(QStringLiteral("color: %1;").arg(kInk));
  shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The width left for the digits: 24 for the card's side margins of 12 each and 20 for the
  // display's of 10 each. A longer number ends in an ellipsis, and the tooltip holds it in full.
  shown->setText(QFontMetrics(big).elidedText(engine.display(), Qt::ElideRight, kWidth - 24 - 20));
  shown->setToolTip(engine.display());
  lines->addWidget(shown);
  column->addWidget(display);

  struct Key {
    const char* label;
    int kind;  // 0 digit, 1 operator, 2 clear
  };
  // The kind decides only the colours. What a key does depends on its text, which buildButton
  // hands to the engine.
  const QList<QList<Key>> rows{
      {{"C", 2}, {"\u232B", 0}, {"\u00F7", 1}},
      {{"7", 0}, {"8", 0}, {"9", 0}, {"x", 1}},
      {{"4", 0}, {"5", 0}, {"6", 0}, {"-", 1}},
      {{"1", 0}, {"2", 0}, {"3", 0}, {"+", 1}},
      {{"0", 0}, {".", 0}, {"=", 1}},
  };
  auto* keypad = new QVBoxLayout;
  keypad->setSpacing(6);
  for (const auto& row : rows) {
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    for (const Key& key : row) {
      const QString text = QString::fromUtf8(key.label);
      const bool wide = text == QStringLiteral("0");
      QPushButton* b = key.kind == 2   ? buildButton(text, kRed, QStringLiteral("white"), wide)
                       : key.kind == 1 ? buildButton(text, kBlue, QStringLiteral("white"), wide)
                                       : buildButton(text, kKeyGrey, kInk, wide);
      // The double share of "0" makes the last row 2 + 1 + 1 = 4 parts, like the rows of four
      // above it, so that its keys line up with theirs. The first row has three equal keys.
      line->addWidget(b, wide ? 2 : 1);
    }
    keypad->addLayout(line);
  }
  column->addLayout(keypad);

  auto* add = new QPushButton(cartIcon(), QStringLiteral("Add Item"));
  add->setObjectName(QStringLiteral("addItem"));
  add->setStyleSheet(filledButtonStyle(kGreen, QStringLiteral("white")));
  add->setCursor(Qt::PointingHandCursor);
  connect(add, &QPushButton::clicked, this, [this] { ref_.read(calculatorProvider).addItem(); });
  column->addWidget(add);

  // The box exists only while there are saved items, so the card grows with the first one and
  // shrinks when the last is removed; applyGeometry at the end of refresh follows that.
  if (!engine.savedItems().isEmpty()) {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("addedItems"));
    box->setStyleSheet(QStringLiteral("QFrame#addedItems { background: #FAFAFA; border: 1px solid #E0E0E0; "
                                      "border-radius: 8px; }"));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(8, 6, 8, 6);
    inner->addWidget(label(QStringLiteral("Added Items:"), QStringLiteral("font-weight: 600;")));
    QList<QWidget*> chips;
    for (int i = 0; i < engine.savedItems().size(); ++i) {
      auto* chip = new QFrame;
      chip->setObjectName(QStringLiteral("itemChip"));
      chip->setStyleSheet(QStringLiteral("QFrame#itemChip { background: #E8F5E9; border-radius: 12px; }"));
      auto* chipRow = new QHBoxLayout(chip);
      chipRow->setContentsMargins(10, 2, 4, 2);
      chipRow->setSpacing(2);
      auto* amount = label(symbol + CalculatorEngine::formatMoney(engine.savedItems().at(i)));
      amount->setObjectName(QStringLiteral("itemAmount"));
      chipRow->addWidget(amount);
      auto* remove = new QToolButton;
      remove->setObjectName(QStringLiteral("removeItem"));
      remove->setText(QString::fromUtf8("\u2715"));
      remove->setAutoRaise(true);
      // The index is valid only for this build of the list. After a removal the later items move
      // up by one, and the rebuild that follows a change of the engine gives the new chips their
      // new indexes.
      connect(remove, &QToolButton::clicked, this, [this, i] { ref_.read(calculatorProvider).removeItem(i); });
      chipRow->addWidget(remove);
      chips << chip;
    }
    // 40 is what the margins take from the card's width: 12 + 12 for the card and 8 + 8 for this
    // box.
    inner->addWidget(wrapped(chips, kWidth - 40));
    inner->addWidget(divider());
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(label(QStringLiteral("Total:"), QStringLiteral("font-weight: 600;")));
    totalRow->addStretch();
    auto* total = label(symbol + CalculatorEngine::formatMoney(engine.savedItemsTotal()),
                        QStringLiteral("font-weight: 700;"));
    total->setObjectName(QStringLiteral("itemsTotal"));
    totalRow->addWidget(total);
    inner->addLayout(totalRow);
    column->addWidget(box);
  }
  return page;
}

QWidget* CalculatorDialog::buildCurrencyIcon(int faceValue, const QString& countryCode, const QString& symbol) {
  const bool us = usesUsCurrencyStyle(countryCode, symbol);
  // Coins get a square field and notes an oblong one. Whether a face counts as a coin depends on
  // the currency style too, not on the value alone.
  const QSize box = isCoin(faceValue, us) ? QSize(32, 32) : QSize(48, 28);
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("faceImage"));
  icon->setFixedSize(box);
  icon->setAlignment(Qt::AlignCenter);
  const QPixmap picture(QStringLiteral(":/") + currencyAssetName(faceValue, us));
  // A picture is scaled to fit inside the field with its proportions kept, so it may fill only one
  // direction; the label centres it in the other.
  if (!picture.isNull()) {
    icon->setPixmap(picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return icon;
  }
  // No picture ships for this face: a framed box with its value stands in.
  icon->setText(symbol + QString::number(faceValue));
  icon->setStyleSheet(us ? QStringLiteral("background: #E8F5E9; color: #2E7D32; border: 1px solid #66BB6A; "
                                          "border-radius: 4px; font-size: 9px; font-weight: 700;")
                         : QStringLiteral("background: #F5F5F5; color: #616161; border: 1px solid #BDBDBD; "
                                          "border-radius: 4px; font-size: 9px; font-weight: 700;"));
  return icon;
}

QWidget* CalculatorDialog::buildCostCalculator(const QString& countryCode, const QString& symbol) {
  CalculatorEngine& engine = ref_.read(calculatorProvider);
  const QList<int> faces = denominationsForCountry(countryCode, symbol);
  auto* page = new QWidget;
  // The tab has a fixed height and only the list of faces scrolls, so the total and the two
  // buttons stay in view however many faces a country has.
  page->setFixedHeight(kTabHeight);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  QVBoxLayout* rows = nullptr;
  QScrollArea* scroll = scrollingList(rows);
  rows->setSpacing(4);
  for (int face : faces) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("face_%1").arg(face));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(6);
    line->addWidget(buildCurrencyIcon(face, countryCode, symbol));
    line->addWidget(label(QStringLiteral("x"), QStringLiteral("color: %1;").arg(kMuted)));
    auto* minus = roundSign(QString::fromUtf8("\u2212"), kRed, QStringLiteral("remove"));
    connect(minus, &QToolButton::clicked, this, [this, face] { ref_.read(calculatorProvider).decrement(face); });
    line->addWidget(minus);
    auto* count = label(QString::number(engine.count(face)), QStringLiteral("font-weight: 700;"));
    count->setObjectName(QStringLiteral("count"));
    count->setMinimumWidth(24);
    count->setAlignment(Qt::AlignCenter);
    line->addWidget(count);
    auto* plus = roundSign(QStringLiteral("+"), kGreen, QStringLiteral("add"));
    connect(plus, &QToolButton::clicked, this, [this, face] { ref_.read(calculatorProvider).increment(face); });
    line->addWidget(plus);
    line->addStretch();
    // Face value times count, so 3 pieces of 500 read 1500.
    auto* amount = label(symbol + QString::number(engine.count(face) * face), QStringLiteral("font-weight: 600;"));
    amount->setObjectName(QStringLiteral("amount"));
    line->addWidget(amount);
    rows->addWidget(row);
  }
  rows->addStretch();
  column->addWidget(scroll, 1);
  column->addWidget(divider());

  // Summed over the faces shown on this page, the same list that goes to "Clear All" and "Save
  // Count", so that the total, the rows and the saved count agree.
  const qint64 total = engine.grandTotal(faces);
  auto* totalRow = new QHBoxLayout;
  totalRow->addWidget(label(QStringLiteral("Grand Total:"), QStringLiteral("font-weight: 600; font-size: 15px;")));
  totalRow->addStretch();
  auto* grand = label(symbol + QString::number(total),
                      QStringLiteral("color: %1; font-weight: 700; font-size: 22px;").arg(kBlue));
  grand->setObjectName(QStringLiteral("grandTotal"));
  totalRow->addWidget(grand);
  column->addLayout(totalRow);

  auto* buttons = new QHBoxLayout;
  auto* clear = new AppButton(QStringLiteral("Clear All"));
  clear->setObjectName(QStringLiteral("clearAll"));
  clear->setStyleSheet(filledButtonStyle(kRed, QStringLiteral("white")));
  connect(clear, &QPushButton::clicked, this, [this, faces] { ref_.read(calculatorProvider).clearCounts(faces); });
  auto* save = new AppButton(QStringLiteral("Save Count"));
  save->setObjectName(QStringLiteral("saveCount"));
  save->setStyleSheet(filledButtonStyle(kGreen, QStringLiteral("white")));
  // The page is rebuilt during a save, so the busy look is taken from the member each time instead
  // of being set once on a button.
  save->setBusy(saving_);
  save->setEnabled(total > 0 && !saving_);
  // The total is the one from when the page was built, while the counts are read at the click.
  // They belong together because a change in the engine rebuilds the page with a new total; a
  // change that did not notify would break this.
  connect(save, &QPushButton::clicked, this, [this, faces, total] {
    if (saving_ || total <= 0) return;
    CashCounts counts;
    // Keeps the order of the rows and passes faces with a count of 0 along as well.
    for (int face : faces) counts.append({face, ref_.read(calculatorProvider).count(face)});
    saveCount(std::move(counts), total);
  });
  buttons->addWidget(clear, 1);
  buttons->addWidget(save, 1);
  column->addLayout(buttons);
  return page;
}

// Sends the count and shows the result. This is a coroutine that can be suspended for as long as
// the request takes, so the counts are taken by value and the dialog may be gone by the time it
// goes on.
QCoro::Task<void> CalculatorDialog::saveCount(CashCounts counts, qint64 total) {
  QPointer<CalculatorDialog> self(this);
  saving_ = true;
  // saving_ is a plain member that no watch follows, so the page is rebuilt by hand to show the
  // button as busy and disabled before the wait begins.
  refresh();
  // Holding a share of the notifier keeps it alive through the wait, even if the dialog is closed
  // meanwhile.
  std::shared_ptr<CashCountsNotifier> store = ref_.readShared(cashCountsProvider);
  const bool saved = co_await store->saveCount(Clock::instance().now(), std::move(counts), static_cast<double>(total));
  // After this wait no member may be touched before the check, since closing the calculator
  // deletes the dialog while the request is still running.
  if (!self) co_return;
  saving_ = false;
  // True also covers a count that was only queued for later delivery. On false the tab and the
  // entered counts stay as they are, so the user can press the button again.
  if (saved) {
    SnackBar::show(this, QStringLiteral("Cash count saved successfully!"), SnackBar::Kind::Success, 4000);
    ref_.read(calculatorProvider).setSelectedTab(CalculatorEngine::History);
  }
  // Needed after a failure as well, when the tab does not change: it gives the button its normal
  // look back.
  refresh();
}

// Shows one of four things: a busy bar, an error, a note that there is nothing, or the list.
// Loading and error are dealt with first, so the value is read only when neither applies.
QWidget* CalculatorDialog::buildHistoryTab(const QString& symbol) {
  auto* page = new QWidget;
  page->setFixedHeight(kTabHeight);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  const auto& state = ref_.read(cashCountsProvider).state();
  // Hands back the page itself, so that each of the three short cases can end in a single return.
  auto centred = [&](QWidget* w) {
    column->addStretch();
    column->addWidget(w, 0, Qt::AlignCenter);
    column->addStretch();
    return page;
  };
  if (state.isLoading()) {
    auto* busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("historyLoading"));
    // An empty range turns the bar into a moving one without a percentage, as there is no progress
    // to measure.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(120);
    return centred(busy);
  }
  if (state.hasError()) {
    auto* l = label(QStringLiteral("Error loading history"), QStringLiteral("color: %1;").arg(kMuted));
    l->setObjectName(QStringLiteral("historyMessage"));
    return centred(l);
  }
  if (state.value().isEmpty()) {
    auto* l = label(QStringLiteral("No counting history found."), QStringLiteral("color: %1;").arg(kMuted));
    l->setObjectName(QStringLiteral("historyMessage"));
    return centred(l);
  }
  QVBoxLayout* entries = nullptr;
  QScrollArea* scroll = scrollingList(entries);
  entries->setSpacing(0);
  bool first = true;
  for (const CashCountRecord& record : state.value()) {
    if (!first) entries->addWidget(divider());
    first = false;
    auto* entry = new QWidget;
    entry->setObjectName(QStringLiteral("historyEntry"));
    auto* entryColumn = new QVBoxLayout(entry);
    entryColumn->setContentsMargins(0, 4, 0, 4);
    auto* title = new QPushButton;
    title->setObjectName(QStringLiteral("historyTitle"));
    title->setFlat(true);
    title->setCheckable(true);
    title->setCursor(Qt::PointingHandCursor);
    title->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 6px; } "
                                        "QPushButton:checked, QPushButton:hover { background: #F5F5F5; }"));
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(4, 0, 4, 0);
    auto* date = label(record.date, QStringLiteral("font-weight: 600; color: %1;").arg(kInk));
    date->setObjectName(QStringLiteral("historyDate"));
    titleRow->addWidget(date);
    titleRow->addStretch();
    auto* total = label(symbol + totalWithDecimal(record.totalAmount),
                        QStringLiteral("color: %1; font-weight: 700;").arg(kBlue));
    total->setObjectName(QStringLiteral("historyTotal"));
    titleRow->addWidget(total);
    // A push button takes its size from its own text, which is empty here, and not from the layout
    // placed on it. Without this height the date and the total could be squeezed.
    title->setMinimumHeight(34);
    entryColumn->addWidget(title);

    auto* details = new QWidget;
    details->setObjectName(QStringLiteral("historyDetails"));
    auto* detailRows = new QVBoxLayout(details);
    detailRows->setContentsMargins(12, 0, 4, 4);
    for (const auto& [face, count] : record.denominations) {
      auto* row = new QHBoxLayout;
      auto* left = label(symbol + face + QStringLiteral(" x ") + jsonValueText(count),
                         QStringLiteral("color: %1;").arg(kMuted));
      left->setObjectName(QStringLiteral("denominationLine"));
      row->addWidget(left);
      row->addStretch();
      // The face is a text and the count may be a number or a text, so both go through wholeOf:
      // "500" and 3 give 1500. If either cannot be read as a whole number the amount is 0, while
      // the line on the left still shows the stored values.
      auto* right = label(symbol + QString::number(wholeOf(QJsonValue(face)) * wholeOf(count)));
      right->setObjectName(QStringLiteral("denominationAmount"));
      row->addWidget(right);
      detailRows->addLayout(row);
    }
    details->setVisible(false);
    // Opening an entry lengthens the list inside the scroll area; the page has a fixed height, so
    // the card itself does not grow.
    connect(title, &QPushButton::toggled, this, [this, details](bool open) {
      details->setVisible(open);
      applyGeometry();
    });
    entryColumn->addWidget(details);
    entries->addWidget(entry);
  }
  entries->addStretch();
  column->addWidget(scroll);
  return page;
}

// Returning true ends the event here, false lets it go on to the view and so to the widgets on the
// card. A drag begins with a left press, goes on with each move and ends with a release.
bool CalculatorDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched != viewport()) return QGraphicsView::eventFilter(watched, event);
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return QGraphicsView::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
    // Brings the pointer from viewport pixels back to the card's unscaled coordinates, in which
    // childAt and the handles' geometry are given, so that the tests below hold at every scale.
    const QPoint local = proxy_->mapFromScene(mapToScene(mouse->position().toPoint())).toPoint();
    // Keys, tabs, chips, the close button and scroll bars keep their press,
    // even where a corner handle lies over them; the rest of a handle scales
    // the card and the rest of the card moves it.
    for (QWidget* w = panel_->childAt(local); w && w != panel_; w = w->parentWidget()) {
      // The walk up through the parents matters for presses on something inside a button, such as
      // the date label on a history title.
      if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QScrollBar*>(w)) return false;
    }
    const Drag corners[] = {Drag::TopLeft, Drag::TopRight, Drag::BottomRight, Drag::BottomLeft};
    // Moving is what a press does unless it lies in one of the corners, which the loop then puts
    // in its place.
    drag_ = Drag::Move;
    for (int i = 0; i < handles_.size(); ++i) {
      if (handles_[i]->geometry().contains(local)) drag_ = corners[i];
    }
    // Global positions are used because the view itself moves or changes size under the pointer
    // during a drag, and positions relative to it would shift along.
    lastGlobal_ = mouse->globalPosition();
    return true;
  }
  // Without a drag, moves and releases belong to the widgets on the card, for instance to a button
  // that was pressed.
  if (drag_ == Drag::None) return false;
  if (type == QEvent::MouseButtonRelease) {
    drag_ = Drag::None;
    return true;
  }
  const QPointF delta = mouse->globalPosition() - lastGlobal_;
  // Stored at every step, so each delta covers only the way since the last event and is not added
  // twice.
  lastGlobal_ = mouse->globalPosition();
  const double dx = delta.x();
  const double dy = delta.y();
  switch (drag_) {
    case Drag::Move:
      position_ += QPoint(qRound(dx), qRound(dy));
      move(position_);
      return true;
    // The signs are set so that pulling a corner outwards enlarges the card. At the bottom right,
    // 20 to the right and 10 down give 30 * 0.005, so a scale of 1.0 becomes 1.15; at the top left
    // the same comes from 20 to the left and 10 up.
    case Drag::TopLeft: scale_ += (-dx - dy) * 0.005; break;
    case Drag::TopRight: scale_ += (dx - dy) * 0.005; break;
    case Drag::BottomRight: scale_ += (dx + dy) * 0.005; break;
    case Drag::BottomLeft: scale_ += (-dx + dy) * 0.005; break;
    case Drag::None: break;
  }
  // Keeps a long pull inwards from bringing the scale to zero or below. position_ is not changed
  // by scaling, so the card's top left corner stays in place whichever handle is used.
  scale_ = std::clamp(scale_, kMinScale, kMaxScale);
  applyGeometry();
  return true;
}

// Ties the dialog's existence to the visibility state: it is made when the state turns true and
// deleted when it turns false, so its position and scale start anew each time. `ref` is captured
// by reference and has to outlive the watch.
void installCalculatorOverlay(ProviderContainer& ref, QWidget* content) {
  // Shared, because the watch holds one copy of `sync` and the call at the end uses another, and
  // both must know the same dialog. The QPointer inside becomes null by itself if the dialog is
  // deleted together with `content`.
  auto shown = std::make_shared<QPointer<CalculatorDialog>>();
  auto sync = [&ref, content, shown] {
    const bool visible = ref.read(calculatorVisibilityProvider).state();
    // The second condition keeps a repeated notification from opening another calculator over the
    // first.
    if (visible && !*shown) {
      auto* dialog = new CalculatorDialog(ref, content);
      dialog->show();
      dialog->raise();
      *shown = dialog;
    } else if (!visible && *shown) {
      // The shared pointer is emptied at once, so that showing the calculator again builds a new
      // dialog even before the old one is deleted. The deletion waits for the event loop, because
      // the click on the close button that led here is still being handled inside the dialog.
      CalculatorDialog* dialog = *shown;
      *shown = nullptr;
      dialog->hide();
      dialog->deleteLater();
    }
  };
  watch(ref, calculatorVisibilityProvider, content, sync);
  // Covers a state that is already true when the overlay is installed. If the watch has reported
  // it by then, the check on `shown` makes this call do nothing.
  sync();
}

}  // namespace tallimor
