/*
 * Builds image widgets from data URIs, full URLs and server paths, and checks whether each ends up
 * with a picture or with its error view. Inline images are settled as soon as the widget is built,
 * while network images need the event loop to run, so those tests wait. Two local fake servers
 * stand for the shop's backend and a foreign host.
 */
#include "core/network/api_constants.h"
#include "core/widgets/api_image.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QLabel>
#include <memory>

namespace tallimor {
namespace {

using test::FakeBackend;
using test::ScriptedResponse;

QByteArray pngBytes(QSize size, QColor color) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class ApiImageTest : public test::AppTest {
 protected:
  // Paths without a host resolve against this preference, so it must point at the fake backend
  // before a widget is built.
  void SetUp() override {
    AppTest::SetUp();
    prefs().setString(ApiConstants::baseUrlPreferenceKey(), backend.baseUrl());
  }

  static ApiImageView* view(QWidget* w) { return qobject_cast<ApiImageView*>(w); }

  FakeBackend backend;
};

TEST_F(ApiImageTest, InlineImageFillsTheBoxAndDamagedOnesShowTheErrorView) {
  // Covering the 150 x 150 box takes the height from 300 to 150, and the width follows from 600 to
  // 300.
  const QByteArray wide = pngBytes({600, 300}, Qt::red);
  std::unique_ptr<QWidget> good(ApiConstants::buildImageWidget("data:image/png;base64," + wide.toBase64()));
  ASSERT_TRUE(view(good.get()));
  EXPECT_FALSE(view(good.get())->isShowingError());
  EXPECT_EQ(good->size(), QSize(150, 150));
  // Decoded just large enough to cover the box.
  EXPECT_EQ(view(good.get())->image().size(), QSize(300, 150));

  // The first 40 bytes of a PNG still hold its signature and size header (33 bytes), so that case
  // fails at the pixels and not at recognising the format.
  const QList<QPair<const char*, QString>> damaged = {
      {"not Base64", "data:image/png;base64,@@not*base64@@"},
      {"Base64 of something that is no image", "data:image/png;base64," + QByteArray("plain words").toBase64()},
      {"cut-off PNG", "data:image/png;base64," + wide.left(40).toBase64()},
      {"empty path", ""},
  };
  for (const auto& [what, path] : damaged) {
    SCOPED_TRACE(what);
    auto* own = new QLabel(QStringLiteral("no image"));
    std::unique_ptr<QWidget> given(ApiConstants::buildImageWidget(path, own));
    EXPECT_TRUE(view(given.get())->isShowingError());
    EXPECT_EQ(view(given.get())->errorWidget(), own);

    std::unique_ptr<QWidget> plain(ApiConstants::buildImageWidget(path));
    EXPECT_TRUE(view(plain.get())->isShowingError());
    EXPECT_EQ(view(plain.get())->errorWidget()->objectName(), "ImageErrorIcon");
  }
}

TEST_F(ApiImageTest, NetworkImageLoadsWithoutTheTokenAndAMissingOneShowsTheErrorView) {
  // A token is stored so that its absence from the request to the other host means something.
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok-1"));
  FakeBackend cdn;
  ScriptedResponse png;
  png.body = pngBytes({100, 100}, Qt::blue);
  png.contentType = "image/png";
  cdn.on("GET", "/img/cake.png", png);
  backend.on("GET", "/uploads/cake.png", png);

  for (const QString& path : {cdn.baseUrl() + "/img/cake.png", QStringLiteral("uploads/cake.png")}) {
    SCOPED_TRACE(path.toStdString());
    std::unique_ptr<QWidget> w(ApiConstants::buildImageWidget(path));
    // Waiting for either outcome lets a failed load end the wait at once.
    ASSERT_TRUE(test::waitUntil([&] { return view(w.get())->hasImage() || view(w.get())->isShowingError(); }));
    EXPECT_TRUE(view(w.get())->hasImage());
  }
  // first() below needs a request to be there, hence the ASSERT.
  ASSERT_EQ(cdn.requestCount(), 1);
  EXPECT_TRUE(cdn.requests().first().header("authorization").isEmpty());

  std::unique_ptr<QWidget> missing(ApiConstants::buildImageWidget("/uploads/gone.png"));
  EXPECT_FALSE(view(missing.get())->isShowingError());  // still loading: the box stays empty
  ASSERT_TRUE(test::waitUntil([&] { return view(missing.get())->isShowingError(); }));
  EXPECT_FALSE(view(missing.get())->hasImage());
}

}  // namespace
}  // namespace tallimor
