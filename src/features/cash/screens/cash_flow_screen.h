#pragma once

#include "features/credits/logic/credit_book.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tallimor {

class KeptBills;
class Navigator;
class ProviderContainer;
class SettleCreditDialog;

// The credit book: everything still owed on credit, with today's and the
// earlier totals and what has been paid back. Nothing is kept here: rows and
// totals are derived again from the stores on every change.
class CashFlowScreen : public QWidget {
  Q_OBJECT
 public:
  CashFlowScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  const CreditBook& book() const { return book_; }
  const QList<CreditBookRow>& shownRows() const { return shown_; }
  QLineEdit* searchField() const { return search_; }
  // Opens the settle dialog of a shown row (non-modal; it deletes itself).
  SettleCreditDialog* showSettleDialog(const CreditBookRow& row);
  void reload();

 private:
  void redraw();
  QWidget* buildRow(const CreditBookRow& row);

  ProviderContainer& ref_;
  Navigator& nav_;
  // Credit bills of every day the till kept: a balance is owed however old
  // its bill.
  KeptBills* kept_ = nullptr;
  CreditBook book_;
  QList<CreditBookRow> shown_;
  QString currency_;
  QLineEdit* search_ = nullptr;
  QLabel* earlier_ = nullptr;
  QLabel* today_ = nullptr;
  QLabel* settled_ = nullptr;
  QLabel* count_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
};

}  // namespace tallimor
