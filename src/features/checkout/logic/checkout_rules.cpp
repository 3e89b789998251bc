/*
 * Decides whether a bill may be completed as it stands. checkExpiry compares cart lines with the
 * unexpired batches of their products, and checkPayment turns the typed entries into a
 * SettledPayment; both stop at the first rule that fails and answer one CheckoutRefusal for it.
 * Neither keeps state or saves anything: the time, the wallet holder and the currency come in as
 * arguments. Amounts are compared through paiseOf and shown through money.
 */
#include "features/checkout/logic/checkout_rules.h"

#include "core/utils/filled_text.h"
#include "core/utils/logging.h"
#include "core/utils/paise.h"
#include "core/utils/typed_amount.h"
#include "features/orders/models/order_model.h"
#include "features/products/logic/expiry_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace tallimor {

namespace {

// Money is compared in whole paise (paiseOf): 60 + 39.996 pays 100.00, and a
// sum of doubles never falls a hair short of an equal total.

QString money(double amount) { return moneyText(amount); }

CheckoutRefusal refuse(QString title, QString text, bool focusPhone = false) {
  return CheckoutRefusal{std::move(title), std::move(text), focusPhone};
}

// Keeps the pattern and its values beside the filled text, so the order of args must follow the
// numbering in the pattern: the first value belongs to %1, also where %1 stands twice.
CheckoutRefusal refuseWith(QString title, const QString& pattern, const QStringList& args) {
  return CheckoutRefusal{std::move(title), filledText(pattern, args), false, pattern, args};
}

// Adds up the batches still in date at now. Batches of 5 (expired) and 3 (in date) give 3; a
// record without batches gives 0, which refuses a line selling 1 or more.
qint64 unexpiredQuantity(const QJsonObject& expiry, const QDateTime& now) {
  const qint64 shelfLife = expiry.value(QStringLiteral("shelfLife")).toInteger(0);
  const QString unit = expiry.value(QStringLiteral("shelfLifeUnit")).toString();
  qint64 total = 0;
  for (const QJsonValue& b : expiry.value(QStringLiteral("batches")).toArray()) {
    const QJsonObject batch = b.toObject();
    const qint64 quantity = batch.value(QStringLiteral("quantity")).toInteger(0);
    // A negative batch would lower the total of the others. A quantity that is missing, a text or
    // a fraction reads as 0 and is passed over too.
    if (quantity < 1) continue;
    // A batch whose date cannot be read adds nothing, and one whose expiry moment equals now is
    // already expired.
    const auto added = readDateTime(batch.value(QStringLiteral("addedAt")));
    if (added && now < expiryMoment(*added, shelfLife, unit)) total += quantity;
  }
  return total;
}

}  // namespace

// The error is dropped here, so a refused text and an empty one look alike; checkPayment uses
// readTypedAmount itself because it must tell them apart.
double readAmount(const QString& text) { return readTypedAmount(text, QString()).value(); }

std::optional<CheckoutRefusal> checkExpiry(const QList<CartItem>& lines, const QList<Product>& products,
                                           const QDateTime& now) {
  for (const CartItem& line : lines) {
    const QString wanted = line.name.toLower();
    const Product* product = nullptr;
    // Lines and products are joined by name in any case, and the first product of that name
    // decides.
    for (const Product& p : products) {
      if (p.name.toLower() == wanted) {
        product = &p;
        break;
      }
    }
    if (!product || !product->trackExpiry || !product->expiryDate) continue;
    const QString text = *product->expiryDate;
    // Only a text that opens with a brace is parsed as a batch record; any other form skips the
    // check without a log entry.
    if (!text.startsWith(QLatin1Char('{'))) continue;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
      TWARN(lcUi) << "Expiry validation error: " << err.errorString();
      continue;
    }
    const QJsonObject expiry = doc.object();
    if (expiry.value(QStringLiteral("allowSaleAfterExpiry")).toBool(false)) continue;
    const qint64 available = unexpiredQuantity(expiry, now);
    // Selling exactly what is left passes: with 3 in date, a line of 3 goes through and a line of
    // 4 is refused.
    if (available < line.quantity) {
      return refuseWith(QStringLiteral("Expiry Warning"),
                        QStringLiteral("Cannot sell %1 of %2. Only %3 unexpired items available."),
                        {QString::number(line.quantity), product->name, QString::number(available)});
    }
  }
  return std::nullopt;
}

