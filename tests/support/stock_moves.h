#pragma once

#include <QtGlobal>

namespace tallimor::test {

// Whether a back end's count can be the count that every returned movement
// makes (`fromReturned`) moved by some of the movements under way at kills,
// each at most once: `sales` sales of 1 and `restocks` restocks of 2.
inline bool stockCountReachable(qint64 held, qint64 fromReturned, qint64 sales, qint64 restocks) {
  const qint64 extra = held - fromReturned;
  for (qint64 s = 0; s <= sales; ++s)
    if ((extra + s) % 2 == 0 && (extra + s) / 2 >= 0 && (extra + s) / 2 <= restocks) return true;
  return false;
}

}  // namespace tallimor::test
