#pragma once

#include "features/party_hall/models/hall_booking.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTime>
#include <optional>

// What a hall booking costs: time beyond the hall's free minutes in steps of
// 15 minutes at the hourly price, plus the chosen decorations. Nothing is
// rounded here; screens round for display only.
namespace tallimor::hall_charges {

// Which booking screen the lines are for. The full form charges a custom
// decoration's tax and names lines plainly; the counter's quick dialog
// charges plain prices and puts the unit price into each line's name.
enum class Style { Form, Quick };

struct Inputs {
  std::optional<QTime> start;
  std::optional<QTime> end;
  double pricePerHour = 0;
  QJsonObject settings;  // the hall's settings map
  hall_booking::Decorations decorations;
  QString advanceText;
  Style style = Style::Form;
  QString currency;  // shown in the quick dialog's line names
};

// Minutes from start to end; an end at or before the start runs past midnight
// (equal times are a whole day). 0 while either is missing.
int spanMinutes(const std::optional<QTime>& start, const std::optional<QTime>& end);
int freeMinutes(const QJsonObject& settings);
double settingPrice(const QJsonObject& settings, const QString& key);
// The count field as a whole number, 0 when empty or not one.
int wholeOrZero(const QString& text);
// Letters of the foil text: spaces do not count.
int foilLetters(const QString& text);

int billableMinutes(const Inputs& in);
double hallCharge(const Inputs& in);
// Objects with name and price; counted items also carry rate and qty.
QJsonArray lineItems(const Inputs& in);
double totalPrice(const Inputs& in);
double remainingBalance(const Inputs& in);

}  // namespace tallimor::hall_charges
