#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tallimor {

// Which queued bills are on their way to the back end right now, and which had
// their last post end without a clear answer (a time-out, a dropped
// connection, a 5xx): the back end may hold such a bill already, so it is
// looked up there before it is posted again. A bill this run has neither
// posted nor looked up is in doubt too: an earlier run may have posted it and
// stopped before the answer came. The order store's own upload and
// the synchroniser share this one record, so a bill is never posted by both
// at once nor posted twice because an answer was lost.
//
// Keys are the bill's queue key (order number, else id).
class OrderUploads {
 public:
  enum class Outcome {
    Delivered,    // the back end answered that it holds the bill
    Refused,      // a clear answer that it does not (4xx): post again later
    Unconfirmed,  // no clear answer: look it up before posting again
  };

  static OrderUploads& instance();

  // Marks the bill as being posted; false when a post of it is already under
  // way (the caller must not post it). A bill first met here stays in doubt
  // until its post or a lookup settles it.
  bool tryBegin(const QString& key);
  // The record a caller's marks belong to, taken right after tryBegin and
  // handed to finish and settle: a post of a shop that left ends without
  // touching the marks of the next shop's bill of the same number.
  quint64 era() const { return era_; }
  // Ends the post begun by tryBegin in `era`.
  void finish(const QString& key, Outcome outcome, quint64 era);

  bool inFlight(const QString& key) const { return inFlight_.contains(key); }
  bool unconfirmed(const QString& key) const { return unconfirmed_.contains(key) || !met_.contains(key); }
  // A lookup settled the question (found: delivered; absent: post again).
  void settle(const QString& key, quint64 era) {
    if (era != era_) return;
    met_.insert(key);
    unconfirmed_.remove(key);
  }
  // A bill renamed by the back end (final order number) keeps its record.
  void rename(const QString& from, const QString& to);

  // The shop left: its bills' numbers start again with the next shop, whose
  // bills must not pass for ones this run posted or settled. Posts of the
  // shop still under way end into a record that is gone.
  void forgetShop();
  void resetForTesting();

 private:
  QSet<QString> inFlight_;
  QSet<QString> unconfirmed_;
  // Every bill this run posted or settled.
  QSet<QString> met_;
  quint64 era_ = 0;
};

}  // namespace tallimor
