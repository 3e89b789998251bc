#pragma once

#include "features/counter/models/hold_order.h"

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace tallimor {

class AppButton;
class ProviderContainer;

// One held bill in the counter's strip: its running clock, who it is for,
// the first lines (all of them while its table is served) and Resume.
class HoldOrderCard : public QFrame {
  Q_OBJECT
 public:
  HoldOrderCard(ProviderContainer& ref, HoldOrder hold, int index, QWidget* parent = nullptr);
  ~HoldOrderCard() override;

  const HoldOrder& hold() const { return hold_; }
  // The same bill changed, or moved in the list: the card follows in place.
  void setHold(const HoldOrder& hold, int index);
  int index() const { return index_; }
  bool showsAllItems() const { return showAll_; }
  QString elapsedText() const;
  QString phoneText() const;
  QString countText() const;
  // The texts of the item rows as shown, and the "more items" note (empty when hidden).
  QStringList lineTexts() const;
  QString moreText() const;
  AppButton* resumeButton() const { return resume_; }

  // The two dialog paths, open for the counter and for tests to drive.
  void confirmDelete();
  void resume();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refreshClock(qint64 nowMsSinceEpoch);
  void refreshTexts();
  void refreshLines();
  void followTable(const std::optional<QString>& table);

  ProviderContainer& ref_;
  HoldOrder hold_;
  int index_;
  qint64 createdMs_;
  bool showAll_ = false;
  bool ticking_ = false;
  bool longPressed_ = false;
  QLabel* badge_ = nullptr;
  QLabel* person_ = nullptr;
  QLabel* count_ = nullptr;
  QLabel* total_ = nullptr;
  QLabel* clock_ = nullptr;
  QLabel* phone_ = nullptr;
  QVBoxLayout* lines_ = nullptr;
  QLabel* more_ = nullptr;
  AppButton* resume_ = nullptr;
  class QTimer* longPress_ = nullptr;
};

}  // namespace tallimor
