#pragma once

#include "features/settings/providers/printer_provider.h"

#include <QString>

namespace tallimor {

// What the receipt screen tells the cashier about the printer a print will
// go to, worked out from one look at the printer state.
struct ActivePrinterInfo {
  AppPrinterType kind = AppPrinterType::bluetooth;
  QString kindText;  // "USB", "Network", "Remote", "Bluetooth"
  bool connected = false;
  QString status;   // "Connected (USB)" or "Configured (USB)"
  QString name;     // the connected printer's name, else the kind's stand-in
  QString address;  // empty when there is nothing to tell
};

ActivePrinterInfo activePrinterInfo(const PrinterState& state);

}  // namespace tallimor
