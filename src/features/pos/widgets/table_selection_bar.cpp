/*
 * Shows the tables as a strip of chips that scrolls sideways between two arrow buttons. A change
 * of the tables, the held bills or the served table rebuilds the whole strip. A tap only sets the
 * active table provider; the new look comes back through the watch, so the chips keep no state of
 * their own.
 */
#include "features/pos/widgets/table_selection_bar.h"

#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/count_badge.h"
#include "features/pos/logic/held_bills_rules.h"
#include "features/pos/providers/hold_order_provider.h"
#include "features/table_management/providers/table_provider.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace tallimor {
namespace {

struct ChipColours {
  const char* background;
  const char* text;
  const char* border;
};

// A tint from held bills wins over the active look, so a served table with an orange tint stays
// orange. Without a tint, the active chip is purple and the others grey.
ChipColours coloursFor(std::optional<held::Tint> tint, bool active) {
  if (tint) {
    switch (*tint) {
      case held::Tint::Orange: return {"#FFF3E0", "#E65100", "#FFB74D"};
      case held::Tint::Green: return {"#E8F5E9", "#1B5E20", "#81C784"};
      case held::Tint::Red: return {"#FFEBEE", "#B71C1C", "#E57373"};
    }
  }
  return active ? ChipColours{"#F3E5F5", "#6A1B9A", "#BA68C8"} : ChipColours{"#F5F5F5", "#212121", "#E0E0E0"};
}

}  // namespace

TableSelectionBar::TableSelectionBar(ProviderContainer& ref, QWidget* parent) : QWidget(parent), ref_(ref) {
  setObjectName(QStringLiteral("tableSelectionBar"));
  setFixedHeight(28);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* left = new QToolButton(this);
  left->setArrowType(Qt::LeftArrow);
  connect(left, &QToolButton::clicked, this, &TableSelectionBar::scrollLeft);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  auto* right = new QToolButton(this);
  right->setArrowType(Qt::RightArrow);
  connect(right, &QToolButton::clicked, this, &TableSelectionBar::scrollRight);
  row->addWidget(left);
  row->addWidget(scroll_, 1);
  row->addWidget(right);

  const auto all = [this] { rebuild(); };
  watch(ref_, tableManagementProvider, this, all);
  watch(ref_, holdOrderProvider, this, all);
  watch(ref_, activeTableProvider, this, all);
  // The first fill; after this the watches above keep the strip current.
  rebuild();
}

void TableSelectionBar::rebuild() {
  const auto& layout = ref_.read(tableManagementProvider).state();
  const auto& holds = ref_.read(holdOrderProvider).state();
  const std::optional<QString> active = ref_.read(activeTableProvider).state();
  // Hidden before the first chip so an empty layout takes no room; only ever
  // shown inside a parent so it never becomes a window of its own.
  if (layout.tables.isEmpty()) {
    setVisible(false);
  } else if (parentWidget()) {
    setVisible(true);
  }

  // Read before the swap, since setting a new widget puts the scroll bar back at the start.
  // Restored at the end, so a rebuild does not move the strip under the user's finger.
  const int at = scroll_->horizontalScrollBar()->value();
  auto* strip = new QWidget;
  auto* chipsRow = new QHBoxLayout(strip);
  chipsRow->setContentsMargins(0, 0, 0, 0);
  chipsRow->setSpacing(6);
  chips_.clear();
  for (const held::BarChip& c : held::barChips(layout.tables, layout.spaces, holds, active)) {
    const TableModel& table = c.table;
    const QString fullName = c.fullName;
    const bool isActive = c.active;
    const ChipColours colours =
        coloursFor(c.tint ? std::optional(static_cast<held::Tint>(*c.tint)) : std::nullopt, isActive);

    auto* chip = new QToolButton(strip);
    chip->setObjectName(QStringLiteral("tableChip"));
    chip->setText(QStringLiteral("▦ ") + table.shortName());
    chip->setProperty("fullName", fullName);
    chip->setProperty("active", isActive);
    chip->setStyleSheet(QStringLiteral("QToolButton { background:%1; color:%2; border:1px solid %3; border-radius:8px;"
                                       " padding:0 10px; }")
                            .arg(QLatin1String(colours.background), QLatin1String(colours.text), QLatin1String(colours.border)));
    // A single held bill gets no number; the count appears from two on.
    if (c.holdCount > 1) {
      auto* badge = new CountBadge(CountBadge::Tone::Red, 0, chip);
      badge->setCount(c.holdCount);
      badge->adjustSize();
      // Room on the chip's right for the count, so the scroll area never clips it.
      const int width = chip->sizeHint().width() + badge->width();
      chip->setFixedWidth(width);
      // With a chip hint of 70 and a badge 18 wide, the chip becomes 88 and the badge sits at 68,
      // two pixels from the right edge. The badge must have its final size before this, hence
      // adjustSize above.
      badge->move(width - badge->width() - 2, 0);
      badge->raise();
    }
    // The served table is read at the tap and not taken from isActive, so the toggle goes by the
    // present state. The name is copied because the chip data ends with the loop.
    connect(chip, &QToolButton::clicked, this, [this, fullName] {
      auto& served = ref_.read(activeTableProvider);
      served.setState(served.state() == fullName ? std::nullopt : std::optional(fullName));
    });
    chipsRow->addWidget(chip);
    chips_.append(chip);
  }
  // The strip is stretched to the scroll area's width; this takes up the spare room and keeps a
  // few chips together at the left.
  chipsRow->addStretch();
  // The old chips are children of the old strip and go with it, so a list taken from chips() must
  // not be kept across a rebuild.
  delete scroll_->takeWidget();
  scroll_->setWidget(strip);
  scroll_->horizontalScrollBar()->setValue(at);
}

namespace {
// No start value is set, so the movement begins where the bar stands. The target is kept in range:
// at 100 with a maximum of 180, a step of 150 ends at 180, not 250. The animation belongs to the
// bar and deletes itself when it stops.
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
