#pragma once

#include "features/orders/models/order_model.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace tallimor {

class ProviderContainer;
struct Customer;

// Greetings for upcoming cake pick-ups and reminders of unpaid credit bills,
// sent by opening the messaging service's chat with the text filled in.
namespace customer_messages {

inline const QString kGreetingKey = QStringLiteral("whatsapp_template");
inline const QString kDueKey = QStringLiteral("whatsapp_due_template");
inline const QString kSentKey = QStringLiteral("whatsapp_sent_orders");
inline const QString kChatHost = QStringLiteral("wa.me");

QString defaultGreeting();
QString defaultDueTemplate();
// The stored templates; a stored empty text stays empty.
QString greetingTemplate();
QString dueTemplate();
void saveTemplates(const QString& greeting, const QString& due);

QString fillGreeting(QString tpl, const QString& fullName, const std::optional<QString>& cakeMessage);
QString fillDue(QString tpl, const QString& name, int dueBills, const QString& currency, double dueAmount);

QString digitsOf(const QString& text);
// The number a chat goes to: only the digits of `phone`; exactly ten of them
// get the shop's country prefix ("selected_phone_prefix", else 91) in front.
// None under eight digits: no chat could reach it.
std::optional<QString> chatNumber(const QString& phone);
QUrl chatLink(const QString& number, const QString& message);

inline QString greetingMark(const QString& mobile) { return QStringLiteral("cust_") + mobile; }
inline QString dueMark(const QString& phone) { return QStringLiteral("due_") + digitsOf(phone); }
QSet<QString> loadSentMarks();
// Adds the mark and writes the whole set.
void markSent(QSet<QString>& marks, const QString& mark);

struct CakeCustomer {
  QString phone;
  QString name;
  std::optional<QDateTime> pickup;
};

// One entry per phone: its earliest pick-up on `today` or later, earliest first.
QList<CakeCustomer> extractCakeCustomers(const QList<OrderModel>& orders, const QDate& today);
// The phones of the cake customers whose pick-up falls on `day`.
QSet<QString> cakePhonesOn(const QList<CakeCustomer>& cakes, const QDate& day);

// The cake text the bill completion wrote into the notes ("Cake Msg: ...").
std::optional<QString> cakeMessageFromNotes(const QString& notes);
// The first non-empty cake text among the lines of `itemsJson`.
std::optional<QString> firstCakeText(const QString& itemsJson);

// Composes the greeting for `customer` and opens the chat. True when the
// system opened it (the caller then records the mark).
QCoro::Task<bool> sendGreeting(ProviderContainer& ref, Customer customer);

}  // namespace customer_messages
}  // namespace tallimor
