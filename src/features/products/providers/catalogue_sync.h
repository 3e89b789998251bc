#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <memory>

namespace tallimor {

class ApiClient;
struct WholeList;

// The catalogue's deliveries to the back end, run by the synchroniser.
namespace catalogue_sync {

// A local change of the modifiers table that the back end has not taken yet
// is remembered in the preferences, so the next mirror of the back end's list
// pushes it first instead of wiping it.
void markModifiersChanged();
bool modifiersUnpushed();
// Unpushed and not refused for good: what a push sends.
bool modifiersWaiting();
// The modifiers table as a list posted whole; a refusal for good waits on
// the "Not delivered" list under its queue.
const WholeList& modifiersList();

// Sends the whole local modifiers table; true when the back end took it
// (200 or 201). Failures are logged, never thrown; a refusal for good is
// listed, and nothing is sent while it waits.
QCoro::Task<bool> pushModifiersMaster(std::shared_ptr<ApiClient> api);

// Delivers every queued stock movement: reads the back end's products once,
// then sends each moved product as the back end holds it now with its count
// (and batches) moved. A delivered or refused movement leaves the queue (a
// refused one goes to the "Not delivered" list); one that found no back end
// stays for the next flush. Answers the records the back end took, by id.
QCoro::Task<QHash<qint64, QJsonObject>> deliverPendingStockUpdates(std::shared_ptr<ApiClient> api);

// Before a product is sent again, what its last send whose answer was lost
// did is settled from the back end's record `read`: an equal count it moved
// to is looked up by the send's key (resent as it was, a back end that
// honours keys answers it as seen before), so this till's own send counts as
// arrived and another till's equal change waits on the "Not delivered" list
// as a doubt. Holds the stock turn's caller.
enum class EarlierSendOutcome {
  Send,  // nothing of it is at the back end: the queue is sent as it is
  Left,  // it arrived or waits for a person: the queue is read again
  Wait   // the look-up found no back end: the product waits for the next pass
};
QCoro::Task<EarlierSendOutcome> settleEarlierSend(std::shared_ptr<ApiClient> api, qint64 id, QJsonObject read);

// One stock writer at a time: a delivery and an edit that both re-read the
// back end's count must not both add the same queued movement to it.
// `co_await takeStockTurn()` waits until no other writer runs and takes the
// turn; the StockTurn made right after it gives the turn back when it goes.
QCoro::Task<void> takeStockTurn();
struct StockTurn {
  StockTurn() = default;
  StockTurn(const StockTurn&) = delete;
  StockTurn& operator=(const StockTurn&) = delete;
  ~StockTurn();
};

}  // namespace catalogue_sync
}  // namespace tallimor
