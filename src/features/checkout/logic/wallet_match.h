#pragma once

#include "features/checkout/logic/checkout_rules.h"
#include "features/wallet/models/wallet_model.h"

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

// The cached holder a typed or scanned ID, phone, card code or name names.
// IDs, card codes and names match in any case; a phone only as typed.
std::optional<WalletCustomer> matchLocalWallet(const QList<WalletCustomer>& holders, const QString& query);

// The back end's search answers; the exact ID, phone or card hit wins, else
// the first answer. None when the search found nothing.
std::optional<WalletCustomer> pickWalletHit(const QList<QJsonObject>& results, const QString& query);

class ProviderContainer;

// What a look-up of the wallet field found: a holder who may pay, or the
// message the cashier reads instead.
struct WalletLookup {
  std::optional<WalletCustomer> holder;
  std::optional<QString> message;
  bool failed = false;
};

// The cached holders first, then the back end's search. A blank query
// clears the selection without asking anyone.
QCoro::Task<WalletLookup> lookupWallet(ProviderContainer& ref, QString query);

// The part of a holder the bill is checked and saved with.
WalletHolder walletHolderOf(const WalletCustomer& w);

}  // namespace tallimor
