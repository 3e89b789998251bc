#include "features/counter/widgets/voice_order_sheet.h"

#include "core/network/language_model_client.h"
#include "core/platform/clock.h"
#include "core/platform/preferences_store.h"
#include "core/platform/secret_store.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/layout_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/voice_order_provider.h"
#include "features/counter/screens/counter_screen.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/fake_speech_recognizer.h"
#include "support/screen_rules.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace tallimor {
namespace {

const QString kKey = QStringLiteral("AIzaTestKey_0123456789-abcdefghijklmnop");
const QString kRoute = QStringLiteral("/v1beta/models/gemini-3.6-flash:generateContent");

Product prod(qint64 id, const QString& name, double price) {
  Product p;
  p.id = id;
  p.name = name;
  p.price = price;
  p.categoryId = 3;
  return p;
}

test::ScriptedResponse answer(const QString& json, int delayMs = 0) {
  QJsonObject part{{"text", json}};
  QJsonObject candidate{{"content", QJsonObject{{"parts", QJsonArray{part}}}}, {"finishReason", "STOP"}};
  test::ScriptedResponse r = test::ScriptedResponse::json(QJsonObject{{"candidates", QJsonArray{candidate}}});
  r.delayMs = delayMs;
  return r;
}

const QString kFullOrder = QStringLiteral(
    R"({"product_name": "black forest", "weight": "500g", "custom_message": "Happy Birthday Asha",
        "date": "2026-12-24", "time": "7:00 PM", "designing_charge": 150})");

class VoiceOrderSheetTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0))));
    SecretStore::instance()->write(kLanguageModelSecretKey, kKey);
    prefs().setString(kLanguageModelAddressKey, backend.baseUrl());
    recognizer = std::make_shared<test::FakeSpeechRecognizer>();
    container = std::make_unique<ProviderContainer>();
    container->overrideWith(voiceOrderProvider, [this](ProviderContainer&) {
      auto model = std::make_shared<HttpLanguageModelClient>(
          nam, [] { return readLanguageModelSettings(*PreferencesStore::instance(), *SecretStore::instance()); }, 3000);
      return std::make_shared<VoiceOrderNotifier>(recognizer, model, [this] { return products; });
    });
    host = std::make_unique<QWidget>();
    host->resize(700, 800);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
  }
  void TearDown() override {
    if (auto* s = AppBottomSheet::current(host.get())) s->finish(QVariant());
    QCoreApplication::processEvents();
    host.reset();
    nav.reset();
    container.reset();
    AppTest::TearDown();
  }

  VoiceOrderWidget* openSheet() {
    AppBottomSheet* sheet = showVoiceOrderBottomSheet(host.get(), *container);
    EXPECT_TRUE(test::waitUntil([&] { return sheet->isVisible(); }));
    return qobject_cast<VoiceOrderWidget*>(sheet->body());
  }
  bool sheetOpen() { return AppBottomSheet::current(host.get()) != nullptr; }
  void tapMic(VoiceOrderWidget* w) { QTest::mouseClick(w->micButton(), Qt::LeftButton); }
  QList<CartItem> cart() { return container->read(cartProvider).state(); }
  const VoiceOrderNotifierState& voice() { return container->read(voiceOrderProvider).state(); }
  QString snack() {
    SnackBar* b = SnackBar::current(host.get());
    return b ? b->text() : QString();
  }

  test::FakeBackend backend;
  std::shared_ptr<QNetworkAccessManager> nam = std::make_shared<QNetworkAccessManager>();
  std::shared_ptr<test::FakeSpeechRecognizer> recognizer;
  QList<Product> products = {prod(2, QStringLiteral("Black Forest 1kg"), 850),
                             prod(1, QStringLiteral("Black Forest 500g"), 450)};
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<Navigator> nav;
};

