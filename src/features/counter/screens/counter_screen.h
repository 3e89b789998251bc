#pragma once

#include "features/counter/logic/counter_customer_fields.h"
#include "features/counter/logic/counter_rules.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <memory>

class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class CartLineCard;
class CounterHoldButtons;
class HoldItemsWidget;
class OnlineOrderDesk;
class PartyHallBanner;
class TableSelectionBar;
class EmptyState;
class InlineScannerPanel;
class Navigator;
class ProviderContainer;
class TotalsPanel;

// Where the cashier builds the bill: the cart's lines as cards, the totals
// and the way to the checkout, by mouse or by Enter. It holds no bill data;
// every change goes through the cart.
class CounterScreen : public QWidget {
  Q_OBJECT
 public:
  CounterScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);
  ~CounterScreen() override;

  // A code read by the counter's camera, after the camera's own debounce.
  void handleBarcodeScanned(const QString& code);
  // Opens the checkout with the customer fields.
  void showReceiptDialog();

  const CounterCustomerFields& customerFields() const { return *customer_; }
  CounterCustomerFields& customerFields() { return *customer_; }

  // For tests, the gallery and the benchmark.
  CartLineCard* card(const QString& id) const { return cards_.value(id); }
  TotalsPanel* totals() const { return totals_; }
  InlineScannerPanel* scannerPanel() const { return scanner_; }
  QToolButton* scannerButton() const { return scannerButton_; }
  bool cakeTextReviewed() const { return cakeTextReviewed_; }
  bool isExpanded(const QString& id) const { return expanded_.contains(id); }
  CounterHoldButtons* holdButtons() const { return holdButtons_; }
  TableSelectionBar* tableBar() const { return tableBar_; }
  HoldItemsWidget* holdStrip() const { return holdStrip_; }
  PartyHallBanner* hallBanner() const { return hallBanner_; }
  OnlineOrderDesk* onlineDesk() const { return onlineDesk_; }

 signals:
  // The checkout sheet was asked for (and opened).
  void checkoutOpened();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void buildActionBar(QVBoxLayout* column);
  void buildServiceArea(QVBoxLayout* column);
  void refresh();
  void refreshCards();
  void refreshTotals();
  void toggleExpanded(const QString& id);
  void setScannerShown(bool shown);
  void onCameraCode(const QString& code);
  void onReceiptClicked();
  void onTrigger(bool requested);
  void openNote(const QString& id);
  void openPartyHalls();
  void askSession(const counter::ScanPlan& plan);
  void warnReview(const QString& text);
  CartLineCard* makeCard(const CartItem& line);

  ProviderContainer& ref_;
  Navigator& nav_;
  // Shared with the other counter; held so a logout that drops the provider leaves it valid here.
  std::shared_ptr<CounterCustomerFields> customer_;
  QHash<QString, CartLineCard*> cards_;
  QStringList shownOrder_;
  QSet<QString> expanded_;
  bool cakeTextReviewed_ = false;
  counter::CameraScanDebounce debounce_;

  QVBoxLayout* column_;
  QToolButton* scannerButton_ = nullptr;
  InlineScannerPanel* scanner_ = nullptr;
  QScrollArea* scroll_;
  QWidget* list_;
  QVBoxLayout* listLayout_;
  EmptyState* empty_;
  TotalsPanel* totals_;
  TableSelectionBar* tableBar_ = nullptr;
  HoldItemsWidget* holdStrip_ = nullptr;
  PartyHallBanner* hallBanner_ = nullptr;
  CounterHoldButtons* holdButtons_ = nullptr;
  OnlineOrderDesk* onlineDesk_ = nullptr;
};

}  // namespace tallimor
