#pragma once

#include <QUrl>
#include <memory>

namespace tallimor {

// The one way the program opens a link outside itself (a browser, a mail
// program, the phone dialler, a text message). Links often come from the back
// end, so only web, mail, phone and SMS addresses are handed on: a file or program address in
// the data never starts anything on this computer.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;

  // True when the link was handed to the system. Refused and failed links
  // are logged.
  bool open(const QUrl& url);
  static bool isAllowed(const QUrl& url);
  // Hands a file this program made and checked itself (a verified update) to
  // the program the system opens such files with. Never for addresses from data.
  bool openLocalFile(const QString& path);

  static UrlLauncher& instance();
  // Replaces the process launcher (tests); nullptr restores the system one.
  static void setInstance(std::shared_ptr<UrlLauncher> launcher);

 protected:
  // Hands an allowed link to the platform.
  virtual bool launch(const QUrl& url);
};

}  // namespace tallimor
