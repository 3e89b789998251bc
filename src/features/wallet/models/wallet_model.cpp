/*
 * Reads wallets and their movements from JSON, writes a wallet back as a variant map, and derives
 * the key by which two records count as the same wallet. Parsed customers and raw map rows both
 * end in keyOf, so a wallet gets the same key in either form and a merge can find its local row.
 * Optional values stay apart from zero and empty text on the way in and out.
 */
#include "features/wallet/models/wallet_model.h"

#include "core/utils/json_read.h"

namespace tallimor {
namespace {

std::optional<QString> text(const QJsonObject& o, const char* key) { return json::readText(o.value(QLatin1String(key))); }
double real(const QJsonObject& o, const char* key) { return json::readReal(o.value(QLatin1String(key)), 0); }
// A whole number; "12.0" and 12.0 are 12 (read by value).
qint64 whole(const QJsonObject& o, const char* key) { return json::readWhole(o.value(QLatin1String(key)), 0); }
// A movement's ids: absent is 0, present but unreadable is none.
std::optional<qint64> movementId(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return 0;
  return json::readWhole(v);
}
// No value becomes an invalid QVariant, which reads as null, so an unknown amount is not mistaken
// for 0.
QVariant orNull(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(); }
QVariant orNull(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

WalletCustomer WalletCustomer::fromJson(const QJsonObject& o) {
  WalletCustomer w;
  w.id = whole(o, "id");
  w.customerId = whole(o, "customer_id");
  w.idNo = text(o, "id_no").value_or(QString());
  // The prefixed name wins, and the short one is used only when the first gives no text. The phone
  // below follows the same rule.
  w.customerName = text(o, "customer_name").value_or(text(o, "name").value_or(QString()));
  w.customerPhone = text(o, "customer_phone").value_or(text(o, "phone").value_or(QString()));
  // The balance after the last movement wins over the available balance: 50 and 80 give 50. Only
  // when neither can be read is the balance 0.
  w.availableBalance = json::readReal(o.value(QStringLiteral("balance_after")))
                           .value_or(json::readReal(o.value(QStringLiteral("available_balance"))).value_or(0));
  w.totalRecharged = real(o, "total_recharged");
  w.totalSpent = real(o, "total_spent");
  w.lastTransactionAt = text(o, "last_transaction_at");
  w.lastTransactionAmount = json::readReal(o.value(QStringLiteral("last_transaction_amount")));
  w.lastTransactionType = text(o, "last_transaction_type");
  w.lastBillNumber = text(o, "last_bill_number");
  w.rfidQrCode = text(o, "rfid_qr_code");
  w.email = text(o, "email");
  w.classGrade = text(o, "class_grade");
  w.parentName = text(o, "parent_name");
  w.dailySpendingLimit = json::readReal(o.value(QStringLiteral("daily_spending_limit")));
  const QJsonValue frozen = o.value(QStringLiteral("is_frozen"));
  // True, the number 1 and the text "1" mean frozen; anything else, a missing field or the text
  // "true" included, means not frozen.
  w.isFrozen = (frozen.isBool() && frozen.toBool()) || (frozen.isDouble() && frozen.toDouble() == 1) ||
               (frozen.isString() && frozen.toString() == QLatin1String("1"));
  return w;
}

// The one balance is written under both names that fromJson accepts, so whichever a reader looks
// at first holds the same amount. The frozen flag goes out as 1 or 0, a form fromJson also takes.
QVariantMap WalletCustomer::toMap() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("customer_id"), customerId},
          {QStringLiteral("id_no"), idNo},
          {QStringLiteral("customer_name"), customerName},
          {QStringLiteral("customer_phone"), customerPhone},
          {QStringLiteral("available_balance"), availableBalance},
          {QStringLiteral("balance_after"), availableBalance},
          {QStringLiteral("total_recharged"), totalRecharged},
          {QStringLiteral("total_spent"), totalSpent},
          {QStringLiteral("last_transaction_at"), orNull(lastTransactionAt)},
          {QStringLiteral("last_transaction_amount"), orNull(lastTransactionAmount)},
          {QStringLiteral("last_transaction_type"), orNull(lastTransactionType)},
          {QStringLiteral("last_bill_number"), orNull(lastBillNumber)},
          {QStringLiteral("rfid_qr_code"), orNull(rfidQrCode)},
          {QStringLiteral("email"), orNull(email)},
          {QStringLiteral("class_grade"), orNull(classGrade)},
          {QStringLiteral("parent_name"), orNull(parentName)},
          {QStringLiteral("daily_spending_limit"), orNull(dailySpendingLimit)},
          {QStringLiteral("is_frozen"), isFrozen ? 1 : 0}};
}

