/*
 * Finds the wallet holder for a typed or scanned query and reduces the outcome to a holder or a
 * message. lookupWallet tries the cached holders through matchLocalWallet and awaits the back
 * end's search only when they give nothing; pickWalletHit then reads the JSON answers. Both routes
 * end in concluded, and a standard exception ends in searchFailed. walletHolderOf cuts a holder
 * down to the fields checkPayment takes.
 */
#include "features/checkout/logic/wallet_match.h"

#include "core/state/provider_container.h"
#include "features/wallet/providers/wallet_provider.h"

#include <exception>

namespace tallimor {

namespace {

QString text(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Whole numbers go through qint64 because QString::number keeps six digits of a double by
    // default: a phone sent as the number 9876543210 would read "9.87654e+09" and never match.
    return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
  }
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// A number loses its fraction (7.9 gives 7), while a text must be a whole number (" 42 " gives 42,
// "4.5" gives 0).
qint64 integer(const QJsonValue& v) {
  if (v.isDouble()) return qint64(v.toDouble());
  bool ok = false;
  const qint64 n = text(v).trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

double amount(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  bool ok = false;
  const double d = text(v).trimmed().toDouble(&ok);
  return ok ? d : 0.0;
}

bool sameIgnoringCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

std::optional<WalletCustomer> matchLocalWallet(const QList<WalletCustomer>& holders, const QString& query) {
  const QString q = query.trimmed();
  if (q.isEmpty()) return std::nullopt;
  for (const WalletCustomer& h : holders) {
    // List order decides, not the field: a name match on an earlier holder wins over an ID match
    // on a later one.
    if ((!h.idNo.isEmpty() && sameIgnoringCase(h.idNo, q)) || (!h.customerPhone.isEmpty() && h.customerPhone == q) ||
        (h.rfidQrCode && sameIgnoringCase(*h.rfidQrCode, q)) ||
        (!h.customerName.isEmpty() && sameIgnoringCase(h.customerName, q)))
      return h;
  }
  return std::nullopt;
}

std::optional<WalletCustomer> pickWalletHit(const QList<QJsonObject>& results, const QString& query) {
  if (results.isEmpty()) return std::nullopt;
  const QString q = query.trimmed();
  // The fallback when no ID, phone or card code equals the query; results is not empty here, so
  // front() is valid.
  const QJsonObject* hit = &results.front();
  for (const QJsonObject& r : results) {
    if (sameIgnoringCase(text(r.value(QStringLiteral("id_no"))), q) || text(r.value(QStringLiteral("phone"))) == q ||
        sameIgnoringCase(text(r.value(QStringLiteral("rfid_qr_code"))), q)) {
      hit = &r;
      break;
    }
  }
  WalletCustomer w;
  w.id = integer(hit->value(QStringLiteral("wallet_id")));
  // In an answer, id is the customer's and wallet_id the wallet's own.
  w.customerId = integer(hit->value(QStringLiteral("id")));
  w.idNo = text(hit->value(QStringLiteral("id_no")));
  w.customerName = text(hit->value(QStringLiteral("name")));
  w.customerPhone = text(hit->value(QStringLiteral("phone")));
  // Presence decides, not the value: a balance_after of null is still taken and reads as 0.
  const QJsonValue balance = hit->contains(QStringLiteral("balance_after")) ? hit->value(QStringLiteral("balance_after"))
                                                                           : hit->value(QStringLiteral("available_balance"));
  w.availableBalance = amount(balance);
  const QJsonValue code = hit->value(QStringLiteral("rfid_qr_code"));
  if (!code.isNull() && !code.isUndefined()) w.rfidQrCode = text(code);
  return w;
}

namespace {

WalletLookup concluded(std::optional<WalletCustomer> found, const QString& query) {
  WalletLookup out;
  if (!found) {
    out.message = QStringLiteral("No wallet account found for \"%1\". Please check ID / Roll No or assign one in "
                                 "Customer Profile.")
                      .arg(query);
  } else if (found->isFrozen) {
    out.message = QStringLiteral("CARD FROZEN: Student ID card is locked/frozen. Cannot process purchase.");
  } else {
    out.holder = std::move(found);
  }
  return out;
}

WalletLookup searchFailed(const QString& why) {
  WalletLookup out;
  out.failed = true;
  out.message = QStringLiteral("Search error: ") + why;
  return out;
}

}  // namespace

// query is taken by value, so the text stays valid while the search is awaited; ref is a reference
// and must outlive the task.
QCoro::Task<WalletLookup> lookupWallet(ProviderContainer& ref, QString query) {
  const QString q = query.trimmed();
  if (q.isEmpty()) co_return WalletLookup{};
  QString error;
  try {
    auto& wallets = ref.read(walletProvider);
    std::optional<WalletCustomer> found =
        matchLocalWallet(wallets.state().valueOrNull().value_or(QList<WalletCustomer>{}), q);
    if (!found) found = pickWalletHit(co_await wallets.searchCustomers(q), q);
    co_return concluded(std::move(found), q);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  co_return searchFailed(error);
}

WalletHolder walletHolderOf(const WalletCustomer& w) {
  WalletHolder h;
  h.customerId = w.customerId;
  h.name = w.customerName;
  h.idNumber = w.idNo;
  h.phone = w.customerPhone;
  h.balance = w.availableBalance;
  return h;
}

}  // namespace tallimor
