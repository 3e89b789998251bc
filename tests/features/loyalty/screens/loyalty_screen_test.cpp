/*
 * Drives the loyalty screen's three tabs, the customer view, the customer table and the settings
 * form, with real widgets over the test database and preferences. Tests store their customers or
 * settings first, then open the screen in a navigator, act by mouse and keyboard, and compare what
 * is shown with what is stored. Choosing a table row carries the customer to the first tab, where
 * a redemption writes to the database and the table reads it again on its next visit. Much of this
 * work finishes later, so checks wait for a visible result.
 */
#include "features/loyalty/screens/loyalty_screen.h"

#include "core/database/database_helper.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/field_checks.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/loyalty/providers/loyalty_settings_provider.h"
#include "support/app_test.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QSqlQuery>
#include <QTest>

namespace tallimor {
namespace {

class LoyaltyScreenTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
  }
  // The navigator goes first because its screen holds a reference to the container; both go before
  // the base class takes down its part.
  void TearDown() override {
    nav.reset();
    ref.reset();
    AppTest::TearDown();
  }
  // Replaces the whole customer list and runs the task to its end, so the rows are there when a
  // screen opened afterwards looks for them.
  void customers(const QList<QVariantMap>& rows) { test::runTask(DatabaseHelper::instance().replaceAllCustomers(rows)); }
  // The container is made before the navigator, since the screen takes a reference to it. Waiting
  // until the window is exposed gives the widgets their real geometry, which the mouse clicks and
  // pictures depend on.
  LoyaltyScreen& open() {
    ref = std::make_unique<ProviderContainer>();
    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) { return new LoyaltyScreen(*ref, n); });
    nav->resize(900, 900);
    nav->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    return *qobject_cast<LoyaltyScreen*>(nav->top());
  }
  // Switches to the table's tab before asking for the table, then waits until it has finished
  // loading. Tests call this again for each visit and use the pointer it returns, not one from
  // before.
  LoyaltyCustomerTable* tableTab(LoyaltyScreen& s) {
    s.tabs()->setCurrentIndex(1);
    LoyaltyCustomerTable* t = s.customerTable();
    EXPECT_TRUE(test::waitUntil([&] { return t && !t->isLoading(); }));
    return t;
  }
  // Asks the database, not the screen, so a figure that only changed on display is caught. A
  // customer that does not exist gives -1, which keeps it apart from one with 0 points.
  qint64 storedPoints(qint64 id) {
    for (const QVariantMap& r : test::runTask(DatabaseHelper::instance().getCustomers()))
      if (r.value("id").toLongLong() == id) return r.value("loyalty_points").toLongLong();
    return -1;
  }
  // Gives the message now showing, or an empty text for none. An old message would satisfy a wait
  // at once, so tests hide it before an action whose answer they wait for.
  QString snack() {
    SnackBar* b = SnackBar::current(nav.get());
    return b ? b->text() : QString();
  }

  // Members are destroyed in reverse order, so with this declaration order the navigator also goes
  // before the container it uses.
  std::unique_ptr<ProviderContainer> ref;
  std::unique_ptr<Navigator> nav;
};

TEST_F(LoyaltyScreenTest, MilestonesFollowThePoints) {
  LoyaltyScreen& s = open();
  CustomerLoyaltyView* v = s.customerView();
  // There are ten milestones, 100 points apart: 250 reaches two and leaves 1000 - 250 = 750 to go.
  // Above 1000 the distance stays at 0 instead of turning negative.
  struct Case { std::optional<qint64> points; int reached; const char* distance; };
  // No customer; 250; exactly 1000; above 1000; a row without points.
  const Case cases[] = {{std::nullopt, 0, "1000"}, {250, 2, "750"}, {1000, 10, "0"}, {1450, 10, "0"}, {-1, 0, "1000"}};
  for (const Case& c : cases) {
    if (!c.points) {
      v->setCustomer(std::nullopt);
    } else {
      QVariantMap row{{"id", 1}, {"mobile_number", "98"}};
      // A negative figure in the cases stands for a row without the key, which must count as 0
      // points.
      if (*c.points >= 0) row.insert("loyalty_points", *c.points);
      v->setCustomer(row);
    }
    int reached = 0, pulsing = 0;
    for (PulsatingStar* star : v->stars()) {
      reached += star->isActive();
      pulsing += star->isPulsing();
    }
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(pulsing, c.reached) << "reached milestones pulse, the others stand";
    EXPECT_EQ(v->distanceText(), QString("You are %1 points away from next reward!").arg(c.distance));
  }
  // A star that stops being reached returns to its size.
  v->setCustomer(QVariantMap{{"id", 1}, {"loyalty_points", 150}});
  PulsatingStar* first = v->stars().first();
  // Gives the pulse time to grow the star. The check after the next customer has no such wait, so
  // the size must be restored at once and not by a closing animation.
  QTest::qWait(300);
  EXPECT_GT(first->scale(), 1.0);
  v->setCustomer(QVariantMap{{"id", 1}, {"loyalty_points", 50}});
  EXPECT_EQ(first->scale(), 1.0);
  EXPECT_FALSE(first->isPulsing());
}

