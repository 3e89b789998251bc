/*
 * Drives the calculator panel as a person would: clicks and drags go through the view that draws
 * the card, and results are read back from named labels, rows and buttons. The fixture joins a
 * scripted back end, a provider container and a parent widget; open() sets the currency and shop
 * profile, installs the overlay and makes the panel visible. Keyed values, counts and the chosen
 * tab live in the engine inside the container, while place and scale belong to the dialog. A test
 * must therefore script its replies before the action that fetches them, and look the dialog up
 * again after closing it.
 */
#include "features/cash/widgets/calculator_dialog.h"

#include "core/providers/general_settings_provider.h"
#include "core/providers/settings_fields.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/snack_bar.h"
#include "features/cash/logic/calculator_engine.h"
#include "features/shell/providers/navigation_providers.h"
#include "support/app_test.h"
#include "support/contrast.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

using test::ScriptedResponse;

const QString kRupee = QString::fromUtf8("\u20B9");
const QString kEuro = QString::fromUtf8("\u20AC");
const QString kPound = QString::fromUtf8("\u00A3");

class CalculatorDialogTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The address is in the environment before the container exists, so a provider created later
    // finds the fake back end in it.
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
    backend.on("GET", "/api/cash-counts", ScriptedResponse::json(QJsonArray{}));
    ref = std::make_unique<ProviderContainer>();
    home = std::make_unique<QWidget>();
    home->resize(900, 760);
    // The program's own theme, as the card is drawn in it; put back afterwards.
    savedStyle = qApp->styleSheet();
    // The theme is applied to the whole application object, so style sheet, palette and font would
    // otherwise leak into later tests in the same process.
    savedPalette = qApp->palette();
    savedFont = qApp->font();
    AppTheme::apply(*qApp);
  }
  void TearDown() override {
    home.reset();
    ref.reset();
    qApp->setStyleSheet(savedStyle);
    qApp->setPalette(savedPalette);
    qApp->setFont(savedFont);
    AppTest::TearDown();
  }

  // Opens the panel over the home stand-in with the given currency setting
  // and shop profile (nothing: the profile is still loading).
  CalculatorDialog* open(const QString& currency = kRupee, std::optional<QString> countryCode = QStringLiteral("IN")) {
    prefs().setString(QStringLiteral("gs_currency"), currency);
    prefs().remove(ShopProfileNotifier::kCacheKey);  // the profile comes from the back end or not at all
    if (countryCode) {
      backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"country_code", *countryCode}}));
    } else {
      // A reply held for sixty seconds leaves the request open instead of failing it, so the panel
      // sees a loading profile and not an error.
      ScriptedResponse never = ScriptedResponse::json(QJsonObject{});
      never.delayMs = 60000;
      backend.on("GET", "/api/shops/me", never);
    }
    // A second open() on the same home must not install a second overlay. Whoever replaces home
    // has to set the flag back to false.
    if (!installed) {
      installCalculatorOverlay(*ref, home.get());
      installed = true;
    }
    home->show();
    ref->read(calculatorVisibilityProvider).setState(true);
    if (countryCode) {
      // EXPECT is used because ASSERT cannot compile in a function that returns a value. With no
      // country code the wait is skipped, as no profile would arrive.
      EXPECT_TRUE(test::waitUntil([&] { return ref->read(shopProfileProvider).state().hasData(); }));
    }
    // Tests compare amounts including the currency sign, so the panel is not handed back until the
    // setting has its value.
    EXPECT_TRUE(test::waitUntil([&] { return ref->read(generalSettingsProvider).state().currency == currency; }));
    return dialog();
  }
  // Searches afresh on each call and gives null when no panel exists. A pointer kept from an
  // earlier call dangles once a closed dialog has been deleted.
  CalculatorDialog* dialog() { return home->findChild<CalculatorDialog*>(); }
  CalculatorEngine& engine() { return ref->read(calculatorProvider); }

  // A person's click on `target`, through the view that draws the card.
  void click(QWidget* target) {
    // A null target is recorded as a failure but ends just this helper; the calling test runs on.
    ASSERT_TRUE(target);
    CalculatorDialog* d = dialog();
    // The centre goes from the target's coordinates to the panel's and then through toViewport(),
    // so a click still lands when the card is scaled, as with the close button at 0.6.
    const QPoint at = d->toViewport(target->mapTo(d->panel(), target->rect().center()));
    QTest::mouseClick(d->viewport(), Qt::LeftButton, {}, at);
  }
  void drag(const QPoint& from, const QPoint& by) {
    QWidget* viewport = dialog()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The move is built by hand to state that the left button is held: no button changes during a
    // move, hence NoButton first and LeftButton in the set of held buttons.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + by), viewport->mapToGlobal(QPointF(from)) + QPointF(by),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(dialog()->viewport(), Qt::LeftButton, {}, dialog()->viewport()->mapFromGlobal(
                                                                      viewport->mapToGlobal(from) + by));
  }
  QPushButton* button(const QString& text) {
    // Matches the exact text among visible push buttons and returns null if there is none, which
    // click() then reports. Tool buttons such as the close mark are not found this way.
    for (auto* b : dialog()->panel()->findChildren<QPushButton*>()) {
      if (b->text() == text && b->isVisible()) return b;
    }
    return nullptr;
  }
  void press(const QString& keys) {
    // Keys are parted by spaces, so "x 2 =" is three clicks. Each button is looked up just before
    // its click, so a panel rebuilt by the previous key does no harm.
    for (const QString& key : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) click(button(key));
  }
  QString textOf(const QString& name) {
    auto* l = dialog()->panel()->findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
  }
  QList<int> faceRows() {
    QList<int> faces;
    for (auto* row : dialog()->panel()->findChildren<QWidget*>()) {
      // "face_100" gives 100 from its sixth character on. The picture label "faceImage" has no
      // underscore after "face" and is passed over.
      if (row->objectName().startsWith(QStringLiteral("face_")))
        faces << row->objectName().mid(5).toInt();
    }
    return faces;
  }
  QWidget* faceRow(int face) { return dialog()->panel()->findChild<QWidget*>(QStringLiteral("face_%1").arg(face)); }
  void shot(const QString& state) {
    const QByteArray dir = qgetenv("TALLIMOR_SHOTS_DIR");
    // Pictures are written when the variable names a directory; otherwise the call does nothing,
    // and no check depends on it.
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromUtf8(dir));
    home->grab().save(QDir(QString::fromUtf8(dir)).filePath(QStringLiteral("pos-calculator-%1.png").arg(state)));
  }

  // Declared first and so destroyed last, after the container and widgets that talk to it.
  test::FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
  std::unique_ptr<QWidget> home;
  bool installed = false;
  QString savedStyle;
  QPalette savedPalette;
  QFont savedFont;
};