TEST_F(VoiceOrderSheetTest, ASpokenOrderLandsOnTheBillWithItsDetailsAMomentLater) {
  backend.on("POST", kRoute, answer(kFullOrder, 300));
  VoiceOrderWidget* w = openSheet();
  EXPECT_EQ(w->heardText()->text(), QStringLiteral("Tap the mic to speak"));
  tapMic(w);
  EXPECT_TRUE(voice().isListening);
  EXPECT_EQ(w->heardText()->text(), QStringLiteral("Listening..."));
  recognizer->say(QStringLiteral("half kg black forest"));
  EXPECT_EQ(w->heardText()->text(), QStringLiteral("half kg black forest"));
  test::saveShot(*AppBottomSheet::current(host.get()), QStringLiteral("pos-voice-order-listening"));
  tapMic(w);
  ASSERT_TRUE(test::waitUntil([&] { return voice().isProcessing; }));
  EXPECT_TRUE(w->processingText()->isVisible());
  EXPECT_FALSE(w->micButton()->isVisible());  // nothing new starts while the model reads
  test::saveShot(*AppBottomSheet::current(host.get()), QStringLiteral("pos-voice-order-processing"));

  ASSERT_TRUE(test::waitUntil([&] { return !sheetOpen(); }));
  ASSERT_EQ(cart().size(), 1);
  EXPECT_EQ(cart()[0].id, QStringLiteral("1"));
  EXPECT_EQ(cart()[0].name, QStringLiteral("Black Forest 500g"));
  EXPECT_EQ(snack(), QStringLiteral("Added Black Forest 500g via Voice!"));
  EXPECT_FALSE(voice().result);  // the closed sheet reset the state
  ASSERT_TRUE(test::waitUntil([&] { return cart()[0].customText.has_value(); }, 2000));
  EXPECT_EQ(cart()[0].customText, QStringLiteral("Happy Birthday Asha"));
  EXPECT_EQ(cart()[0].designingCharge, 150);
  EXPECT_EQ(cart()[0].pickupTime, QStringLiteral("7:00 PM"));
  ASSERT_TRUE(cart()[0].pickupDate.has_value());
  EXPECT_EQ(cart()[0].pickupDate->date(), QDate(2026, 12, 24));
  const QList<test::RecordedRequest> sent = backend.requestsTo("POST", kRoute);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].header("x-goog-api-key"), kKey.toUtf8());
  EXPECT_FALSE(sent[0].query.toString().contains(kKey));
}

TEST_F(VoiceOrderSheetTest, ASecondOrderOfTheSameProductMergesAndTheDetailsFollowTheMergedLine) {
  container->read(cartProvider).addItem(voiceOrderLine(products[1]));
  backend.on("POST", kRoute, answer(kFullOrder));
  VoiceOrderWidget* w = openSheet();
  tapMic(w);
  recognizer->say(QStringLiteral("black forest half kg"));
  tapMic(w);
  ASSERT_TRUE(test::waitUntil([&] { return !sheetOpen(); }));
  ASSERT_EQ(cart().size(), 1);
  EXPECT_EQ(cart()[0].quantity, 2);
  ASSERT_TRUE(test::waitUntil([&] { return cart()[0].designingCharge.has_value(); }, 2000));
  EXPECT_EQ(cart()[0].customText, QStringLiteral("Happy Birthday Asha"));
}

TEST_F(VoiceOrderSheetTest, OnlyANameWritesNoDetailsAndAnUnknownOneKeepsTheSheetOpen) {
  backend.once("POST", kRoute, answer(QStringLiteral(R"({"product_name": "paneer pizza"})")));
  backend.once("POST", kRoute, answer(QStringLiteral(R"({"product_name": "black forest", "time": ""})")));
  VoiceOrderWidget* w = openSheet();
  tapMic(w);
  recognizer->say(QStringLiteral("paneer pizza"));
  tapMic(w);
  // Shown over the sheet, which stays up for another try.
  ASSERT_TRUE(test::waitUntil([&] { return SnackBar::current(w) != nullptr; }));
  EXPECT_EQ(SnackBar::current(w)->text(), QStringLiteral("Could not find a matching product in inventory."));
  EXPECT_EQ(SnackBar::current(w)->kind(), SnackBar::Kind::Warning);
  EXPECT_TRUE(sheetOpen());
  EXPECT_TRUE(cart().isEmpty());
  EXPECT_TRUE(w->micButton()->isVisible());

  tapMic(w);
  recognizer->say(QStringLiteral("black forest"));
  tapMic(w);
  ASSERT_TRUE(test::waitUntil([&] { return !sheetOpen(); }));
  ASSERT_EQ(cart().size(), 1);
  QTest::qWait(VoiceOrderWidget::kDetailsDelayMs * 4);  // well past the moment details would be written
  EXPECT_FALSE(cart()[0].customText.has_value());
  EXPECT_FALSE(cart()[0].pickupTime.has_value());
  EXPECT_FALSE(cart()[0].pickupDate.has_value());
}

