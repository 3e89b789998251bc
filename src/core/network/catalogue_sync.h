#pragma once

#include <QCoro/QCoroTask>
#include <memory>

namespace tallimor {

class ApiClient;

// The catalogue's deliveries to the back end, run by the synchroniser.
namespace catalogue_sync {

// A local change of the modifiers table that the back end has not taken yet
// is remembered in the preferences, so the next mirror of the back end's list
// pushes it first instead of wiping it.
void markModifiersChanged();
bool modifiersUnpushed();

// Sends the whole local modifiers table; true when the back end took it
// (200 or 201). Failures are logged, never thrown.
QCoro::Task<bool> pushModifiersMaster(std::shared_ptr<ApiClient> api);

// Sends every queued stock count; a delivered or refused count leaves the
// queue, one that found no back end stays for the next flush.
QCoro::Task<void> deliverPendingStockUpdates(std::shared_ptr<ApiClient> api);

}  // namespace catalogue_sync
}  // namespace tallimor
