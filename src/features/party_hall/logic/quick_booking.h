#pragma once

#include "features/party_hall/models/hall_booking.h"
#include "features/party_hall/models/party_hall.h"

#include <QDate>
#include <QJsonArray>
#include <QString>
#include <QTime>
#include <QUrl>
#include <optional>

// The counter's quick booking: reading back a booking already on the bill,
// and the texts it shares.
namespace tallimor::quick_booking {

// "10:30 AM", "12:15 am", "2:05 PM", "14:30" and "14:30:00" all read.
std::optional<QTime> parseTime(const QString& text);
// "10:30 AM": how the quick dialog writes a time on the bill.
QString shortTime(const std::optional<QTime>& t);
// The decoration choices that the bill's charge lines stand for; custom
// decorations are known by the hall's names.
hall_booking::Decorations decorationsFromLines(const QJsonArray& lines, const PartyHall& hall);

struct Summary {
  QString name;
  QString contact;
  QDate date;
  std::optional<QTime> start;
  std::optional<QTime> end;
  double total = 0;
  QString advance;  // as typed
  double balance = 0;
  QString notes;
};
QString summaryText(const Summary& s);
// The chat link to the contact with the summary; a ten-digit number gets the
// country prefix 91. None when the contact has no digits.
std::optional<QUrl> chatLink(const QString& base, const QString& contact, const QString& text);

}  // namespace tallimor::quick_booking
