#pragma once

#include "core/state/provider.h"
#include "core/state/state_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tallimor {

// This machine's own print settings; they never leave it.
struct DevicePrintSettingsModel {
  QString paperWidth = QStringLiteral("80mm");
  QString printContent = QStringLiteral("RECEIPT");
  QString printMode = QStringLiteral("TEXT");
  bool autoPrintOnSale = false;
  QString lineSpacing = QStringLiteral("2mm");
  QString fontSize = QStringLiteral("Small");
  QString webPaperWidth = QStringLiteral("80mm");  // empty: paperWidth applies
  QString webLeftMargin = QStringLiteral("4mm");
  QString webRightMargin = QStringLiteral("4mm");
  QString webFontSize = QStringLiteral("11.5px");
  bool webShowPreviewModal = true;
  bool webShowGstSummary = true;
  // Names in other scripts print spelled in Latin letters, not as pictures:
  // for printers slow at pictures.
  bool latinLetters = false;
  // Whether this till prints the back end's queue of online orders. Each till
  // with it on prints every job, so a shop turns it on at one till only;
  // unset it is on, so a one-till shop loses nothing.
  bool printOnlineOrders = true;

  static DevicePrintSettingsModel defaultSettings() { return {}; }

  struct Changes {
    std::optional<QString> paperWidth;
    std::optional<QString> printContent;
    std::optional<QString> printMode;
    std::optional<bool> autoPrintOnSale;
    std::optional<QString> lineSpacing;
    std::optional<QString> webPaperWidth;
    std::optional<bool> latinLetters;
    std::optional<bool> printOnlineOrders;
  };
  DevicePrintSettingsModel copyWith(const Changes& c) const;

  // Characters per line of the ESC/POS receipt: 48 on 80 mm paper, else 32.
  int receiptCharsPerLine() const { return paperWidth == QStringLiteral("80mm") ? 48 : 32; }

  bool operator==(const DevicePrintSettingsModel&) const = default;
};

class DevicePrintSettingsNotifier : public StateNotifier<DevicePrintSettingsModel> {
 public:
  DevicePrintSettingsNotifier();

  // Applies the changes to the settings in force and stores all fourteen keys
  // in one write; the state changes only once they are stored. Answers the
  // write's error, none on success.
  QCoro::Task<std::optional<QString>> updateSettings(DevicePrintSettingsModel::Changes changes);

 private:
  void loadSettings();
};

extern const Provider<DevicePrintSettingsNotifier> devicePrintSettingsProvider;

}  // namespace tallimor
