#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tallimor {

// A bill sold on credit, as the back end follows it.
struct CreditSettlementModel {
  qint64 id = 0;
  std::optional<qint64> orderId;
  QString orderNumber;
  QString customerName = QStringLiteral("Walk-in Customer");
  QString customerPhone;
  QString productsSummary;
  double totalAmount = 0;
  double settledAmount = 0;
  QString status = QStringLiteral("Pending");
  std::optional<QString> settledPaymentMode;
  std::optional<QDateTime> settledAt;
  QDateTime createdAt;

  // Paid back in full: by its status, or (with a positive total) to within 0.01.
  bool isSettled() const;
  double remaining() const { return totalAmount - settledAmount; }

  static CreditSettlementModel fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
};

// One payment against a credit bill.
struct CreditPaymentTransactionModel {
  qint64 id = 0;
  std::optional<qint64> shopId;
  qint64 creditSettlementId = 0;
  std::optional<qint64> orderId;
  QString orderNumber;
  QString customerName = QStringLiteral("Walk-in Customer");
  QString customerPhone;
  double amountPaid = 0;
  double remainingBalance = 0;
  QString paymentMode = QStringLiteral("Cash");
  QDateTime paymentDate;
  QDateTime createdAt;

  static CreditPaymentTransactionModel fromJson(const QJsonObject& o);
  QJsonObject toJson() const;
};

// Local date and time without a zone, as both records write their times.
QString creditTimeText(const QDateTime& t);

}  // namespace tallimor
