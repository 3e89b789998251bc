#pragma once

#include <QStringList>

namespace tallimor::test {

// Every preference key the delivery table knows whose work a logout must set
// aside with the shop (its queues, marks of unsent changes and ledgers): the
// keys the sources name that the table declares so, and the ones it declares
// by name. Defined beside the table, so a queue added there joins each test
// that fills them all.
QStringList keysALogoutSetsAside();

// The synchroniser's steps through which the table of changes taken with
// their answers lost, at a back end keeping keys and at one ignoring them,
// delivers (StoreLostAnswerTest). Defined beside that table, so a row of the
// delivery table naming it for a step it does not run is caught.
QStringList stepsOfTheLostAnswerTable();

}  // namespace tallimor::test
