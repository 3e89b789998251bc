/*
 * Runs the screens a new user meets, splash, country, language and account choice, by building
 * each as a route and clicking through to the next. Where a click leads depends on the stored
 * preferences and on the first-run flag given to the route, so tests set these before they open a
 * screen. Work that ends later, such as applying a country or the launch steps, is waited for by
 * polling. The last three splash tests look at painted pixels and paint events, moving the fade by
 * hand where a fixed moment is needed.
 */
#include "core/widgets/routes.h"
#include "features/auth/screens/splash_screen.h"
#include "core/providers/business_settings_provider.h"
#include "core/providers/language_provider.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_button.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/auth/screens/auth_selection_screen.h"
#include "features/auth/screens/onboarding_screen.h"
#include "features/settings/screens/country_selection_screen.h"
#include "features/settings/screens/language_selection_screen.h"
#include "support/shop_settings_read.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <utility>

namespace tallimor {
namespace {

using test::ScriptedResponse;

class FirstRunScreensTest : public test::ScreenTest {
 protected:
  // The base set-up comes first; after it, settings posts are answered with an empty object, so
  // saves made by the screens get a reply.
  void SetUp() override {
    ScreenTest::SetUp();
    backend.on("POST", "/api/settings.php", ScriptedResponse::json(QJsonObject{}));
  }
  // The labels are looked up again on each poll, because the splash creates them only after its
  // first frame; a list taken once at the start could stay empty.
  static bool waitForPage(SplashScreen* splash) {
    return test::waitUntil([&] {
      for (auto* l : splash->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("Welcome to Tallimor") && l->isVisible()) return true;
      return false;
    });
  }
  // Keeps the standard launch steps and takes out only the wait.
  LaunchSteps quickSteps() {
    LaunchSteps s = LaunchSteps::standard();
    s.waitMs = 0;
    return s;
  }
};

TEST_F(FirstRunScreensTest, LanguageSwitchesAtOnceInBothModes) {
  struct Case { bool firstRun; const char* button; };
  const Case cases[] = {{true, "Weiter"}, {false, "Speichern"}};
  for (const Case& c : cases) {
    // The pass before left the language at Deutsche, so without this reset the English title and
    // index 0 would fail in the second pass.
    ref->read(languageProvider).changeLanguage(QStringLiteral("English"));
    nav->setRoot(routes::languageSelection(*ref, c.firstRun));
    auto* s = top<LanguageSelectionScreen>();
    EXPECT_EQ(s->appBar()->title(), QStringLiteral("Select Language"));
    EXPECT_EQ(s->selectedIndex(), 0);
    EXPECT_EQ(s->tiles().size(), 21);
    QTest::mouseClick(s->tiles().at(16), Qt::LeftButton);  // Deutsche
    // Title, button and preference have all changed by the tile click alone; the main button has
    // not been pressed yet. The mode decides only the button's word, "Weiter" in the first run and
    // "Speichern" from the settings.
    EXPECT_EQ(s->appBar()->title(), QString::fromUtf8("Sprache wählen"));
    EXPECT_EQ(s->mainButton()->text(), QString::fromUtf8(c.button));
    EXPECT_EQ(s->selectedIndex(), 16);
    EXPECT_EQ(prefs().getString(QStringLiteral("app_language")), QStringLiteral("Deutsche"));
    if (c.firstRun) shot(QStringLiteral("settings-language-deutsche"));
  }
}

TEST_F(FirstRunScreensTest, UnknownLanguageKeySelectsNoTile) {
  ref->read(languageProvider).changeLanguage(QStringLiteral("Klingon"));
  nav->setRoot(routes::languageSelection(*ref, true));
  auto* s = top<LanguageSelectionScreen>();
  // A key that matches no tile gives -1, not the first tile, and the button still has its English
  // text.
  EXPECT_EQ(s->selectedIndex(), -1);
  EXPECT_EQ(s->mainButton()->text(), QStringLiteral("Continue"));
}

TEST_F(FirstRunScreensTest, LanguageContinueRoutesByAccount) {
  nav->setRoot(routes::languageSelection(*ref, true));
  QTest::mouseClick(top<LanguageSelectionScreen>()->mainButton(), Qt::LeftButton);
  EXPECT_TRUE(top<AuthSelectionScreen>());

  // With a shop token stored, the same button leads to onboarding instead of the account choice.
  // The scripted shop reply is an empty object.
  prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
  backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{}));
  nav->setRoot(routes::languageSelection(*ref, true));
  QTest::mouseClick(top<LanguageSelectionScreen>()->mainButton(), Qt::LeftButton);
  EXPECT_TRUE(top<OnboardingScreen>());
  // The new page replaces the language screen, so there is nothing to go back to.
  EXPECT_EQ(nav->count(), 1);
}

