// The table and space screens over the table store, with the back end on
// loopback: what is listed, what a save stores and says, and the table's QR.
#include "features/table_management/screens/table_management_screen.h"

#include "core/platform/clock.h"
#include "core/platform/share_service.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/form_field.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/table_management/providers/table_provider.h"
#include "support/backend_screen_test.h"
#include "support/fake_backend.h"
#include "support/recording_share_service.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// The unique id is the title's first three characters in capitals, so "Ground Floor" gives "GRO".
// The restrict flag is a real boolean, since the model's read throws on other kinds.
QJsonObject space(const QString& id, const QString& title) {
  return {{"id", id}, {"title", title}, {"uniqueId", title.left(3).toUpper()}, {"restrictItems", false}};
}
// The size is the text "4", not a number: a numeric size would fail the read and the whole layout
// with it.
QJsonObject table(const QString& id, const QString& no, const QString& spaceId, const QString& shape = "Rectangle") {
  return {{"id", id}, {"tableNo", no}, {"size", "4"}, {"shape", shape}, {"spaceId", spaceId}, {"label", ""}};
}
// The shop id goes into the token as a JSON number, so 27 gives {"shopId":27}; ids made under that
// token start with "27_".
QString shopToken(int shopId) { return test::tokenWith(QStringLiteral(R"({"shopId":%1})").arg(shopId).toUtf8()); }

// Sets up a back end holding three spaces and three tables, a recorder in place of the share
// service, and a navigator with a bare root. Tests load the store first, then push a screen and
// drive its widgets, so a navigator count of 1 means that the form has closed.
class TableScreensTest : public test::BackendScreenTest {
 protected:
  // The back end's answers are in place before the container is made, so the store's first read
  // already finds the layout.
  void SetUp() override {
    BackendScreenTest::SetUp();
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 30))));
    // The QR link in the edit test is expected to begin with this base.
    qputenv("TALLIMOR_ONLINE_MENU_BASE", "https://menu.example.test");
    share = std::make_shared<test::RecordingShareService>();
    ShareService::setInstance(share);
    // Table t9 names the space "nowhere", which is not among the spaces; it stands for a table
    // whose space is lost.
    answerLayout(QJsonArray{space("s1", "Ground Floor"), space("s2", "Terrace"), space("s3", "Rooftop")},
                 QJsonArray{table("t1", "T-01", "s1"), table("t2", "T-02", "s2", "Circle"), table("t9", "Lost", "nowhere")});
    backend.on("POST", "/api/table_management", ScriptedResponse::json(QJsonObject{}));
    makeContainer(false);
    showNavigator(600, 720);
  }
  // The share service and the environment variable belong to the whole process, so they are put
  // back here lest they reach tests that run later.
  void TearDown() override {
    BackendScreenTest::TearDown();
    ShareService::setInstance(nullptr);
    qunsetenv("TALLIMOR_ONLINE_MENU_BASE");
  }
  // Changes what the next read is answered with. A store that has already loaded keeps its layout
  // until it reads again, which lets a test make the device and the back end differ.
  void answerLayout(const QJsonArray& spaces, const QJsonArray& tables) {
    backend.on("GET", "/api/table_management", ScriptedResponse::json(QJsonObject{{"spaces", spaces}, {"tables", tables}}));
  }
  // The first read of the provider starts the load, so this waits for it to end before a screen is
  // built on the state. It uses EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  TableManagementNotifier& store() {
    auto& s = ref->read(tableManagementProvider);
    EXPECT_TRUE(test::waitUntil([&] { return s.loadFinished(); }));
    return s;
  }
  // Gives null when the screen on top is of another type, which also serves to tell which form is
  // open.
  template <typename Screen>
  Screen* top() {
    return qobject_cast<Screen*>(nav->top());
  }

  // Shared with ShareService, so a test can look at what a screen asked to share.
  std::shared_ptr<test::RecordingShareService> share;
};

