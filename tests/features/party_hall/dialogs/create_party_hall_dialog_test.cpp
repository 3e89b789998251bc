// Setting up a hall: what a save sends, and what an edit shows and keeps.
#include "features/party_hall/dialogs/create_party_hall_dialog.h"

#include "core/widgets/app_bar.h"
#include "features/party_hall/screens/hall_screen_fixture.h"
#include "features/party_hall/screens/party_hall_list_screen.h"
#include "support/log_capture.h"

#include <QAction>
#include <QComboBox>
#include <QJsonDocument>
#include <QPointer>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;
using test::waitUntil;

// Drives the hall dialog against a scripted back end and judges it by the requests recorded there.
// Some tests open the dialog directly, with a counter as its callback. Others go through the list
// screen over a back end that keeps its halls, so that the list and this device's copy are checked
// as well.
class CreatePartyHallDialogTest : public test::HallScreenTest {
 protected:
  // Without a hall the dialog adds a new one; with a hall it edits that one. The caller gets a
  // plain pointer and must not delete it, as the dialog does so itself after closing.
  CreatePartyHallDialog* open(std::optional<PartyHall> hall = std::nullopt) {
    auto* d = new CreatePartyHallDialog([this] { ++saved; }, std::move(hall), nav);
    d->open();
    return d;
  }
  // The name must be that of a button in the dialog: findChild gives null for any other, and the
  // result is used unchecked.
  static void click(QWidget* d, const char* name) { d->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
  // Takes entry 0 of the matching requests, so it suits tests that send a single write. With no
  // match, value(0) yields a default entry instead of reading past the end.
  QJsonObject lastBody(const QString& method, const QString& path) {
    return backend.requestsTo(method, path).value(0).json().toObject();
  }
  // Runs of the callback given to the dialog: 1 after a finished save or delete, still 0 after a
  // refusal.
  int saved = 0;

  // The halls as a back end keeps them; a new one is Jasmine Hall's id 9.
  std::shared_ptr<KeptList> keepHalls() {
    backend.on("GET", "/api/party-halls/all-bookings", ScriptedResponse::json(QJsonArray{}));
    // The last argument builds the answer to a write: the stored record with its id, or a bare
    // message for a case where the back end withholds the id.
    return keepList("/api/party-halls", "/api/party-halls", "/api/party-halls/", 9,
                    [](const QJsonObject& stored, bool withId) {
                      return withId ? stored : QJsonObject{{"message", "Created"}};
                    });
  }
  // Only id and name differ from Rose Hall; capacity, price and settings stay the same.
  static QJsonObject otherHall(qint64 id, const QString& name) {
    QJsonObject h = hallJson();
    h.insert("id", id);
    h.insert("name", name);
    return h;
  }
  // Returns once the first load has ended, so callers can read the menu at once. The check is an
  // EXPECT because gtest's ASSERT macros need a function returning void.
  PartyHallListScreen* openList() {
    nav->setRoot([this](Navigator& n) -> QWidget* { return new PartyHallListScreen(*ref, n); });
    auto* s = top<PartyHallListScreen>();
    EXPECT_TRUE(waitUntil([s] { return !s->isLoading(); }));
    return s;
  }
  // The halls as the overview's edit menu names them.
  static QStringList listed(PartyHallListScreen* s) {
    QStringList names;
    auto* edit = s->appBar()->findChild<QToolButton*>("editHall");  // none without a hall
    for (QAction* a : edit ? edit->menu()->actions() : QList<QAction*>()) names << a->text();
    return names;
  }
  // The hall must be listed under exactly this text, such as "Edit Rose Hall"; otherwise nothing
  // is triggered and the wait has no dialog to find, so callers test the result. The edit button
  // itself must exist.
  CreatePartyHallDialog* openEdit(PartyHallListScreen* s, const QString& entry) {
    for (QAction* a : s->appBar()->findChild<QToolButton*>("editHall")->menu()->actions())
      if (a->text() == entry) a->trigger();
    return waitForDialog<CreatePartyHallDialog>("CreatePartyHallDialog");
  }
};

TEST_F(CreatePartyHallDialogTest, ANameAndAnHourlyPriceAreEnoughAndTheRestTakesDefaults) {
  backend.on("POST", "/api/party-halls", ScriptedResponse::json(201, QJsonObject{{"id", 9}}));
  auto* d = open();
  d->nameField()->setText(" Main Hall ");
  d->hourly().price->setText("1500");
  d->builtIn(0).price->setText("abc");  // not a number: saved as 0
  test::saveShot(*d, "party_hall-hall_setup-create");
  click(d, "saveHall");
  ASSERT_TRUE(waitUntil([this] { return saved == 1; }));
  const QJsonObject body = lastBody("POST", "/api/party-halls");
  EXPECT_EQ(body.value("name").toString(), "Main Hall");
  // The capacity was never typed, so 50 is the dialog's own default.
  EXPECT_EQ(body.value("capacity").toInt(), 50);
  EXPECT_EQ(body.value("price_per_hour").toDouble(), 1500);
  // The settings are compared as a whole, so a key too many fails the test just as a missing one
  // does. A new hall writes its 60 minutes of free time even though nobody chose them.
  QJsonObject expected{{"freeTimeMins", 60}, {"pricePerHourTax", 0}, {"pricePerHourIsPercentage", true},
                       {"pricePerHourIsInclusive", true}, {"customDecorations", QJsonArray{}}};
  // Each prefix gives four keys, shaped like balloonsPrice. The "abc" typed above must come out as
  // the same 0 as the prices left alone.
  for (const QString& p : CreatePartyHallDialog::kPrefixes) {
    expected.insert(p + "Price", 0);
    expected.insert(p + "Tax", 0);
    expected.insert(p + "IsPercentage", true);
    expected.insert(p + "IsInclusive", true);
  }
  EXPECT_EQ(body.value("settings").toObject(), expected);
}

TEST_F(CreatePartyHallDialogTest, RequiredFieldsStopTheSave) {
  struct Case {
    const char* what;
    QString name, price, decoration;  // decoration: none added when empty
    bool sent;
  };
  // Blanks count differently by field: a name of three blanks passes the required check, although
  // the test above shows names are trimmed when sent, while a decoration name of blanks counts as
  // missing.
  const QList<Case> cases{
      {"no name", "", "100", "", false},
      {"no hourly price", "Hall", "", "", false},
      {"a name of blanks is a name", "   ", "100", "", true},
      {"a decoration name of blanks is none", "Hall", "100", "   ", false},
  };
  backend.on("POST", "/api/party-halls", ScriptedResponse::json(201, QJsonObject{}));
  for (const auto& c : cases) {
    // Each case counts its own requests, so those of the case before have to go first.
    backend.clearRequests();
    auto* d = open();
    d->nameField()->setText(c.name);
    d->hourly().price->setText(c.price);
    if (!c.decoration.isEmpty()) {
      // The row itself brings in the requirement: a hall without custom decorations is not asked
      // for a decoration name.
      d->addCustomDecoration();
      d->customs().last().name->setText(c.decoration);
    }
    click(d, "saveHall");
    // A save that is stopped gives no signal to wait for, so those cases only watch a short while
    // for a stray request. The result is ignored because the count below decides.
    waitUntil([&] { return !backend.requests().isEmpty(); }, c.sent ? 3000 : 200);
    EXPECT_EQ(backend.requestsTo("POST", "/api/party-halls").size(), c.sent ? 1 : 0) << c.what;
    if (!c.sent) {
      bool shown = false;
      // isHidden() tells whether the label itself was hidden, whatever the state of its parents.
      for (auto* l : d->findChildren<QLabel*>())
        if (!l->isHidden() && l->text() == "Required") shown = true;
      EXPECT_TRUE(shown) << c.what;
    }
    // A stopped save leaves the dialog open, and a sent one may still be waiting for its answer
    // here, so either is closed before the next case.
    if (d->isVisible()) d->reject();
  }
}

TEST_F(CreatePartyHallDialogTest, AnEditShowsTheStoredValuesAndKeepsWhatTheDialogDoesNotEdit) {
  backend.on("PUT", "/api/party-halls/2", ScriptedResponse::json(200, QJsonObject{}));
  PartyHall h = hall();
  h.pricePerHour = 1200;
  // freeTimeMins is left out, so that the test can tell a value merely shown from one that is
  // stored.
  h.settings = QJsonObject{{"isDefault", true},
                           {"pricePerHourTax", 18.5},
                           {"pricePerHourIsInclusive", false},
                           {"balloonsPrice", 300},
                           {"customDecorations", QJsonArray{QJsonObject{{"name", "Arch"}, {"price", 100}},
                                                            QJsonObject{{"name", "Lights"}, {"price", 200}},
                                                            QJsonObject{{"name", "Stage"}, {"price", 300}}}}};
  // Saving an edit reads the list again before it writes, so the hall has to be listed there with
  // the same values.
  backend.on("GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{h.toJson()}));
  auto* d = open(h);
  EXPECT_EQ(d->freeTime()->currentText(), "1 hour");
  // The hourly price is shown with a decimal even when whole, unlike the built-in price below,
  // which reads plain 300.
  EXPECT_EQ(d->hourly().price->text(), "1200.0");
  EXPECT_EQ(d->hourly().tax->text(), "18.5");
  EXPECT_EQ(d->hourly().inclusive->text(), "Exc Tax");
  EXPECT_EQ(d->builtIn(0).price->text(), "300");
  ASSERT_EQ(d->customs().size(), 3);
  test::saveShot(*d, "party_hall-hall_setup-edit");

  // Index 1 of Arch, Lights, Stage is Lights; the other two must be sent in their old order.
  d->removeCustomDecoration(1);
  click(d, "saveHall");
  ASSERT_TRUE(waitUntil([this] { return saved == 1; }));
  const QJsonObject settings = lastBody("PUT", "/api/party-halls/2").value("settings").toObject();
  EXPECT_EQ(settings.value("isDefault"), QJsonValue(true));  // still the default hall
  EXPECT_EQ(settings.value("pricePerHourTax").toDouble(), 18.5);
  EXPECT_FALSE(settings.contains("freeTimeMins"));  // shown as the 1 hour it reads as; never chosen, so not written
  // The default of true makes a missing key fail here; only a stored false passes.
  EXPECT_EQ(settings.value("pricePerHourIsInclusive").toBool(true), false);
  QStringList names;
  for (const auto& v : settings.value("customDecorations").toArray()) names << v.toObject().value("name").toString();
  EXPECT_EQ(names, QStringList({"Arch", "Stage"}));
}

TEST_F(CreatePartyHallDialogTest, AnEditSendsOnlyItsChangesOverWhatAnotherTillSavedSinceTheDialogOpened) {
  // Opened on Rose Hall as listed; another till then renames it and raises the
  // balloons. This till changes only the capacity.
  backend.on("PUT", "/api/party-halls/2", ScriptedResponse::json(200, QJsonObject{}));
  // Opened before the list is scripted, so the dialog holds the old name and balloons price, and
  // the newer ones reach it only through the read made by the save.
  auto* d = open(hall());
  QJsonObject theirs = hallJson();
  theirs.insert("name", "Rose Hall AC");
  // value() returns a copy, so the changed settings have to be put back into the record below.
  QJsonObject theirSettings = theirs.value("settings").toObject();
  theirSettings.insert("balloonsPrice", 450);
  theirSettings.insert("isDefault", true);
  theirs.insert("settings", theirSettings);
  backend.on("GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{theirs}));
  d->findChild<QLineEdit*>("hallCapacity")->setText("150");
  click(d, "saveHall");
  ASSERT_TRUE(waitUntil([this] { return saved == 1; }));
  ASSERT_EQ(backend.requestsTo("PUT", "/api/party-halls/2").size(), 1);
  const QJsonObject body = lastBody("PUT", "/api/party-halls/2");
  // The three values come from different places: 150 from this dialog, the name from the other
  // till, and 1000 is the stored price neither touched.
  EXPECT_EQ(body.value("capacity").toInt(), 150);
  EXPECT_EQ(body.value("name").toString(), "Rose Hall AC");
  EXPECT_EQ(body.value("price_per_hour").toDouble(), 1000);
  const QJsonObject settings = body.value("settings").toObject();
  EXPECT_EQ(settings.value("balloonsPrice").toDouble(), 450);
  EXPECT_EQ(settings.value("isDefault"), QJsonValue(true));
  // Neither till changed this price, so the stored 50 must survive the merge.
  EXPECT_EQ(settings.value("hangingPhotosPrice").toDouble(), 50);
  EXPECT_EQ(settings.value("customDecorations"), theirSettings.value("customDecorations"));
}

TEST_F(CreatePartyHallDialogTest, AnEditSavedUntouchedSendsNothing) {
  // Shown values the hall never stored (an hour of free time, zero taxes) are
  // not written by a save that changed nothing.
  auto* d = open(hall());
  click(d, "saveHall");
  // The callback still runs, so an untouched save closes as a success even though no request was
  // made.
  ASSERT_TRUE(waitUntil([this] { return saved == 1; }));
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/party-halls/2").isEmpty());
}

// The overview lists the halls by name on its edit button; the edit opens
// the hall as listed. A hall edited, added or deleted is what the list, the
// dialog opened again and a till started anew (the back end down, the list
// from this device's copy) show, also when the back end took the write and
// then stops answering the list. A new hall is placed under the id the back
// end gave it; an answer without one adds nothing this device would have to
// make up.
TEST_F(CreatePartyHallDialogTest, AHallEditedAddedOrDeletedIsListedSoReopenedAndAfterARestart) {
  enum class Act { Edit, Add, Delete };
  using Case = ListedCase<Act>;
  // The order counts too: an edited hall keeps its place, a new one goes last, and a deleted one
  // closes the gap.
  const QStringList before{"Edit Rose Hall", "Edit Lotus Hall", "Edit Lily Hall"};
  const QStringList edited{"Edit Rose Garden", "Edit Lotus Hall", "Edit Lily Hall"};
  const QStringList added = before + QStringList{"Edit Jasmine Hall"};
  const QStringList deleted{"Edit Lotus Hall", "Edit Lily Hall"};
  // The first flag says whether the list still answers after the write, the second whether the
  // answer to the write carries the hall's id. With both false there is nothing to place the new
  // hall by, so the list stays as it was.
  const QList<Case> cases{
      {"edited, the list read again", Act::Edit, true, true, edited},
      {"edited, the list read fails after", Act::Edit, false, true, edited},
      {"added, the list read again", Act::Add, true, true, added},
      {"added, the list read fails after", Act::Add, false, true, added},
      {"added, answered without its id, the list read fails after", Act::Add, false, false, before},
      {"deleted, the list read again", Act::Delete, true, true, deleted},
      {"deleted, the list read fails after", Act::Delete, false, true, deleted},
  };
  auto held = keepHalls();
  // The hall named first reopened from the list: what its dialog shows.
  const auto reopened = [this](PartyHallListScreen* list, const QString& entry) {
    auto* d = openEdit(list, entry);
    // A dialog that did not open gives an empty text, which fails the comparison with "150" or
    // "80" instead of crashing.
    const QString shown = d ? d->capacityField()->text() : QString();
    if (d) d->reject();
    return shown;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startCase(*held, QJsonArray{hallJson(), otherHall(3, "Lotus Hall"), otherHall(5, "Lily Hall")}, c);
    auto* list = openList();
    ASSERT_EQ(listed(list), before);
    // A QPointer turns null when the dialog is deleted, which the wait after the write relies on;
    // a plain pointer would dangle there.
    QPointer<CreatePartyHallDialog> d;
    if (c.act == Act::Add) {
      // Opened from the list's own button, so it is the list's callback that runs, not the
      // fixture's counter.
      list->appBar()->findChild<QToolButton*>("addAnotherHall")->click();
      d = waitForDialog<CreatePartyHallDialog>("CreatePartyHallDialog");
      ASSERT_TRUE(d);
      d->nameField()->setText("Jasmine Hall");
      d->capacityField()->setText("80");
      d->hourly().price->setText("800");
      click(d, "saveHall");
    } else {
      d = openEdit(list, "Edit Rose Hall");
      ASSERT_TRUE(d);
      if (c.act == Act::Edit) {
        d->nameField()->setText("Rose Garden");
        d->capacityField()->setText("150");
        click(d, "saveHall");
      } else {
        d->findChild<QToolButton*>("deleteHall")->click();
        auto* ask = waitForDialog("deleteHallDialog");
        ASSERT_TRUE(ask);
        press(ask, "Delete");
      }
    }
    // The dialog deletes itself once it closes.
    ASSERT_TRUE(waitUntil([d] { return !d || !d->isVisible(); }));
    // Without this, the case expecting an unchanged list would also pass if no write had gone out.
    ASSERT_TRUE(held->taken);
    EXPECT_TRUE(waitUntil([&] { return !list->isLoading() && listed(list) == c.shown; }))
        << listed(list).join(", ").toStdString();
    if (c.act == Act::Edit) EXPECT_EQ(reopened(list, "Edit Rose Garden"), "150") << "reopened";
    // Holds for both added cases with an id; without one there is no Jasmine Hall entry to open.
    if (c.shown == added) EXPECT_EQ(reopened(list, "Edit Jasmine Hall"), "80") << "reopened";

    // A new start over the same folder, the back end down.
    held->listedAfterTheWrite = false;
    newStart();
    list = openList();
    // The list was asked for once and refused, so the names checked next come from the kept copy.
    ASSERT_EQ(backend.requestsTo("GET", "/api/party-halls").size(), 1);
    EXPECT_EQ(listed(list), c.shown) << "after a restart";
    if (c.act == Act::Edit) EXPECT_EQ(reopened(list, "Edit Rose Garden"), "150") << "after a restart";
    if (c.shown == added) EXPECT_EQ(reopened(list, "Edit Jasmine Hall"), "80") << "after a restart";
    // A missing id reads as undefined and fails isDouble(), so a new hall answered without an id
    // must not have slipped into the copy.
    for (const QJsonValue& h : QJsonDocument::fromJson(prefs().getString("cache_party_halls", "[]").toUtf8()).array())
      EXPECT_TRUE(h.toObject().value("id").isDouble()) << "a hall kept without the back end's id";
  }
}

// One hall that cannot be read (a capacity in words, a row that is no
// record) leaves only itself out, with a log line: the others are the shop's
// halls still, whether the back end lists them or this device's copy does at
// a start with the back end down.
TEST_F(CreatePartyHallDialogTest, AHallThatCannotBeReadLeavesOnlyItselfOutOfTheList) {
  struct Case {
    const char* what;
    bool fromTheCopy;
  };
  QJsonObject words = otherHall(4, "Tulip Hall");
  words.insert("capacity", "about a hundred");
  // The unreadable rows stand between two good ones, so a reader that gave up at the first bad row
  // would lose Lily Hall.
  const QJsonArray rows{hallJson(), words, QJsonValue("Orchid Hall"), otherHall(5, "Lily Hall")};
  backend.on("GET", "/api/party-halls/all-bookings", ScriptedResponse::json(QJsonArray{}));
  for (const Case c : {Case{"the back end's list", false}, Case{"this device's copy, the back end down", true}}) {
    SCOPED_TRACE(c.what);
    // Removes the copy the earlier case may have left, so each case has one source of halls only.
    EXPECT_TRUE(prefs().clear());
    if (c.fromTheCopy) {
      EXPECT_TRUE(prefs().setString("cache_party_halls", QString::fromUtf8(QJsonDocument(rows).toJson())));
      backend.on("GET", "/api/party-halls", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}));
    } else {
      backend.on("GET", "/api/party-halls", ScriptedResponse::json(rows));
    }
    newStart();
    // Must exist before the list opens, since the rows are read, and the lines logged, during that
    // load.
    test::LogCapture log;
    auto* list = openList();
    EXPECT_EQ(listed(list), (QStringList{"Edit Rose Hall", "Edit Lily Hall"}));
    EXPECT_TRUE(log.contains("capacity is not a whole number")) << log.lines().join(" | ").toStdString();
    EXPECT_TRUE(log.contains("not a record")) << log.lines().join(" | ").toStdString();
  }
}

TEST_F(CreatePartyHallDialogTest, AnEditWhoseHallCannotBeReadOrIsGoneIsRefusedAndSendsNothing) {
  struct Case {
    const char* what;
    ScriptedResponse list;
  };
  QJsonObject other = hallJson();
  other.insert("id", 3);
  const QList<Case> cases{
      {"the list answers 500", ScriptedResponse::json(500, QJsonObject{{"error", "down"}})},
      {"the hall is no longer listed", ScriptedResponse::json(QJsonArray{other})},
  };
  // Set to succeed, so that only the dialog itself can hold the write back.
  backend.on("PUT", "/api/party-halls/2", ScriptedResponse::json(200, QJsonObject{}));
  for (const auto& c : cases) {
    backend.clearRequests();
    auto* d = open(hall());
    // The save looks for its hall in this answer before writing; neither answer gives it a stored
    // record to lay the new capacity over.
    backend.on("GET", "/api/party-halls", c.list);
    d->findChild<QLineEdit*>("hallCapacity")->setText("150");
    click(d, "saveHall");
    // Only the prefix is compared, as the reason differs between the cases.
    EXPECT_TRUE(waitUntil([d] {
      SnackBar* s = SnackBar::current(d);
      return s && s->text().startsWith("Error: ");
    })) << c.what;
    EXPECT_TRUE(backend.requestsTo("PUT", "/api/party-halls/2").isEmpty()) << c.what;
    EXPECT_TRUE(d->isVisible()) << c.what;
    // The typed capacity stays, so the user can save again without entering it anew.
    EXPECT_EQ(d->findChild<QLineEdit*>("hallCapacity")->text(), "150") << c.what;
    EXPECT_EQ(saved, 0) << c.what;
    d->reject();
  }
}

TEST_F(CreatePartyHallDialogTest, ARefusedSaveKeepsTheDialogOpen) {
  // A refusal shows its reason; a 2xx answer is success, never a refusal.
  backend.on("POST", "/api/party-halls", ScriptedResponse::json(400, QJsonObject{{"error", "Name taken"}}));
  auto* d = open();
  d->nameField()->setText("Hall");
  d->hourly().price->setText("100");
  click(d, "saveHall");
  // The text after "Error: " is the back end's own, taken from the error key of its answer.
  EXPECT_TRUE(waitUntil([d] {
    SnackBar* s = SnackBar::current(d);
    return s && s->text() == "Error: Name taken";
  }));
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(d->nameField()->text(), "Hall");
  d->reject();
}

TEST_F(CreatePartyHallDialogTest, DeletingAsksFirst) {
  backend.on("DELETE", "/api/party-halls/2", ScriptedResponse::json(200, QJsonObject{}));
  auto* d = open(hall());
  d->findChild<QToolButton*>("deleteHall")->click();
  auto* ask = waitForDialog("deleteHallDialog");
  ASSERT_TRUE(ask);
  press(ask, "Cancel");
  // Lets events still queued from the cancel run, so that a delete they caused would show up in
  // the check below.
  QApplication::processEvents();
  EXPECT_TRUE(backend.requestsTo("DELETE", "/api/party-halls/2").isEmpty());
  d->findChild<QToolButton*>("deleteHall")->click();
  ask = waitForDialog("deleteHallDialog");
  ASSERT_TRUE(ask);
  press(ask, "Delete");
  // A delete reports through the same callback as a save.
  ASSERT_TRUE(waitUntil([this] { return saved == 1; }));
  // Counts over both rounds: one request in all means the cancelled round sent none.
  EXPECT_EQ(backend.requestsTo("DELETE", "/api/party-halls/2").size(), 1);
}

}  // namespace
}  // namespace tallimor
