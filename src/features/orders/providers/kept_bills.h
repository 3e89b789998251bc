#pragma once

#include "core/state/provider.h"
#include "features/orders/models/order_model.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>

namespace tallimor {

class ProviderContainer;

// The one set of bills every view counts: the store's list with the bills
// kept by day (BillHistory) that the store no longer holds, for the days the
// view shows. The back end answers only its newest bills, and the store
// drops a bill the back end deleted from list, cache and history alike, so a
// view reading this counts each bill once, on its day, whatever its age. The
// history is the signed-in shop's: a logout empties it.
//
// A view owns one, says which days it shows, and redraws on `changed`.
class KeptBills : public QObject {
  Q_OBJECT
 public:
  KeptBills(ProviderContainer& ref, QObject* parent = nullptr);

  // The view shows the days from `first` to `last`: what was read for other
  // days is let go at once and these are read.
  void followDays(QDate first, QDate last);
  void followDay(QDate day) { followDays(day, day); }
  // The view shows the orders to make on `day`: the bills sold on it and
  // those sold before with a line for pick-up on it.
  void followMadeOn(QDate day);
  // The view shows open balances: every kept bill paid on credit, any day.
  void followCredit();
  // The view shows its busy ring until `hasRead`: a long span (a year, every
  // day's credit bills) is then read on the history's worker, not on the
  // till's thread. Set before the first follow.
  void readLongSpansAside() { aside_ = true; }

  // The bills the view counts: the store's list (empty while it has none)
  // with the kept bills of the followed days it lacks.
  QList<OrderModel> bills() const;
  // The same over a list of the store's the caller holds already.
  QList<OrderModel> billsWith(const QList<OrderModel>& store) const;
  // Only the kept bills `store` lacks, for a caller that reads the two
  // side by side rather than copy a long store to join them.
  QList<OrderModel> beyond(const QList<OrderModel>& store) const;
  // Kept bills were read for the days followed now (none may be kept);
  // until then `bills` is the store's list alone.
  bool hasRead() const { return read_; }
  const QList<OrderModel>& kept() const { return kept_; }

  // True when the store holds the bill. A bill only kept by day is for
  // reading: changed from a view, the store would send the change without
  // the bill's stock or wallet money following it, or save it as a new bill.
  static bool heldByStore(ProviderContainer& ref, qint64 billId);

 signals:
  // The kept bills read for the followed days add something else to the
  // store's list than before.
  void changed();

 private:
  enum class Span { None, Days, MadeOn, Credit };
  // Reads the followed span again; with `days`, an open-balance span reads
  // only those days' credit bills again, in place of what it held of them.
  QCoro::Task<void> load(QList<QDate> days = {});
  QList<OrderModel> store() const;

  ProviderContainer& ref_;
  Span span_ = Span::None;
  QDate first_;
  QDate last_;
  QList<OrderModel> kept_;
  bool read_ = false;
  bool aside_ = false;
  // Followed days written while the span's first read ran aside: read again
  // once it lands, since that read may have been made before the write.
  QList<QDate> stale_;
  int serial_ = 0;
};

// Every kept bill paid on credit, for the figures that tell a customer what
// she owes on earlier bills (a receipt's credit due): the due tab's set, read
// once for the session. Until it has read, `billsWith` is the store's list.
extern const Provider<KeptBills> keptCreditBillsProvider;

}  // namespace tallimor