TEST_F(LoyaltyScreenTest, SearchShowsTheCustomerOfAKnownNumberAndMarksAnUnknownOne) {
  customers({QVariantMap{{"id", 1}, {"full_name", "Old Oma"}, {"mobile_number", "9800000001"}, {"loyalty_points", 40},
                         {"created_at", "2025-01-01T10:00:00"}}});
  LoyaltyScreen& s = open();
  CustomerLoyaltyView* v = s.customerView();
  FieldChecks* checks = v->searchChecks();
  QTest::mouseClick(v->searchButton(), Qt::LeftButton);
  // An empty field is marked at once, without a search, and with a different text from a number
  // nobody has.
  EXPECT_EQ(checks->markOf(v->mobileField()), "Enter the customer's mobile number");
  struct Case { const char* typed; const char* points; };
  // As stored, with the country code and blanks typed around it, by Enter.
  for (const Case& c : {Case{"9800000001", "40 Points"}, Case{"+91 98000 00001", "40 Points"}}) {
    // Takes the customer away first, since both cases expect "40 Points" and the second would
    // otherwise pass on the result of the first.
    v->setCustomer(std::nullopt);
    v->mobileField()->setText(c.typed);
    EXPECT_TRUE(checks->markOf(v->mobileField()).isEmpty()) << "typing clears the mark";
    QTest::keyClick(v->mobileField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return v->pointsText() == c.points; })) << c.typed;
    EXPECT_EQ(s.selectedCustomer()->value("full_name").toString(), "Old Oma");
  }
  v->mobileField()->setText("9800000009");
  QTest::mouseClick(v->searchButton(), Qt::LeftButton);
  // The typed number cleared the earlier mark, so a mark appearing now can only come from this
  // search.
  ASSERT_TRUE(test::waitUntil([&] { return !checks->markOf(v->mobileField()).isEmpty(); }));
  EXPECT_EQ(checks->markOf(v->mobileField()), "No customer has this mobile number");
  QTest::keyClick(v->mobileField(), Qt::Key_Backspace);
  EXPECT_TRUE(checks->markOf(v->mobileField()).isEmpty());
}

