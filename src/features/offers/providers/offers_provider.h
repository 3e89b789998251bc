#pragma once

#include "core/state/async_value.h"
#include "core/state/provider.h"
#include "core/state/state_notifier.h"
#include "features/offers/models/offer_model.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace tallimor {

// The shop's offers as the local table `offers` holds them, in table order.
class OffersNotifier : public StateNotifier<AsyncValue<QList<OfferModel>>> {
 public:
  // Starts loading at once.
  OffersNotifier();

  QCoro::Task<void> loadOffers();
  // A failed insert or delete is logged; the list keeps its value and is not reloaded.
  QCoro::Task<void> addOffer(OfferModel offer);
  QCoro::Task<void> deleteOffer(qint64 id);

  // The list for readers that only need the offers: empty while loading or failed.
  QList<OfferModel> currentOffers() const;
};

extern const Provider<OffersNotifier> offersProvider;

}  // namespace tallimor
