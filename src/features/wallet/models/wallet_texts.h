#pragma once

#include "features/wallet/models/wallet_model.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace tallimor {

// The wallet screens write money with the rupee sign and two decimals,
// whatever currency the shop shows elsewhere.
QString walletMoney(double amount);

// The back end's parent recharge page, with the holder's ID / roll number as
// `id` when there is one. The page's host is an installation setting
// (preference "recharge_page_base_url"); without it, the back end's host over https.
QString rechargeLink(const QString& idNo = {});

// The message a parent receives; name and roll number only for one holder.
QString rechargeShareMessage(const QString& link, const WalletCustomer* holder);
// The messaging service's share address for `message` (host: preference
// "share_link_base_url").
QUrl rechargeShareUrl(const QString& message);

// A wallet's last movement as the holders table writes it: the signed amount
// and the bill in brackets; "No trans yet" without one.
QString lastTransactionText(const WalletCustomer& w);
// The balance, with the moves not yet confirmed beside it:
// "₹270.00 (₹200.00 refill unconfirmed)".
QString balanceText(const WalletCustomer& w);
// A stored date and time as the moment it names, in local time; the current
// time when the text does not read as one.
QDateTime walletTime(const QString& stored);

}  // namespace tallimor
