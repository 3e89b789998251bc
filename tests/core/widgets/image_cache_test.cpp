/*
 * Checks the process-wide image cache through one call, which answers Ready, Loading or Failed and
 * fills an image when it has one. Inline data is settled within the call, while a server path
 * starts a download and is asked for again once the ready signal arrives. A scripted backend
 * counts the requests, so a repeated download shows up.
 */
#include "core/network/api_constants.h"
#include "core/widgets/image_cache.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QSignalSpy>

namespace tallimor {
namespace {

QByteArray pngBytes(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class ImageCacheTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Paths such as /uploads/bun.png carry no host, so the base address must point at the fake
    // backend before the first request.
    prefs().setString(ApiConstants::baseUrlPreferenceKey(), backend.baseUrl());
    // The cache is a singleton and outlives each test, so entries left by an earlier one would
    // change the answers here.
    ImageCache::instance().clear();
  }
  test::FakeBackend backend;
};

TEST_F(ImageCacheTest, DecodesOnceAtTheSizeDrawnAndRemembersFailures) {
  const QString inlineImage = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes({800, 400}).toBase64());
  QImage image;
  ASSERT_EQ(ImageCache::instance().image(inlineImage, {100, 100}, &image), ImageCache::State::Ready);
  // 800 x 400 over a 100 x 100 box scales by the larger ratio, 100/400, giving 200 x 100.
  EXPECT_EQ(image.height(), 100);  // covers the box, no larger
  EXPECT_EQ(image.width(), 200);
  EXPECT_EQ(ImageCache::instance().image(QStringLiteral("data:image/png;base64,!!!"), {100, 100}, &image),
            ImageCache::State::Failed);
  EXPECT_EQ(ImageCache::instance().image(QString(), {100, 100}, &image), ImageCache::State::Failed);

  test::ScriptedResponse png;
  png.body = pngBytes({300, 300});
  png.contentType = "image/png";
  backend.on("GET", "/uploads/bun.png", png);
  QSignalSpy ready(&ImageCache::instance(), &ImageCache::ready);
  // Many tiles asking for one image while it loads: one download.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(ImageCache::instance().image(QStringLiteral("/uploads/bun.png"), {60, 60}, &image), ImageCache::State::Loading);
  ASSERT_TRUE(ready.wait(5000));
  ASSERT_EQ(ImageCache::instance().image(QStringLiteral("/uploads/bun.png"), {60, 60}, &image), ImageCache::State::Ready);
  EXPECT_EQ(image.size(), QSize(60, 60));
  EXPECT_EQ(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/uploads/bun.png")).size(), 1);

  // Nothing is scripted for this path, so the download fails; ready is emitted for a failure too,
  // which ends the wait below.
  EXPECT_EQ(ImageCache::instance().image(QStringLiteral("/uploads/gone.png"), {60, 60}, &image), ImageCache::State::Loading);
  ASSERT_TRUE(ready.wait(5000));
  EXPECT_EQ(ImageCache::instance().image(QStringLiteral("/uploads/gone.png"), {60, 60}, &image), ImageCache::State::Failed);
  EXPECT_EQ(backend.requestsTo(QStringLiteral("GET"), QStringLiteral("/uploads/gone.png")).size(), 1);
}

}  // namespace
}  // namespace tallimor
