/*
 * Decides what the sales counter does with keys, scans and typed values, and works out the figures
 * it shows, from plain arguments and without reading a clock. The checkout gates share one scan
 * guard, so an Enter that ends a scanned code does not open a checkout. A scan passes through the
 * camera debounce and planScan, which falls back on dailyLine for daily products. Apart from the
 * debounce object, which remembers the last code taken, the functions keep no state between calls.
 */
#include "features/counter/logic/counter_rules.h"

#include "core/providers/business_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/utils/paise.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/services/scan_line.h"
#include "features/counter/utils/daily_product_helper.h"

#include <QMap>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tallimor::counter {
namespace {

// The line's category text, resolved to the category's name when it holds an id.
QString categoryName(const CartItem& line, const QList<Category>& categories) {
  // Ids are compared as text: "7" becomes the name of category 7. A text that matches no id comes
  // back as it is, so a category stored by name still works while the category list is empty, but
  // one stored by id does not.
  const QString text = line.category.value_or(QString()).trimmed();
  if (text.isEmpty()) return text;
  for (const Category& c : categories) {
    if (QString::number(c.id) == text) return c.name.trimmed();
  }
  return text;
}

// Writing typed on a line is what gets misspelt on a cake: only then is the
// cashier asked to read it again. A cake without writing, a reference or a
// pick-up date have nothing to read.
bool hasWriting(const CartItem& line) { return !line.customText.value_or(QString()).trimmed().isEmpty(); }

bool inSession(const CartItem& line, const QString& base, const QString& session) {
  // The base name must agree first, letter case aside. The session then counts from the line's own
  // field or from its name in brackets, so a line that carries it only in the name is found too.
  if (daily::getBaseItemName(line.name).compare(base, Qt::CaseInsensitive) != 0) return false;
  return line.dailySession == session ||
         line.name.toLower().contains(QLatin1Char('(') + session.toLower() + QLatin1Char(')'));
}

// Whole values lose their decimals and others keep one: 9 reads "9" and 2.5 reads "2.5".
QString plainNumber(double v) { return v == std::floor(v) ? QString::number(qint64(v)) : QString::number(v, 'f', 1); }

}  // namespace

bool isStrictCake(const CartItem& line, const QList<Category>& categories) {
  // The whole name has to match, so a category such as "Cake items" is not a cake here.
  const QString name = categoryName(line, categories).toLower();
  return name == QLatin1String("cake") || name == QLatin1String("cakes");
}

bool isDailyProduct(const CartItem& line, const QList<Category>& categories) {
  return daily::isDailyProductCategory(line.category, categories);
}

QString firstCakeLineId(const QList<CartItem>& lines, const QList<Category>& categories) {
  for (const CartItem& l : lines) {
    if (isStrictCake(l, categories)) return l.id;
  }
  return {};
}

// The limit itself is outside the guard: after a scan at 10000 an Enter at 10799 is guarded and
// one at 10800 is not.
bool scanGuarded(qint64 nowMs, qint64 lastScanMs) { return nowMs - lastScanMs < kScanEnterGuardMs; }

Gate enterGate(const QList<CartItem>& lines, const QList<Category>& categories, qint64 nowMs, qint64 lastScanMs,
               bool reviewed) {
  // The guard comes before the empty-cart test. Otherwise the Enter that ends a code which added
  // nothing to an empty cart would be passed on to the enclosing screen.
  if (scanGuarded(nowMs, lastScanMs)) return Gate::Swallow;
  if (lines.isEmpty()) return Gate::PassOn;
  return receiptGate(lines, categories, reviewed);
}

Gate receiptGate(const QList<CartItem>& lines, const QList<Category>&, bool reviewed) {
  // One line with writing is enough, and the caller has to pass reviewed as true to get past the
  // warning. An empty cart gives Open here, which is why enterGate and triggerOpens test for it
  // themselves.
  if (!reviewed && std::any_of(lines.begin(), lines.end(), hasWriting)) return Gate::Warn;
  return Gate::Open;
}

