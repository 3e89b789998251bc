#pragma once

#include "core/platform/printer_transport.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace tallimor {

enum class AppPrinterType;

// What the diagnostic page shows, read from the printer state and the
// preferences before it is built.
struct TestReceiptInput {
  QString paperWidth = QStringLiteral("80mm");
  AppPrinterType connectionType{};
  std::optional<PrinterDeviceInfo> connectedDevice;
  std::optional<QString> savedName;
  std::optional<QString> savedAddress;
  std::optional<QString> savedVendorId;
  std::optional<QString> savedProductId;
  QString ipAddress;
  QString appName;
  QString appVersion;
  QDateTime now;
};

// The printer diagnostic page: 48 columns on "80mm" paper, 32 on any other.
QByteArray buildTestReceipt(const TestReceiptInput& input);

}  // namespace tallimor
