#pragma once

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace tallimor {

class ProviderContainer;

// The thin row of table chips over the held bills: tables with bills first,
// each chip in its first bill's colours; a tap serves that table, a second
// tap stops serving it.
class TableSelectionBar : public QWidget {
  Q_OBJECT
 public:
  explicit TableSelectionBar(ProviderContainer& ref, QWidget* parent = nullptr);

  // The chips in bar order, as shown.
  QList<QToolButton*> chips() const { return chips_; }
  void scrollLeft();
  void scrollRight();

 private:
  void rebuild();

  ProviderContainer& ref_;
  QScrollArea* scroll_ = nullptr;
  QList<QToolButton*> chips_;
};

}  // namespace tallimor