bool triggerOpens(const QList<CartItem>& lines, qint64 nowMs, qint64 lastScanMs) {
  return !lines.isEmpty() && !scanGuarded(nowMs, lastScanMs);
}

// The time runs from the last code taken, since a refused one changes nothing; a code held under
// the camera therefore counts again after 2 s. With A taken at 1000, B is refused at 1400 and
// taken at 1500, and A may then return at 2000 because B is now the last code. The first 500 ms
// after creation refuse every code.
bool CameraScanDebounce::accept(const QString& code, qint64 nowMs) {
  const qint64 since = nowMs - lastMs_;
  if (code == lastCode_ && since < kSameCodeMs) return false;
  if (since < kAnyCodeMs) return false;
  lastCode_ = code;
  lastMs_ = nowMs;
  return true;
}

CartItem dailyLine(const Product& p, const QList<Category>& categories, const QString& session) {
  CartItem line = scannedLine(p, categories);
  const QString base = daily::getBaseItemName(p.name);
  // The id is built from the base name and the session instead of the product, so products whose
  // names reduce to the same base share one id within a session.
  line.id = daily::formatDailyProductId(base, session);
  line.name = daily::formatDailyProductName(base, session);
  // The id as text is enough for the category, because the category lookups here accept an id as
  // well as a name.
  if (!line.category && p.categoryId) line.category = QString::number(*p.categoryId);
  line.dailySession = session;
  return line;
}

ScanPlan planScan(const QString& code, const QList<Product>& products, const QList<Category>& categories,
                  const QList<CartItem>& cart, const QString& session) {
  ScanPlan plan;
  // These codes keep the plan at Ignore, so they raise no "not found" answer.
  if (code.isEmpty() || code == QLatin1String("-1")) return plan;
  const QString wanted = code.trimmed();
  const Product* found = nullptr;
  for (const Product& p : products) {
    // Both sides are trimmed but letter case counts, and the first product with the barcode wins.
    if (p.barcode && p.barcode->trimmed() == wanted) {
      found = &p;
      break;
    }
  }
  if (!found) {
    plan.kind = ScanPlan::Kind::NotFound;
    return plan;
  }
  plan.product = *found;
  plan.line = scannedLine(*found, categories);
  const std::optional<QString> idText =
      found->categoryId ? std::optional<QString>(QString::number(*found->categoryId)) : std::nullopt;
  // The line's category text and the product's category id are both tried, so a product is
  // recognised as daily when either of them says so.
  plan.daily = daily::isDailyProductCategory(plan.line.category, categories) ||
               daily::isDailyProductCategory(idText, categories);
  plan.kind = ScanPlan::Kind::Add;
  if (!plan.daily) return plan;

  plan.baseName = daily::getBaseItemName(found->name);
  // The cart is searched for both sessions of this product, because the answer depends on which of
  // them are already there.
  bool morning = false;
  bool evening = false;
  for (const CartItem& l : cart) {
    morning = morning || inSession(l, plan.baseName, daily::kMorning);
    evening = evening || inSession(l, plan.baseName, daily::kEvening);
  }
  // Only a morning line without an evening one leaves it open which session is meant. In this case
  // plan.line is still the plain scanned line; the caller gets the final one from dailyLine with
  // the chosen session. An empty cart, an evening line or both sessions go on with the suggested
  // session.
  if (morning && !evening) {
    plan.kind = ScanPlan::Kind::AskSession;
    return plan;
  }
  plan.line = dailyLine(*found, categories, session);
  return plan;
}

QString displayName(const QString& name) { return daily::stripTrailingPrice(name); }

QString money(double amount, int decimals) { return activeCurrencySymbol + fixedText(amount, decimals); }