TEST_F(CalculatorDialogTest, KeysWorkOutAChainAndShowItsHistory) {
  CalculatorDialog* d = open();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->panel()->width(), CalculatorDialog::kWidth);
  press(QStringLiteral("5 +"));
  press(QStringLiteral("3"));
  EXPECT_EQ(textOf("calculatorPending"), QStringLiteral("5 +"));
  // The chain is worked out from left to right: 5 + 3 becomes 8 when x is pressed, then 8 x 2
  // gives 16. Multiplying first would give 11.
  press(QStringLiteral("x 2 ="));
  EXPECT_EQ(textOf("calculatorDisplay"), QStringLiteral("16"));
  EXPECT_EQ(textOf("calculatorHistory"), QStringLiteral("5 + 3 = 8\n8 x 2 = 16"));
  // A digit after "=" starts a new number, so this divides 2 and not 162; the quotient is shown to
  // eight decimals.
  press(QString::fromUtf8("2 \u00F7 3 ="));
  EXPECT_EQ(textOf("calculatorDisplay"), QStringLiteral("0.66666667"));
  EXPECT_TRUE(textOf("calculatorHistory").endsWith(QString::fromUtf8("2 \u00F7 3 = 0.66666667")));
  // In binary floating point 0.1 + 0.2 is slightly more than 0.3, and that tail must not reach the
  // display.
  press(QStringLiteral("C 0 . 1 + 0 . 2 ="));
  EXPECT_EQ(textOf("calculatorDisplay"), QStringLiteral("0.3"));
  shot(QStringLiteral("standard"));
}

