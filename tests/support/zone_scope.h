#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace tallimor::test {

// Runs a block with the process's zone set, then puts the old one back.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~ZoneScope() {
    if (had_)
      qputenv("TZ", old_);
    else
      qunsetenv("TZ");
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  QByteArray old_;
  bool had_;
};

}  // namespace tallimor::test