TEST_F(VoiceOrderSheetTest, ClosingTheSheetWhileTheModelAnswersAddsNothing) {
  backend.on("POST", kRoute, answer(kFullOrder, 400));
  VoiceOrderWidget* w = openSheet();
  tapMic(w);
  recognizer->say(QStringLiteral("black forest"));
  tapMic(w);
  ASSERT_TRUE(backend.waitForRequests(1));
  AppBottomSheet::current(host.get())->finish(QVariant());
  ASSERT_TRUE(test::waitUntil([&] { return !voice().isProcessing; }));
  QTest::qWait(600);  // past the model's answer
  EXPECT_TRUE(cart().isEmpty());
  EXPECT_FALSE(voice().result);

  // The next sheet starts clean and reacts only to its own result.
  backend.on("POST", kRoute, answer(kFullOrder));
  w = openSheet();
  EXPECT_EQ(w->heardText()->text(), QStringLiteral("Tap the mic to speak"));
  EXPECT_TRUE(cart().isEmpty());
}

TEST_F(VoiceOrderSheetTest, HoldingTheMicListensUntilReleased) {
  backend.on("POST", kRoute, answer(kFullOrder));
  VoiceOrderWidget* w = openSheet();
  QTest::mousePress(w->micButton(), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return voice().isListening; }, VoiceOrderWidget::kHoldMs * 10));
  recognizer->say(QStringLiteral("black forest"));
  QTest::mouseRelease(w->micButton(), Qt::LeftButton);
  EXPECT_EQ(recognizer->stops, 1);
  ASSERT_TRUE(test::waitUntil([&] { return !sheetOpen(); }));
  EXPECT_EQ(cart().size(), 1);
}