// The display keeps one height whatever it shows (a pending sum, the first
// and later lines of history): no key moves from under a finger.
TEST_F(CalculatorDialogTest, TheKeysStayWhereTheyAreAsTheHistoryGrows) {
  open();
  // Maps each visible key's text to its rectangle within the panel, so both a shift and a change
  // of size make two maps differ.
  const auto keys = [&] {
    QMap<QString, QRect> at;
    for (auto* b : dialog()->panel()->findChildren<QPushButton*>())
      if (b->isVisible() && (b->objectName() == QLatin1String("key") || b->objectName() == QLatin1String("addItem")))
        at.insert(b->text(), QRect(b->mapTo(dialog()->panel(), QPoint(0, 0)), b->size()));
    return at;
  };
  const QMap<QString, QRect> start = keys();
  // Without a known count, two empty maps would compare equal and the loop would prove nothing.
  ASSERT_EQ(start.size(), 19);
  for (const char* step : {"7", "+", "8", "=", "x 3 =", "- 1 =", "C"}) {
    press(QString::fromLatin1(step));
    // Lets posted layout requests run first, otherwise the old geometry could be compared with
    // itself.
    QCoreApplication::processEvents();
    EXPECT_EQ(keys(), start) << "after " << step;
  }
}

TEST_F(CalculatorDialogTest, AddedItemsShowAsChipsWithTheirTotal) {
  open();
  click(button(QStringLiteral("Add Item")));  // "0" adds nothing
  EXPECT_EQ(dialog()->panel()->findChild<QWidget*>(QStringLiteral("addedItems")), nullptr);
  press(QStringLiteral("1 2 . 5"));
  click(button(QStringLiteral("Add Item")));
  // Typing starts straight away because adding an item puts the display back to 0.
  press(QStringLiteral("0 . 2"));
  click(button(QStringLiteral("Add Item")));
  QStringList chips;
  for (auto* l : dialog()->panel()->findChildren<QLabel*>(QStringLiteral("itemAmount"))) chips << l->text();
  EXPECT_EQ(chips, (QStringList{kRupee + "12.50", kRupee + "0.20"}));
  EXPECT_EQ(textOf("itemsTotal"), kRupee + "12.70");
  EXPECT_EQ(textOf("calculatorDisplay"), QStringLiteral("0"));
  // Taking out the first chip leaves 12.70 - 12.50 = 0.20.
  click(dialog()->panel()->findChildren<QToolButton*>(QStringLiteral("removeItem")).at(0));
  EXPECT_EQ(textOf("itemsTotal"), kRupee + "0.20");
}

// One row of the country table; an empty profile means it is still loading, and name labels the
// failure messages.
struct CountryCase {
  const char* name;
  QString currency;
  std::optional<QString> profile;
  QList<int> faces;
  QSize fiveBox;  // how the face value 5 is pictured
};

