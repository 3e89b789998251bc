#pragma once

#include "features/counter/models/cart_item.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace tallimor {

// The bill and the kitchen ticket as they leave the till: shared text, an SMS
// link to the customer and a chat link to the kitchen.

// "Estimate <number>" for a bill made offline ("-EST" in its number), else
// "Invoice <number>".
QString billShareSubject(const QString& orderNumber);

// The text between two "```" lines, so a chat shows it in a fixed-width font.
QString fencedMessage(const QString& text);

// The phone's digits as the ten-digit national number when it was written
// with the country code 91 in front; other lengths are kept as they are.
QString nationalPhoneDigits(const QString& phone);

// "sms:+91<digits>?body=<text>"; none when the phone holds no digit, so a
// phone of letters or blanks sends nothing.
std::optional<QUrl> smsLink(const QString& phone, const QString& body);

// The click-to-chat address <base>/91<digits>?text=<fenced text>; none when
// the phone holds no digit.
std::optional<QUrl> chatLink(const QString& base, const QString& phone, const QString& text);

// The chat service's address: the preference `chat_link_base_url`, else the
// default service.
QString chatLinkBase();

// Who gets the kitchen ticket: the shop's own phone, else the chef's; empty
// when neither is set. A phone without a digit counts as not set.
QString kitchenRecipient(const QString& shopPhone, const QString& chefPhone);

// A line name without its "(10% OFF)" marks.
QString kitchenItemName(const QString& name);

struct KitchenMessageInput {
  QString orderNumber;
  QString dateLine;
  QString pickupLine;
  QList<CartItem> lines;  // in the order the receipt shows them
  bool showDecimal = false;
};

// The kitchen ticket as a chat message: the bill number, the time, the pick-up
// and for each line its name, message, note, modifier, quantity and design
// charge (one unit's).
QString kitchenMessageText(const KitchenMessageInput& in);

// The first line that carries a reference picture, in the bill's order.
std::optional<QString> firstReferenceImage(const QList<CartItem>& items);

}  // namespace tallimor
