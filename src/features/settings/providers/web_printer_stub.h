#pragma once

#include <QCoro/QCoroTask>

namespace tallimor {

// The hook that hands the text receipt to a printer attached as a text
// device. The desktop has no such path: it prints nothing and answers false,
// and callers fall back to the ESC/POS print.
class WebSerialHelper {
 public:
  static QCoro::Task<bool> printThermalHTML();
};

}  // namespace tallimor
