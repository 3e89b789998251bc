#pragma once

#include <QString>

namespace tallimor {

class ApiException;

// A list the till posts whole (raw materials, modifiers, the table layout).
// A change made here that the back end lacks is marked under `markKey`; a
// refusal for good waits on the "Not delivered" list under `queue`, one entry
// per list, and while it waits nothing sends the list on its own: the same
// list would meet the same answer.
struct WholeList {
  QString queue;    // its entries' queue on the "Not delivered" list
  QString markKey;  // the preference that marks a change the back end lacks
  QString what;     // what a person reads: "The raw materials list"
};

namespace whole_list {

// The one key of a list's entry: a list has one refusal at a time.
inline const QString kEntryKey = QStringLiteral("list");

bool refusalListed(const WholeList& list);
// A change the back end lacks, and no refusal waiting on a person.
bool waiting(const WholeList& list);
// Lists the refusal with the back end's words; false when the list could not
// be written (the change then stays marked and is tried again).
bool listRefusal(const WholeList& list, const ApiException& e);
// A change made here since the refusal: the list as it now stands goes, so
// the refusal of the older one no longer waits. False when it could not be written.
bool changedHere(const WholeList& list);
// "Send again": the entry leaves the list and the change stays marked, so the
// list as it now stands goes at the next send.
bool sendAgain(const WholeList& list);
// "Let go": nothing more is sent for it; the till keeps its list as it is.
bool letGo(const WholeList& list);

}  // namespace whole_list
}  // namespace tallimor