double numberOrZero(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

TextAndCaret insertQuickText(const QString& text, int start, int end, const QString& chip) {
  const int len = int(text.size());
  // Both ends move to the end of the text, so the chip is appended and replaces nothing.
  if (start < 0) start = end = len;
  start = qBound(0, start, len);
  // An end before the start is raised to the start, which turns the call into a plain insertion.
  end = qBound(start, end, len);
  const QString inserted = chip + QLatin1Char(' ');
  // In "Happy day" with 6 to 9 selected, the chip "Birthday" gives "Happy Birthday " and puts the
  // caret at 15, behind the added space.
  return {text.left(start) + inserted + text.mid(end), start + int(inserted.size())};
}

std::optional<QTime> parsePickupTime(const QString& raw) {
  const QString text = raw.trimmed();
  const int colon = int(text.indexOf(QLatin1Char(':')));
  if (colon < 0) return std::nullopt;
  bool okH = false;
  bool okM = false;
  // "4:30 PM" splits into hour 4 and the rest "30 PM", whose first space parts the minute from the
  // suffix. Seconds are not accepted: "16:30:00" leaves "30:00" as the minute, which is no number.
  int hour = text.left(colon).trimmed().toInt(&okH);
  const QString rest = text.mid(colon + 1);
  const int space = int(rest.indexOf(QLatin1Char(' ')));
  const int minute = (space < 0 ? rest : rest.left(space)).toInt(&okM);
  if (!okH || !okM) return std::nullopt;
  const QString suffix = space < 0 ? QString() : rest.mid(space + 1).trimmed().toUpper();
  // Twelve is the odd hour of this clock: "12:05 AM" becomes 0:05 while "12:05 PM" stays 12:05. An
  // hour already above 12 is left alone, so "16:30 PM" is still 16:30.
  if (suffix == QLatin1String("AM") && hour == 12) hour = 0;
  if (suffix == QLatin1String("PM") && hour < 12) hour += 12;
  // QTime rejects hours above 23 and minutes above 59, so no range test is needed before it.
  const QTime t(hour, minute);
  if (!t.isValid()) return std::nullopt;
  return t;
}

QList<ModifierOption> modifierOptions(const CartItem& line, const QList<Category>& categories,
                                      const QList<QVariantMap>& modifiers) {
  QList<ModifierOption> out;
  const QString wanted = line.category.value_or(QString());
  const Category* category = nullptr;
  for (const Category& c : categories) {
    // The id and the name are tried on each category in turn, so the first category in the list
    // that fits by either one is used.
    if (QString::number(c.id) == wanted || c.name.toLower() == wanted.toLower()) {
      category = &c;
      break;
    }
  }
  // An empty category text could have matched a category with an empty name, so it is ruled out
  // here as well.
  if (!category || wanted.isEmpty()) return out;
  for (const QVariantMap& m : modifiers) {
    bool ok = false;
    const qint64 id = m.value(QStringLiteral("category_id")).toLongLong(&ok);
    // A modifier whose category id is missing or unreadable belongs to no category and is passed
    // over.
    if (!ok || id != category->id) continue;
    const QString priceText = m.value(QStringLiteral("price")).toString();
    // A price that cannot be read adds 0, while its stored text is still handed on for display.
    out.append({m.value(QStringLiteral("name")).toString(), priceText, numberOrZero(priceText)});
  }
  return out;
}

std::optional<qint64> liveQuantity(const QString& text, qint64 current) {
  bool ok = false;
  const qint64 v = text.trimmed().toLongLong(&ok);
  // An empty box or a 0 may be half of what is being typed, so neither touches the cart here;
  // commitQuantity settles them. An unchanged value is left out to spare a needless update.
  if (ok && v > 0 && v != current) return v;
  return std::nullopt;
}

// Blank, negative, fractional and overflowing texts all give Reset, and 0 gives Remove. The value
// is written for Change alone, so the caller must not read it after another answer.
QuantityCommit commitQuantity(const QString& raw, qint64 current, qint64* value) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) return QuantityCommit::Reset;
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  if (!ok || v < 0) return QuantityCommit::Reset;
  if (v == 0) return QuantityCommit::Remove;
  if (v == current) return QuantityCommit::Keep;
  if (value) *value = v;
  return QuantityCommit::Change;
}

