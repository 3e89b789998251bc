#pragma once

#include "core/providers/business_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "features/credits/models/credit_settlement_model.h"
#include "features/orders/models/order_model.h"
#include "features/receipts/logic/receipt_args.h"
#include "features/receipts/logic/receipt_build_values.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tallimor {

// The on-screen receipt as data: the card draws these rows and nothing else,
// so what the cashier sees can be checked without a window.

enum class PreviewColour { Normal, Red, Green, Blue };

struct PreviewText {
  enum Emphasis { Plain = 0, Bold = 1, Large = 2, Strike = 4, Small = 8 };
  QString text;
  int emphasis = Plain;
  PreviewColour colour = PreviewColour::Normal;
  Qt::Alignment align = Qt::AlignLeft;
  int parts = 1;  // share of the row's width

  bool operator==(const PreviewText&) const = default;
};

struct PreviewImage {
  enum class Source { Bytes, Url, Asset };
  Source source = Source::Bytes;
  QImage image;  // decoded, for Bytes
  QString url;   // for Url; the asset stands in when it does not load
  int width = 0;  // 0: given by the height
  int height = 0;  // 0: given by the width
};

struct PreviewRow {
  enum class Kind { Texts, Divider, HeavyDivider, Gap, Image, StatusBox, Signature };
  Kind kind = Kind::Texts;
  QList<PreviewText> cells;  // Texts and StatusBox
  bool band = false;         // grey band behind the column headings
  PreviewImage image;
  // Signature row
  bool customerSign = false;
  bool cashierSign = false;
  bool staffLoading = false;
};

// Shown above the card when the bill's tags carry a phone or an address.
struct CustomerDetails {
  QString phone;
  QString address;
  bool addressIsLink = false;  // an address naming a web page shows as "Google Map Link"

  bool operator==(const CustomerDetails&) const = default;
};

struct ReceiptPreviewModel {
  // The per-build values the card was made from; the kitchen card and the
  // bill text read the same ones.
  ReceiptBuildValues values;
  std::optional<CustomerDetails> customerDetails;
  QList<PreviewRow> rows;

  // Every text of the card, top to bottom (cell by cell); a divider reads
  // "---", a heavy one "===".
  QStringList texts() const;
};

struct ReceiptPreviewInputs {
  const ReceiptArgs* args = nullptr;
  // The time of display, the date and clock settings, the line order, and the
  // bill's current total and tags (both changed by an instant discount).
  ReceiptBuildContext context;
  ReceiptSettingsModel receipt;
  BusinessSettingsModel business;
  std::optional<ShopProfileModel> shopProfile;  // none while loading or failed
  QList<OrderModel> orders;                     // empty while not loaded
  QList<CreditSettlementModel> settlements;
  QList<OrderModel> keptCredit;  // credit bills kept by day, owed though the store may lack them
  QString referenceText;
  std::optional<QString> cashierName;  // the staff member picked to sign
  int loyaltyPoints = 0;
  bool staffLoading = true;
};

ReceiptPreviewModel buildReceiptPreviewModel(const ReceiptPreviewInputs& in);

// The customer box from the bill's tags; none when they hold neither a phone
// nor a delivery address.
std::optional<CustomerDetails> receiptCustomerDetails(const std::optional<QString>& tags);

// "Balance Cleared", "Cleared via Invoice <n>" or "... on <time>" from the tags
// of an advance bill whose balance was collected.
QString balanceClearedText(const QString& tags);

// Keeps the last model and rebuilds only when an input changed. Lists count
// as unchanged while they share the same data (the stores publish a new list
// on every change), and the time only when the shown minute or day moves, so
// a repeated refresh costs a few comparisons.
class ReceiptPreviewMemo {
 public:
  const ReceiptPreviewModel& model(const ReceiptPreviewInputs& in);
  int builds() const { return builds_; }

 private:
  bool same(const ReceiptPreviewInputs& in) const;
  std::optional<ReceiptPreviewInputs> last_;
  ReceiptPreviewModel model_;
  int builds_ = 0;
};

}  // namespace tallimor