TEST_F(CalculatorDialogTest, CostTabListsTheFacesOfTheShopsCountry) {
  const QSize note(48, 28);
  const QSize coin(32, 32);
  // The US row keeps the rupee to show that a loaded country decides the list, not the currency.
  // The two euro rows differ by profile: France gets a list without 200 and 2, while a loading
  // profile gets nine faces.
  const QList<CountryCase> cases{
      {"US", kRupee, QStringLiteral("US"), {100, 50, 20, 10, 5, 2, 1}, note},
      {"AE", QStringLiteral("AED"), QStringLiteral("AE"), {1000, 500, 200, 100, 50, 20, 10, 5}, coin},
      {"GB", kPound, QStringLiteral("GB"), {50, 20, 10, 5, 2, 1}, coin},
      {"IN", kRupee, QStringLiteral("IN"), {500, 200, 100, 50, 20, 10, 5, 2, 1}, coin},
      {"other", kEuro, QStringLiteral("FR"), {500, 100, 50, 20, 10, 5, 1}, coin},
      {"euro without profile", kEuro, std::nullopt, {500, 200, 100, 50, 20, 10, 5, 2, 1}, coin},
  };
  for (const auto& c : cases) {
    home.reset();  // the panel goes before the container it reads
    ref = std::make_unique<ProviderContainer>();
    home = std::make_unique<QWidget>();
    home->resize(900, 760);
    installed = false;
    open(c.currency, c.profile);
    click(button(QStringLiteral("Cost")));
    EXPECT_EQ(faceRows(), c.faces) << c.name;
    // The row is tested before its child is sought, so a missing face fails under its case name
    // instead of dereferencing null.
    QLabel* five = faceRow(5) ? faceRow(5)->findChild<QLabel*>(QStringLiteral("faceImage")) : nullptr;
    ASSERT_TRUE(five) << c.name;
    EXPECT_EQ(five->size(), c.fiveBox) << c.name;
    // No pictures ship: the framed box names the face.
    EXPECT_EQ(five->text(), c.currency + QStringLiteral("5")) << c.name;
  }
}

TEST_F(CalculatorDialogTest, ACountOnOneHundredShowsInEveryListThatHoldsIt) {
  open(kRupee, QStringLiteral("IN"));
  click(button(QStringLiteral("Cost")));
  auto* saveButton = dialog()->panel()->findChild<QPushButton*>(QStringLiteral("saveCount"));
  ASSERT_TRUE(saveButton);
  EXPECT_FALSE(saveButton->isEnabled());
  // Two up, one down and one up leave 2, so the row and the grand total both read 200.
  click(faceRow(100)->findChild<QToolButton*>(QStringLiteral("add")));
  click(faceRow(100)->findChild<QToolButton*>(QStringLiteral("add")));
  click(faceRow(100)->findChild<QToolButton*>(QStringLiteral("remove")));
  click(faceRow(100)->findChild<QToolButton*>(QStringLiteral("add")));
  click(faceRow(2)->findChild<QToolButton*>(QStringLiteral("remove")));  // nothing below 0
  EXPECT_EQ(faceRow(2)->findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("0"));
  EXPECT_EQ(faceRow(100)->findChild<QLabel*>(QStringLiteral("amount"))->text(), kRupee + "200");
  EXPECT_EQ(textOf("grandTotal"), kRupee + "200");
  EXPECT_TRUE(dialog()->panel()->findChild<QPushButton*>(QStringLiteral("saveCount"))->isEnabled());

  // The same count under the US list, once the profile says so.
  ShopProfileModel us;
  us.countryCode = QStringLiteral("US");
  // Sets the state directly, without a request. The US list has no 500 and so begins at 100, and
  // the count of 2 survives the change of rows.
  ref->read(shopProfileProvider).setState(AsyncValue<ShopProfileModel>::data(us));
  EXPECT_EQ(faceRows().first(), 100);
  EXPECT_EQ(faceRow(100)->findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("2"));

  click(dialog()->panel()->findChild<QPushButton*>(QStringLiteral("clearAll")));
  EXPECT_EQ(textOf("grandTotal"), kRupee + "0");
  EXPECT_FALSE(dialog()->panel()->findChild<QPushButton*>(QStringLiteral("saveCount"))->isEnabled());
}

