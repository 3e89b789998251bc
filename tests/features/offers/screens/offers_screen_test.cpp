/*
 * Drives the offers screen through its real widgets, from an empty list to saving, listing and
 * deleting offers, and checks the one-line text that describes each offer. A test opens the screen
 * in a navigator over a fresh container, fills in the sheet's form, and then compares what the
 * notifier holds with what the cards say. Saving and deleting finish later, so tests wait for the
 * stored list before reading it. The clock stands at 19:00, which lets the cart apply a saved
 * evening offer.
 */
#include "features/offers/screens/offers_screen.h"

#include "core/database/database_helper.h"
#include "core/platform/clock.h"
#include "core/providers/settings_fields.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/field_checks.h"
#include "core/widgets/navigator.h"
#include "core/widgets/time_picker_dialog.h"
#include "features/counter/providers/cart_provider.h"
#include "features/offers/providers/offers_provider.h"
#include "support/app_test.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimeEdit>

namespace tallimor {
namespace {

// Owns the container and the navigator for one screen. Both are empty until open() is called, so
// helpers such as stored() must not be used before it.
class OffersScreenTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2025, 6, 1), QTime(19, 0))));
  }
  void TearDown() override {
    // The navigator goes first because its screen was built with a reference to the container.
    nav.reset();
    ref.reset();
    AppTest::TearDown();
  }
  OffersScreen& open() {
    ref = std::make_unique<ProviderContainer>();
    nav = std::make_unique<Navigator>();
    nav->setRoot([this](Navigator& n) { return new OffersScreen(*ref, n); });
    nav->resize(600, 800);
    nav->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    auto& s = *qobject_cast<OffersScreen*>(nav->top());
    EXPECT_TRUE(test::waitUntil([&] { return !ref->read(offersProvider).state().isLoading(); }));
    // The load has ended, but the screen may still have events waiting; they run here so that the
    // caller sees it up to date.
    QCoreApplication::processEvents();
    return s;
  }
  // Picks a time in the sheet's picker as a person would.
  void pick(QPushButton* button, QTime t) {
    QTest::mouseClick(button, Qt::LeftButton);
    TimePickerDialog* d = nullptr;
    // Drawn inside the window: no modal window to ask for.
    ASSERT_TRUE(test::waitUntil([&] {
      // allWidgets also lists hidden widgets, such as a picker closed earlier that is not yet
      // deleted, so only a visible one is taken.
      for (QWidget* w : QApplication::allWidgets())
        if (auto* found = qobject_cast<TimePickerDialog*>(w); found && found->isVisible()) d = found;
      return d != nullptr;
    }));
    d->timeEdit()->setTime(t);
    // Stands in for pressing the confirm button; the short wait after it lets the event loop
    // deliver the chosen time to the form.
    d->accept();
    QTest::qWait(20);
  }
  QList<OfferModel> stored() { return ref->read(offersProvider).currentOffers(); }

  std::unique_ptr<ProviderContainer> ref;
  std::unique_ptr<Navigator> nav;
};

// A percentage is written as "10%" and a flat amount with the symbol in front. Whole amounts have
// no decimals and others have two, so 50 gives "$50" and 499.5 gives "$499.50". An unknown type
// such as "combo" gives an empty text.
TEST(OfferSubtitle, AmountsAndStrategies) {
  auto offer = [](const QString& type, double value, bool pct) {
    OfferModel o;
    o.offerType = type;
    o.discountValue = value;
    o.isPercentage = pct;
    return o;
  };
  OfferModel hh = offer(OfferModel::kHappyHour, 10, true);
  hh.startTime = "18:05";
  hh.endTime = "21:30";
  OfferModel bogo = offer(OfferModel::kBogo, 12.6, true);
  bogo.buyQuantity = 2;
  bogo.getQuantity = 1;
  OfferModel th = offer(OfferModel::kThreshold, 50, false);
  th.minOrderValue = 499.5;
  struct Case { OfferModel o; QString text; };
  for (const Case& c : {Case{hh, "Happy Hour (10% off) from 18:05 to 21:30"}, Case{bogo, "Buy 2, Get 1 (12.6% off)"},
                        Case{th, "$50 off on orders above $499.50"}, Case{offer("combo", 5, false), ""},
                        // A missing value is said in words, never as "?".
                        Case{offer(OfferModel::kThreshold, 5, false), "$5 off, minimum order not set"},
                        Case{offer(OfferModel::kHappyHour, 10, true), "Happy Hour (10% off), hours not set"},
                        Case{offer(OfferModel::kBogo, 10, true), "Buy and get (10% off), quantities not set"}})
    EXPECT_EQ(offerSubtitle(c.o, "$"), c.text);
}

