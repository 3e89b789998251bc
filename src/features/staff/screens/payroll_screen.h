/*
 * Declares the payroll screen, whose month_ and slips_ are the state that its coroutines change
 * and rebuild() draws.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QDate>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QTableWidget;
class QPushButton;

namespace tallimor {

class AppDialog;
class Navigator;

// The salary slips stored on this machine for one month.
class PayrollScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PayrollScreen(Navigator& nav, QWidget* parent = nullptr);

  const QList<QVariantMap>& slips() const { return slips_; }
  QDate selectedMonth() const { return month_; }
  void setSelectedMonth(const QDate& day);
  QCoro::Task<void> fetchSlips();
  AppDialog* askToDeleteSlip(const QVariantMap& slip);
  QCoro::Task<void> deleteSlip(QVariantMap slip);

  // 12625 → "12625.0", 16778.125 → "16778.125": never rounded.
  static QString netText(double v);

 private:
  // Draws from month_ and slips_ alone and reads nothing itself, so it must run after either
  // changes.
  void rebuild();

  Navigator& nav_;
  QDate month_;
  QList<QVariantMap> slips_;
  QPushButton* monthButton_ = nullptr;
  // Page 0 is the empty text, page 1 the table.
  QStackedWidget* stack_ = nullptr;
  QTableWidget* table_ = nullptr;
};

}  // namespace tallimor
