#pragma once

#include "core/providers/receipt_settings_provider.h"
#include "features/counter/models/cart_item.h"
#include "features/orders/models/order_model.h"
#include "features/receipts/logic/receipt_text.h"
#include "features/settings/providers/device_print_settings_provider.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>

namespace tallimor {

class ProviderContainer;

// The plain-text receipt for printers driven as text devices: fixed columns,
// a few HTML marks for bold and large lines.

// Characters per line for this machine's web paper and margins (never under 26).
int webReceiptColumns(const DevicePrintSettingsModel& device);

struct WebItemColumns {
  int item = 0;
  int quantity = 0;
  int price = 0;
  int amount = 0;
};
WebItemColumns webItemColumns(int width);

// `text` preceded by half the free room; nothing is added on the right.
QString webCenter(const QString& text, int width);
// Left and right on one line of exactly `width`; when they do not fit, the
// right part moves to a second line, right-aligned.
QString webRow(const QString& left, const QString& right, int width);
// Greedy word wrap; a word longer than the width is cut into width-long pieces.
QStringList webWrapText(const QString& text, int width);

// "Pickup", "Dine In: 4" or "Delivery: …" from the bill's tags; the last tag wins.
QString webOrderType(const std::optional<QString>& specialInstructions);
// The day's token with at least two digits.
QString webDayToken(const QList<OrderModel>& orders, const QString& orderNumber, const QDateTime& now);

// Taxable amount and tax of the bill's lines, by rate, lowest first.
struct WebTaxSums {
  double taxable = 0;
  double tax = 0;
  double insidePrices = 0;  // the part of `tax` the prices already hold
};
using WebTaxRates = std::map<double, WebTaxSums>;
WebTaxRates webTaxRates(const QList<CartItem>& items);

// Appends the tax summary to `out` (plain text, one line per entry).
void printWebGstTable(QStringList& out, const QString& title, const WebTaxRates& rates, int width,
                      const QString& taxSettings, const QString& receiptTemplate, bool showDecimal);

// The bill as the receipt screen holds it.
struct WebReceiptArgs {
  QList<CartItem> items;
  double subtotal = 0;
  double grandTotal = 0;
  double discount = 0;
  std::optional<QString> offerName;
  double gst = 0;
  std::optional<QDateTime> soldAt;
  std::optional<QString> cashierName;
  QString paymentMode = QStringLiteral("Cash");
  double cashReceived = 0;
  std::optional<QString> customerName;
  std::optional<QString> customerPhone;
  QString orderNumber;
  std::optional<double> advancePaid;
  bool isBalanceReceipt = false;
  std::optional<QString> specialInstructions;
  std::optional<QString> partyHallText;
};

// Everything the text shows, gathered first so that building it reads
// nothing else and the same input always gives the same text.
struct WebReceiptInput {
  WebReceiptArgs bill;
  double currentGrandTotal = 0;
  int loyaltyPoints = 0;

  ReceiptSettingsModel receipt;
  DevicePrintSettingsModel device;
  bool enableGst = false;
  QString taxSettings = QStringLiteral("-");
  QString dateFormat = QStringLiteral("dd-MM-yy");
  bool is24HourFormat = false;
  // Absent while no shop profile is loaded.
  std::optional<QString> profileName;
  std::optional<QString> profilePhone;
  QList<OrderModel> orders;
  CustomerCreditSummary credit;
  QDateTime now;
};

// The shop name printed when neither the receipt settings nor the profile name one.
inline const QString kWebReceiptFallbackShop = QStringLiteral("MY SHOP");

// The whole text. User texts are laid out as typed and only then made safe
// for HTML, so the columns hold once a browser decodes "&amp;" and the like.
QString buildWebThermalReceipt(const WebReceiptInput& input);

// The text as a printer shows it: the bold and large marks removed and the
// escaped characters of the bill back as typed.
QString webReceiptPlainText(const QString& receipt);

// Reads the settings, the shop profile, the loaded orders, the customer's
// credit and the time for the bill `args`.
WebReceiptInput collectWebReceiptInput(ProviderContainer& ref, const WebReceiptArgs& args, double currentGrandTotal,
                                       int loyaltyPoints);

}  // namespace tallimor
