#pragma once

#include "features/shell/services/barcode_index.h"
#include "features/shell/services/barcode_wedge.h"

#include <QWidget>
#include <array>

class QLineEdit;
class QToolButton;
class QLabel;
class QFrame;
class QKeyEvent;

namespace tallimor {

class AppBar;
class CountBadge;
class DrawerHost;
class Navigator;
class PageSlider;
class ProviderContainer;

// The cashier's main window once a shop is signed in: five pages (Reports,
// Today, Counter, Items, More) under an app bar, a bottom bar, the side
// drawer, the calculator over everything and, on wide windows, the live
// dashboard at the right.
//
// It owns the keyboard: an application-wide filter recognises a barcode
// scanner typing like a keyboard (BarcodeWedge) and adds the scanned product
// to the cart; the search box and the screen's shortcuts handle the rest.
// What the search box's keys do, shown under it.
inline const QString kSearchKeysHint = QStringLiteral("Enter adds \u00B7 \u2191/\u2193 one more/less \u00B7 Del removes");

class HomeScreen : public QWidget {
  Q_OBJECT
 public:
  HomeScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);
  ~HomeScreen() override;

  // Looks `code` up and adds its product to the cart, or says it is unknown.
  void handleBarcodeScanned(const QString& code);

  // For tests and the gallery: the pieces a person looks at.
  QLineEdit* searchBox() const { return search_; }
  PageSlider* pages() const { return pages_; }
  AppBar* appBar() const { return bar_; }
  DrawerHost* drawerHost() const { return drawerHost_; }
  QWidget* rightPanel() const { return rightPanel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void buildAppBar();
  void buildBottomNav();
  QWidget* buildPage(int index, bool combined);
  void refresh();
  void refreshPages();
  void refreshLabels();

  // Page changes.
  void tapPage(int index);
  void onDragLanded(int index);
  // False, with the refusal shown, when the role may not see the page.
  bool switchToPageAtOnce(int index);
  // The one gate to the cart and the checkout: the Counter page's permission.
  bool mayBill(bool showRefusal);
  // Opens the checkout of the cart when the role may bill.
  void triggerCheckout();
  void onPageChanged(int previous, int next);
  bool pagePermitted(int index, bool showRefusal);
  int firstPermittedPage();

  // Keyboard.
  bool captureOpen() const;
  bool capture(QKeyEvent* e);
  bool searchKey(QKeyEvent* e);
  bool shortcutKey(QKeyEvent* e);
  void submitSearch();
  // Tab's stops while item search is on show: search, results, cart, Receipt.
  QList<QWidget*> tabChain() const;
  void moveAlongTabChain(bool back);
  // Something over home closed: the keyboard goes back to the search.
  void refocusAfterClose();
  void leaveSearch();
  void clearSearchIfHolds(const QString& code);
  void openCameraScanner();

  bool combined() const;
  bool itemSearchActive() const;
  bool scanGuardActive() const;
  bool cartEmpty() const;
  int currentPage() const;
  // The label in the chosen language (Qt's own tr() would translate nothing).
  QString t(const QString& label) const;
  void startAfterFirstFrame();

  ProviderContainer& ref_;
  Navigator& nav_;
  DrawerHost* drawerHost_ = nullptr;
  AppBar* bar_ = nullptr;
  QWidget* searchRow_ = nullptr;
  QLineEdit* search_ = nullptr;
  QToolButton* camera_ = nullptr;
  PageSlider* pages_ = nullptr;
  QFrame* bottomNav_ = nullptr;
  std::array<QToolButton*, 5> navItems_{};
  CountBadge* cartBadge_ = nullptr;
  QWidget* rightPanel_ = nullptr;
  // App bar tools.
  QToolButton* combineToggle_ = nullptr;
  QToolButton* viewMode_ = nullptr;
  QToolButton* calculatorButton_ = nullptr;
  QToolButton* taskButton_ = nullptr;
  QToolButton* dashboardToggle_ = nullptr;
  QToolButton* syncButton_ = nullptr;
  QLabel* signInNote_ = nullptr;
  QToolButton* chatButton_ = nullptr;

  BarcodeWedge wedge_;
  BarcodeIndex barcodes_;
  bool pagesBuilt_ = false;
  bool pagesCombined_ = false;
  bool jumpNext_ = false;
  bool started_ = false;
};

}  // namespace tallimor
