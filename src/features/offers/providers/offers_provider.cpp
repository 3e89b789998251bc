/*
 * Loads the offers from the database and publishes them as a state that is loading, data or error.
 * Construction starts a load, and a successful insert or delete starts another, so the list comes
 * from the table and is not edited in memory. Standard exceptions end inside these coroutines as
 * log lines; only a failed load also becomes an error state.
 */
#include "features/offers/providers/offers_provider.h"

#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/state/provider_watch.h"
#include "core/utils/logging.h"

#include <QPointer>
#include <exception>

namespace tallimor {
namespace {

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

// An offer whose times cannot be read never applies; say so once per load
// rather than on every total.
void reportUnreadableTimes(const QList<OfferModel>& offers) {
  for (const OfferModel& o : offers) {
    if (o.offerType != OfferModel::kHappyHour) continue;
    for (const auto& t : {o.startTime, o.endTime}) {
      // An unset time is passed over here; offerAppliesNow() refuses such an offer as well, but
      // without a log line.
      if (t && !minutesOfDay(*t))
        TWARN(lcDatabase) << "Offer \"" << o.title << "\": \"" << *t << "\" is not a time of day; it never applies";
    }
  }
}

}  // namespace

OffersNotifier::OffersNotifier() : StateNotifier(AsyncValue<QList<OfferModel>>::loading()) { loadOffers(); }

QCoro::Task<void> OffersNotifier::loadOffers() {
  QPointer<OffersNotifier> self(this);
  setState(AsyncValue<QList<OfferModel>>::loading());
  try {
    const QList<QVariantMap> rows = co_await DatabaseHelper::instance().getOffers();
    // The notifier can be destroyed while the query runs, so self is tested before the state is
    // set.
    if (!self) co_return;
    QList<OfferModel> offers;
    offers.reserve(rows.size());
    for (const QVariantMap& row : rows) offers.append(OfferModel::fromMap(row));
    reportUnreadableTimes(offers);
    setState(AsyncValue<QList<OfferModel>>::data(std::move(offers)));
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Loading offers failed: " << describe(e);
    // The failure may arrive after the notifier is gone; the log line above uses no member for
    // that reason.
    if (self) setState(AsyncValue<QList<OfferModel>>::error(describe(e)));
  }
}

// Taken by value so that the offer lives in the coroutine and its title is still there for the log
// after the await.
QCoro::Task<void> OffersNotifier::addOffer(OfferModel offer) {
  QPointer<OffersNotifier> self(this);
  try {
    co_await DatabaseHelper::instance().insertOffer(offer.toMap());
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Saving the offer \"" << offer.title << "\" failed: " << describe(e);
    co_return;
  }
  if (self) co_await loadOffers();
}

QCoro::Task<void> OffersNotifier::deleteOffer(qint64 id) {
  QPointer<OffersNotifier> self(this);
  try {
    co_await DatabaseHelper::instance().deleteOffer(id);
  } catch (const std::exception& e) {
    TWARN(lcDatabase) << "Deleting offer " << id << " failed: " << describe(e);
    co_return;
  }
  if (self) co_await loadOffers();
}

QList<OfferModel> OffersNotifier::currentOffers() const {
  // Readers that must tell "no offers" from "not loaded" have to look at state() instead.
  return state().hasData() ? state().value() : QList<OfferModel>();
}

const Provider<OffersNotifier> offersProvider{
    QStringLiteral("offersProvider"), [](ProviderContainer& ref) {
      auto notifier = std::make_shared<OffersNotifier>();
      rebuildWhenInvalidated(ref, apiClientProvider, offersProvider, notifier.get());
      return notifier;
    }};

}  // namespace tallimor
