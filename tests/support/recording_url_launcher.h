#pragma once

#include "core/platform/url_launcher.h"

#include <QList>

namespace tallimor::test {

// Records the links handed to the system instead of opening them.
class RecordingUrlLauncher : public UrlLauncher {
 public:
  QList<QUrl> opened;
  bool answer = true;

 protected:
  bool launch(const QUrl& url) override {
    opened << url;
    return answer;
  }
};

}  // namespace tallimor::test