TEST_F(CalculatorDialogTest, SaveCountIsHeldWhileItRunsThenShowsTheHistoryWithCountsKept) {
  open(kRupee, QStringLiteral("IN"));
  click(button(QStringLiteral("Cost")));
  click(faceRow(500)->findChild<QToolButton*>(QStringLiteral("add")));
  click(faceRow(500)->findChild<QToolButton*>(QStringLiteral("add")));
  click(faceRow(100)->findChild<QToolButton*>(QStringLiteral("add")));
  ScriptedResponse slow = ScriptedResponse::json(201, QJsonObject{{"id", 1}});
  // The delay keeps the save running long enough to see the disabled button and press it again.
  slow.delayMs = 400;
  backend.once("POST", "/api/cash-counts", slow);
  backend.on("GET", "/api/cash-counts",
             ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1},
                                                           {"date", "2026-03-07"},
                                                           {"total_amount", 1100.0},
                                                           {"denominations_json", "{\"500\":2,\"100\":1}"}}}));
  click(dialog()->panel()->findChild<QPushButton*>(QStringLiteral("saveCount")));
  auto* busy = dialog()->panel()->findChild<QPushButton*>(QStringLiteral("saveCount"));
  ASSERT_TRUE(busy);
  EXPECT_FALSE(busy->isEnabled());
  click(busy);  // a second press while the first runs sends nothing
  ASSERT_TRUE(test::waitUntil([&] { return engine().selectedTab() == CalculatorEngine::History; }));
  EXPECT_EQ(backend.requestsTo("POST", "/api/cash-counts").size(), 1);
  // The body is compared byte for byte: faces are a JSON string inside the JSON, largest first,
  // with uncounted ones left out, and 2 x 500 + 100 is written as 1100.0.
  EXPECT_EQ(backend.requestsTo("POST", "/api/cash-counts").at(0).body,
            QByteArray(R"({"date":")") + QDate::currentDate().toString(Qt::ISODate).toUtf8() +
                R"(","total_amount":1100.0,"denominations_json":"{\"500\":2,\"100\":1}"})");
  ASSERT_TRUE(SnackBar::current(dialog()));
  EXPECT_EQ(SnackBar::current(dialog())->text(), QStringLiteral("Cash count saved successfully!"));
  EXPECT_EQ(engine().count(500), 2);
  EXPECT_EQ(engine().count(100), 1);

  // The tab can change before the reloaded list arrives, so the entry needs its own wait.
  ASSERT_TRUE(test::waitUntil([&] { return textOf("historyDate") == QStringLiteral("2026-03-07"); }));
  EXPECT_EQ(textOf("historyTotal"), kRupee + "1100.0");
  click(dialog()->panel()->findChild<QPushButton*>(QStringLiteral("historyTitle")));
  QStringList lines;
  for (auto* l : dialog()->panel()->findChildren<QLabel*>(QStringLiteral("denominationLine"))) lines << l->text();
  EXPECT_EQ(lines, (QStringList{kRupee + "500 x 2", kRupee + "100 x 1"}));
  EXPECT_EQ(textOf("denominationAmount"), kRupee + "1000");
  shot(QStringLiteral("history"));
}

TEST_F(CalculatorDialogTest, ALargeHistoryTotalReadsInFullAndTheCloseMarkIsSeenAndCloses) {
  backend.on("GET", "/api/cash-counts",
             ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 2},
                                                           {"date", "2026-03-08"},
                                                           {"total_amount", 100000.0},
                                                           {"denominations_json", "{\"500\":200}"}}}));
  open(kRupee, QStringLiteral("IN"));
  click(button(QStringLiteral("History")));
  ASSERT_TRUE(test::waitUntil([&] { return textOf("historyDate") == QStringLiteral("2026-03-08"); }));
  EXPECT_EQ(textOf("historyTotal"), kRupee + "100000.0");

  auto* close = dialog()->panel()->findChild<QToolButton*>(QStringLiteral("calculatorClose"));
  ASSERT_TRUE(close);
  const QImage drawn = close->grab().toImage();
  // A pixel near the button's corner stands for the background; a mark drawn in almost the same
  // colour would stay under the 4.5 ratio.
  const QColor paper = drawn.pixelColor(1, 1);
  EXPECT_GE(test::strongestContrast(drawn, drawn.rect(), paper), 4.5);
  click(close);
  EXPECT_FALSE(ref->read(calculatorVisibilityProvider).state());
}

