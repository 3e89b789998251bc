#pragma once

#include "features/reports/models/raw_material.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class Navigator;
class ProviderContainer;

// Products out of stock, products in stock, and the raw materials to buy, as
// three tabs under one search; the raw materials are a table edited in place.
class LowStockReportScreen : public QWidget {
  Q_OBJECT
 public:
  static inline const QStringList kUnits{QStringLiteral("kg"), QStringLiteral("g"), QStringLiteral("litre"),
                                         QStringLiteral("ml"), QStringLiteral("pcs"), QStringLiteral("box"),
                                         QStringLiteral("L")};
  static inline const QStringList kStatuses{QStringLiteral("Emergency"), QStringLiteral("Need"),
                                            QStringLiteral("Not Now"), QStringLiteral("Done"),
                                            QStringLiteral("Available")};

  LowStockReportScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  void selectTab(int index);
  int tab() const;
  QLineEdit* searchField() const { return search_; }
  QToolButton* addButton() const { return add_; }
  // Names listed on the current tab, in order.
  QStringList shownNames() const { return shownNames_; }

  static QColor statusColor(const QString& status);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void redraw();
  QWidget* buildList(bool lowStock);
  QWidget* buildRawMaterials();
  QLineEdit* buildTextField(QWidget* parent, const QString& hint, const QString& initial, const QString& key,
                            std::function<void(const QString&)> onChanged, bool isNumber = false);
  void change(qint64 id, const std::function<RawMaterial(const RawMaterial&)>& edit);

  ProviderContainer& ref_;
  Navigator& nav_;
  QString searchText_;
  QLineEdit* search_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QWidget* bodyHost_ = nullptr;
  QVBoxLayout* bodyBox_ = nullptr;
  QToolButton* add_ = nullptr;
  // Said while the shop's list is unread: the changes made here wait.
  QLabel* unread_ = nullptr;
  QStringList shownNames_;
  QList<qint64> shownIds_;
  int shownTab_ = -1;
};

}  // namespace tallimor
