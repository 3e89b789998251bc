/*
 * Turns the times, the hall's settings and the chosen decorations of a booking into a price. The
 * time beyond the free minutes becomes billable minutes and then the hall charge, to which the
 * decorations are added. The total and the bill's lines are worked out separately from the same
 * helpers, so a new pricing rule has to go into both totalPrice() and lineItems() or the lines no
 * longer add up to the total. The functions keep no state and depend on their inputs alone.
 */
#include "features/party_hall/logic/booking_charges.h"

#include "core/utils/json_read.h"
#include "core/utils/paise.h"

#include <algorithm>
#include <cmath>

namespace tallimor::hall_charges {
namespace {

constexpr int kDayMinutes = 24 * 60;

QString noDecimals(double v) { return moneyAmountText(v); }

struct Custom {
  QString name;
  double price = 0;
  double amount = 0;  // after the tax step where the style charges tax
};

// Walks the hall's own list and keeps the entries whose name was chosen. A chosen name the hall no
// longer has is dropped, and two entries with the same name are both kept.
QList<Custom> chosenCustom(const Inputs& in) {
  QList<Custom> out;
  for (const QJsonValue& v : in.settings.value(QLatin1String("customDecorations")).toArray()) {
    const QJsonObject e = v.toObject();
    Custom c;
    c.name = json::readText(e.value(QLatin1String("name"))).value_or(QString());
    if (!in.decorations.custom.contains(c.name)) continue;
    c.price = json::readReal(e.value(QLatin1String("price")), 0);
    c.amount = c.price;
    const double tax = json::readReal(e.value(QLatin1String("tax")), 0);
    const bool inclusive = json::readFlag(e.value(QLatin1String("isInclusive")), true);
    const bool percentage = json::readFlag(e.value(QLatin1String("isPercentage")), true);
    // With a price of 200 and a tax of 10, a percentage gives 220 and a flat rate 210. An
    // inclusive tax is already in the price, so nothing is added.
    if (in.style == Style::Form && !inclusive && tax > 0) c.amount += percentage ? tax * c.price / 100 : tax;
    out.append(c);
  }
  return out;
}

QJsonObject line(const QString& name, double price) {
  return {{QStringLiteral("name"), name}, {QStringLiteral("price"), price}};
}

// Here price is the amount of the whole line: a rate of 50 and a qty of 3 give 150.
QJsonObject counted(const QString& name, double rate, int qty) {
  return {{QStringLiteral("name"), name},
          {QStringLiteral("price"), rate * qty},
          {QStringLiteral("rate"), rate},
          {QStringLiteral("qty"), qty}};
}

}  // namespace

int spanMinutes(const std::optional<QTime>& start, const std::optional<QTime>& end) {
  if (!start || !end) return 0;
  const int s = start->hour() * 60 + start->minute();
  const int e = end->hour() * 60 + end->minute();
  // From 22:00 to 02:00 is 120 + 1440 - 1320 = 240 minutes.
  return e > s ? e - s : e + kDayMinutes - s;
}

int freeMinutes(const QJsonObject& settings) {
  return int(json::readWhole(settings.value(QLatin1String("freeTimeMins")), 60));
}

double settingPrice(const QJsonObject& settings, const QString& key) {
  return json::readReal(settings.value(key), 0);
}

// A count below 0 counts 0: it would otherwise take money off the total
// with no line on the bill to show why.
int wholeOrZero(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? std::max(n, 0) : 0;
}

// "Asha 5" counts as 5, and text made of spaces alone as 0.
int foilLetters(const QString& text) { return int(text.trimmed().remove(QLatin1Char(' ')).size()); }

int billableMinutes(const Inputs& in) {
  const int span = spanMinutes(in.start, in.end);
  const int free = freeMinutes(in.settings);
  if (span <= free) return 0;
  // A span of 130 with 60 free leaves 70 minutes, which is 4.67 steps, rounded up to 5 and so 75
  // minutes. Dividing by 15.0 matters: whole-number division would cut the steps to 4 before the
  // rounding.
  return int(std::ceil((span - free) / 15.0)) * 15;
}

double hallCharge(const Inputs& in) {
  const int billable = billableMinutes(in);
  // 75 minutes at 400 an hour cost 1.25 * 400 = 500.
  return billable >= 1 ? billable / 60.0 * in.pricePerHour : 0;
}

// With decorations switched off the hall charge stands alone, even if single items are still
// marked. Built-in items are added at their stored price; the tax step applies to custom ones
// only.
double totalPrice(const Inputs& in) {
  double total = hallCharge(in);
  const auto& d = in.decorations;
  if (!d.enabled) return total;
  const auto& s = in.settings;
  if (d.balloons) total += settingPrice(s, QStringLiteral("balloonsPrice"));
  if (d.hangingPhotos) total += wholeOrZero(d.hangingPhotosCount) * settingPrice(s, QStringLiteral("hangingPhotosPrice"));
  if (d.floorBalloons) total += settingPrice(s, QStringLiteral("floorBalloonsPrice"));
  if (d.banner) total += settingPrice(s, QStringLiteral("bannerPrice"));
  if (!d.foilName.isEmpty()) total += foilLetters(d.foilName) * settingPrice(s, QStringLiteral("foilLetterPrice"));
  for (const Custom& c : chosenCustom(in)) total += c.amount;
  return total;
}

// Follows the order of totalPrice(), but leaves out items whose price or count is 0, so the bill
// has no empty lines.
QJsonArray lineItems(const Inputs& in) {
  QJsonArray out;
  const bool quick = in.style == Style::Quick;
  const int billable = billableMinutes(in);
  if (billable > 0) {
    out.append(line(quick ? QStringLiteral("Extra Time Hall Charge(%1min)").arg(billable)
                          : QStringLiteral("Extra Time Hall Charge(min)"),
                    hallCharge(in)));
  }
  const auto& d = in.decorations;
  if (!d.enabled) return out;
  const auto& s = in.settings;
  // The quick dialog names a line with its price; floor balloons there have
  // never carried the currency sign, and bills printed so far read that way.
  auto named = [&](const QString& plain, double price, bool sign = true) {
    if (!quick) return plain;
    return plain + QStringLiteral(" (") + (sign ? in.currency : QString()) + noDecimals(price) + QLatin1Char(')');
  };
  const double balloons = settingPrice(s, QStringLiteral("balloonsPrice"));
  if (d.balloons && balloons > 0) out.append(line(named(QStringLiteral("Balloons"), balloons), balloons));
  const int photos = wholeOrZero(d.hangingPhotosCount);
  const double photo = settingPrice(s, QStringLiteral("hangingPhotosPrice"));
  if (d.hangingPhotos && photos > 0 && photo > 0) out.append(counted(QStringLiteral("Hanging Photos"), photo, photos));
  const double floor = settingPrice(s, QStringLiteral("floorBalloonsPrice"));
  if (d.floorBalloons && floor > 0) out.append(line(named(QStringLiteral("Floor Balloons"), floor, false), floor));
  const double banner = settingPrice(s, QStringLiteral("bannerPrice"));
  if (d.banner && banner > 0) out.append(line(named(QStringLiteral("Happy Birthday Banner"), banner), banner));
  const int letters = foilLetters(d.foilName);
  const double letter = settingPrice(s, QStringLiteral("foilLetterPrice"));
  if (!d.foilName.isEmpty() && letters > 0 && letter > 0) {
    out.append(counted(named(QStringLiteral("Foil Balloon Names"), letter) + QStringLiteral("\n    ") +
                           d.foilName.trimmed(),
                       letter, letters));
  }
  for (const Custom& c : chosenCustom(in)) {
    // The name carries the plain price and the line the amount. They cannot differ on one line,
    // since the style that shows the price in the name adds no tax.
    if (c.price > 0) out.append(line(named(c.name, c.price), c.amount));
  }
  return out;
}

// An advance that cannot be read counts as 0. One above the total gives a negative balance.
double remainingBalance(const Inputs& in) {
  return totalPrice(in) - json::readReal(QJsonValue(in.advanceText.trimmed()), 0);
}

}  // namespace tallimor::hall_charges
