#pragma once

#include "features/shell/services/barcode_wedge.h"

#include <QPoint>
#include <QPersistentModelIndex>
#include <QWidget>

class QLabel;
class QListView;
class QListWidget;
class QPushButton;
class QTimer;
class QToolButton;

namespace tallimor {

class PickerState;
class PickerTileDelegate;
class ProviderContainer;
struct PickerItem;

// The item picker (the Items page, and the right side of the combined view):
// the catalogue as tiles, rows or tiles by category, a letter or category rail
// at the left, and the buttons floating at the bottom right.
class ItemsScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLongPressMs = 500;

  explicit ItemsScreen(ProviderContainer& ref, QWidget* parent = nullptr);
  ~ItemsScreen() override;

  // For tests and the gallery: the pieces a person looks at.
  PickerState& state() { return *state_; }
  QListView* tiles() const { return tiles_; }
  QListWidget* rail() const { return rail_; }
  QLabel* emptyText() const { return empty_; }
  QPushButton* selectionBar() const { return selectionBar_; }
  QPushButton* goToCounter() const { return goToCounter_; }
  QToolButton* instantAdd() const { return instantAdd_; }
  // The centre of the tile of `row`, and of its price bar, in the tiles' viewport.
  QPoint tileCentre(int row) const;
  QPoint priceBarCentre(int row) const;
  // Opens the quantity sheet (list rows, weighed variants, Enter on one).
  void showQuantitySelector(const PickerItem& item, const QString& finalName);
  // The counter is on screen beside the picker (the combined view), so there
  // is nowhere to go to: "Go to Counter" stays hidden.
  void setCounterBeside(bool beside);
  // Asks which session a client's daily product goes to, the other one
  // being taken (`question` a DailyDecision that asks); `answer` hears
  // "morning", "evening", "cancel", or none when the question went unanswered.
  void askSession(int question, const QString& baseName, std::function<void(std::optional<QString>)> answer);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The keys of the results while they hold the focus (a stop of the search's Tab chain).
  bool resultsKey(QEvent* event);
  void refresh();
  void refreshRail();
  int letterRowHeight() const;
  void fitLetters();
  void relayout();
  void placeFloating();
  void onRailClicked(int row);
  void openInstantAdd();
  void onRelease(const QPoint& pos, Qt::KeyboardModifiers mods);
  void openVariantMenu(const PickerItem& item, const QRect& bar);
  bool handleGlobalKeyEvent(QObject* watched, QEvent* event);

  ProviderContainer& ref_;
  PickerState* state_;
  PickerTileDelegate* delegate_;
  QListWidget* rail_;
  QListView* tiles_;
  QLabel* empty_;
  QPushButton* selectionBar_;
  QToolButton* instantAdd_;
  QPushButton* goToCounter_;
  QTimer* longPress_;
  QPersistentModelIndex pressed_;
  bool longPressFired_ = false;
  bool counterBeside_ = false;
  QSize laidOut_;
  QObject* keyFilter_ = nullptr;
  BarcodeWedge wedge_;
};

}  // namespace tallimor
