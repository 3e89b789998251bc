#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tallimor {

class ExpenseFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One of the shop's day-to-day expenses. Its calendar day (local time) places it.
struct ExpenseModel {
  QString id;
  QString name;
  QString product;
  double rate = 0;
  QString paymentMode;
  QDateTime createdAt;

  ExpenseModel(QString paymentMode, QDateTime createdAt, std::optional<QString> id = std::nullopt, QString name = {},
               QString product = {}, double rate = 0);

  // `id` and `createdAt` always stay.
  ExpenseModel copyWith(std::optional<QString> name = std::nullopt, std::optional<QString> product = std::nullopt,
                        std::optional<double> rate = std::nullopt,
                        std::optional<QString> paymentMode = std::nullopt) const;

  // The write form: the body of a POST and an entry of the offline queue.
  QJsonObject toJson() const;
  // The body of a PUT.
  QJsonObject updateBody() const;
  // A cache entry rewritten after a local edit: mode and date under both the
  // read and the write keys, so either reader finds them.
  QJsonObject editedCacheEntry() const;

  // The read form of the back end's list. An entry holding a non-text name,
  // product or mode, or lacking a readable date, is skipped with a log line.
  static QList<ExpenseModel> parseList(const QJsonArray& list);
  static QString newId();
};

// ISO-8601 with milliseconds; "Z" only for a UTC time.
QString expenseTimeText(const QDateTime& t);

}  // namespace tallimor
