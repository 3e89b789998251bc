/*
 * Answers printThermalHTML with false at once, without waiting for anything.
 */
#include "features/settings/providers/web_printer_stub.h"

namespace tallimor {

QCoro::Task<bool> WebSerialHelper::printThermalHTML() { co_return false; }

}  // namespace tallimor
