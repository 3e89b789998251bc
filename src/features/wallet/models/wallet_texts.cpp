/*
 * Builds the wallet screens' texts and the links a parent receives. The functions share no state
 * and change nothing. A shared recharge goes from rechargeLink through rechargeShareMessage to
 * rechargeShareUrl, and the link and address builders read their host setting on each call. The
 * rest format one holder's figures through walletMoney.
 */
#include "features/wallet/models/wallet_texts.h"

#include "core/network/api_constants.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/utils/paise.h"
#include "core/utils/uri_component.h"

#include <QDateTime>
#include <QLocale>
#include <QUrlQuery>
#include <cmath>

namespace tallimor {

QString walletMoney(double amount) { return QString::fromUtf8("\u20B9") + moneyText(amount); }

QString rechargeLink(const QString& idNo) {
  QString base = PreferencesStore::instance()->getString(QStringLiteral("recharge_page_base_url"), QString()).trimmed();
  // host() leaves out the port and path: a back end on port 8443 under /api gives its bare host
  // name here.
  if (base.isEmpty()) base = QStringLiteral("https://") + QUrl(ApiConstants::baseUrl()).host();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QString link = base + QStringLiteral("/recharge.php");
  const QString id = idNo;
  if (!id.isEmpty()) link += QStringLiteral("?id=") + QString::fromLatin1(uriComponent(id));
  return link;
}

QString rechargeShareMessage(const QString& link, const WalletCustomer* holder) {
  QString m = QStringLiteral("Dear Parent, recharge your child's canteen wallet online via UPI / Cards here");
  if (holder) m += QStringLiteral(" for ") + holder->customerName + QStringLiteral(" (Roll No: ") + holder->idNo + QLatin1Char(')');
  m += QStringLiteral(":\n") + link + QStringLiteral("\n\n- School Canteen Management");
  return m;
}

QUrl rechargeShareUrl(const QString& message) {
  QString base = PreferencesStore::instance()->getString(QStringLiteral("share_link_base_url"), QString()).trimmed();
  if (base.isEmpty()) base = QStringLiteral("https://api.whatsapp.com");
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // The text is already encoded, so strict parsing takes it as it stands instead of mending
  // percent signs.
  return QUrl(base + QStringLiteral("/send?text=") + QString::fromLatin1(uriComponent(message)),
              QUrl::StrictMode);
}

QString lastTransactionText(const WalletCustomer& w) {
  if (!w.lastTransactionAmount) return QStringLiteral("No trans yet");
  const double amount = *w.lastTransactionAmount;
  // REFILL outweighs the stored sign: a refill of -50 shows +₹50.00, while -50 of another type
  // shows -₹50.00.
  const bool plus = w.lastTransactionType.value_or(QString()) == QLatin1String("REFILL") || amount > 0;
  QString text = (plus ? QStringLiteral("+") : QStringLiteral("-")) + walletMoney(std::abs(amount));
  const QString bill = w.lastBillNumber.value_or(QString());
  if (!bill.isEmpty()) text += QStringLiteral(" (") + bill + QLatin1Char(')');
  return text;
}

QDateTime walletTime(const QString& stored) {
  // Text without a zone counts as local time. One with a zone is converted below: 10:00Z becomes
  // 15:30 at UTC+5:30.
  QDateTime t = QDateTime::fromString(stored.trimmed(), Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(stored.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!t.isValid()) t = Clock::instance().now();
  else if (t.timeSpec() != Qt::LocalTime) t = t.toLocalTime();
  return t;
}

QString balanceText(const WalletCustomer& w) {
  QStringList beside;
  // Sums of doubles can leave a crumb where zero is meant. Up to 0.004, which would print as
  // ₹0.00, counts as nothing.
  if (w.unconfirmedRefills > 0.004) beside << walletMoney(w.unconfirmedRefills) + QStringLiteral(" refill unconfirmed");
  if (w.doubtfulPayments > 0.004) beside << walletMoney(w.doubtfulPayments) + QStringLiteral(" payment unconfirmed");
  if (beside.isEmpty()) return walletMoney(w.availableBalance);
  return walletMoney(w.availableBalance) + QStringLiteral(" (") + beside.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace tallimor
