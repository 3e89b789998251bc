#pragma once

#include "features/orders/models/order_model.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace tallimor {

// "ZT-0007" → "ZT-0008", "ZT-9999" → "ZT-10000", "INV" → "INV1": the trailing
// digit run counts up and keeps its width unless it overflows.
QString incrementReceiptId(const QString& id);

// Same calendar day; callers pass local times.
bool isSameDay(const QDateTime& a, const QDateTime& b);

// Every place a bill number may already live. A number is only safe to give
// when none of them holds it: the list in memory can lag behind the cache, and
// a queued bill that never reached the list is still a bill the back end will see.
struct NumberingSources {
  QList<OrderModel> memory;
  QJsonArray cached;
  QJsonArray pending;
  QList<QJsonObject> vault;

  // Reads the cache, the queue and the vault from disk. Each one that cannot
  // be read is skipped with a log line; the others still count.
  static NumberingSources read(QList<OrderModel> memory);

  QSet<QString> usedNumbers() const;
};

// What numbering needs to know of the bills in use: every number, each local
// day's numbers and the day's highest token. Built once from the sources, then
// kept up to date bill by bill, so a press does not read again what it knows.
class KnownNumbers {
 public:
  static KnownNumbers of(const NumberingSources& sources);

  // A number in use; its day counts only when `createdAt` is valid.
  void see(const QString& number, const QDateTime& createdAt);
  void see(const QJsonObject& storedMap);
  // A bill on the list: its number, and its token toward its day's count.
  void see(const OrderModel& listed);

  bool contains(const QString& number) const { return used_.contains(number); }

  struct DayHigh {
    qint64 highest = 0;
    int width = 0;  // the widest digit run among them
  };
  // The highest number `day` gave in the series `base` (the prefix without its digits).
  DayHigh dayHigh(const QDate& day, const QString& base) const;
  // The highest number in use of an "-EST" series, on any day.
  qint64 highestEst(const QString& series) const;
  // The day's next token: its highest counter-bill token + 1.
  int nextToken(const QDate& day) const { return tokens_.value(day) + 1; }

 private:
  QSet<QString> used_;
  QHash<QDate, QSet<QString>> byDay_;
  QHash<QDate, int> tokens_;
  // Answers already worked out, kept up to date by every number seen after.
  mutable QHash<QDate, QHash<QString, DayHigh>> dayHighs_;
  mutable QHash<QString, qint64> estHighs_;
};

struct OnlineBillNumber {
  QString number;
  // What the receipt prefix must hold once this bill is given.
  QString nextPrefix;
  // The number the prefix pointed at when it was already given (on another
  // day, or in a place the day count does not see); the bill moved past it.
  std::optional<QString> taken;
};

// The next number of the prefix's series for a bill made at `now`.
OnlineBillNumber onlineBillNumber(const QString& receiptPrefix, const KnownNumbers& known, const QDateTime& now);
OnlineBillNumber onlineBillNumber(const QString& receiptPrefix, const NumberingSources& sources, const QDateTime& now);

struct OfflineBillNumber {
  QString number;
  // What `offline_est_sequence` must hold once this bill is given.
  int nextSequence = 2;
};

// A provisional "-EST" number. The stored sequence may have been lost with a
// damaged preferences file, so it never goes below the highest "-EST" number
// still in use + 1.
OfflineBillNumber offlineBillNumber(const QString& receiptPrefix, std::optional<int> storedSequence,
                                    const KnownNumbers& known);
OfflineBillNumber offlineBillNumber(const QString& receiptPrefix, std::optional<int> storedSequence,
                                    const NumberingSources& sources);

// Today's next token: the highest whole-number token among today's bills + 1.
// Online orders ("ONL" numbers) keep their own tokens and do not count.
int nextTokenNumber(const QList<OrderModel>& orders, const QDate& today);

// The local calendar day of a time. Stored times carry the local offset of
// their moment; a time-zone look-up is made once per quarter hour, not per bill.
QDate localDayOf(const QDateTime& t);

// Whether the local time zone is another than at the last call (the first call
// answers true). A change drops the offsets localDayOf remembered, so every
// day worked out before it is stale. Cheap enough for each press.
bool localZoneChanged();

}  // namespace tallimor
