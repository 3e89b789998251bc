#pragma once

#include "features/wallet/models/wallet_model.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QVariantMap>

// The pure steps of the wallet store, apart so the hot ones can be measured.
namespace tallimor::wallet_lists {

// A list body, or its `data` list; anything else is empty.
QJsonArray listOf(const QJsonValue& body);
// The back end's holders by key (a later one replaces an earlier one in its
// place), then the local rows whose key the back end lacks.
QList<WalletCustomer> merge(const QList<WalletCustomer>& backend, const QList<QVariantMap>& localRows);
// Search hits over the local customer rows, each with its wallet row if any.
QList<QJsonObject> searchLocal(const QList<QVariantMap>& customers, const QList<QVariantMap>& wallets,
                               const QString& query);

}  // namespace tallimor::wallet_lists
