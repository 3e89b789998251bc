/*
 * Opens links and local files with the system's program for them. Links must pass isAllowed()
 * first; both kinds then go through launch(), and a failure is logged and answered with false.
 */
#include "core/platform/url_launcher.h"

#include "core/utils/logging.h"

#include <QDesktopServices>

namespace tallimor {
namespace {
std::shared_ptr<UrlLauncher>& current() {
  static std::shared_ptr<UrlLauncher> l = std::make_shared<UrlLauncher>();
  return l;
}
}  // namespace

bool UrlLauncher::isAllowed(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel") || scheme == QLatin1String("sms");
}

bool UrlLauncher::open(const QUrl& url) {
  // Only the scheme goes to the log: a link may carry a token in its query.
  if (!isAllowed(url)) {
    TWARN(lcUi) << "Link not opened: scheme '" << url.scheme() << "' is not a web, mail or phone address";
    return false;
  }
  if (launch(url)) return true;
  TWARN(lcUi) << "Link could not be opened (" << url.scheme() << "://" << url.host() << ")";
  return false;
}

// Calls launch() directly, because open() would refuse the "file" scheme.
bool UrlLauncher::openLocalFile(const QString& path) {
  if (launch(QUrl::fromLocalFile(path))) return true;
  TWARN(lcUi) << "File could not be opened by the system";
  return false;
}

bool UrlLauncher::launch(const QUrl& url) { return QDesktopServices::openUrl(url); }

UrlLauncher& UrlLauncher::instance() { return *current(); }

void UrlLauncher::setInstance(std::shared_ptr<UrlLauncher> launcher) {
  // Null puts the default launcher back, so instance() has an object to return.
  current() = launcher ? std::move(launcher) : std::make_shared<UrlLauncher>();
}

}  // namespace tallimor
