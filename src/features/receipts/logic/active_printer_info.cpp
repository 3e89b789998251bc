#include "features/receipts/logic/active_printer_info.h"

namespace tallimor {

namespace {

QString kindText(AppPrinterType kind) {
  switch (kind) {
    case AppPrinterType::usb: return QStringLiteral("USB");
    case AppPrinterType::network: return QStringLiteral("Network");
    case AppPrinterType::remote: return QStringLiteral("Remote");
    case AppPrinterType::bluetooth: break;
  }
  return QStringLiteral("Bluetooth");
}

// Only network and remote have a name of their own to fall back on.
QString standInName(AppPrinterType kind) {
  switch (kind) {
    case AppPrinterType::network: return QStringLiteral("Network Printer");
    case AppPrinterType::remote: return QStringLiteral("Desktop Print Server");
    case AppPrinterType::usb:
    case AppPrinterType::bluetooth: break;
  }
  return QStringLiteral("No device selected");
}

// Where the kind is reached when the connected printer names no address.
QString standInAddress(const PrinterState& s) {
  // A network printer without an IP gives an empty text, while a remote one gives "Localhost :
  // 8090".
  switch (s.connectionType) {
    case AppPrinterType::network: return s.ipAddress;
    case AppPrinterType::remote:
      return (s.ipAddress.isEmpty() ? QStringLiteral("Localhost") : s.ipAddress) + QStringLiteral(" : 8090");
    case AppPrinterType::usb:
    case AppPrinterType::bluetooth: break;
  }
  const std::optional<PrinterDeviceInfo>& d = s.connectedDevice;
  // Without a product ID there is nothing to tell, and the address stays empty.
  if (!d || !d->productId) return {};
  return QStringLiteral("USB ID: ") + d->vendorId.value_or(QString()) + QLatin1Char(':') + *d->productId;
}

}  // namespace

ActivePrinterInfo activePrinterInfo(const PrinterState& state) {
  ActivePrinterInfo info;
  info.kind = state.connectionType;
  info.kindText = kindText(state.connectionType);
  info.connected = state.isConnected;
  info.status = (state.isConnected ? QStringLiteral("Connected (") : QStringLiteral("Configured (")) + info.kindText +
                QLatin1Char(')');
  const std::optional<PrinterDeviceInfo>& d = state.connectedDevice;
  info.name = d && !d->name.isEmpty() ? d->name : standInName(state.connectionType);
  // An address that is present but empty counts as missing, just as an empty name does above.
  info.address = d && d->address && !d->address->isEmpty() ? printerAddressText(*d->address) : standInAddress(state);
  return info;
}

}  // namespace tallimor
