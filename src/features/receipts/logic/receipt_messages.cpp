/*
 * Builds the texts and links by which a bill leaves the till, as free functions that take strings
 * or cart lines and return text, a URL or nothing; chatLinkBase alone reads a stored preference.
 * Both link builders pass the phone through nationalPhoneDigits and then put 91 in front
 * themselves, so a number written with or without that code gives the same link. The kitchen
 * ticket comes out as plain text, and chatLink adds the fence around whatever text it is given.
 */
#include "features/receipts/logic/receipt_messages.h"

#include "core/platform/preferences_store.h"
#include "features/receipts/logic/receipt_text.h"

#include <QRegularExpression>

namespace tallimor {

namespace {

const QString kRule = QString(26, QLatin1Char('-'));

// Keeps ASCII digits alone; digits of other scripts are dropped, so the later toLatin1 calls lose
// nothing.
QString digitsOf(const QString& phone) {
  QString out;
  for (const QChar c : phone)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
  return out;
}

bool notBlank(const std::optional<QString>& s) { return s && !s->trimmed().isEmpty(); }

}  // namespace

QString billShareSubject(const QString& orderNumber) {
  const bool estimate = orderNumber.contains(QStringLiteral("-EST"));
  return (estimate ? QStringLiteral("Estimate ") : QStringLiteral("Invoice ")) + orderNumber;
}

QString fencedMessage(const QString& text) { return QStringLiteral("```\n") + text + QStringLiteral("\n```"); }

QString nationalPhoneDigits(const QString& phone) {
  QString digits = digitsOf(phone);
  // Length and prefix are both tested: a ten-digit number that happens to begin with 91 keeps all
  // its digits.
  if (digits.size() == 12 && digits.startsWith(QStringLiteral("91"))) digits.remove(0, 2);
  return digits;
}

std::optional<QUrl> smsLink(const QString& phone, const QString& body) {
  const QString digits = nationalPhoneDigits(phone);
  if (digits.isEmpty()) return std::nullopt;
  // The body is encoded whole, so "&", "#" and "+" in a bill stay text and
  // never end the query or turn into blanks.
  const QByteArray link = "sms:+91" + digits.toLatin1() + "?body=" + QUrl::toPercentEncoding(body);
  return QUrl::fromEncoded(link, QUrl::StrictMode);
}

std::optional<QUrl> chatLink(const QString& base, const QString& phone, const QString& text) {
  const QString digits = nationalPhoneDigits(phone);
  if (digits.isEmpty()) return std::nullopt;
  // Trailing slashes are cut because the path below brings its own.
  QString root = base.trimmed();
  while (root.endsWith(QLatin1Char('/'))) root.chop(1);
  const QByteArray link = root.toUtf8() + "/91" + digits.toLatin1() + "?text=" + QUrl::toPercentEncoding(fencedMessage(text));
  const QUrl url = QUrl::fromEncoded(link, QUrl::StrictMode);
  // The base is free text from the caller, so the joined link may not parse; the caller then gets
  // no link.
  if (!url.isValid()) return std::nullopt;
  return url;
}

QString chatLinkBase() {
  const QString base = PreferencesStore::instance()->getString(QStringLiteral("chat_link_base_url"), QString()).trimmed();
  return base.isEmpty() ? QStringLiteral("https://wa.me") : base;
}

// Hands back the chosen phone as it was written; chatLink reduces it to digits later.
QString kitchenRecipient(const QString& shopPhone, const QString& chefPhone) {
  if (!digitsOf(shopPhone).isEmpty()) return shopPhone;
  return digitsOf(chefPhone).isEmpty() ? QString() : chefPhone;
}

QString kitchenItemName(const QString& name) {
  // The spaces before a mark go with it, so "Cake (10% OFF) Large" becomes "Cake Large".
  static const QRegularExpression mark(QStringLiteral("\\s*\\(\\d+%\\s*OFF\\)"));
  QString out = name;
  return out.remove(mark);
}

QString kitchenMessageText(const KitchenMessageInput& in) {
  QString t;
  const auto line = [&t](const QString& s) { t += s + QLatin1Char('\n'); };
  line(QStringLiteral("Hi *Chef*"));
  line({});
  line(QStringLiteral("*Order KOT*"));
  line({});
  const bool estimate = in.orderNumber.contains(QStringLiteral("-EST"));
  line((estimate ? QStringLiteral("Estimate: ") : QStringLiteral("Invoice: ")) + in.orderNumber);
  line(QStringLiteral("Date: ") + in.dateLine);
  if (!in.pickupLine.isEmpty()) {
    line({});
    line(QLatin1Char('*') + in.pickupLine + QLatin1Char('*'));
  }
  line(kRule);
  for (const CartItem& item : in.lines) {
    // Message, note and modifier appear only when they hold more than blanks, and each item closes
    // with an empty line.
    QString head = QStringLiteral("- *") + kitchenItemName(cleanItemName(item.name)) + QLatin1Char('*');
    if (notBlank(item.customText)) head += QStringLiteral(" (Msg: ") + *item.customText + QLatin1Char(')');
    if (notBlank(item.note)) head += QStringLiteral(" (Note: ") + *item.note + QLatin1Char(')');
    line(head);
    if (notBlank(item.selectedModifier)) line(QStringLiteral("    + ") + *item.selectedModifier);
    line(QStringLiteral("  Qty: ") + QString::number(item.quantity));
    // The charge is per design, not per piece: the kitchen sees one unit's.
    if (item.designingCharge && *item.designingCharge > 0)
      line(QStringLiteral("  Design Charge: Rs. ") + formatPrice(*item.designingCharge, in.showDecimal));
    line({});
  }
  line(kRule);
  return t;
}

std::optional<QString> firstReferenceImage(const QList<CartItem>& items) {
  for (const CartItem& item : items)
    if (item.referenceImageBase64 && !item.referenceImageBase64->trimmed().isEmpty()) return item.referenceImageBase64;
  return std::nullopt;
}

}  // namespace tallimor