// One long run over the same screen: each step starts from the points the step before left in the
// database, 250, then 150, 180 and 0, so the order of the steps matters.
TEST_F(LoyaltyScreenTest, TableSelectsACustomerAndRedemptionOverwritesTheStoredPoints) {
  customers({QVariantMap{{"id", 1}, {"full_name", "Old Oma"}, {"mobile_number", "9800000001"}, {"loyalty_points", 40},
                         {"created_at", "2025-01-01T10:00:00"}},
             QVariantMap{{"id", 2}, {"full_name", "Newest Nia"}, {"mobile_number", "9800000002"}, {"loyalty_points", 250},
                         {"created_at", "2025-03-01T10:00:00"}},
             QVariantMap{{"id", 3}, {"full_name", "Mid Mo"}, {"created_at", "2025-02-01T10:00:00"}}});
  LoyaltyScreen& s = open();
  LoyaltyCustomerTable* t = tableTab(s);
  ASSERT_TRUE(t);
  QTableView* table = t->table();
  ASSERT_EQ(table->model()->rowCount(), 3);
  // Rows come newest first by creation date: March, February, January. The first column is the
  // position in the list, not the customer's id, and a customer without number or points shows an
  // empty text and 0.
  const QStringList expected[] = {{"1", "Newest Nia", "9800000002", "250"}, {"2", "Mid Mo", "", "0"}, {"3", "Old Oma", "9800000001", "40"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(table->model()->index(r, c).data().toString(), expected[r][c]) << r << "," << c;
  EXPECT_TRUE(table->viewport()->findChildren<QWidget*>().isEmpty()) << "rows are painted, not built";
  EXPECT_EQ(t->footerText(), "Showing 1 to 3 of 3 entries");
  QTest::qWait(30);
  test::saveShot(*nav, "loyalty-customers-table");

  // Choosing a row shows that customer in the first tab.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 1)).center());
  EXPECT_EQ(s.tabs()->currentIndex(), 0);
  CustomerLoyaltyView* v = s.customerView();
  EXPECT_EQ(v->pointsText(), "250 Points");
  EXPECT_EQ(v->mobileField()->text(), "9800000002");
  QTest::qWait(30);
  test::saveShot(*nav, "loyalty-customer-view");

  // Without an option nothing is written.
  QTest::mouseClick(v->redeemCard(), Qt::LeftButton);
  // The message is checked without a wait, as this refusal comes straight from the click.
  EXPECT_EQ(snack(), "Please select a redeem option first.");
  EXPECT_EQ(storedPoints(2), 250);

  // A tap on the card (not its button) chooses the option.
  QFrame* card2 = v->optionCard(2);
  QTest::mouseClick(card2, Qt::LeftButton, {}, QPoint(5, card2->height() / 2));
  // Options count from 1; 0 means that none is chosen, which is also the state after a successful
  // redemption.
  EXPECT_EQ(v->chosenOption(), 2);
  EXPECT_EQ(v->optionButton(2)->text(), "Selected");
  EXPECT_EQ(v->optionButton(1)->text(), "Select");
  // The field holds the points to keep, not the points to spend: 150 typed over a balance of 250
  // leaves 150 stored.
  v->carryForwardField()->setText("150");
  QTest::mouseClick(v->redeemCard(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack() == "Points redeemed and updated successfully!"; }));
  EXPECT_EQ(storedPoints(2), 150);
  EXPECT_EQ(v->pointsText(), "150 Points");
  // The choice is cleared after a success, so the next redemption has to choose an option again.
  EXPECT_EQ(v->chosenOption(), 0);
  // Emptied, its hint reading 0: a number typed next is the number, not "0" and it.
  EXPECT_EQ(v->carryForwardField()->text(), "");
  EXPECT_EQ(v->carryForwardField()->placeholderText(), "0");
  EXPECT_EQ(s.selectedCustomer()->value("loyalty_points").toLongLong(), 150);

  // Points to keep are a whole number from 0 to the points shown.
  QTest::mouseClick(v->optionCard(1), Qt::LeftButton, {}, QPoint(5, 5));
  for (const char* typed : {"150.5", "-1", "99999999999", "151"}) {
    // The same message is expected for each entry, so the last one has to be gone before the next
    // click is judged.
    SnackBar::hideCurrent(nav.get());
    // With 150 points shown, 151 is the first number too high, and 99999999999 would not fit in 32
    // bits.
    v->carryForwardField()->setText(typed);
    QTest::mouseClick(v->redeemCard(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); })) << typed;
    EXPECT_EQ(snack(), "Enter the points to keep as a whole number from 0 to 150.") << typed;
    EXPECT_EQ(storedPoints(2), 150) << typed;
  }
  // A bill added points after they were shown: nothing is written, the new figure is shown.
  test::runTask(DatabaseHelper::instance().updateCustomer(2, {{"loyalty_points", 180}}));
  SnackBar::hideCurrent(nav.get());
  // 100 is valid against both the 150 on screen and the 180 stored, so only the comparison of
  // those two figures can stop the write.
  v->carryForwardField()->setText("100");
  QTest::mouseClick(v->redeemCard(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("The points changed to 180"); }));
  EXPECT_EQ(storedPoints(2), 180);
  EXPECT_EQ(v->pointsText(), "180 Points");
  SnackBar::hideCurrent(nav.get());

  // A typo is refused rather than wiping the points; an empty field keeps none.
  QTest::mouseClick(v->optionCard(1), Qt::LeftButton, {}, QPoint(5, 5));
  // The middle character is the letter O, not a zero.
  v->carryForwardField()->setText("1O0");
  QTest::mouseClick(v->redeemCard(), Qt::LeftButton);
  // Nothing is expected to change, so there is no result to wait for; the pause gives a wrong
  // write time to reach the database.
  QTest::qWait(50);
  EXPECT_EQ(storedPoints(2), 180);
  // A refused entry keeps the chosen option, so the corrected one below can be redeemed without
  // choosing again.
  EXPECT_EQ(v->chosenOption(), 1);
  v->carryForwardField()->clear();
  SnackBar::hideCurrent(nav.get());
  QTest::mouseClick(v->redeemCard(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack() == "Points redeemed and updated successfully!"; }));
  // An empty field counts as 0, so the redemption goes through and takes all 180 points.
  EXPECT_EQ(storedPoints(2), 0);

  // The table reads the stored points again when it shows next.
  t = tableTab(s);
  // Row 0 is still customer 2, as the order follows the creation date and not the points.
  EXPECT_EQ(t->table()->model()->index(0, 3).data().toString(), "0");

  // A customer no longer in the table: no success is claimed.
  test::runTask(DatabaseHelper::instance().deleteCustomer(2));
  SnackBar::hideCurrent(nav.get());
  s.tabs()->setCurrentIndex(0);
  QTest::mouseClick(v->optionCard(1), Qt::LeftButton, {}, QPoint(5, 5));
  // The screen still shows 0 points, so 5 lies outside the range from 0 to 0 and is refused by the
  // entry check.
  v->carryForwardField()->setText("5");
  QTest::mouseClick(v->redeemCard(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
  EXPECT_NE(snack(), "Points redeemed and updated successfully!");
  EXPECT_EQ(v->pointsText(), "0 Points");
  // An entry within range reaches the database, which holds no such customer: that is what is said.
  SnackBar::hideCurrent(nav.get());
  QTest::mouseClick(v->optionCard(1), Qt::LeftButton, {}, QPoint(5, 5));
  v->carryForwardField()->setText("0");
  QTest::mouseClick(v->redeemCard(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !snack().isEmpty(); }));
  EXPECT_EQ(snack(), "The points could not be updated for this customer: the customer is not on this device");
  EXPECT_EQ(SnackBar::current(nav.get())->kind(), SnackBar::Kind::Error);
}

