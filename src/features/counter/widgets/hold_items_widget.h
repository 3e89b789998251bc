#pragma once

#include <QList>
#include <QWidget>

class QScrollArea;
class QToolButton;

namespace tallimor {

class HoldOrderCard;
class NotDeliveredPanel;
class ProviderContainer;

// The counter's strip of held bills: a section that folds, one card per
// bill. It takes no room while nothing is held, and opens by itself when the
// table being served has bills waiting.
class HoldItemsWidget : public QWidget {
  Q_OBJECT
 public:
  explicit HoldItemsWidget(ProviderContainer& ref, QWidget* parent = nullptr);

  bool isExpanded() const { return expanded_; }
  void setExpanded(bool expanded);
  QString headerText() const;
  QList<HoldOrderCard*> cards() const { return cards_; }
  NotDeliveredPanel* notDelivered() const { return notDelivered_; }

 private:
  void rebuild();

  ProviderContainer& ref_;
  bool expanded_ = false;
  QToolButton* header_ = nullptr;
  NotDeliveredPanel* notDelivered_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  QList<HoldOrderCard*> cards_;
};

}  // namespace tallimor