namespace {
// The first identity present decides: customer id, then wallet id, then phone, then id number. The
// kind is part of the key, so customer 7 and wallet 7 stay apart. Texts are trimmed, and an id
// number is also lower-cased, so " AB12 " and "ab12" give one key.
WalletKey keyOf(qint64 customerId, qint64 id, const QString& customerPhone, const QString& idNo) {
  if (customerId > 0) return {WalletKey::Kind::Customer, customerId, {}};
  if (id > 0) return {WalletKey::Kind::Wallet, id, {}};
  const QString phone = customerPhone.trimmed();
  if (!phone.isEmpty()) return {WalletKey::Kind::Phone, 0, phone};
  return {WalletKey::Kind::IdNo, 0, idNo.trimmed().toLower()};
}
}  // namespace

// Hashes the kind, number and text together. Keys that compare equal must hash equal, so a field
// that equality ignores must not be added here.
size_t qHash(const WalletKey& key, size_t seed) noexcept {
  return qHashMulti(seed, quint8(key.kind), key.number, key.text);
}

WalletKey walletKey(const WalletCustomer& w) { return keyOf(w.customerId, w.id, w.customerPhone, w.idNo); }

WalletKey walletKey(const QVariantMap& row) {
  // Static keys, and each field read only when the ones before it decide
  // nothing: a merge looks up every local row, and almost every row has its
  // customer.
  const auto whole = [&row](const QString& key) { return json::readWhole(row.value(key)).value_or(0); };
  const auto read = [&row](const QString& key) { return json::readText(row.value(key)); };
  // The tests must keep the order used in keyOf, or a row and its parsed customer would get
  // different keys. With customer_id 12 and id 5 the key is customer 12, and id is never read.
  if (const qint64 customerId = whole(QStringLiteral("customer_id")); customerId > 0) return keyOf(customerId, 0, {}, {});
  if (const qint64 id = whole(QStringLiteral("id")); id > 0) return keyOf(0, id, {}, {});
  // The phone falls back to the short name just as in fromJson, which keeps both forms of a wallet
  // on one key.
  return keyOf(0, 0, read(QStringLiteral("customer_phone")).value_or(read(QStringLiteral("phone")).value_or(QString())),
               read(QStringLiteral("id_no")).value_or(QString()));
}

WalletTransaction WalletTransaction::fromJson(const QJsonObject& o) {
  WalletTransaction t;
  t.id = movementId(o, "id");
  t.walletId = movementId(o, "wallet_id");
  t.customerId = movementId(o, "customer_id");
  // A movement without a readable type is taken as a refill, while missing amounts become 0.
  t.type = text(o, "type").value_or(QStringLiteral("REFILL"));
  t.amount = real(o, "amount");
  t.balanceBefore = real(o, "balance_before");
  t.balanceAfter = real(o, "balance_after");
  t.paymentMode = text(o, "payment_mode");
  t.billNumber = text(o, "bill_number");
  t.orderId = movementId(o, "order_id");
  t.authorizedBy = text(o, "authorized_by");
  t.notes = text(o, "notes");
  t.createdAt = text(o, "created_at");
  return t;
}

}  // namespace tallimor