TEST_F(OffersScreenTest, AnEmptyStoreThenAnOfferSavedReachesTheCart) {
  OffersScreen& s = open();
  EXPECT_EQ(s.messageText(), "No active offers yet. Create one!");
  test::saveShot(*nav, "offers-screen-empty");

  AddOfferForm* form = s.showAddOfferDialog();
  EXPECT_EQ(form->strategyBox()->currentText(), "Happy Hour (Time-Based)");
  EXPECT_TRUE(form->startButton()->isVisible());
  EXPECT_FALSE(form->buyField()->isVisible());
  // Nothing to save without a title and a discount above 0.
  struct Bad { const char* title; const char* discount; };
  // Each pair breaks just one of the two conditions: a title that is empty or only spaces, or a
  // discount that is zero, empty or not a number. The sheet staying open is the sign that the save
  // was refused.
  for (const Bad& b : {Bad{"", "10"}, Bad{"  ", "10"}, Bad{"Evening", "0"}, Bad{"Evening", ""}, Bad{"Evening", "ten"}}) {
    form->titleField()->setText(b.title);
    form->discountField()->setText(b.discount);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(AppBottomSheet::current(&s)) << b.title << "/" << b.discount;
  }
  // The spaces around the title are there to be trimmed: it is stored as "Evening".
  form->titleField()->setText(" Evening ");
  form->discountField()->setText("10");
  // Space toggles the focused switch as it does a check box, turning the flat 10 into 10%.
  QTest::keyClick(form->percentageSwitch(), Qt::Key_Space);
  pick(form->startButton(), QTime(18, 5));
  pick(form->endButton(), QTime(21, 30));
  EXPECT_NE(form->startButton()->text(), "Select Start Time");
  test::saveShot(*AppBottomSheet::current(&s), "offers-add-sheet-happy-hour");
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return stored().size() == 1; }));
  EXPECT_FALSE(AppBottomSheet::current(&s));
  const OfferModel o = stored().first();
  EXPECT_EQ(o.title, "Evening");
  EXPECT_EQ(o.startTime, "18:05");
  EXPECT_EQ(o.endTime, "21:30");
  EXPECT_TRUE(o.isPercentage);
  EXPECT_TRUE(o.isActive);
  // A card's text is its title and its subtitle joined by a bar.
  EXPECT_EQ(s.cardTexts(), QStringList{"Evening|Happy Hour (10% off) from 18:05 to 21:30"});
  QTest::qWait(30);
  test::saveShot(*nav, "offers-screen-list");

  // The cart, in a later run over the same table, applies it at 19:00.
  ref.reset();
  // A second container has nothing in memory from the first, so the offer can only come from the
  // table. From here on stored() must not be called, since it reads through the emptied ref.
  ProviderContainer again;
  EXPECT_TRUE(test::waitUntil([&] { return !again.read(offersProvider).state().isLoading(); }));
  CartNotifier& cart = again.read(cartProvider);
  CartItem line;
  line.id = line.name = "Cake";
  line.price = 500;
  cart.addItem(line);
  // 19:00 lies between 18:05 and 21:30, so the offer takes 10% of 500.
  EXPECT_DOUBLE_EQ(cart.offersDiscount(), 50);
  EXPECT_EQ(cart.appliedOfferName(), "Evening");
}

TEST_F(OffersScreenTest, FieldsOfOtherStrategiesAreKeptAndDeleteIsImmediate) {
  OffersScreen& s = open();
  AddOfferForm* form = s.showAddOfferDialog();
  // Index 1 is the buy-and-get strategy and index 2 the minimum spend; a new form starts at happy
  // hour, index 0.
  form->strategyBox()->setCurrentIndex(1);
  EXPECT_TRUE(form->buyField()->isVisible());
  EXPECT_FALSE(form->startButton()->isVisible());
  QTest::keyClicks(form->buyField(), "3");
  form->strategyBox()->setCurrentIndex(2);
  EXPECT_FALSE(form->buyField()->isVisible());
  EXPECT_EQ(form->minimumLabel()->text(), "Minimum Spend (" + activeCurrencySymbol + ")");
  test::saveShot(*AppBottomSheet::current(&s), "offers-add-sheet-threshold");
  form->titleField()->setText("Big basket");
  form->discountField()->setText("50");
  form->minimumField()->setText("1000");
  // Times picked under happy hour are not stored for another strategy.
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return stored().size() == 1; }));
  OfferModel o = stored().first();
  EXPECT_EQ(o.offerType, OfferModel::kThreshold);
  // The 3 typed before the strategy changed is saved although its field is hidden by then, while
  // the get count, left empty, has no value.
  EXPECT_EQ(o.buyQuantity, 3);
  EXPECT_FALSE(o.getQuantity);
  EXPECT_EQ(o.minOrderValue, 1000);
  EXPECT_FALSE(o.isPercentage);
  EXPECT_FALSE(o.startTime);

  // A happy hour without its end would never apply: refused, the end marked
  // until it is picked.
  form = s.showAddOfferDialog();
  form->titleField()->setText("Half");
  form->discountField()->setText("5");
  pick(form->startButton(), QTime(9, 0));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  EXPECT_TRUE(AppBottomSheet::current(&s));
  EXPECT_EQ(form->checks()->markOf(form->endButton()), "Choose when the offer ends");
  EXPECT_TRUE(form->checks()->markOf(form->startButton()).isEmpty());
  pick(form->endButton(), QTime(11, 0));
  // Picking the time clears the mark at once, without another press of the save button.
  EXPECT_TRUE(form->checks()->markOf(form->endButton()).isEmpty());
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return stored().size() == 2; }));
  EXPECT_EQ(stored().at(1).startTime, "09:00");
  EXPECT_EQ(stored().at(1).endTime, "11:00");
  EXPECT_EQ(s.cardTexts().size(), 2);

  QTest::mouseClick(s.deleteButton(0), Qt::LeftButton);
  // Cards are rebuilt after the stored list changes, so the wait covers both. No confirmation
  // comes between the click and the deletion.
  ASSERT_TRUE(test::waitUntil([&] { return stored().size() == 1 && s.cardTexts().size() == 1; }));
  EXPECT_EQ(stored().first().title, "Half");
}

TEST_F(OffersScreenTest, AnUnreadableTableShowsTheError) {
  QSqlDatabase db = test::runTask(DatabaseHelper::instance().database());
  // The table has to go before the screen opens, because opening it starts the load.
  ASSERT_TRUE(QSqlQuery(db).exec("DROP TABLE offers"));
  OffersScreen& s = open();
  EXPECT_TRUE(s.messageText().startsWith("Error: ")) << s.messageText().toStdString();
}

}  // namespace
}  // namespace tallimor