TEST_F(TableScreensTest, EachSpaceListsItsOwnTablesAndLostTablesAreLeftOut) {
  store();
  nav->push([this](Navigator& n) { return new TableManagementScreen(*ref, n); });
  auto* s = top<TableManagementScreen>();
  EXPECT_EQ(s->shownLines(), (QStringList{"Ground Floor", "  T-01 (Rectangle)", "Terrace", "  T-02 (Circle)", "Rooftop"}));
  test::saveShot(*nav, QStringLiteral("table_management-list"));

  // With no spaces at all, the one table has no heading to stand under and the list must come out
  // empty.
  answerLayout(QJsonArray{}, QJsonArray{table("t1", "T-01", "s1")});
  makeContainer(false);
  // Setting the root drops the screens above it, so the list pushed next is the only one and is
  // built on the new container.
  nav->setRoot([](Navigator&) { return new QWidget; });
  store();
  nav->push([this](Navigator& n) { return new TableManagementScreen(*ref, n); });
  EXPECT_TRUE(top<TableManagementScreen>()->shownLines().isEmpty());
}

TEST_F(TableScreensTest, TheAddSheetOpensANewTableInTheFirstSpace) {
  store();
  nav->push([this](Navigator& n) { return new TableManagementScreen(*ref, n); });
  QTest::mouseClick(top<TableManagementScreen>()->addButton(), Qt::LeftButton);
  AppBottomSheet* sheet = nullptr;
  // The sheet may not be up as soon as the click returns, so it is waited for; the assignment
  // inside the condition keeps the pointer once it is found.
  ASSERT_TRUE(test::waitUntil([&] { return (sheet = AppBottomSheet::current(nav.get())) != nullptr; }));
  test::saveShot(*sheet, QStringLiteral("table_management-add_sheet"));
  QTest::mouseClick(sheet->findChild<QPushButton*>("AddTableCard"), Qt::LeftButton);
  auto* m = top<ManageTableScreen>();
  ASSERT_NE(m, nullptr);
  // Nothing has been chosen yet: the form itself must start at the first space in the layout.
  EXPECT_EQ(m->spaceBox()->currentData().toString(), QStringLiteral("s1"));
  EXPECT_EQ(m->shapeBox()->currentText(), QStringLiteral("Rectangle"));
}

