// Setting up a hall: what a save sends, and what an edit shows and keeps.
#include "features/party_hall/dialogs/create_party_hall_dialog.h"

#include "features/party_hall/screens/hall_screen_fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;
using test::waitUntil;

class CreatePartyHallDialogTest : public test::HallScreenTest {
 protected:
  CreatePartyHallDialog* open(std::optional<PartyHall> hall = std::nullopt) {
    auto* d = new CreatePartyHallDialog([this] { ++saved; }, std::move(hall), nav);
    d->open();
    return d;
  }
  static void click(QWidget* d, const char* name) { d->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
  QJsonObject lastBody(const QString& method, const QString& path) {
    return backend.requestsTo(method, path).value(0).json().toObject();
  }
  int saved = 0;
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
  EXPECT_EQ(body.value("capacity").toInt(), 50);
  EXPECT_EQ(body.value("price_per_hour").toDouble(), 1500);
  QJsonObject expected{{"freeTimeMins", 60}, {"pricePerHourTax", 0}, {"pricePerHourIsPercentage", true},
                       {"pricePerHourIsInclusive", true}, {"customDecorations", QJsonArray{}}};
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
  const QList<Case> cases{
      {"no name", "", "100", "", false},
      {"no hourly price", "Hall", "", "", false},
      {"a name of blanks is a name", "   ", "100", "", true},
      {"a decoration name of blanks is none", "Hall", "100", "   ", false},
  };
  backend.on("POST", "/api/party-halls", ScriptedResponse::json(201, QJsonObject{}));
  for (const auto& c : cases) {
    backend.clearRequests();
    auto* d = open();
    d->nameField()->setText(c.name);
    d->hourly().price->setText(c.price);
    if (!c.decoration.isEmpty()) {
      d->addCustomDecoration();
      d->customs().last().name->setText(c.decoration);
    }
    click(d, "saveHall");
    waitUntil([&] { return !backend.requests().isEmpty(); }, c.sent ? 3000 : 200);
    EXPECT_EQ(backend.requestsTo("POST", "/api/party-halls").size(), c.sent ? 1 : 0) << c.what;
    if (!c.sent) {
      bool shown = false;
      for (auto* l : d->findChildren<QLabel*>())
        if (!l->isHidden() && l->text() == "Required") shown = true;
      EXPECT_TRUE(shown) << c.what;
    }
    if (d->isVisible()) d->reject();
  }
}

TEST_F(CreatePartyHallDialogTest, AnEditShowsTheStoredValuesAndKeepsWhatTheDialogDoesNotEdit) {
  backend.on("PUT", "/api/party-halls/2", ScriptedResponse::json(200, QJsonObject{}));
  PartyHall h = hall();
  h.pricePerHour = 1200;
  h.settings = QJsonObject{{"isDefault", true},
                           {"pricePerHourTax", 18.5},
                           {"pricePerHourIsInclusive", false},
                           {"balloonsPrice", 300},
                           {"customDecorations", QJsonArray{QJsonObject{{"name", "Arch"}, {"price", 100}},
                                                            QJsonObject{{"name", "Lights"}, {"price", 200}},
                                                            QJsonObject{{"name", "Stage"}, {"price", 300}}}}};
  backend.on("GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{h.toJson()}));
  auto* d = open(h);
  EXPECT_EQ(d->freeTime()->currentText(), "1 hour");
  EXPECT_EQ(d->hourly().price->text(), "1200.0");
  EXPECT_EQ(d->hourly().tax->text(), "18.5");
  EXPECT_EQ(d->hourly().inclusive->text(), "Exc Tax");
  EXPECT_EQ(d->builtIn(0).price->text(), "300");
  ASSERT_EQ(d->customs().size(), 3);
  test::saveShot(*d, "party_hall-hall_setup-edit");

  d->removeCustomDecoration(1);
  click(d, "saveHall");
  ASSERT_TRUE(waitUntil([this] { return saved == 1; }));
  const QJsonObject settings = lastBody("PUT", "/api/party-halls/2").value("settings").toObject();
  EXPECT_EQ(settings.value("isDefault"), QJsonValue(true));  // still the default hall
  EXPECT_EQ(settings.value("pricePerHourTax").toDouble(), 18.5);
  EXPECT_FALSE(settings.contains("freeTimeMins"));  // shown as the 1 hour it reads as; never chosen, so not written
  EXPECT_EQ(settings.value("pricePerHourIsInclusive").toBool(true), false);
  QStringList names;
  for (const auto& v : settings.value("customDecorations").toArray()) names << v.toObject().value("name").toString();
  EXPECT_EQ(names, QStringList({"Arch", "Stage"}));
}

TEST_F(CreatePartyHallDialogTest, AnEditSendsOnlyItsChangesOverWhatAnotherTillSavedSinceTheDialogOpened) {
  // Opened on Rose Hall as listed; another till then renames it and raises the
  // balloons. This till changes only the capacity.
  backend.on("PUT", "/api/party-halls/2", ScriptedResponse::json(200, QJsonObject{}));
  auto* d = open(hall());
  QJsonObject theirs = hallJson();
  theirs.insert("name", "Rose Hall AC");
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
  EXPECT_EQ(body.value("capacity").toInt(), 150);
  EXPECT_EQ(body.value("name").toString(), "Rose Hall AC");
  EXPECT_EQ(body.value("price_per_hour").toDouble(), 1000);
  const QJsonObject settings = body.value("settings").toObject();
  EXPECT_EQ(settings.value("balloonsPrice").toDouble(), 450);
  EXPECT_EQ(settings.value("isDefault"), QJsonValue(true));
  EXPECT_EQ(settings.value("hangingPhotosPrice").toDouble(), 50);
  EXPECT_EQ(settings.value("customDecorations"), theirSettings.value("customDecorations"));
}

TEST_F(CreatePartyHallDialogTest, AnEditSavedUntouchedSendsNothing) {
  // Shown values the hall never stored (an hour of free time, zero taxes) are
  // not written by a save that changed nothing.
  auto* d = open(hall());
  click(d, "saveHall");
  ASSERT_TRUE(waitUntil([this] { return saved == 1; }));
  EXPECT_TRUE(backend.requestsTo("PUT", "/api/party-halls/2").isEmpty());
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
  backend.on("PUT", "/api/party-halls/2", ScriptedResponse::json(200, QJsonObject{}));
  for (const auto& c : cases) {
    backend.clearRequests();
    auto* d = open(hall());
    backend.on("GET", "/api/party-halls", c.list);
    d->findChild<QLineEdit*>("hallCapacity")->setText("150");
    click(d, "saveHall");
    EXPECT_TRUE(waitUntil([d] {
      SnackBar* s = SnackBar::current(d);
      return s && s->text().startsWith("Error: ");
    })) << c.what;
    EXPECT_TRUE(backend.requestsTo("PUT", "/api/party-halls/2").isEmpty()) << c.what;
    EXPECT_TRUE(d->isVisible()) << c.what;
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
  QApplication::processEvents();
  EXPECT_TRUE(backend.requestsTo("DELETE", "/api/party-halls/2").isEmpty());
  d->findChild<QToolButton*>("deleteHall")->click();
  ask = waitForDialog("deleteHallDialog");
  ASSERT_TRUE(ask);
  press(ask, "Delete");
  ASSERT_TRUE(waitUntil([this] { return saved == 1; }));
  EXPECT_EQ(backend.requestsTo("DELETE", "/api/party-halls/2").size(), 1);
}

}  // namespace
}  // namespace tallimor
