#pragma once

#include <QStringList>

namespace tallimor::test {

// Every preference key the delivery table knows whose work a logout must set
// aside with the shop (its queues, marks of unsent changes and ledgers): the
// keys the sources name that the table declares so, and the ones it declares
// by name. Defined beside the table, so a queue added there joins each test
// that fills them all.
QStringList keysALogoutSetsAside();

}  // namespace tallimor::test