// Runs in a fixed order: the amounts are read, then come the phone and UPI fields, the advance
// against the bill, and last the rule of the chosen mode.
std::variant<CheckoutRefusal, SettledPayment> checkPayment(const CheckoutEntries& e, double grandTotal,
                                                           const std::optional<WalletHolder>& wallet,
                                                           const QString& currency) {
  const QString phone = e.phone.trimmed();
  // No mode chosen becomes "Unknown", which matches no branch below, so only the amount, phone and
  // advance rules apply to it.
  const QString mode = e.paymentMode.value_or(QStringLiteral("Unknown"));
  // Each amount exactly as typed or refused: a reading that guesses ("5OO"
  // as nothing, so exact cash) would save a bill as paid that was not.
  const bool cashCounts = mode == QLatin1String("Cash") || mode == QLatin1String("Split Pay");
  const TypedAmount advanceRead = readTypedAmount(e.advanceText, QStringLiteral("the advance payment"));
  // The cash field is read only for the modes that use it, so text left there cannot refuse a UPI
  // bill.
  const TypedAmount cashRead = cashCounts ? readTypedAmount(e.cashText, mode == QLatin1String("Cash")
                                                                            ? QStringLiteral("the cash received")
                                                                            : QStringLiteral("the cash amount"))
                                          : TypedAmount{true, 0.0, 0, {}};
  const TypedAmount upiRead = mode == QLatin1String("Split Pay")
                                  ? readTypedAmount(e.splitUpiText, QStringLiteral("the UPI amount"))
                                  : TypedAmount{true, 0.0, 0, {}};
  for (const TypedAmount* read : {&advanceRead, &cashRead, &upiRead})
    if (!read->ok()) return refuse(QStringLiteral("Invalid Amount"), read->error);
  const double advance = advanceRead.value();

  if ((e.requireAdvance || advance > 0) && phone.isEmpty())
    return refuse(QStringLiteral("Phone Number Required"),
                  QStringLiteral("A mobile number is mandatory when an advance payment is required."), true);
  if (mode == QLatin1String("Credit") && phone.isEmpty())
    return refuse(QStringLiteral("Required Field"),
                  QStringLiteral("Mobile Number is mandatory for Credit payments! Please enter the customer mobile number."),
                  true);
  if (mode == QLatin1String("UPI") &&
      (e.upiId.trimmed().isEmpty() || e.upiName.trimmed().isEmpty() || e.merchantId.trimmed().isEmpty()))
    return refuse(QStringLiteral("Error"), QStringLiteral("All UPI details are mandatory!"));

  SettledPayment out;
  out.mode = mode;
  out.advance = advance;
  // With an advance, only the advance has to be covered now: 200 on a bill of 1000 makes 200 due,
  // and the cash, split and wallet tests below use that figure.
  out.amountDue = advance > 0 ? advance : grandTotal;

  // The reader takes no sign, so no amount is negative here; an advance above
  // the bill would leave a balance the customer is owed.
  const double cashTyped = cashRead.value();
  const double upiTyped = upiRead.value();
  if (paiseOf(advance) > paiseOf(grandTotal))
    return refuse(QStringLiteral("Invalid Amount"), QStringLiteral("Advance cannot be more than the grand total."));

  if (mode == QLatin1String("Cash")) {
    out.cashReceived = cashTyped;
    // Only an empty field means exact cash; a typed 0 is short like any other.
    if (!cashRead.empty && paiseOf(cashTyped) < paiseOf(out.amountDue))
      return refuseWith(QStringLiteral("Insufficient Cash"),
                        QStringLiteral("The cash received (%1%2) is less than the required amount of %1%3!"),
                        {currency, money(cashTyped), money(out.amountDue)});
    // Comes after the shortage test, since an empty field is not short. With an advance of 200 it
    // records 200, not the whole bill.
    if (cashRead.empty) out.cashReceived = out.amountDue;
  } else if (mode == QLatin1String("Split Pay")) {
    out.cashReceived = cashTyped;
    out.upiPart = upiTyped;
    // Each part is turned into paise before adding, and an exact match passes: for 100 due, 60 +
    // 40 is enough and 60 + 39.99 is not.
    if (paiseOf(cashTyped) + paiseOf(upiTyped) < paiseOf(out.amountDue))
      return refuseWith(QStringLiteral("Insufficient Amount"),
                        QStringLiteral("The total split amount (%1%2) is less than the Grand Total!"),
                        {currency, money(cashTyped + upiTyped)});
  } else if (mode == QLatin1String("Credit") && advance > 0) {
    return refuseWith(QStringLiteral("Required Advance Payment"),
                      QStringLiteral("This order requires an advance payment of %1%2!\n\nYou cannot place this order "
                                     "on Credit. Please pay the advance using Cash, Card, or UPI."),
                      {currency, money(advance)});
  } else if (mode == QLatin1String("Wallet")) {
    if (!wallet)
      return refuse(QStringLiteral("Customer Required"),
                    QStringLiteral("Please scan QR Code, tap Universal RFID, or enter ID / Roll No to identify the "
                                   "customer before completing wallet payment."));
    // Only compares; nothing is taken from the wallet here. A balance of 80 against 100 due is
    // refused with a shortage of 20.
    if (paiseOf(wallet->balance) < paiseOf(out.amountDue))
      return refuseWith(QStringLiteral("Insufficient Wallet Balance"),
                        QStringLiteral("Customer: %1\nID / Roll No: %2\n\nAvailable Balance: ₹%3\nRequired Amount: "
                                       "₹%4\n\nShortage: ₹%5.\n\nPlease refill customer wallet or use another "
                                       "payment method."),
                        {wallet->name, wallet->idNumber, money(wallet->balance), money(out.amountDue),
                         money(out.amountDue - wallet->balance)});
  }

  if (mode == QLatin1String("Cash") && advance > 0 && paiseOf(out.cashReceived) < paiseOf(advance))
    return refuseWith(QStringLiteral("Insufficient Cash"),
                      QStringLiteral("The cash received (%1%2) is less than the required advance payment of %1%3!\n\n"
                                     "Please collect at least the required advance amount."),
                      {currency, money(out.cashReceived), money(advance)});
  return out;
}

}  // namespace tallimor
