#pragma once

#include "features/settings/providers/printer_provider.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class AppBar;
class Navigator;
class ProviderContainer;
class RelayKeySection;
class SegmentedChoice;

// How this till reaches its thermal printer: the kind, the status, the found
// printers or the address, the test page and the print queue's reset. It keeps
// nothing of its own but the address field; everything else follows the
// printer state and the device print settings.
class PrinterSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  PrinterSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  AppBar* appBar() const { return bar_; }
  QToolButton* testPrintAction() const { return testAction_; }
  QToolButton* refreshAction() const { return refreshAction_; }
  SegmentedChoice* kindChoice() const { return kind_; }
  QFrame* statusCard() const { return card_; }
  QLabel* statusLabel() const { return status_; }
  QLabel* deviceLabel() const { return device_; }
  QLabel* connectErrorLabel() const { return connectError_; }
  QPushButton* testPrintButton() const { return testButton_; }
  QPushButton* disconnectButton() const { return disconnect_; }
  QPushButton* scanButton() const { return scan_; }
  QLineEdit* networkAddressField() const { return netField_; }
  QLineEdit* remoteAddressField() const { return remoteField_; }
  QPushButton* networkConnectButton() const { return netConnect_; }
  QPushButton* saveIpButton() const { return saveIp_; }
  QLabel* networkError() const { return netError_; }
  QLabel* remoteError() const { return remoteError_; }
  SegmentedChoice* remoteWidthChoice() const { return remoteWidth_; }
  RelayKeySection* relayKeySection() const { return relayKey_; }
  // The view shown for the kind: "devices", "network" or "remote".
  QString currentView() const;
  QProgressBar* spinner() const { return spinner_; }
  QLabel* emptyText() const { return emptyText_; }
  QLabel* emptyHint() const { return emptyHint_; }
  // The rows of the device list, in the order of the found printers.
  QList<QWidget*> deviceRows() const;

  QCoro::Task<void> connectNetwork();
  QCoro::Task<void> saveIp();
  // Starts a scan, then asks before clearing the back end's print queue.
  QCoro::Task<void> refreshAndClearQueue();
  void openDeviceSettings(const QString& title);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  QWidget* buildDeviceView();
  QWidget* buildNetworkView();
  QWidget* buildRemoteView();
  void follow();
  void rebuildDevices();
  void scanPressed();
  void setAddressText(const QString& text);

  struct ListKey {
    QList<PrinterDeviceInfo> devices;
    std::optional<PrinterDeviceInfo> connected;
    bool scanning = false;
    AppPrinterType type = AppPrinterType::usb;
    QString note;
    bool operator==(const ListKey&) const = default;
  };

  ProviderContainer& ref_;
  Navigator& nav_;
  std::optional<ListKey> shownList_;
  AppBar* bar_ = nullptr;
  QToolButton* testAction_ = nullptr;
  QToolButton* refreshAction_ = nullptr;
  SegmentedChoice* kind_ = nullptr;
  QFrame* card_ = nullptr;
  QLabel* cardIcon_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* device_ = nullptr;
  QLabel* address_ = nullptr;
  QLabel* connectError_ = nullptr;
  QPushButton* testButton_ = nullptr;
  QPushButton* disconnect_ = nullptr;
  QStackedWidget* views_ = nullptr;
  QWidget* deviceView_ = nullptr;
  QProgressBar* spinner_ = nullptr;
  QWidget* emptyBox_ = nullptr;
  QLabel* emptyText_ = nullptr;
  QLabel* emptyHint_ = nullptr;
  QWidget* listBox_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QList<QWidget*> rows_;
  QLineEdit* netField_ = nullptr;
  QLineEdit* remoteField_ = nullptr;
  QPushButton* netConnect_ = nullptr;
  QPushButton* saveIp_ = nullptr;
  QLabel* netError_ = nullptr;
  QLabel* remoteError_ = nullptr;
  SegmentedChoice* remoteWidth_ = nullptr;
  QPushButton* scan_ = nullptr;
  RelayKeySection* relayKey_ = nullptr;
};

}  // namespace tallimor
