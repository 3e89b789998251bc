#pragma once

#include "features/wallet/models/wallet_model.h"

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

}  // namespace tallimor
