/*
 * Works out what the checkout sheet shows and offers while the cashier types: customer
 * suggestions, the status line, the advance, the payment modes and codes from a wedge reader. The
 * free functions keep no state and work from the lists and texts they are given on each call.
 * WedgeReader is the exception: key() gathers characters and enter() hands them over, so both must
 * be given times from the same clock.
 */
#include "features/checkout/logic/checkout_sheet_rules.h"

#include "core/utils/paise.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace tallimor {

namespace {

constexpr int kMaxSuggestions = 5;

template <typename Pred>
QList<Customer> firstFive(const QList<Customer>& customers, Pred&& pred) {
  QList<Customer> out;
  for (const Customer& c : customers) {
    if (out.size() == kMaxSuggestions) break;
    if (pred(c)) out.append(c);
  }
  return out;
}

}  // namespace

QList<Customer> nameSuggestions(const QList<Customer>& customers, const QString& typedName) {
  const QString q = typedName.trimmed().toLower();
  // A blank entry has to leave early: every text contains the empty text, so it would suggest the
  // first five customers.
  if (q.isEmpty()) return {};
  return firstFive(customers,
                   [&](const Customer& c) { return c.fullName.toLower().contains(q) || c.mobileNumber.contains(q); });
}

QList<Customer> phoneSuggestions(const QList<Customer>& customers, const QString& typedPhone) {
  const QString p = typedPhone.trimmed();
  if (p.isEmpty()) return {};
  const QString lower = p.toLower();
  return firstFive(customers,
                   [&](const Customer& c) { return c.mobileNumber.contains(p) || c.fullName.toLower().contains(lower); });
}

std::optional<Customer> customerForPhone(const QList<Customer>& customers, const QString& typedPhone,
                                         const QString& typedName) {
  const QString phone = typedPhone.trimmed();
  if (phone.size() != 10 || !typedName.trimmed().isEmpty()) return std::nullopt;
  for (const Customer& c : customers)
    if (c.mobileNumber == phone) return c;
  return std::nullopt;
}

// The phone decides before the name: a number on file reads as existing even when the typed name
// belongs to another customer.
std::optional<CustomerStatusLine> customerStatusLine(const QList<Customer>& customers, const QString& phone,
                                                     const QString& name) {
  const QString p = phone.trimmed();
  const QString n = name.trimmed();
  if (p.isEmpty() && n.isEmpty()) return std::nullopt;
  if (!p.isEmpty()) {
    for (const Customer& c : customers)
      if (c.mobileNumber == p)
        return CustomerStatusLine{QStringLiteral("Existing Customer: ") + c.fullName, CustomerStatusLine::Tone::Existing};
  }
  if (!n.isEmpty()) {
    for (const Customer& c : customers) {
      // No customer has the typed phone at this point, so the number test matters only for an
      // empty phone: a namesake saved without a number is then no clash.
      if (c.fullName.trimmed().compare(n, Qt::CaseInsensitive) == 0 && c.mobileNumber != p)
        return CustomerStatusLine{QStringLiteral("\"%1\" exists with another number. Will save as \"%1-1\"").arg(n),
                                  CustomerStatusLine::Tone::Clash};
    }
  }
  if (p.isEmpty()) return std::nullopt;
  return CustomerStatusLine{QStringLiteral("New Customer Profile"), CustomerStatusLine::Tone::New};
}

// advancePayment is a percentage: 2 items at 450 with a modifier of 50, in a category at 20, add
// 200.
double requiredAdvance(const QList<CartItem>& lines, const QList<Category>& categories) {
  double sum = 0;
  for (const CartItem& line : lines) {
    if (!line.category) continue;
    const QString t = line.category->trimmed().toLower();
    if (t.isEmpty()) continue;
    for (const Category& cat : categories) {
      const QString c = cat.name.trimmed().toLower();
      if (c == t || c + QLatin1Char('s') == t || c == t + QLatin1Char('s')) {
        sum += (line.price + line.modifierPrice.value_or(0)) * double(line.quantity) * (cat.advancePayment / 100.0);
        // One category per line: with both "Cake" and "Cakes" listed, the line would otherwise be
        // charged twice.
        break;
      }
    }
  }
  return sum;
}

QString bookingAdvanceText(double advance) { return moneyAmountText(advance); }

QString shortestDecimalText(double value) {
  QString s = QString::number(value, 'f', QLocale::FloatingPointShortest);
  if (!s.contains(QLatin1Char('.'))) s += QStringLiteral(".0");
  return s;
}

QStringList offeredPaymentModes(const QString& settingsText, bool walletModule) {
  const QString wallet = QStringLiteral("Wallet");
  QStringList modes;
  for (const QString& part : settingsText.split(QLatin1Char(','))) {
    const QString t = part.trimmed();
    if (t.isEmpty()) continue;
    const QString lower = t.toLower();
    if (lower == QLatin1String("split pay"))
      modes << QStringLiteral("Split Pay");
    else if (lower == QLatin1String("cash"))
      modes << QStringLiteral("Cash");
    else if (lower == QLatin1String("credit"))
      modes << QStringLiteral("Credit");
    else
      modes << t;
  }
  // A list that names the debit card twice offers it once.
  if (modes.contains(QStringLiteral("Debit Card"))) modes.removeAll(QStringLiteral("Debit"));
  // Runs after the spelling is settled, so "cash, CASH" leaves one "Cash".
  modes.removeDuplicates();
  if (modes.isEmpty()) {
    modes = {QStringLiteral("Cash"), QStringLiteral("Split Pay"), QStringLiteral("Credit"), QStringLiteral("Digital"),
             wallet};
  } else if (walletModule && !modes.contains(wallet)) {
    modes << wallet;
  }
  // Comes last so that it also strips the built-in five. A list of only "Wallet" with the module
  // off ends empty, and defaultPaymentMode then answers none.
  if (!walletModule) modes.removeAll(wallet);
  return modes;
}

std::optional<QString> defaultPaymentMode(const QStringList& modes) {
  if (modes.contains(QStringLiteral("Cash"))) return QStringLiteral("Cash");
  if (modes.isEmpty()) return std::nullopt;
  return modes.front();
}

// Keys 1, 2, 3 typed 20 ms apart answer "123" on the third, and a further fast key answers the
// longer code. Keys 100 ms apart still gather but answer nothing, as the gap is not under 80.
std::optional<QString> WedgeReader::key(const QString& text, qint64 nowMs, bool customerFieldFocused) {
  // Before the first key the gap is as long as the program has run: never fast.
  const qint64 elapsed = anyKey_ ? nowMs - lastKeyMs_ : std::numeric_limits<qint64>::max();
  if (elapsed <= kGatherGapMs)
    buffer_ += text;
  else
    buffer_ = text;
  lastKeyMs_ = nowMs;
  anyKey_ = true;
  if (buffer_.size() >= kMinCodeLength && elapsed < kReaderGapMs && !customerFieldFocused) return buffer_;
  return std::nullopt;
}

std::optional<QString> WedgeReader::enter(qint64 nowMs) {
  // A lone key a person typed just before Enter is no code: Enter then
  // completes the bill instead of looking up that one character.
  if (buffer_.size() < kMinCodeLength || !anyKey_ || nowMs - lastKeyMs_ >= kEnterWindowMs) return std::nullopt;
  // Emptied once taken, so a second Enter does not send the same code again; an Enter refused
  // above leaves the buffer as it is.
  const QString code = buffer_.trimmed();
  buffer_.clear();
  if (code.isEmpty()) return std::nullopt;
  return code;
}

}  // namespace tallimor
