#include "features/counter/widgets/hold_items_widget.h"

#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/not_delivered_panel.h"
#include "features/counter/logic/held_bills_rules.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/counter/widgets/hold_order_card.h"

#include <QHash>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

HoldItemsWidget::HoldItemsWidget(ProviderContainer& ref, QWidget* parent) : QWidget(parent), ref_(ref) {
  setObjectName(QStringLiteral("holdItemsWidget"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  header_ = new QToolButton(this);
  header_->setObjectName(QStringLiteral("holdItemsHeader"));
  header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
  column->addWidget(header_);
  // Outside the fold, and shown with nothing parked: a refused removal has no card.
  notDelivered_ = new NotDeliveredPanel(
      {QLatin1String(HoldOrderNotifier::kNotDeliveredQueue)},
      [this](const QString&, const QString& id) { return ref_.read(holdOrderProvider).sendAgain(id); }, this);
  notDelivered_->setLetGo([this](const QString&, const QString& id) { return ref_.read(holdOrderProvider).letGo(id); });
  column->addWidget(notDelivered_);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setMaximumHeight(450);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVisible(false);
  // Light orange, green and red by the card's place in the list.
  scroll_->setStyleSheet(QStringLiteral(
      "#holdOrderCard { border-radius: 12px; }"
      "#holdOrderCard[tint=\"0\"] { background: #FFF3E0; }"
      "#holdOrderCard[tint=\"1\"] { background: #E8F5E9; }"
      "#holdOrderCard[tint=\"2\"] { background: #FFEBEE; }"
      "#holdOrderBadge { background: #FB8C00; color: white; border-radius: 6px; padding: 2px 6px; }"));
  column->addWidget(scroll_);

  watch(ref_, holdOrderProvider, this, [this] { rebuild(); });
  using Table = std::optional<QString>;
  listen(ref_, activeTableProvider, this, [this](const Table&, const Table& next) {
    if (!next || next->isEmpty() || expanded_) return;
    const auto& holds = ref_.read(holdOrderProvider).state();
    if (std::any_of(holds.begin(), holds.end(), [&](const HoldOrder& h) { return held::stripMatches(h, *next); })) {
      setExpanded(true);
    }
  });
  rebuild();
}

QString HoldItemsWidget::headerText() const { return header_->text(); }

void HoldItemsWidget::setExpanded(bool expanded) {
  expanded_ = expanded;
  header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
  scroll_->setVisible(expanded && !cards_.isEmpty());
}

namespace {
// Later, not now: the card may be the one whose Resume click led here.
void retire(HoldOrderCard* card) {
  card->hide();
  card->deleteLater();
}
}  // namespace

void HoldItemsWidget::rebuild() {
  const auto& holds = ref_.read(holdOrderProvider).state();
  if (!body_) {
    body_ = new QWidget;
    new FlowLayout(body_, 16, 16);
    scroll_->setWidget(body_);
  }
  auto* flow = static_cast<FlowLayout*>(body_->layout());
  // Cards live as long as their bill and follow it in place: building 200
  // cards again for each change would make a busy counter crawl.
  QHash<QString, HoldOrderCard*> old;
  for (auto* card : cards_) old.insert(card->hold().id, card);
  QList<HoldOrderCard*> next;
  next.reserve(holds.size());
  for (int i = 0; i < holds.size(); ++i) {
    HoldOrderCard* card = old.take(holds[i].id);
    if (card) {
      card->setHold(holds[i], i);
    } else {
      card = new HoldOrderCard(ref_, holds[i], i, body_);
    }
    next.append(card);
  }
  for (auto* card : std::as_const(old)) retire(card);
  if (next != cards_) {
    while (QLayoutItem* item = flow->takeAt(0)) delete item;
    for (auto* card : std::as_const(next)) flow->addWidget(card);
  }
  cards_ = next;
  header_->setText(QStringLiteral("🕒 Hold Items (%1)").arg(holds.size()));
  notDelivered_->refresh();
  const bool shown = !holds.isEmpty() || !notDelivered_->isHidden();
  // Shown only inside a parent, so a strip built before it is placed never
  // flashes up as a window of its own.
  if (parentWidget() || !shown) setVisible(shown);
  setExpanded(expanded_);
}

}  // namespace tallimor
