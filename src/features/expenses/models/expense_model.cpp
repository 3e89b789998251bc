/*
 * Reads the back end's expense rows into ExpenseModel values and builds the JSON that goes back
 * out. The two directions use different keys: rows are read with payment_mode and created_at, but
 * written with paymentMode and createdAt. A row that breaks the format throws ExpenseFormatError,
 * which parseList catches row by row.
 */
#include "features/expenses/models/expense_model.h"

#include "core/utils/json_read.h"
#include "core/utils/logging.h"
#include "features/orders/models/order_model.h"

#include <QUuid>

namespace tallimor {
namespace {

// A text key: absent or null gives the fallback; any other non-text is a fault.
QString textOf(const QJsonObject& o, const QString& key, const QString& fallback) {
  const QJsonValue v = o.value(key);
  if (v.isUndefined() || v.isNull()) return fallback;
  if (!v.isString()) throw ExpenseFormatError(("expense " + key + " is not a text").toStdString());
  return v.toString();
}

ExpenseModel readExpense(const QJsonValue& v) {
  if (!v.isObject()) throw ExpenseFormatError("an expense is not a JSON object");
  const QJsonObject o = v.toObject();
  const QString name = textOf(o, QStringLiteral("name"), {});
  const QString product = textOf(o, QStringLiteral("product"), {});
  // Only an absent or null mode becomes "Cash"; an empty text is kept as it came.
  const QString mode = textOf(o, QStringLiteral("payment_mode"), QStringLiteral("Cash"));
  const QJsonValue when = o.value(QStringLiteral("created_at"));
  // A created_at that is not a text, such as a number, counts as no date, and the row is then
  // refused below.
  const std::optional<QDateTime> createdAt = when.isString() ? readDateTime(when) : std::nullopt;
  if (!createdAt) throw ExpenseFormatError("an expense has no readable created_at");
  const QJsonValue rateValue = o.value(QStringLiteral("rate"));
  const double rate = rateValue.isDouble() ? rateValue.toDouble() : json::readReal(rateValue, 0);
  // An entry without an id gets a fresh one at every read.
  return ExpenseModel(mode, *createdAt, json::readText(o.value(QStringLiteral("id"))), name, product, rate);
}

}  // namespace

// In the initialisers the parameter hides the member of the same name. Only a missing id gets a
// new one; an empty text passed as the id is kept.
ExpenseModel::ExpenseModel(QString paymentMode, QDateTime createdAt, std::optional<QString> id, QString name,
                           QString product, double rate)
    : id(id ? *id : newId()),
      name(std::move(name)),
      product(std::move(product)),
      rate(rate),
      paymentMode(std::move(paymentMode)),
      createdAt(std::move(createdAt)) {}

QString ExpenseModel::newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// An unset argument keeps the old value, while an empty text or a rate of 0 is a value and
// overwrites it.
ExpenseModel ExpenseModel::copyWith(std::optional<QString> name, std::optional<QString> product,
                                    std::optional<double> rate, std::optional<QString> paymentMode) const {
  ExpenseModel e = *this;
  if (name) e.name = *name;
  if (product) e.product = *product;
  if (rate) e.rate = *rate;
  if (paymentMode) e.paymentMode = *paymentMode;
  return e;
}

QString expenseTimeText(const QDateTime& t) {
  QString text = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  if (t.timeSpec() == Qt::UTC) text += QLatin1Char('Z');
  return text;
}

QJsonObject ExpenseModel::toJson() const {
  return {{QStringLiteral("id"), id},
          {QStringLiteral("name"), name},
          {QStringLiteral("product"), product},
          {QStringLiteral("rate"), rate},
          {QStringLiteral("paymentMode"), paymentMode},
          {QStringLiteral("createdAt"), expenseTimeText(createdAt)}};
}

// The provider compares two of these bodies key by key to find what an edit changed, so a field
// left out here is never sent as an edit.
QJsonObject ExpenseModel::updateBody() const {
  return {{QStringLiteral("name"), name},
          {QStringLiteral("product"), product},
          {QStringLiteral("rate"), rate},
          {QStringLiteral("paymentMode"), paymentMode}};
}

QJsonObject ExpenseModel::editedCacheEntry() const {
  QJsonObject o = toJson();
  // Without these two keys parseList would read the mode as "Cash" and skip the entry for want of
  // a date.
  o.insert(QStringLiteral("payment_mode"), paymentMode);
  o.insert(QStringLiteral("created_at"), expenseTimeText(createdAt));
  return o;
}

// The result keeps the list's order but may be shorter, so an id missing from it does not prove
// the row is absent; readExpenseList collects the raw ids for that. Exceptions of other types
// leave the loop and reach the caller.
QList<ExpenseModel> ExpenseModel::parseList(const QJsonArray& list) {
  QList<ExpenseModel> out;
  out.reserve(list.size());
  for (const QJsonValue& v : list) {
    try {
      out.append(readExpense(v));
    } catch (const ExpenseFormatError& e) {
      // One row this till cannot read never hides the rest of the shop's list.
      TWARN(lcSync) << "An expense that cannot be read is skipped: " << e.what();
    }
  }
  return out;
}

}  // namespace tallimor