TEST_F(LoyaltyScreenTest, EmptyTableAndNoCustomerRedemption) {
  LoyaltyScreen& s = open();
  // No customer shown: the card does nothing at all.
  QTest::mouseClick(s.customerView()->optionCard(1), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(s.customerView()->redeemCard(), Qt::LeftButton);
  // Without a customer even the request to select an option is left out, unlike the redemption
  // without an option above.
  EXPECT_TRUE(snack().isEmpty());
  test::saveShot(*nav, "loyalty-customer-view-empty");
  LoyaltyCustomerTable* t = tableTab(s);
  EXPECT_EQ(t->emptyText(), "No customers found");
  EXPECT_FALSE(t->pagerShown());

  // A customers table that cannot be read is said, not left loading.
  {
    // The query lives in its own block so that it is released before the screen reads the table
    // again.
    QSqlQuery drop(test::runTask(DatabaseHelper::instance().database()));
    ASSERT_TRUE(drop.exec("DROP TABLE customers"));
  }
  // Leaving the tab and coming back makes the table load again, this time from a database without
  // customers.
  s.tabs()->setCurrentIndex(0);
  t = tableTab(s);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->emptyText().startsWith("The customers could not be read")) << t->emptyText().toStdString();
}

// Starts from a stored record with values that differ from the defaults, edits other fields, and
// checks that both sets are in the saved record.
TEST_F(LoyaltyScreenTest, SettingsFormFillsSavesAndKeepsHiddenFields) {
  LoyaltySettingsModel stored;
  stored.status = "Paused";
  stored.maxDiscountPerTransaction = 49.5;
  // Written before the screen opens, in the compact JSON form the settings holder reads.
  prefs().setString(LoyaltySettingsNotifier::kKey,
                    QString::fromUtf8(QJsonDocument(stored.toJson()).toJson(QJsonDocument::Compact)));
  LoyaltyScreen& s = open();
  s.tabs()->setCurrentIndex(2);
  LoyaltySettingsView* f = s.settingsView();
  ASSERT_TRUE(f);
  // The form has to be filled before it is edited, or the filling could replace what the test
  // typed.
  ASSERT_TRUE(test::waitUntil([&] { return f->isFilled(); }));
  EXPECT_EQ(f->minPurchaseField()->text(), "100");
  EXPECT_EQ(f->spendField()->text(), "100");
  EXPECT_EQ(f->pointsField()->text(), "10");
  EXPECT_EQ(f->earnOnBox()->currentText(), "Every Purchase");
  EXPECT_FALSE(f->bonusSwitch()->isChecked());
  EXPECT_TRUE(f->discountedSwitch()->isChecked());
  QTest::qWait(30);
  test::saveShot(*nav, "loyalty-settings");

  f->minPurchaseField()->clear();
  f->earnOnBox()->setCurrentText("Specific Items");
  // The space key toggles the switch as a user would; it was found off above, so it is now on.
  QTest::keyClick(f->bonusSwitch(), Qt::Key_Space);
  // A rule that would take points off bills, or divide by next to nothing, is refused unsaved.
  const std::pair<const char*, const char*> refused[] = {
      {"-10", "Points earned must be a whole number of 0 or more"},
      {"abc", "Points earned must be a whole number of 0 or more"},
  };
  // The spend is valid here, so the points are the only thing that can be refused in this loop.
  f->spendField()->setText("250.75");
  for (const auto& [points, message] : refused) {
    f->pointsField()->setText(points);
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return snack() == message; })) << points;
  }
  // Empty points are accepted, which leaves the spend as the only fault in the next loop.
  f->pointsField()->clear();
  for (const char* spend : {"1e-20", "-5"}) {
    f->spendField()->setText(spend);
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return snack().startsWith("Spend amount must be"); })) << spend;
  }
  // The new choice was already in the form during all the refused saves, so finding it in the
  // record would mean that one of them had written.
  EXPECT_FALSE(prefs().getString(LoyaltySettingsNotifier::kKey, {}).contains("Specific Items"));
  f->spendField()->setText("250.75");
  QTest::mouseClick(f->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return snack() == "Loyalty settings saved"; }));
  // The message alone does not prove that the record is written, so the stored text is waited for
  // as well.
  ASSERT_TRUE(test::waitUntil([&] { return prefs().getString(LoyaltySettingsNotifier::kKey, {}).contains("250.75"); }));
  const LoyaltySettingsModel saved =
      *LoyaltySettingsModel::fromJson(QJsonDocument::fromJson(prefs().getString(LoyaltySettingsNotifier::kKey, {}).toUtf8()).object());
  // The minimum and the points were left empty, and they are saved as 100 and 10 rather than as 0.
  EXPECT_EQ(saved.minPurchaseAmount, 100);
  EXPECT_EQ(saved.spendAmount, 250.75);
  EXPECT_EQ(saved.pointsEarn, 10);
  EXPECT_EQ(saved.earnPointsOn, "Specific Items");
  EXPECT_TRUE(saved.bonusPointsEnabled);
  EXPECT_EQ(saved.status, "Paused");
  EXPECT_EQ(saved.maxDiscountPerTransaction, 49.5) << "an untouched amount keeps its decimals";

  // Shown again, the form reads the record anew.
  s.tabs()->setCurrentIndex(0);
  s.tabs()->setCurrentIndex(2);
  // The view is fetched again after the switch of tabs instead of reusing the old pointer, and the
  // wait allows for it being null.
  f = s.settingsView();
  ASSERT_TRUE(test::waitUntil([&] { return f && f->isFilled(); }));
  EXPECT_EQ(f->spendField()->text(), "250.75");
  EXPECT_EQ(f->earnOnBox()->currentText(), "Specific Items");
}

}  // namespace
}  // namespace tallimor
