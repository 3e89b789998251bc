/*
 * Drives the category edit form against a scripted back end and a scripted picture gallery. The
 * fixture installs both before a test pushes the form; the test then types, clicks save and waits
 * until the form has left the navigator or a message shows. Results are read from the recorded
 * requests, the snack bar text and the form's own state. An answer registered for a path replaces
 * the earlier one, so a test changes the outcome of the next save by registering another answer
 * before the click.
 */
#include "features/products/screens/edit_category_screen.h"

#include "core/platform/ui/image_picker.h"
#include "inventory_screens_fixture.h"

#include <QBuffer>
#include <QImage>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// The gallery as the test says: a picture or a cancel.
class ScriptedPicker : public ImagePicker {
 public:
  // Empty at the start, which makes a pick end as a cancel; a test fills it before it clicks the
  // picture box.
  std::optional<PickedImage> next;
  // Stays empty until a pick has run, so comparing it with 50 also shows that the screen went
  // through this picker.
  std::optional<int> quality;
  QCoro::Task<std::optional<PickedImage>> pickImage(Source, QWidget*, qint64, std::optional<int> q) override {
    quality = q;
    co_return next;
  }
};

// Encodes a real 40 by 40 PNG in memory, so the picked bytes form a valid picture without a file
// on disk.
QByteArray pngPicture() {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(QColor(200, 60, 60));
  QByteArray out;
  QBuffer b(&out);
  b.open(QIODevice::WriteOnly);
  image.save(&b, "PNG");
  return out;
}

class EditCategoryScreenTest : public test::CatalogueScreenTest {
 protected:
  void SetUp() override {
    CatalogueScreenTest::SetUp();
    picker = std::make_shared<ScriptedPicker>();
    ImagePicker::setInstance(picker);
    backend.on("PUT", "/api/categories/3", ScriptedResponse::json(QJsonObject{{"id", 3}}));
  }
  void TearDown() override {
    // The picker instance outlives the fixture, so it is cleared here; otherwise the next test
    // would meet this one's picker.
    ImagePicker::setInstance(nullptr);
    CatalogueScreenTest::TearDown();
  }
  // The id 3 has to match the path scripted in SetUp() and read by updates().
  EditCategoryScreen* open(std::optional<QString> image = std::nullopt) {
    Category cakes{3, QStringLiteral("Cakes"), 10, image};
    return pushed<EditCategoryScreen>([this, cakes](Navigator& n) { return new EditCategoryScreen(c(), n, cakes); });
  }
  bool stillOpen() { return qobject_cast<EditCategoryScreen*>(nav->top()) != nullptr; }
  QList<QJsonObject> updates() { return bodies("PUT", "/api/categories/3"); }

  std::shared_ptr<ScriptedPicker> picker;
};

TEST_F(EditCategoryScreenTest, SavesTheEditedNameAndShareWithTheCurrentPicture) {
  struct Case {
    std::optional<QString> image;
    QString advance;
    double sent;
    QJsonValue imageSent;
  };
  // Text that is no number is sent as an advance of 0. The last two rows part two kinds of "no
  // picture": a null QString goes out as an empty JSON string, a missing optional as JSON null. A
  // body without the key would give Undefined and match neither.
  const QList<Case> cases = {
      {QStringLiteral("/uploads/cakes.png"), "12.5", 12.5, QStringLiteral("/uploads/cakes.png")},
      {QString(), "abc", 0, QString()},
      {std::nullopt, "5", 5, QJsonValue::Null},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.advance.toStdString());
    // The shop holds the picture the form opened with.
    backend.on("GET", "/api/categories",
               ScriptedResponse::json(QJsonArray{QJsonObject{
                   {"id", 3}, {"name", "Cakes"}, {"advance_payment", 10}, {"image_url", k.image ? QJsonValue(*k.image) : QJsonValue()}}}));
    // The back end is shared by the rounds, so without this the count of one update would fail
    // from the second round on.
    backend.clearRequests();
    EditCategoryScreen* s = open(k.image);
    EXPECT_EQ(s->advanceEdit()->text(), QStringLiteral("10.0"));
    EXPECT_EQ(s->nameEdit()->text(), QStringLiteral("Cakes"));
    type(s->nameEdit(), QStringLiteral("  Birthday Cakes "));
    type(s->advanceEdit(), k.advance);
    QTest::mouseClick(s->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(s->isSaving());
    EXPECT_FALSE(s->cancelButton()->isEnabled());
    // From here on the checks read the recorded requests and not `s`, which has left the
    // navigator.
    ASSERT_TRUE(test::waitUntil([&] { return !stillOpen(); }));
    ASSERT_EQ(updates().size(), 1);
    EXPECT_EQ(updates()[0].value("name").toString(), QStringLiteral("Birthday Cakes"));
    EXPECT_EQ(updates()[0].value("advance_payment").toDouble(), k.sent);
    EXPECT_EQ(updates()[0].value("image_url"), k.imageSent);
    EXPECT_TRUE(backend.requestsTo("POST", "/api/upload").isEmpty());
  }
}

