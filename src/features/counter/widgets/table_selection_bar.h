#pragma once

#include <QHash>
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
  QToolButton* chipFor(const QString& tableId);

  ProviderContainer& ref_;
  QScrollArea* scroll_ = nullptr;
  QWidget* strip_ = nullptr;
  QHBoxLayout* chipsRow_ = nullptr;
  // Chips live as long as their table: a refresh restyles the ones that
  // changed instead of building a hundred again.
  QHash<QString, QToolButton*> byTable_;
  QList<QToolButton*> chips_;
};

}  // namespace tallimor
