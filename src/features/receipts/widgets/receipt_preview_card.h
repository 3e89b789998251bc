#pragma once

#include "core/widgets/card.h"
#include "features/receipts/logic/receipt_preview_model.h"

#include <QStringList>
#include <QUrl>
#include <optional>

class QComboBox;
class QVBoxLayout;

namespace tallimor {

class BusyRing;

// The phone and delivery address from the bill's tags, above the receipt.
// A delivery address that is a web address opens as "Google Map Link".
class CustomerDetailsBox : public QFrame {
  Q_OBJECT
 public:
  explicit CustomerDetailsBox(QWidget* parent = nullptr);
  // Hidden when there are no details.
  void setDetails(const std::optional<CustomerDetails>& details);
  // The address to open, when it is a usable http(s) address.
  static std::optional<QUrl> mapLink(const QString& address);

 private:
  std::optional<CustomerDetails> details_;
  QWidget* content_ = nullptr;
};

// The bill as the customer would see it on paper, drawn from the model.
class ReceiptPreviewCard : public Card {
  Q_OBJECT
 public:
  static constexpr int kWidth = 400;

  explicit ReceiptPreviewCard(QWidget* parent = nullptr);
  void setModel(const ReceiptPreviewModel& model);

  // The picker under "Authorized Sign"; the card keeps it across rebuilds.
  QComboBox* staffPicker() const { return staff_; }
  // The card's texts top to bottom, dividers as "---" and "===".
  QStringList texts() const;

 private:
  void addRow(const PreviewRow& row);
  void addImage(const PreviewImage& image);
  void addSignature(const PreviewRow& row);

  QVBoxLayout* column_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowsColumn_ = nullptr;
  QComboBox* staff_ = nullptr;
  BusyRing* staffLoading_ = nullptr;
};

}  // namespace tallimor