TEST_F(FirstRunScreensTest, CountrySearchAndApplyInFirstRun) {
  nav->setRoot(routes::countrySelection(*ref, true));
  auto* s = top<CountrySelectionScreen>();
  EXPECT_EQ(s->highlighted().country, QStringLiteral("India"));
  EXPECT_EQ(s->selectedLabel()->text(), QStringLiteral("Selected: ") + QString::fromUtf8("🇮🇳") + QStringLiteral(" India"));
  shot(QStringLiteral("settings-country-first-run"));

  // A currency word matches no country here, and the list goes empty instead of falling back to
  // the full one.
  QTest::keyClicks(s->searchField(), QStringLiteral("dollar"));
  EXPECT_TRUE(s->listedCountries().isEmpty());
  shot(QStringLiteral("settings-country-no-match"));
  s->searchField()->clear();
  // Blanks around the text and the case of its letters do not count: " KUW " finds Kuwait alone.
  QTest::keyClicks(s->searchField(), QStringLiteral(" KUW "));
  ASSERT_EQ(s->listedCountries(), QStringList{QStringLiteral("Kuwait")});
  QPushButton* kuwait = s->tileFor(QStringLiteral("Kuwait"));
  QStringList chips;
  for (auto* l : kuwait->findChildren<QLabel*>(QStringLiteral("CountryChip"))) chips << l->text();
  EXPECT_EQ(chips, (QStringList{QStringLiteral("KD (KWD)"), QStringLiteral("Tax: None")}));
  QTest::mouseClick(kuwait, Qt::LeftButton);
  // A country without tax reads "None" on its chip but "-" in the info text.
  EXPECT_TRUE(s->infoLabel()->text().contains(QStringLiteral("currency (KD) and tax rate (-)")));

  QTest::mouseClick(s->mainButton(), Qt::LeftButton);
  ASSERT_TRUE(waitForTop<LanguageSelectionScreen>());
  EXPECT_EQ(nav->count(), 1);
  EXPECT_EQ(prefs().getString(QStringLiteral("selected_country_code")), QStringLiteral("KW"));
  // Applying a country without tax also leaves GST switched off in the business settings.
  EXPECT_FALSE(ref->read(businessSettingsProvider).state().enableGst);
}

TEST_F(FirstRunScreensTest, CountrySettingsModeConfirmsAndBackStoresNothing) {
  // A shop's till applies a country only over the shop's settings as read.
  test::readShopSettings(backend, *ref);
  // Must be stored before the screen is opened, as the stored code decides which country is
  // highlighted at first.
  prefs().setString(QStringLiteral("selected_country_code"), QStringLiteral("AE"));
  nav->setRoot(routes::authSelection(*ref));
  nav->push(routes::countrySelection(*ref, false));
  auto* s = top<CountrySelectionScreen>();
  EXPECT_EQ(s->highlighted().country, QStringLiteral("United Arab Emirates"));
  EXPECT_EQ(s->mainButton()->text(), QStringLiteral("Save & Apply"));
  QTest::mouseClick(s->tileFor(QStringLiteral("Germany")), Qt::LeftButton);
  // Picking a tile changes the screen alone. Going back drops the choice, so the stored code is
  // still AE.
  QTest::mouseClick(s->findChild<QToolButton*>(QStringLiteral("BackButton")), Qt::LeftButton);
  EXPECT_EQ(prefs().getString(QStringLiteral("selected_country_code")), QStringLiteral("AE"));

  nav->push(routes::countrySelection(*ref, false));
  // The push built a new screen, so the pointer is fetched again; the old one belongs to the page
  // that was left.
  s = top<CountrySelectionScreen>();
  QTest::mouseClick(s->tileFor(QStringLiteral("Germany")), Qt::LeftButton);
  QTest::mouseClick(s->mainButton(), Qt::LeftButton);
  ASSERT_TRUE(waitForTop<AuthSelectionScreen>());
  EXPECT_EQ(snackText(), QString::fromUtf8("Country updated to Germany! Currency set to € and Tax to VAT (19%)."));
}