TEST_F(TableScreensTest, ANewTableIsStoredTrimmedUnderTheShopsIdAndTheResultIsSaid) {
  // Set before the save so that the new id is built from shop 27; with no token the id would start
  // with shop 1.
  prefs().setString("shop_token", shopToken(27));
  auto& s = store();
  struct Case {
    const char* name;
    ScriptedResponse upload;
    QString message;
  };
  // The two rounds differ in how the upload ends and therefore in the message. The stored table
  // and the closing of the form must be the same in both.
  const QList<Case> cases{
      {"synced", ScriptedResponse::json(QJsonObject{}), "Table saved successfully!"},
      {"kept here only", ScriptedResponse::dropped(), "Table saved locally, server sync failed. Retrying in background."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("POST", "/api/table_management", c.upload);
    nav->push([this](Navigator& n) { return new ManageTableScreen(*ref, n); });
    auto* m = top<ManageTableScreen>();
    // This first press comes while both fields are empty: both must report the error at once, and
    // the form must stay open for the presses below.
    QTest::mouseClick(m->saveButton(), Qt::LeftButton);
    EXPECT_EQ(m->tableNoField()->error(), QStringLiteral("Required"));
    EXPECT_EQ(m->sizeField()->error(), QStringLiteral("Required"));
    m->tableNoField()->setText("  T-07 ");
    m->sizeField()->setText(" 6 ");
    // Index 1 is Terrace, which is why the stored table is expected under "s2".
    m->spaceBox()->setCurrentIndex(1);
    m->shapeBox()->setCurrentText("Square");
    // Counted anew in each round, because the table saved in the first round is still in the store
    // when the second begins.
    const qsizetype before = s.state().tables.size();
    QTest::mouseClick(m->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
    EXPECT_EQ(snack(), c.message);
    ASSERT_EQ(s.state().tables.size(), before + 1);
    const TableModel& t = s.state().tables.last();
    EXPECT_TRUE(t.id.startsWith("27_table_")) << t.id.toStdString();
    // The end of the id is generated, so the record's own id is used here and just its prefix is
    // checked above. The spaces typed around "T-07" and "6" must be gone.
    EXPECT_EQ(t, (TableModel{t.id, "T-07", "6", "Square", "s2", ""}));
    // Kept on the device either way.
    EXPECT_TRUE(prefs().getStringList(TableManagementNotifier::kTablesKey)->last().contains("T-07"));
  }
}

TEST_F(TableScreensTest, WithoutSpacesATableCannotBeSaved) {
  answerLayout(QJsonArray{}, QJsonArray{table("t1", "T-01", "s1")});
  store();
  nav->push([this](Navigator& n) { return new ManageTableScreen(*ref, n); });
  auto* m = top<ManageTableScreen>();
  EXPECT_EQ(m->spaceBox()->count(), 0);
  EXPECT_EQ(m->spaceBox()->placeholderText(), QStringLiteral("Select Space"));
  // Both required fields are filled, so the missing space is the one thing left to stop the save.
  m->tableNoField()->setText("T-05");
  m->sizeField()->setText("2");
  QTest::mouseClick(m->saveButton(), Qt::LeftButton);
  EXPECT_EQ(snack(), QStringLiteral("Please select a space"));
  // The root and the form: a refused save leaves the form open with what was typed.
  EXPECT_EQ(nav->count(), 2);
  EXPECT_EQ(store().state().tables.size(), 1);
}

TEST_F(TableScreensTest, AnEditedTablesQrCarriesItsStoredNumberAndDecodesToTheLink) {
  prefs().setString("shop_token", shopToken(12));
  auto& s = store();
  const TableModel t = s.state().tables.first();
  nav->push([this, t](Navigator& n) { return new ManageTableScreen(*ref, n, t); });
  auto* m = top<ManageTableScreen>();
  ASSERT_TRUE(test::waitUntil([&] { return m->qrArea() != nullptr; }));
  // This number is typed but not saved, so the link must still carry the stored T-01. A code
  // printed now would otherwise name a table the back end does not know.
  m->tableNoField()->setText("T-99");
  EXPECT_EQ(m->qrLink(), QStringLiteral("https://menu.example.test/#/?shop_id=12&table_no=T-01"));
  test::saveShot(*nav, QStringLiteral("table_management-edit_table"));
  QTest::mouseClick(m->downloadButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !share->requests.isEmpty(); }));
  EXPECT_EQ(share->requests.first().text, QStringLiteral("QR Code for T-01_QR.png"));
  const QString path = tempDir() + "/table.png";
  // Opening a file for writing does not create its folder, so the folder is made first.
  QDir().mkpath(tempDir());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(share->requests.first().files.first().bytes);
  f.close();
  // An independent reader decodes the shared image, which proves that the picture itself holds the
  // link. The zbarimg program must be on the path; without it the output is empty and the
  // comparison fails.
  QProcess zbar;
  zbar.start("zbarimg", {"--quiet", "--raw", path});
  zbar.waitForFinished(10000);
  EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), m->qrLink());

  QTest::mouseClick(m->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
  // After the save the typed number is stored under the same id, so the table was changed and not
  // added a second time.
  EXPECT_EQ(s.state().tables.first().tableNo, QStringLiteral("T-99"));
  EXPECT_EQ(s.state().tables.first().id, t.id);
}