TEST_F(CalculatorDialogTest, HistoryTabShowsLoadErrorsAndAnEmptyList) {
  backend.on("GET", "/api/cash-counts", ScriptedResponse::json(QJsonArray{}));
  open();
  click(button(QStringLiteral("History")));
  ASSERT_TRUE(test::waitUntil([&] { return textOf("historyMessage") == QStringLiteral("No counting history found."); }));
  backend.on("GET", "/api/cash-counts", ScriptedResponse::dropped());
  // With the cached list gone, the failed fetch has nothing to fall back on and the error must
  // show.
  prefs().remove(CashCountsNotifier::kCacheKey);
  test::runTask(ref->read(cashCountsProvider).fetchHistory());
  EXPECT_EQ(textOf("historyMessage"), QStringLiteral("Error loading history"));
}

TEST_F(CalculatorDialogTest, ReopeningKeepsTheValuesButNotThePlaceOrSize) {
  CalculatorDialog* d = open();
  press(QStringLiteral("4 2"));
  click(button(QStringLiteral("Cost")));
  d = dialog();
  EXPECT_EQ(d->pos(), QPoint(20, 100));

  // A drag on the card away from its keys moves it; the scale stays.
  QLabel* grand = d->panel()->findChild<QLabel*>(QStringLiteral("grandTotal"));
  drag(d->toViewport(grand->mapTo(d->panel(), grand->rect().center())), QPoint(30, 40));
  EXPECT_EQ(d->position(), QPoint(50, 140));
  EXPECT_EQ(d->pos(), QPoint(50, 140));
  EXPECT_DOUBLE_EQ(d->scaleFactor(), 1.0);

  // Corner handles scale about the top-left corner within 0.6 … 2.0.
  const auto corner = [&](int i) {
    const QSize s = d->panel()->size();
    const QPoint points[] = {{5, 5}, {s.width() - 5, 5}, {s.width() - 5, s.height() - 5}, {5, s.height() - 5}};
    return d->toViewport(points[i]);
  };
  // The expected scales fit the outward movement in x plus y, divided by 200: (20 + 20) / 200 adds
  // 0.2 here, and (-20 + 0) / 200 takes off 0.1 at the top right.
  drag(corner(2), QPoint(20, 20));
  EXPECT_NEAR(d->scaleFactor(), 1.2, 1e-9);
  EXPECT_EQ(d->pos(), QPoint(50, 140));
  EXPECT_EQ(d->width(), qCeil(CalculatorDialog::kWidth * 1.2));
  drag(corner(0), QPoint(10, 10));  // towards the card: smaller
  EXPECT_NEAR(d->scaleFactor(), 1.1, 1e-9);
  drag(corner(1), QPoint(-20, 0));
  EXPECT_NEAR(d->scaleFactor(), 1.0, 1e-9);
  // 400 / 200 would lead from 1.0 to 3.0, so the upper limit holds it at 2.0; the next drag runs
  // into the lower one.
  drag(corner(3), QPoint(0, 400));
  EXPECT_DOUBLE_EQ(d->scaleFactor(), 2.0);
  drag(corner(2), QPoint(-600, -600));
  EXPECT_DOUBLE_EQ(d->scaleFactor(), 0.6);
  shot(QStringLiteral("cost-small"));

  click(d->panel()->findChild<QToolButton*>(QStringLiteral("calculatorClose")));
  EXPECT_FALSE(ref->read(calculatorVisibilityProvider).state());
  // Deferred deletions wait for an event loop that this test never returns to, so they are
  // delivered by hand before checking that the dialog is gone.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dialog(), nullptr);

  ref->read(calculatorVisibilityProvider).setState(true);
  d = dialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->pos(), QPoint(20, 100));
  EXPECT_DOUBLE_EQ(d->scaleFactor(), 1.0);
  EXPECT_EQ(engine().selectedTab(), CalculatorEngine::Cost);
  EXPECT_FALSE(faceRows().isEmpty());
  // The 42 typed before closing comes from the engine, which outlived the first dialog.
  click(button(QStringLiteral("Standard")));
  EXPECT_EQ(textOf("calculatorDisplay"), QStringLiteral("42"));
}

}  // namespace
}  // namespace tallimor
