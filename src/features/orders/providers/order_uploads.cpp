/*
 * Moves a bill's key through three sets as its post begins, ends or is renamed, with an era number
 * that ties each ending to the shop it began under.
 */
#include "features/orders/providers/order_uploads.h"

namespace tallimor {

OrderUploads& OrderUploads::instance() {
  static OrderUploads uploads;
  return uploads;
}

bool OrderUploads::tryBegin(const QString& key) {
  if (key.isEmpty() || inFlight_.contains(key)) return false;
  inFlight_.insert(key);
  // Once in met_, a key no longer counts as in doubt by its absence, so unconfirmed_ has to carry
  // that doubt.
  if (!met_.contains(key)) {
    met_.insert(key);
    unconfirmed_.insert(key);
  }
  return true;
}

void OrderUploads::finish(const QString& key, Outcome outcome, quint64 era) {
  // A post begun in era 0 and ending after forgetShop made it 1 changes nothing.
  if (era != era_) return;
  inFlight_.remove(key);
  met_.insert(key);
  if (outcome == Outcome::Unconfirmed)
    unconfirmed_.insert(key);
  else
    unconfirmed_.remove(key);
}

void OrderUploads::rename(const QString& from, const QString& to) {
  if (from == to) return;
  // Each set moves separately, so a bill that was merely met does not become in flight under its
  // new key.
  if (inFlight_.remove(from)) inFlight_.insert(to);
  if (unconfirmed_.remove(from)) unconfirmed_.insert(to);
  if (met_.remove(from)) met_.insert(to);
}

void OrderUploads::forgetShop() {
  inFlight_.clear();
  unconfirmed_.clear();
  met_.clear();
  ++era_;
}

void OrderUploads::resetForTesting() { forgetShop(); }

}  // namespace tallimor
