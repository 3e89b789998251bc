#pragma once

#include <QDialog>
#include <QWidget>

class QTabWidget;
class QVBoxLayout;
class QListWidget;
class QStackedWidget;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tallimor {

class Navigator;
class ProviderContainer;
struct TableModel;

// One QR code per table that opens the shop's online menu with the table
// chosen, and a preview of the products offered online.
class OnlineMenuSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  OnlineMenuSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  QString shopId() const { return shopId_; }
  QTabWidget* tabs() const { return tabs_; }
  // The table cards' titles and links, in order.
  QStringList tableTitles() const;
  QStringList tableLinks() const;
  // The preview rows as "name | second line".
  QStringList previewRows() const;
  QString previewMessage() const;
  // Opens the download dialog of the table at `index`.
  QDialog* openDownload(int index);
  // What stands above the tabs: the warnings and the menu address form.
  QLabel* warning() const { return warning_; }
  QLineEdit* menuAddress() const { return address_; }
  QPushButton* saveMenuAddress() const { return saveAddress_; }
  QLabel* menuAddressNote() const { return addressNote_; }

  static QString priceText(double price);

 private:
  void refreshTables();
  void refreshPreview();
  QString linkFor(const QString& tableNo) const;
  void refreshWarning();
  void saveAddress();

  ProviderContainer& ref_;
  QString shopId_;
  QTabWidget* tabs_;
  QLabel* warning_;
  QLineEdit* address_;
  QPushButton* saveAddress_;
  QLabel* addressNote_;
  QStackedWidget* tablesStack_;
  QVBoxLayout* tablesList_;
  QStackedWidget* previewStack_;
  QVBoxLayout* previewList_;
  QLabel* previewMessage_;
  QList<QWidget*> tableCards_;
  QList<QWidget*> previewCards_;
};

}  // namespace tallimor
