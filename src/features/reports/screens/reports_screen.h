#pragma once

#include "features/reports/providers/reports_provider.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tallimor {

class AppDialog;
class LineChart;
class ProviderContainer;

// The sales and expense report of a period the user picks. It keeps its own
// period and range and hands them to the engine; it never reads them back.
class ReportsScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ReportsScreen(ProviderContainer& ref, QWidget* parent = nullptr);

  bool expensesTab() const { return expenses_; }
  TimeFilter period() const { return period_; }
  std::optional<DateRange> customRange() const { return range_; }
  QString filterText() const;

  void selectTab(bool expenses);
  // A chip tap; Custom opens the range picker and changes nothing until a
  // range is confirmed.
  void onTimeFilterChanged(TimeFilter f);
  AppDialog* rangePicker() const { return picker_; }
  void confirmCustomRange(DateRange range);
  // Bills fetched again, then the report of the current period.
  QCoro::Task<void> refresh();
  LineChart* chart() const { return chart_; }

  static QColor accentOf(bool expenses);

 private:
  void redraw();
  QWidget* buildSalesView(const ReportsData& d);
  QWidget* buildExpensesView(const ReportsData& d);
  QWidget* buildSummaryRow(const QList<std::pair<QString, QString>>& cards, const QColor& accent, QWidget* parent);
  QWidget* buildLineChart(const QList<ChartPoint>& points, const QColor& accent, QWidget* parent);

  ProviderContainer& ref_;
  bool expenses_ = false;
  TimeFilter period_ = TimeFilter::Daily;
  std::optional<DateRange> range_;
  QList<QPushButton*> tabs_;
  QList<QPushButton*> chips_;
  QStackedWidget* content_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* viewHost_ = nullptr;
  QVBoxLayout* viewBox_ = nullptr;
  LineChart* chart_ = nullptr;
  AppDialog* picker_ = nullptr;
};

}  // namespace tallimor
