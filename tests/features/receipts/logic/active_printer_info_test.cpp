/*
 * Checks how a printer's state becomes the status, name and address texts shown for it, for USB,
 * Bluetooth, network and remote connections. The rows of one table are copied in turn into a fresh
 * PrinterState, passed to activePrinterInfo, and compared field by field with the row's
 * expectations.
 */
#include "features/receipts/logic/active_printer_info.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Takes the address before the ids, while PrinterDeviceInfo is filled as name, vendor, product,
// address. The last three are passed as the same optional type, so a swap here would still compile
// and only show as wrong results.
PrinterDeviceInfo device(const QString& name, std::optional<QString> address = {}, std::optional<QString> vendor = {},
                         std::optional<QString> product = {}) {
  return PrinterDeviceInfo{name, std::move(vendor), std::move(product), std::move(address)};
}

struct Case {
  const char* what;
  AppPrinterType kind;
  bool connected;
  std::optional<PrinterDeviceInfo> device;
  QString ip;
  QString status;
  QString name;
  QString address;
};

TEST(ActivePrinterInfo, NameAndAddressPerKind) {
  const Case cases[] = {
      {"usb, nothing connected", AppPrinterType::usb, false, {}, "192.168.1.100", "Configured (USB)",
       "No device selected", ""},
      {"usb, ids but no node", AppPrinterType::usb, true, device("XP-58", {}, "1155", "22339"), "", "Connected (USB)",
       "XP-58", "USB ID: 1155:22339"},
      {"usb, node wins over ids", AppPrinterType::usb, true, device("XP-58", "/dev/usb/lp0", "1155", "22339"), "",
       "Connected (USB)", "XP-58", "USB port 1"},
      {"usb, product id without vendor", AppPrinterType::usb, false, device("", {}, {}, "22339"), "",
       "Configured (USB)", "No device selected", "USB ID: :22339"},
      {"bluetooth, vendor id alone says nothing", AppPrinterType::bluetooth, false, device("BT", {}, "1155"), "",
       "Configured (Bluetooth)", "BT", ""},
      {"bluetooth, paired", AppPrinterType::bluetooth, true, device("PT-210", "66:22:B3:01:02:03"), "",
       "Connected (Bluetooth)", "PT-210", "66:22:B3:01:02:03"},
      {"network, no record", AppPrinterType::network, false, {}, "10.0.0.7", "Configured (Network)", "Network Printer",
       "10.0.0.7"},
      {"network, the record's address", AppPrinterType::network, true, device("Network Printer", "10.0.0.9"),
       "10.0.0.7", "Connected (Network)", "Network Printer", "10.0.0.9"},
      {"network, a record with an empty address", AppPrinterType::network, true, device("Kitchen", ""), "10.0.0.7",
       "Connected (Network)", "Kitchen", "10.0.0.7"},
      {"remote, empty address", AppPrinterType::remote, false, {}, "", "Configured (Remote)", "Desktop Print Server",
       "Localhost : 8090"},
      {"remote, a server", AppPrinterType::remote, false, {}, "192.168.1.20", "Configured (Remote)",
       "Desktop Print Server", "192.168.1.20 : 8090"},
  };
  for (const Case& c : cases) {
    PrinterState s;
    s.connectionType = c.kind;
    s.isConnected = c.connected;
    s.connectedDevice = c.device;
    s.ipAddress = c.ip;
    const ActivePrinterInfo info = activePrinterInfo(s);
    // EXPECT lets the loop run on after a mismatch, so the row's label is needed to tell which
    // case failed.
    EXPECT_EQ(info.status, c.status) << c.what;
    EXPECT_EQ(info.name, c.name) << c.what;
    EXPECT_EQ(info.address, c.address) << c.what;
    EXPECT_EQ(info.connected, c.connected) << c.what;
  }
}

}  // namespace
}  // namespace tallimor
