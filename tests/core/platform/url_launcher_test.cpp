/*
 * Checks which links are passed on to the system and what is logged when one is not. A recording
 * launcher is installed as the process-wide instance, so nothing is really opened, and each test
 * must put the instance back with nullptr before it ends.
 */
#include "core/platform/url_launcher.h"

#include "support/log_capture.h"
#include "support/recording_url_launcher.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(UrlLauncher, HandsOnWebMailAndPhoneLinksOnly) {
  auto rec = std::make_shared<test::RecordingUrlLauncher>();
  UrlLauncher::setInstance(rec);
  struct Case { const char* url; bool opened; };
  const Case cases[] = {
      {"https://example.com/help?x=1", true}, {"http://example.com", true},   {"mailto:shop@example.com", true},
      {"tel:+911234567890", true},            {"HTTPS://EXAMPLE.COM", true},  {"file:///usr/bin/xterm", false},
      {"javascript:alert(1)", false},         {"smb://host/share", false},    {"https://", false},
      {"", false},                            {"/etc/passwd", false},         {"sms:+919876543210?body=Hi", true},
  };
  for (const Case& c : cases) {
    rec->opened.clear();
    test::LogCapture log;
    EXPECT_EQ(UrlLauncher::instance().open(QUrl(QString::fromLatin1(c.url))), c.opened) << c.url;
    EXPECT_EQ(rec->opened.size(), c.opened ? 1 : 0) << c.url;
    if (!c.opened) EXPECT_TRUE(log.contains(QStringLiteral("Link not opened"))) << c.url;
  }
  UrlLauncher::setInstance(nullptr);
}

TEST(UrlLauncher, SystemRefusalIsReportedWithoutTheQuery) {
  auto rec = std::make_shared<test::RecordingUrlLauncher>();
  // The link itself is acceptable here; the refusal comes from the launcher's answer.
  rec->answer = false;
  UrlLauncher::setInstance(rec);
  test::LogCapture log;
  EXPECT_FALSE(UrlLauncher::instance().open(QUrl(QStringLiteral("https://example.com/approve?token=s3cret"))));
  EXPECT_TRUE(log.contains(QStringLiteral("Link could not be opened")));
  EXPECT_FALSE(log.contains(QStringLiteral("s3cret")));
  UrlLauncher::setInstance(nullptr);
}

}  // namespace
}  // namespace tallimor
