#pragma once

namespace tallimor {

// What a queue does with a delivery the back end did not take, by the answer's
// status (0: no answer at all). Every queue reads answers the same way.
enum class RefusalClass {
  Hold,     // 401, 403: nothing gets through until the shop signs in again
  Retry,    // no answer, 408, 429, 5xx: the same request goes again later
  LookUp,   // 409: the back end may hold it already; look before sending again
  Refused,  // any other 4xx: sending it again would meet the same answer
};

constexpr RefusalClass classifyRefusal(int status) {
  if (status == 401 || status == 403) return RefusalClass::Hold;
  if (status == 409) return RefusalClass::LookUp;
  if (status >= 400 && status < 500 && status != 408 && status != 429) return RefusalClass::Refused;
  return RefusalClass::Retry;
}

// True when a change that met this answer should wait in its queue.
constexpr bool keepsWaiting(int status) { return classifyRefusal(status) != RefusalClass::Refused; }

}  // namespace tallimor