TEST_F(FirstRunScreensTest, FailedCountryApplyIsShownAndStays) {
  nav->setRoot(routes::countrySelection(*ref, true));
  auto* s = top<CountrySelectionScreen>();
  // Swaps in a read-only store on the same file once the screen is up, so that it opens normally
  // and the write made by applying fails.
  PreferencesStore::setInstance(PreferencesStore::openReadOnly(prefs().filePath()));
  QTest::mouseClick(s->mainButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_TRUE(snackText().startsWith(QStringLiteral("Could not apply the country: ")));
  EXPECT_EQ(snackKind(), SnackBar::Kind::Error);
  // Compares with the earlier pointer: the very same screen has to stay on top, not a fresh copy
  // of it.
  EXPECT_EQ(top<CountrySelectionScreen>(), s);
}

TEST_F(FirstRunScreensTest, SplashOffersGetStartedOnceThenRoutes) {
  nav->setRoot([this](Navigator& n) -> QWidget* { return new SplashScreen(*ref, n, quickSteps()); });
  auto* splash = top<SplashScreen>();
  // The button is null until the page has been built, so the pointer is tested before its
  // visibility.
  ASSERT_TRUE(test::waitUntil([&] { return splash->getStartedButton() && splash->getStartedButton()->isVisible(); }));
  // The first-launch flag is already cleared when the button shows, before any click. That is why
  // the second splash below goes on to the account choice by itself.
  EXPECT_EQ(prefs().getBool(QStringLiteral("is_first_launch")), std::optional(false));
  splash->fade()->setCurrentTime(2000);
  shot(QStringLiteral("core-splash-get-started"));
  QTest::mouseClick(splash->getStartedButton(), Qt::LeftButton);
  EXPECT_TRUE(top<CountrySelectionScreen>());
  EXPECT_EQ(nav->count(), 1);

  nav->setRoot([this](Navigator& n) -> QWidget* { return new SplashScreen(*ref, n, quickSteps()); });
  EXPECT_TRUE(waitForTop<AuthSelectionScreen>());
}

// The fade paints each faded widget into a buffer of that widget's size on
// every frame, and the program's heap never gives such blocks back: a faded
// widget as large as the window cost the first window several megabytes.
TEST_F(FirstRunScreensTest, TheSplashFadesInEveryWordThroughBuffersFarSmallerThanTheWindow) {
  nav->resize(1280, 800);
  nav->setRoot([this](Navigator& n) -> QWidget* { return new SplashScreen(*ref, n, quickSteps()); });
  auto* splash = top<SplashScreen>();
  ASSERT_TRUE(splash);
  ASSERT_TRUE(waitForPage(splash));
  const int window = splash->width() * splash->height();
  for (QWidget* w : splash->findChildren<QWidget*>()) {
    // Each faded widget must cover less than an eighth of the splash. If the splash fills 1280 by
    // 800, that is 1,024,000 pixels, so the limit is 128,000: a 400 by 300 widget passes with
    // 120,000.
    if (w->graphicsEffect()) EXPECT_LT(w->width() * w->height() * 8, window) << w->metaObject()->className();
  }
  const QColor red = AppTheme::brandRed;
  // Grabs the splash anew at each call and counts bright pixels in the rows from fromY up to, but
  // not including, toY. Pure white has a grey value of 255; the bound of 200 also takes in
  // softened letter edges. The brand red has to lie below it, or the count of zero before the fade
  // could not hold.
  const auto whitePixels = [&](int fromY, int toY) {
    const QImage image = splash->grab().toImage();
    int n = 0;
    for (int y = fromY; y < toY; ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) > 200) ++n;
    return n;
  };
  const int h = splash->height();
  splash->fade()->setCurrentTime(0);
  EXPECT_EQ(whitePixels(0, h), 0) << "nothing shows before the fade";
  // Shows that the background is painted at this moment, so the zero above does not come from a
  // blank picture.
  EXPECT_EQ(splash->grab().toImage().pixelColor(5, 5), red);
  splash->fade()->setCurrentTime(2000);
  EXPECT_GT(whitePixels(0, h * 3 / 4), 0) << "the welcome words";
  // The two ranges meet at three quarters of the height. With 800 rows the welcome words are
  // sought in rows 0 to 599 and the maker's line in rows 600 to 799, so neither can stand in for
  // the other.
  EXPECT_GT(whitePixels(h * 3 / 4, h), 0) << "the maker's line";
}

