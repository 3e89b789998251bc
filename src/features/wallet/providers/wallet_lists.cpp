#include "features/wallet/providers/wallet_lists.h"

#include "core/utils/json_read.h"

#include <QHash>
#include <QJsonArray>

namespace tallimor::wallet_lists {
namespace {

QString text(const QVariantMap& row, const char* key, const char* alternative = nullptr) {
  if (auto t = json::readText(row.value(QLatin1String(key)))) return *t;
  if (alternative) return json::readText(row.value(QLatin1String(alternative))).value_or(QString());
  return {};
}

}  // namespace

QJsonArray listOf(const QJsonValue& body) {
  if (body.isArray()) return body.toArray();
  if (body.isObject() && body.toObject().value(QStringLiteral("data")).isArray())
    return body.toObject().value(QStringLiteral("data")).toArray();
  return {};
}

QList<WalletCustomer> merge(const QList<WalletCustomer>& backend, const QList<QVariantMap>& localRows) {
  QList<WalletCustomer> out;
  out.reserve(backend.size() + localRows.size());
  QHash<QString, qsizetype> at;
  at.reserve(backend.size() + localRows.size());
  for (const WalletCustomer& w : backend) {
    const QString key = walletKey(w);
    if (const auto it = at.constFind(key); it != at.constEnd()) {
      out[*it] = w;
      continue;
    }
    at.insert(key, out.size());
    out.append(w);
  }
  for (const QVariantMap& row : localRows) {
    const WalletCustomer w = WalletCustomer::fromJson(QJsonObject::fromVariantMap(row));
    const QString key = walletKey(w);
    if (at.contains(key)) continue;
    at.insert(key, out.size());
    out.append(w);
  }
  return out;
}

QList<QJsonObject> searchLocal(const QList<QVariantMap>& customers, const QList<QVariantMap>& wallets,
                               const QString& query) {
  const QString q = query.trimmed().toLower();
  QHash<QString, qsizetype> walletByCustomer;
  QHash<QString, qsizetype> walletByIdNo;
  for (qsizetype i = wallets.size() - 1; i >= 0; --i) {
    walletByCustomer.insert(text(wallets[i], "customer_id"), i);
    const QString idNo = text(wallets[i], "id_no").toLower();
    if (!idNo.isEmpty()) walletByIdNo.insert(idNo, i);
  }
  QList<QJsonObject> hits;
  for (const QVariantMap& row : customers) {
    const QString phone = text(row, "mobile_number", "phone");
    const QString name = text(row, "full_name", "name");
    const QString idNo = text(row, "id_no").trimmed();
    const QString code = text(row, "rfid_qr_code");
    if (!phone.toLower().contains(q) && !name.toLower().contains(q) && !idNo.toLower().contains(q) &&
        !code.toLower().contains(q))
      continue;
    const QVariantMap* wallet = nullptr;
    if (auto it = walletByCustomer.constFind(text(row, "id")); it != walletByCustomer.constEnd())
      wallet = &wallets[*it];
    else if (auto byNo = walletByIdNo.constFind(idNo.toLower()); !idNo.isEmpty() && byNo != walletByIdNo.constEnd())
      wallet = &wallets[*byNo];
    double balance = 0;
    qint64 walletId = 0;
    QString walletIdNo;
    if (wallet) {
      balance = json::readReal(wallet->value(QStringLiteral("balance_after")))
                    .value_or(json::readReal(wallet->value(QStringLiteral("available_balance"))).value_or(0));
      walletId = json::readWhole(wallet->value(QStringLiteral("id"))).value_or(0);
      walletIdNo = text(*wallet, "id_no");
    }
    hits.append(QJsonObject{{QStringLiteral("id"), json::readWhole(row.value(QStringLiteral("id"))).value_or(0)},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("phone"), phone},
                            {QStringLiteral("id_no"), idNo.isEmpty() ? walletIdNo : idNo},
                            {QStringLiteral("email"), text(row, "email_address", "email")},
                            {QStringLiteral("rfid_qr_code"), code},
                            {QStringLiteral("available_balance"), balance},
                            {QStringLiteral("balance_after"), balance},
                            {QStringLiteral("wallet_id"), walletId}});
  }
  return hits;
}

}  // namespace tallimor::wallet_lists
