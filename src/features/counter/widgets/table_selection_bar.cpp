/*
 * Keeps a scrolling row of table chips in step with the tables, held bills, served table and
 * layout settings. A change in any of the four calls rebuild(), which asks held::barChips for the
 * wanted chips and then reuses, restyles, adds or drops buttons to match. byTable_ finds a chip by
 * table id, while chips_ holds the order now in the layout. A tap writes activeTableProvider and
 * does not touch the chip; the new look comes back through rebuild().
 */
#include "features/counter/widgets/table_selection_bar.h"

#include "core/providers/layout_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/count_badge.h"
#include "core/widgets/page_parts.h"
#include "features/counter/logic/held_bills_rules.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/table_management/providers/table_provider.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QToolButton>

namespace tallimor {
namespace {

// A tint from the bills wins over the active state, so a served table with a green tint stays
// green. Purple and grey are for chips without a tint, and for a tint value the switch does not
// know.
const char* toneOf(std::optional<int> tint, bool active) {
  if (tint) {
    switch (static_cast<held::Tint>(*tint)) {
      case held::Tint::Orange: return "orange";
      case held::Tint::Green: return "green";
      case held::Tint::Red: return "red";
    }
  }
  return active ? "purple" : "grey";
}

// One sheet for every chip, picked by its tone: a sheet per chip costs a
// style computation per chip on each refresh.
const char* kChipSheet =
    "QToolButton#tableChip { border-radius: 8px; padding: 0 10px; border: 1px solid #E0E0E0;"
    " background: #F5F5F5; color: #212121; }"
    "QToolButton#tableChip[tone=\"orange\"] { background: #FFF3E0; color: #E65100; border-color: #FFB74D; }"
    "QToolButton#tableChip[tone=\"green\"] { background: #E8F5E9; color: #1B5E20; border-color: #81C784; }"
    "QToolButton#tableChip[tone=\"red\"] { background: #FFEBEE; color: #B71C1C; border-color: #E57373; }"
    "QToolButton#tableChip[tone=\"purple\"] { background: #F3E5F5; color: #6A1B9A; border-color: #BA68C8; }";

}  // namespace

// The strip and its layout must exist before the first rebuild(), which puts chips into them; the
// subscriptions and that first call therefore come last.
TableSelectionBar::TableSelectionBar(ProviderContainer& ref, QWidget* parent) : QWidget(parent), ref_(ref) {
  setObjectName(QStringLiteral("tableSelectionBar"));
  // Chips and arrows as tall as a target a finger hits.
  setFixedHeight(40);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* left = new QToolButton(this);
  left->setArrowType(Qt::LeftArrow);
  left->setFixedSize(40, 40);
  left->setAutoRaise(true);
  nameIconButton(left, QStringLiteral("Earlier tables"));
  connect(left, &QToolButton::clicked, this, &TableSelectionBar::scrollLeft);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  strip_ = new QWidget;
  strip_->setStyleSheet(QLatin1String(kChipSheet));
  chipsRow_ = new QHBoxLayout(strip_);
  chipsRow_->setContentsMargins(0, 0, 0, 0);
  chipsRow_->setSpacing(6);
  // The trailing stretch pushes the chips to the left. rebuild() inserts chips by index from 0, so
  // the stretch stays behind them.
  chipsRow_->addStretch();
  scroll_->setWidget(strip_);
  auto* right = new QToolButton(this);
  right->setArrowType(Qt::RightArrow);
  right->setFixedSize(40, 40);
  right->setAutoRaise(true);
  nameIconButton(right, QStringLiteral("More tables"));
  connect(right, &QToolButton::clicked, this, &TableSelectionBar::scrollRight);
  row->addWidget(left);
  row->addWidget(scroll_, 1);
  row->addWidget(right);

  const auto all = [this] { rebuild(); };
  watch(ref_, tableManagementProvider, this, all);
  watch(ref_, holdOrderProvider, this, all);
  watch(ref_, activeTableProvider, this, all);
  watch(ref_, layoutSettingsProvider, this, all);
  rebuild();
}

// Returns the table's existing chip or makes one with its badge and click handler. The handler is
// connected once, here, so reusing a chip never doubles it.
QToolButton* TableSelectionBar::chipFor(const QString& tableId) {
  if (QToolButton* chip = byTable_.value(tableId)) return chip;
  auto* chip = new QToolButton(strip_);
  chip->setObjectName(QStringLiteral("tableChip"));
  chip->setMinimumHeight(40);
  auto* badge = new CountBadge(CountBadge::Tone::Red, 0, chip);
  connect(chip, &QToolButton::clicked, this, [this, chip] {
    // Read from the property at the click, not captured, because rebuild() may have given the
    // table a new name since the chip was made.
    const QString fullName = chip->property("fullName").toString();
    auto& served = ref_.read(activeTableProvider);
    // Tapping the served table clears the state; tapping another replaces it, so one table at most
    // is served.
    served.setState(served.state() == fullName ? std::nullopt : std::optional(fullName));
  });
  byTable_.insert(tableId, chip);
  return chip;
}

void TableSelectionBar::rebuild() {
  const auto& layout = ref_.read(tableManagementProvider).state();
  const bool on = ref_.read(layoutSettingsProvider).state().enableTables && !layout.tables.isEmpty();
  // Hidden before the first chip so an empty layout takes no room; only ever
  // shown inside a parent so it never becomes a window of its own.
  if (!on) {
    setVisible(false);
  } else if (parentWidget()) {
    setVisible(true);
  }
  // With the bar switched off the list is empty, and the steps below then drop all chips by the
  // usual route.
  const QList<held::BarChip> wanted =
      on ? held::barChips(layout.tables, layout.spaces, ref_.read(holdOrderProvider).state(),
                          ref_.read(activeTableProvider).state())
         : QList<held::BarChip>();

  QList<QToolButton*> next;
  next.reserve(wanted.size());
  QSet<QString> kept;
  for (const held::BarChip& c : wanted) {
    QToolButton* chip = chipFor(c.table.id);
    kept.insert(c.table.id);
    next.append(chip);
    const QString text = QStringLiteral("▦ ") + c.table.shortName();
    // Text is set only on a change; renamed also forces the width to be worked out again below, as
    // the old one was measured for the old text.
    const bool renamed = chip->text() != text;
    if (renamed) chip->setText(text);
    chip->setProperty("fullName", c.fullName);
    chip->setProperty("active", c.active);
    const QString tone = QLatin1String(toneOf(c.tint, c.active));
    // A style sheet rule that selects on a property is not applied again when the property
    // changes, hence the unpolish and polish. The comparison spares chips whose tone is the same.
    if (chip->property("tone").toString() != tone) {
      chip->setProperty("tone", tone);
      chip->style()->unpolish(chip);
      chip->style()->polish(chip);
    }
    auto* badge = chip->findChild<CountBadge*>();
    // A single bill needs no figure: counts of 0 and 1 both give 0, and 3 gives 3.
    const int count = c.holdCount > 1 ? c.holdCount : 0;
    if (renamed || badge->count() != count) {
      badge->setCount(count);
      // Lifts the fixed width of an earlier count; without this a chip whose count fell back to 0
      // would stay too wide.
      chip->setMinimumWidth(0);
      chip->setMaximumWidth(QWIDGETSIZE_MAX);
      if (count > 0) {
        badge->adjustSize();
        // Room on the chip's right for the count, so the scroll area never clips it.
        const int width = chip->sizeHint().width() + badge->width();
        // With a hint of 70 and a badge of 18 the chip becomes 88 wide and the badge sits at 88 -
        // 18 - 2 = 68, two pixels from the right edge.
        chip->setFixedWidth(width);
        badge->move(width - badge->width() - 2, 0);
        badge->raise();
      }
    }
  }
  // Drops chips whose table is no longer wanted. deleteLater() matters: chips_ still points to
  // them, and the loop below passes those pointers to removeWidget().
  for (auto it = byTable_.begin(); it != byTable_.end();) {
    if (kept.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    it = byTable_.erase(it);
  }
  // The layout is touched only when the chips or their order differ. All old ones are taken out
  // first so that index i is the right place for next[i].
  if (next != chips_) {
    for (QToolButton* chip : std::as_const(chips_)) chipsRow_->removeWidget(chip);
    for (int i = 0; i < next.size(); ++i) chipsRow_->insertWidget(i, next[i]);
    chips_ = next;
  }
}

namespace {
// Moves the bar smoothly from its present value, with the goal clamped to its range: from 100, a
// step of -150 ends at a minimum of 0. The animation deletes itself when it stops.
void glide(QScrollBar* bar, int by) {
  auto* anim = new QPropertyAnimation(bar, "value", bar);
  anim->setDuration(300);
  anim->setEasingCurve(QEasingCurve::InOutQuad);
  anim->setEndValue(std::clamp(bar->value() + by, bar->minimum(), bar->maximum()));
  anim->start(QAbstractAnimation::DeleteWhenStopped);
}
}  // namespace

void TableSelectionBar::scrollLeft() { glide(scroll_->horizontalScrollBar(), -150); }
void TableSelectionBar::scrollRight() { glide(scroll_->horizontalScrollBar(), 150); }

}  // namespace tallimor