// The page fades in from nothing: the first frame shows the brand colour
// alone, and the words and fonts it does not show are not paid for before it.
TEST_F(FirstRunScreensTest, TheSplashLaysOutItsWordsOnlyAfterItsFirstFrame) {
  SplashScreen* splash = nullptr;
  // Starts at -1, so the 0 expected below proves that a paint was seen and no label existed then.
  int labelsAtFirstPaint = -1;
  struct FirstPaint : QObject {
    std::function<void()> seen;
    bool eventFilter(QObject*, QEvent* e) override {
      // exchange empties the callback before it runs, so later paints do not overwrite the count.
      // Returning false lets the event go on to the splash.
      if (e->type() == QEvent::Paint && seen) std::exchange(seen, nullptr)();
      return false;
    }
  } spy;
  spy.seen = [&] { labelsAtFirstPaint = int(splash->findChildren<QLabel*>().size()); };
  nav->setRoot([&](Navigator& n) -> QWidget* {
    // The pointer is set before the filter goes on, because the callback reads it. Both happen
    // inside the builder, before the navigator has the widget and could show it, so the first
    // paint cannot be missed.
    splash = new SplashScreen(*ref, n, quickSteps());
    splash->installEventFilter(&spy);
    return splash;
  });
  ASSERT_TRUE(waitForPage(splash));
  EXPECT_EQ(labelsAtFirstPaint, 0);
  ASSERT_TRUE(test::waitUntil([&] { return splash->getStartedButton() && splash->getStartedButton()->isVisible(); }));
  splash->removeEventFilter(&spy);
}

// No font of the program has a star sign; the maker's mark is drawn, white
// and hollow, so it shows the same whatever fonts the system has.
TEST_F(FirstRunScreensTest, TheMakersMarkIsAWhiteOutlinedStar) {
  nav->setRoot([this](Navigator& n) -> QWidget* { return new SplashScreen(*ref, n, quickSteps()); });
  auto* splash = top<SplashScreen>();
  ASSERT_TRUE(splash);
  ASSERT_TRUE(waitForPage(splash));
  splash->fade()->setCurrentTime(2000);
  auto* star = splash->findChild<QWidget*>(QStringLiteral("MakerStar"));
  ASSERT_TRUE(star);
  // U+2606 is the white star character. A label holding it would bring the mark back to depending
  // on a font.
  for (auto* l : splash->findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains(QChar(0x2606)));
  const QImage image = star->grab().toImage();
  int white = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 200 && qGray(image.pixel(x, y)) > 200) ++white;
  // Counts pixels that are both nearly opaque and bright. In a 24 by 24 picture, which has 576
  // pixels, the outline would need 41 to 191 of them: fewer means it is missing or too faint, more
  // means it is filled.
  EXPECT_GT(white, 40) << "the outline";
  EXPECT_LT(white, image.width() * image.height() / 3) << "hollow, not a filled block";
  EXPECT_LT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 100) << "the centre stays open";
  shot(QStringLiteral("core-splash-maker-star"));
}

}  // namespace
}  // namespace tallimor