// Another till renamed a table and a space and added one of each after this
// till read the layout. An edit here, opened from the list and saved, is laid
// over the layout the back end holds now: only the edited record is this
// till's, the other till's changes stand there and show here. Saved
// untouched, it sends nothing.
TEST_F(TableScreensTest, AnEditGoesOverTheLayoutAnotherTillChangedMeanwhile) {
  // Turns each record into one line, id=field/size, so a whole list is compared at once. Table t1
  // gives "t1=T-01/4"; a space has no size, so its line ends in a bare slash, as in "s1=Ground
  // Floor/".
  const auto shown = [](const QJsonArray& records, const char* field) {
    QStringList out;
    for (const QJsonValue& r : records) out << r["id"].toString() + "=" + r[field].toString() + "/" + r["size"].toString();
    return out;
  };
  // In the first row only the size of t1 is this till's, and in the second only the title of s1.
  // The other differences from the layout first read, such as "T-02 Patio" and "Garden", come from
  // the other till.
  const struct {
    const char* name;
    const char* opener;  // what is pressed on the list
    // A function, because the form does not exist until the list has been pressed.
    std::function<QAbstractButton*()> edit;  // types the change; answers the form's save button
    QStringList tables;  // as posted: id=tableNo/size
    QStringList spaces;  // id=title
  } rows[] = {
      {"a table", "TableRow",
       [this]() -> QAbstractButton* {
         top<ManageTableScreen>()->sizeField()->setText("6");
         return top<ManageTableScreen>()->saveButton();
       },
       {"t1=T-01/6", "t2=T-02 Patio/4", "t9=Lost/4", "t5=T-05/4"},
       {"s1=Ground Floor/", "s2=Terrace Bar/", "s3=Rooftop/", "s4=Garden/"}},
      {"a space", "EditSpace",
       [this]() -> QAbstractButton* {
         top<ManageSpaceScreen>()->titleField()->setText("Ground Floor East");
         return top<ManageSpaceScreen>()->saveButton();
       },
       {"t1=T-01/4", "t2=T-02 Patio/4", "t9=Lost/4", "t5=T-05/4"},
       {"s1=Ground Floor East/", "s2=Terrace Bar/", "s3=Rooftop/", "s4=Garden/"}},
  };
  const QJsonArray readSpaces{space("s1", "Ground Floor"), space("s2", "Terrace"), space("s3", "Rooftop")};
  const QJsonArray readTables{table("t1", "T-01", "s1"), table("t2", "T-02", "s2", "Circle"), table("t9", "Lost", "nowhere")};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Takes down the previous round's screens before their container is replaced, since they were
    // built with a reference to it.
    nav->setRoot([](Navigator&) { return new QWidget; });
    answerLayout(readSpaces, readTables);
    makeContainer(false);
    auto& s = store();
    // Answered only to reads made from here on: the store has loaded the older layout, so the list
    // and the form opened below still show that one.
    answerLayout(QJsonArray{space("s1", "Ground Floor"), space("s2", "Terrace Bar"), space("s3", "Rooftop"), space("s4", "Garden")},
                 QJsonArray{table("t1", "T-01", "s1"), table("t2", "T-02 Patio", "s2", "Circle"), table("t9", "Lost", "nowhere"),
                            table("t5", "T-05", "s4")});
    // Forgets the request made by the load, so the single GET counted below is the read made for
    // the save.
    backend.clearRequests();
    nav->push([this](Navigator& n) { return new TableManagementScreen(*ref, n); });
    const auto openers = top<TableManagementScreen>()->findChildren<QWidget*>(row.opener);
    ASSERT_FALSE(openers.isEmpty());
    // The first match belongs to t1 or s1, the record that the expected lines show as edited.
    QTest::mouseClick(openers.first(), Qt::LeftButton);
    // The root, the list and the form.
    ASSERT_EQ(nav->count(), 3);
    QTest::mouseClick(row.edit(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 2; }));

    const auto posts = backend.requestsTo("POST", "/api/table_management");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(backend.requestsTo("GET", "/api/table_management").size(), 1);
    EXPECT_EQ(shown(posts[0].json()["tables"].toArray(), "tableNo"), row.tables);
    EXPECT_EQ(shown(posts[0].json()["spaces"].toArray(), "title"), row.spaces);
    // What the back end now holds is shown here too.
    EXPECT_EQ(s.state().tables.value(1).tableNo, QStringLiteral("T-02 Patio"));
    EXPECT_EQ(s.state().spaces.value(1).title, QStringLiteral("Terrace Bar"));
    EXPECT_EQ(s.state().spaces.size(), 4);
    // The change was taken, so no record may stay noted as waiting to be sent.
    EXPECT_FALSE(prefs().contains(TableManagementNotifier::kChangedKey));

    // Opened again and saved untouched: nothing goes.
    backend.clearRequests();
    // The old list is closed and a new one built from the merged state, so the form opens on the
    // record as it was just saved.
    nav->pop();
    nav->push([this](Navigator& n) { return new TableManagementScreen(*ref, n); });
    QTest::mouseClick(top<TableManagementScreen>()->findChildren<QWidget*>(row.opener).first(), Qt::LeftButton);
    ASSERT_EQ(nav->count(), 3);
    // In the space round the table form's cast gives null, so the space form's button is taken
    // instead.
    QAbstractButton* save = top<ManageTableScreen>() ? static_cast<QAbstractButton*>(top<ManageTableScreen>()->saveButton())
                                                     : top<ManageSpaceScreen>()->saveButton();
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 2; }));
    // A request that should not come cannot be waited for, so a stray upload is given a moment to
    // arrive before the check.
    QTest::qWait(50);
    EXPECT_TRUE(backend.requestsTo("POST", "/api/table_management").isEmpty());
  }
}

