#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tallimor {

// One wallet holder.
struct WalletCustomer {
  qint64 id = 0;
  qint64 customerId = 0;
  QString idNo;
  QString customerName;
  QString customerPhone;
  double availableBalance = 0;
  double totalRecharged = 0;
  double totalSpent = 0;
  std::optional<QString> lastTransactionAt;
  std::optional<double> lastTransactionAmount;
  std::optional<QString> lastTransactionType;
  std::optional<QString> lastBillNumber;
  std::optional<QString> rfidQrCode;
  std::optional<QString> email;
  std::optional<QString> classGrade;
  std::optional<QString> parentName;
  std::optional<double> dailySpendingLimit;
  bool isFrozen = false;
  // Moves that may have reached the back end without its word: shown beside
  // the balance, not in it. Never stored.
  double unconfirmedRefills = 0;
  double doubtfulPayments = 0;

  static WalletCustomer fromJson(const QJsonObject& o);
  QVariantMap toMap() const;

  bool operator==(const WalletCustomer&) const = default;
};

// The key that tells holders apart when lists are merged: the customer id,
// else the wallet id, else the phone, else the ID / roll number. Two
// siblings sharing a phone keep two keys. The ids are kept as numbers: a
// merge makes one key per holder and row, and text keys cost most of it.
struct WalletKey {
  enum class Kind : quint8 { Customer, Wallet, Phone, IdNo };
  Kind kind = Kind::IdNo;
  qint64 number = 0;  // the customer or wallet id
  QString text;       // the trimmed phone, or the trimmed ID / roll number in lower case
  bool operator==(const WalletKey&) const = default;
};
size_t qHash(const WalletKey& key, size_t seed = 0) noexcept;
WalletKey walletKey(const WalletCustomer& w);
// The same key read straight from a stored row, without decoding the whole wallet.
WalletKey walletKey(const QVariantMap& row);

// One movement of a wallet, as the passbook shows it.
struct WalletTransaction {
  std::optional<qint64> id;
  std::optional<qint64> walletId;
  std::optional<qint64> customerId;
  QString type = QStringLiteral("REFILL");
  double amount = 0;
  double balanceBefore = 0;
  double balanceAfter = 0;
  std::optional<QString> paymentMode;
  std::optional<QString> billNumber;
  std::optional<qint64> orderId;
  std::optional<QString> authorizedBy;
  std::optional<QString> notes;
  std::optional<QString> createdAt;

  bool isRefill() const { return type == QLatin1String("REFILL"); }
  static WalletTransaction fromJson(const QJsonObject& o);
};

// A refill taken at this till: money the shop received outside its sales, on
// the day and in the mode it was taken.
struct TakenRefill {
  QString ref;
  QDateTime at;
  qint64 paise = 0;
  QString mode;

  bool operator==(const TakenRefill&) const = default;
};

}  // namespace tallimor