TEST_F(VoiceOrderSheetTest, ProblemsShowInTheBandAndAMissingKeyCanBeTyped) {
  SecretStore::instance()->remove(kLanguageModelSecretKey);
  VoiceOrderWidget* w = openSheet();
  // The sheet's controls stay under the pointer whatever it says: listening,
  // what it heard, a failure in its band, the key asked for and saved.
  test::KeptPlaces places(AppBottomSheet::current(host.get()));
  tapMic(w);
  places.look(QStringLiteral("listening"));
  recognizer->say(QStringLiteral("black forest"));
  places.look(QStringLiteral("heard"));
  tapMic(w);
  ASSERT_TRUE(test::waitUntil([&] { return w->errorBand()->isVisible(); }));
  places.look(QStringLiteral("failed, the key asked for"));
  EXPECT_TRUE(w->errorBand()->text().startsWith(QStringLiteral("Failed: ")));
  ASSERT_TRUE(w->apiKeyEdit()->isVisible());
  EXPECT_EQ(w->apiKeyEdit()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(backend.requestCount(), 0);
  test::saveShot(*AppBottomSheet::current(host.get()), QStringLiteral("pos-voice-order-missing-key"));
  QTest::keyClicks(w->apiKeyEdit(), kKey);
  QTest::mouseClick(w->saveKeyButton(), Qt::LeftButton);
  EXPECT_EQ(SecretStore::instance()->read(kLanguageModelSecretKey).value, kKey);
  EXPECT_FALSE(prefs().getString(kLanguageModelSecretKey).has_value());  // never in the preferences
  EXPECT_FALSE(w->apiKeyEdit()->isVisible());
  places.look(QStringLiteral("the key saved"));

  recognizer->available = false;
  tapMic(w);
  EXPECT_EQ(w->errorBand()->text(), QStringLiteral("Microphone permission denied or not available on this browser."));
  places.look(QStringLiteral("no microphone"));
  recognizer->available = true;
  tapMic(w);
  EXPECT_FALSE(w->errorBand()->isVisible());  // a new start clears it
  places.look(QStringLiteral("listening again"));
  recognizer->fail(QStringLiteral("audio device lost"));
  EXPECT_EQ(w->errorBand()->text(), QStringLiteral("Speech error: audio device lost"));
  places.look(QStringLiteral("speech failed"));
  test::saveShot(*AppBottomSheet::current(host.get()), QStringLiteral("pos-voice-order-speech-failed"));
  EXPECT_EQ(places.moved(), QStringList());
}

// A key the secret store will not keep is said with the store's reason, in
// red, and stays typed, to be saved once the reason is dealt with.
TEST_F(VoiceOrderSheetTest, AKeyTheSecretStoreRefusesSaysWhyAndStaysTyped) {
  const auto kept = SecretStore::instance();
  kept->remove(kLanguageModelSecretKey);
  VoiceOrderWidget* w = openSheet();
  tapMic(w);
  recognizer->say(QStringLiteral("black forest"));
  tapMic(w);
  ASSERT_TRUE(test::waitUntil([&] { return w->apiKeyEdit()->isVisible(); }));
  QTest::keyClicks(w->apiKeyEdit(), kKey);

  QFile damaged(dataPath(QStringLiteral("damaged-secrets.json")));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("{\"admin_pin\":");
  damaged.close();
  QFile notAFolder(dataPath(QStringLiteral("not-a-folder")));
  ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
  notAFolder.close();
  struct Case {
    const char* store;
    QString path;
    QString reason;  // empty: whatever the disk said, as long as it said something
  };
  const Case cases[] = {
      {"a damaged secret file", damaged.fileName(), QStringLiteral("secret file is damaged")},
      {"a file where its folder should be", notAFolder.fileName() + QStringLiteral("/secrets.json"), QString()},
  };
  const QString said = QStringLiteral("The API key could not be saved: ");
  const auto shown = [&] { return SnackBar::current(w) ? SnackBar::current(w)->text() : QString(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    SecretStore::setInstance(std::make_shared<FileSecretStore>(c.path));
    QTest::mouseClick(w->saveKeyButton(), Qt::LeftButton);
    ASSERT_TRUE(SnackBar::current(w));
    EXPECT_EQ(SnackBar::current(w)->kind(), SnackBar::Kind::Error);
    ASSERT_TRUE(shown().startsWith(said)) << shown().toStdString();
    if (c.reason.isEmpty()) EXPECT_GT(shown().size(), said.size() + 3) << shown().toStdString();
    else EXPECT_EQ(shown(), said + c.reason);
    EXPECT_EQ(w->apiKeyEdit()->text(), kKey);
    EXPECT_TRUE(w->apiKeyEdit()->isVisible());
    SnackBar::hideCurrent(w);
  }

  SecretStore::setInstance(kept);
  QTest::mouseClick(w->saveKeyButton(), Qt::LeftButton);
  EXPECT_EQ(shown(), QStringLiteral("API key saved."));
  EXPECT_EQ(kept->read(kLanguageModelSecretKey).value, kKey);
  EXPECT_FALSE(w->apiKeyEdit()->isVisible());
}

TEST_F(VoiceOrderSheetTest, TheCounterOffersVoiceOrdersOnlyWhenBothSwitchesAreOn) {
  nav = std::make_unique<Navigator>();
  nav->setRoot([this](Navigator& n) { return new CounterScreen(*container, n); });
  nav->resize(760, 900);
  nav->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
  auto* button = nav->findChild<QToolButton*>(QStringLiteral("VoiceOrderButton"));
  ASSERT_TRUE(button);
  EXPECT_FALSE(button->isVisible());  // the general setting is off by default
  GeneralSettingsModel general = container->read(generalSettingsProvider).state();
  general.enableVoiceOrder = true;
  ASSERT_FALSE(test::runTask(container->read(generalSettingsProvider).saveSettings(general, false)).has_value());
  EXPECT_TRUE(button->isVisible());
  LayoutSettingsModel::Toggles off;
  off.enableVoiceOrder = false;
  container->read(layoutSettingsProvider).updateToggle(off);
  EXPECT_FALSE(button->isVisible());
  LayoutSettingsModel::Toggles on;
  on.enableVoiceOrder = true;
  container->read(layoutSettingsProvider).updateToggle(on);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return AppBottomSheet::current(nav.get()) != nullptr; }));
  EXPECT_TRUE(qobject_cast<VoiceOrderWidget*>(AppBottomSheet::current(nav.get())->body()));
  AppBottomSheet::current(nav.get())->finish(QVariant());
}

}  // namespace
}  // namespace tallimor