TEST_F(TableScreensTest, WithoutAShopTokenAnEditedTableShowsNoQr) {
  // The token is valid but stored under "token"; the QR must depend on "shop_token" and so stay
  // away.
  prefs().setString("token", shopToken(12));
  const TableModel t = store().state().tables.first();
  nav->push([this, t](Navigator& n) { return new ManageTableScreen(*ref, n, t); });
  // The edit test has to wait for its QR area, so this one also allows some time before checking
  // that there is none.
  QTest::qWait(50);
  EXPECT_EQ(top<ManageTableScreen>()->qrArea(), nullptr);
}

TEST_F(TableScreensTest, ASpaceNeedsATitleAndAnIdAndKeepsItsRestrictChoice) {
  auto& s = store();
  nav->push([this](Navigator& n) { return new ManageSpaceScreen(*ref, n); });
  auto* m = top<ManageSpaceScreen>();
  EXPECT_EQ(m->saveButton()->text(), QStringLiteral("ADD NEW SPACE"));
  // Blanks alone must count as an empty title, and both fields must report their errors in the
  // same press.
  m->titleField()->setText("   ");
  QTest::mouseClick(m->saveButton(), Qt::LeftButton);
  EXPECT_EQ(m->titleField()->error(), QStringLiteral("Please enter space title"));
  EXPECT_EQ(m->uniqueIdField()->error(), QStringLiteral("Please enter unique ID"));
  m->titleField()->setText(" 1st Floor ");
  m->uniqueIdField()->setText("F1");
  m->restrictedOnly()->setChecked(true);
  test::saveShot(*nav, QStringLiteral("table_management-new_space"));
  QTest::mouseClick(m->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
  EXPECT_EQ(snack(), QStringLiteral("Space saved successfully!"));
  // A copy, not a reference: the store's list changes with the edit below, and the original id is
  // needed afterwards for comparison.
  const SpaceModel added = s.state().spaces.last();
  // No token is stored in this test, so the shop id falls back to 1.
  EXPECT_TRUE(added.id.startsWith("1_space_"));
  EXPECT_EQ(added.title, QStringLiteral("1st Floor"));
  EXPECT_TRUE(added.restrictItems);

  // From here uploads are refused, so the edit below must survive on the device alone.
  backend.on("POST", "/api/table_management", ScriptedResponse::json(500, QJsonObject{}));
  // Passing a record turns the form into an edit: the button's text changes and the restrict
  // choice is filled in from that record.
  nav->push([this, added](Navigator& n) { return new ManageSpaceScreen(*ref, n, added); });
  m = top<ManageSpaceScreen>();
  EXPECT_EQ(m->saveButton()->text(), QStringLiteral("SAVE CHANGES"));
  EXPECT_TRUE(m->restrictedOnly()->isChecked());
  m->titleField()->setText("First Floor");
  QTest::mouseClick(m->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return nav->count() == 1; }));
  EXPECT_EQ(snack(), QStringLiteral("Space saved locally, server sync failed. Retrying in background."));
  EXPECT_EQ(s.state().spaces.last().title, QStringLiteral("First Floor"));
  // The same id as before shows that the edit replaced the space, even though the upload failed.
  EXPECT_EQ(s.state().spaces.last().id, added.id);
}

}  // namespace
}  // namespace tallimor