// Gathers the tax by rate first, then turns each amount into one row or into a CGST and SGST pair.
// The gst argument is used only when the settings name a single rate; customized tax is worked out
// from the lines.
QList<TaxRow> taxRows(const QList<CartItem>& lines, double gst, const BusinessSettingsModel& settings) {
  QList<TaxRow> rows;
  if (!settings.enableGst) return rows;
  const QString t = settings.taxSettings;
  // By rate: the tax the prices hold, then the tax on top of them.
  QMap<double, std::pair<double, double>> byRate;
  if (t.toLower().contains(QLatin1String("customized"))) {
    for (const CartItem& l : lines) {
      const double r = l.taxPercentage;
      if (r <= 0) continue;
      // Both formulas start from price plus modifier, times quantity. At 5 %, an inclusive 105
      // holds 105 - 105 / 1.05 = 5, and an exclusive 100 gets 5 on top.
      const double base = (l.price + l.modifierPrice.value_or(0)) * double(l.quantity);
      if (isInclusiveLine(l)) byRate[r].first += base - base / (1 + r / 100);
      else byRate[r].second += base * r / 100;
    }
  } else {
    // "5 %" is five per cent as much as "5%": the totals charge it so.
    static const QRegularExpression rate(QStringLiteral("(\\d+(?:\\.\\d+)?)\\s*%"));
    // The rate found in the text only labels the row, as the amount is the gst passed in. A text
    // without a percentage is labelled 18.
    const QRegularExpressionMatch m = rate.match(t);
    bool ok = false;
    const double r = m.hasMatch() ? m.captured(1).toDouble(&ok) : 0;
    byRate[ok ? r : 18].second = gst;
  }
  const QString upper = t.toUpper();
  const auto add = [&](double r, double a, bool inside) {
    // Written as a negation so that a NaN is dropped along with amounts of 0.01 or less.
    if (!(a > 0.01)) return;
    // Tax the prices hold is in the subtotal already: marked, and no addend.
    const QString mark = inside ? QStringLiteral(", incl.") : QString();
    if (upper.contains(QLatin1String("CGST & SGST"))) {
      // Halves in whole paise, the odd one to the second, as the paper's tables
      // split them: the two rows always add up to the tax charged.
      const qint64 whole = paiseOf(a);
      // A tax of 5.25 at 5 % is 525 paise: CGST (2.5%) shows 2.62 and SGST (2.5%) shows 2.63.
      const QString h = plainNumber(r / 2);
      rows.append({QStringLiteral("CGST (") + h + QStringLiteral("%") + mark + QStringLiteral(")"), double(whole / 2) / 100});
      rows.append({QStringLiteral("SGST (") + h + QStringLiteral("%") + mark + QStringLiteral(")"),
                   double(whole - whole / 2) / 100});
      return;
    }
    const QString label = upper.contains(QLatin1String("IGST"))  ? QStringLiteral("IGST")
                          : upper.contains(QLatin1String("VAT")) ? QStringLiteral("VAT")
                                                                 : QStringLiteral("GST");
    // 12.5 % reads 12.5 %, as the shop typed it.
    rows.append({label + QStringLiteral(" (") + plainNumber(r) + QStringLiteral("%") + mark + QStringLiteral(")"), a});
  };
  // The map runs from the lowest rate to the highest, which fixes the order of the rows; a rate
  // used both ways gives its inclusive tax first.
  for (auto it = byRate.cbegin(); it != byRate.cend(); ++it) {
    add(it.key(), it.value().first, true);
    add(it.key(), it.value().second, false);
  }
  return rows;
}

QString discountLabel(const CartTotals& totals, const BusinessSettingsModel& settings) {
  // An applied offer's name comes before the shop's own label, and an empty name counts as none.
  if (totals.appliedOfferName && !totals.appliedOfferName->isEmpty()) return *totals.appliedOfferName;
  const QString setting = settings.discountSettings.trimmed();
  return setting.isEmpty() ? QStringLiteral("Discount:") : settings.discountSettings;
}

double netGrandTotal(double grandTotal, std::optional<double> advance) {
  // An advance above the bill shows 0 instead of a negative total: 3000 less 5000 gives 0.
  return qBound(0.0, grandTotal - advance.value_or(0), 99999999.0);
}

QString filledField(const QString& current, const QString& incoming) {
  return !incoming.isEmpty() || current.isEmpty() ? incoming : current;
}

}  // namespace tallimor::counter