TEST_F(EditCategoryScreenTest, ANameIsRequiredAndAFailedUploadSendsNoUpdate) {
  EditCategoryScreen* s = open(QStringLiteral("/uploads/cakes.png"));
  test::saveShot(*nav, QStringLiteral("products-edit-category"));
  type(s->nameEdit(), QStringLiteral("   "));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  EXPECT_EQ(snack(), QStringLiteral("Name is required"));
  EXPECT_FALSE(s->isSaving());

  picker->next = PickedImage{pngPicture(), QStringLiteral("cake.png"), QStringLiteral("image/png")};
  QTest::mouseClick(s->pictureBox(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return s->hasPickedPicture(); }));
  EXPECT_EQ(picker->quality, 50);
  test::saveShot(*nav, QStringLiteral("products-edit-category-picked"));
  type(s->nameEdit(), QStringLiteral("Pies"));
  backend.on("POST", "/api/upload", ScriptedResponse::dropped());
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith(QStringLiteral("Failed to upload image: ")); }));
  // A dropped connection brings no words from the back end, so the test asks for some reason after
  // the prefix and not for a fixed text.
  EXPECT_GT(snack().size(), QStringLiteral("Failed to upload image: ").size()) << "no reason given";
  EXPECT_EQ(SnackBar::current(nav.get())->kind(), SnackBar::Kind::Error);
  EXPECT_TRUE(stillOpen());
  EXPECT_FALSE(s->isSaving());
  EXPECT_TRUE(s->hasPickedPicture());
  EXPECT_TRUE(updates().isEmpty());

  // A refused upload is said in the back end's words.
  SnackBar::hideCurrent(nav.get());
  backend.on("POST", "/api/upload", ScriptedResponse::json(413, QJsonObject{{"error", "The picture is over 2 MB"}}));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  // The earlier message was hidden before the click, so this wait can't be met by the first
  // failure's text.
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
  EXPECT_EQ(snack(), QStringLiteral("Failed to upload image: The picture is over 2 MB"));
  EXPECT_TRUE(updates().isEmpty());

  // The upload's address is what the update sends.
  backend.on("POST", "/api/upload", ScriptedResponse::json(QJsonObject{{"imageUrl", "/uploads/pies.png"}}));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !stillOpen(); }));
  // Requests were not cleared in this test, so a count of 1 covers the two failed saves as well.
  ASSERT_EQ(updates().size(), 1);
  EXPECT_EQ(updates()[0].value("image_url").toString(), QStringLiteral("/uploads/pies.png"));
}

TEST_F(EditCategoryScreenTest, ARefusedUpdateKeepsTheScreenOpenWithTheReason) {
  backend.on("PUT", "/api/categories/3", ScriptedResponse::json(400, QJsonObject{{"error", "Name taken"}}));
  // Opened without a picture and with none picked, so no upload stands between the click and the
  // refused update.
  EditCategoryScreen* s = open();
  type(s->nameEdit(), QStringLiteral("Sweets"));
  QTest::mouseClick(s->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack() == QStringLiteral("Name taken"); }));
  EXPECT_TRUE(stillOpen());
  EXPECT_FALSE(s->isSaving());
  EXPECT_TRUE(s->saveButton()->isEnabled());
}

}  // namespace
}  // namespace tallimor
