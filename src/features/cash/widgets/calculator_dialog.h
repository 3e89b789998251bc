#pragma once

#include "features/cash/providers/cash_counts_provider.h"

#include <QCoro/QCoroTask>
#include <QGraphicsView>
#include <QPoint>
#include <QPointer>

class QGraphicsProxyWidget;
class QPushButton;
class QVBoxLayout;

namespace tallimor {

class AppButton;
class ProviderContainer;

// The floating cash calculator: a 320-wide card with the standard calculator,
// the cash counter and the history of saved counts. It lies over the home
// screen's content, moves with a drag anywhere but on its keys, and scales
// about its top-left corner by dragging a corner handle.
//
// The card is drawn through a graphics proxy so that one scale factor applies
// to every size and font at once. Everything it shows comes from providers;
// a new opening starts at (20, 100) and scale 1.0 and shows the run-wide
// values as they were left.
class CalculatorDialog : public QGraphicsView {
  Q_OBJECT
 public:
  static constexpr int kWidth = 320;
  static constexpr int kTabHeight = 380;
  static constexpr int kHandleSize = 40;
  static constexpr double kMinScale = 0.6;
  static constexpr double kMaxScale = 2.0;
  static inline const QPoint kStartPosition{20, 100};

  explicit CalculatorDialog(ProviderContainer& ref, QWidget* parent = nullptr);
  ~CalculatorDialog() override;

  QPoint position() const { return position_; }
  double scaleFactor() const { return scale_; }
  // The card at scale 1.0, as laid out inside the proxy.
  QWidget* panel() const { return panel_; }
  // `panelPoint` of the card as a point of this view's viewport.
  QPoint toViewport(const QPointF& panelPoint) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Drag { None, Move, TopLeft, TopRight, BottomRight, BottomLeft };

  void refresh();
  void applyGeometry();
  QWidget* buildStandard(const QString& symbol);
  QWidget* buildCostCalculator(const QString& countryCode, const QString& symbol);
  QWidget* buildHistoryTab(const QString& symbol);
  QWidget* buildCurrencyIcon(int faceValue, const QString& countryCode, const QString& symbol);
  QPushButton* buildButton(const QString& label, const QString& color, const QString& textColor,
                           bool isWide = false);
  QCoro::Task<void> saveCount(CashCounts counts, qint64 total);
  void placeHandles();

  ProviderContainer& ref_;
  QGraphicsProxyWidget* proxy_ = nullptr;
  QWidget* panel_ = nullptr;
  QVBoxLayout* bodyHolder_ = nullptr;
  QWidget* body_ = nullptr;
  QList<QPushButton*> tabs_;
  QList<QWidget*> handles_;
  QPoint position_ = kStartPosition;
  double scale_ = 1.0;
  bool watchingHistory_ = false;
  bool saving_ = false;
  Drag drag_ = Drag::None;
  QPointF lastGlobal_;
};

// Shows the calculator over `content` while calculatorVisibilityProvider is
// true, and removes it when the flag turns false.
void installCalculatorOverlay(ProviderContainer& ref, QWidget* content);

}  // namespace tallimor
