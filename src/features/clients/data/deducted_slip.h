#pragma once

#include "features/clients/data/client_model.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>

namespace tallimor {

struct ReceiptSettingsModel;
struct ShopProfileModel;

namespace deducted_slip {

// Columns of the slip for a device's paper width: 32 on 58 mm, 42 on
// 76.2 mm, 46 otherwise.
int columnsFor(const QString& paperWidth);

// The shop name heading the slip: the receipt's business name, else the shop
// profile's name, else the program's own name.
QString shopName(const ReceiptSettingsModel& receipt, const std::optional<ShopProfileModel>& profile);
// The phone under it; never empty.
QString shopPhone(const ReceiptSettingsModel& receipt, const std::optional<ShopProfileModel>& profile);
inline const QString kFallbackName = QStringLiteral("Merrowfield");
inline const QString kFallbackPhone = QStringLiteral("0000000000");

// The clients to print, in list order: not hidden today and with at least one line.
QList<ClientItem> printable(const QList<ClientItem>& clients, const QList<qint64>& hidden);

// The printed lines of one product line, numbered `n`, on `columns`
// characters: the quantity ends at the last column; a name too long for the
// room left goes on, between words, into lines after five blanks.
QStringList productLines(const ClientDeductedProduct& line, int n, int columns);

// The whole slip as ESC/POS bytes.
QByteArray build(const QList<ClientItem>& clients, const QString& name, const QString& phone, int columns);

}  // namespace deducted_slip
}  // namespace tallimor
