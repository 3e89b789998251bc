#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <functional>
#include <memory>

#include "core/network/language_model_client.h"
#include "core/platform/secret_store.h"
#include "core/platform/speech_recognizer.h"
#include "core/widgets/form_field.h"
#include "features/counter/providers/cart_provider.h"
#include "features/counter/providers/voice_order_provider.h"
#include "features/counter/screens/counter_screen.h"
#include "features/products/logic/item_editor.h"
#include "features/products/logic/picker_state.h"
#include "features/products/screens/add_item_screen.h"
#include "features/shell/screens/home_screen.h"
#include "inventory_screens_fixture.h"
#include "support/fake_speech_recognizer.h"
#include "support/source_texts.h"

namespace tallimor {
namespace {

using test::ScriptedResponse;

const QString kModelRoute = QStringLiteral("/v1beta/models/gemini-3.6-flash:generateContent");

QJsonObject product(int id, const char *name, double price, const char *barcode, int categoryId) {
  return QJsonObject{{"id", id}, {"name", name}, {"price", price}, {"barcode", barcode}, {"category_id", categoryId}};
}

QJsonObject modelAnswer(const QString &text) {
  const QJsonObject part{{QStringLiteral("text"), text}};
  const QJsonObject content{{QStringLiteral("parts"), QJsonArray{part}}};
  return QJsonObject{{QStringLiteral("candidates"),
                      QJsonArray{QJsonObject{{QStringLiteral("content"), content},
                                             {QStringLiteral("finishReason"), QStringLiteral("STOP")}}}}};
}

// A shop whose catalogue has been read once and is being read again: the
// second answer is held on the back end for as long as the test looks.
class ProductsReloadTest : public test::CatalogueScreenTest {
 protected:
  QJsonArray products() override {
    return QJsonArray{product(1, "Cake", 300, "CAKE1", 3), product(2, "Bun", 15, "BUN1", 4)};
  }
  void TearDown() override {
    picker.reset();
    nav.reset();
    SpeechRecognizer::setInstance(nullptr);
    CatalogueScreenTest::TearDown();
  }

  // A fresh till showing `root`, with the catalogue read.
  void open(std::function<QWidget *(Navigator &)> root = [](Navigator &) { return new QWidget; }) {
    nav.reset();
    backend.on("GET", "/api/products", ScriptedResponse::json(products()));
    container = std::make_unique<ProviderContainer>();
    nav = std::make_unique<Navigator>();
    nav->setRoot(std::move(root));
    nav->resize(1300, 900);
    nav->show();
    nav->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
    catalogueLoaded();
    QCoreApplication::processEvents();
    // Past the screens' start-up scan guards.
    clock->advanceMs(5000);
  }

  // Sets a reload out whose answer does not come while the test looks.
  void reloadHeld() {
    ScriptedResponse never = ScriptedResponse::json(QJsonArray{});
    never.delayMs = 60000;
    backend.on("GET", "/api/products", never);
    reload_ = std::make_unique<QCoro::Task<void>>(c().read(productsProvider).fetchProducts());
    QCoreApplication::processEvents();
  }

  QList<CartItem> cart() { return c().read(cartProvider).state(); }

  // A till showing `Screen`; the look scans the bun's code on it.
  template <typename Screen>
  std::function<QString()> scanOn() {
    open([this](Navigator &n) { return new Screen(*container, n); });
    return [this] {
      qobject_cast<Screen *>(nav->widget(0))->handleBarcodeScanned(QStringLiteral("BUN1"));
      return cart().size() == 1 ? QString() : snack();
    };
  }

  std::unique_ptr<PickerState> picker;
  std::unique_ptr<QCoro::Task<void>> reload_;
};

// One reader of the catalogue. `open` sets it up on a loaded till and gives
// back the look taken while the reload is under way: empty when the reader
// saw the kept list, else what it did instead.
struct Reader {
  const char *what;
  const char *source;  // under src/
  std::function<std::function<QString()>()> open;
};

// The files that take the catalogue only from a state marked "data": during
// a reload they see no products at all.
QStringList dataOnlyReaders() {
  static const QRegularExpression read(
      QStringLiteral(R"re((\w*[Pp]roducts?\w*(\(\))?(\.state\(\))?|productsProvider\)\.state\(\))\.hasData\(\))re"));
  QStringList out;
  for (auto it = test::programSources().cbegin(); it != test::programSources().cend(); ++it)
    if (it.key() != QLatin1String("features/products/providers/products_provider.cpp") && it.value().contains(read))
      out << it.key();
  out.sort();
  return out;
}

}  // namespace

// A reload (a sync, a pull to refresh, a return to the page) keeps the list it
// replaces; every reader must go on seeing it, or the till forgets its whole
// catalogue for the reload's length: scans say "not found", the picker
// empties, a same-named item is added a second time.
TEST_F(ProductsReloadTest, EveryReaderSeesTheKeptListWhileTheCatalogueReloads) {
  const QList<Reader> readers = {
      {"the store's current products", "features/products/providers/products_provider.cpp",
       [this]() -> std::function<QString()> {
         open();
         return [this] {
           const qsizetype n = c().read(productsProvider).currentProducts().size();
           return n == 2 ? QString() : QStringLiteral("%1 products").arg(n);
         };
       }},
      {"a scan on the counter", "features/counter/screens/counter_screen.cpp",
       [this] { return scanOn<CounterScreen>(); }},
      {"a scan on the home screen", "features/shell/screens/home_screen.cpp", [this] { return scanOn<HomeScreen>(); }},
      {"the item picker", "features/products/logic/picker_state.cpp",
       [this]() -> std::function<QString()> {
         open();
         picker = std::make_unique<PickerState>(*container);
         picker->rebuild();
         const qsizetype before = picker->shown().size();
         return [this, before] {
           picker->rebuild();
           const qsizetype now = picker->shown().size();
           return before > 0 && now == before ? QString() : QStringLiteral("%1 tiles, %2 before").arg(now).arg(before);
         };
       }},
      {"a spoken order's product", "features/counter/providers/voice_order_provider.cpp",
       [this]() -> std::function<QString()> {
         SecretStore::instance()->write(kLanguageModelSecretKey,
                                        QStringLiteral("AIzaTestKey_0123456789-abcdefghijklmnop"));
         PreferencesStore::instance()->setString(kLanguageModelAddressKey, backend.baseUrl());
         auto recognizer = std::make_shared<test::FakeSpeechRecognizer>();
         SpeechRecognizer::setInstance(recognizer);
         backend.on(QStringLiteral("POST"), kModelRoute,
                    ScriptedResponse::json(modelAnswer(QStringLiteral("{\"product_name\": \"bun\"}"))));
         open();
         return [this, recognizer] {
           VoiceOrderNotifier &voice = c().read(voiceOrderProvider);
           test::runTask(voice.startListening());
           recognizer->say(QStringLiteral("one bun"));
           test::runTask(voice.stopListeningAndProcess());
           const auto &s = voice.state();
           if (s.result && s.result->matchedProduct && s.result->matchedProduct->id == 2) return QString();
           return s.error.isEmpty() ? QStringLiteral("no product matched") : s.error;
         };
       }},
      {"a new item named as a stored one", "features/products/screens/add_item_screen.cpp",
       [this]() -> std::function<QString()> {
         open();
         backend.on("POST", "/api/products",
                    ScriptedResponse::json(QJsonObject{{"id", 9}, {"name", "Cake"}, {"category_id", 3}}));
         nav->push([this](Navigator &n) { return new AddItemScreen(*container, n); });
         auto *s = qobject_cast<AddItemScreen *>(nav->top());
         QTest::keyClicks(s->nameField()->lineEdit(), QStringLiteral("Cake"));
         QTest::keyClicks(s->priceField()->lineEdit(), QStringLiteral("250"));
         chooseCategory(s, QStringLiteral("Cakes"));
         return [this, s] {
           QTest::mouseClick(s->saveButton(), Qt::LeftButton);
           if (openDialog<AppDialog>(QStringLiteral("AddItemQuestion"))) return QString();
           return QStringLiteral("no question; %1 sent").arg(backend.requestsTo("POST", "/api/products").size());
         };
       }},
      {"a barcode another item holds", "features/products/logic/item_editor.cpp",
       [this]() -> std::function<QString()> {
         open();
         return [this] {
           ItemEditorState s = loadItemEditor(QStringLiteral("Rusk"), {});
           s.price = QStringLiteral("30");
           s.hasBarcode = true;
           s.barcode = QStringLiteral("BUN1");
           const ItemSaveOutcome out = test::runTask(saveItem(&c().read(productsProvider), s, {}));
           return out.result == ItemSaveOutcome::Result::BarcodeTaken
                      ? QString()
                      : QStringLiteral("not taken: ") + out.error.value_or(QString());
         };
       }},
  };

  QSet<QString> covered;
  for (const Reader &r : readers) {
    SCOPED_TRACE(r.what);
    covered.insert(QString::fromLatin1(r.source));
    const std::function<QString()> look = r.open();
    ASSERT_TRUE(c().read(productsProvider).state().hasData());
    reloadHeld();
    ASSERT_TRUE(c().read(productsProvider).state().isLoading());
    EXPECT_EQ(look(), QString());
    EXPECT_TRUE(c().read(productsProvider).state().isLoading()) << "the reload answered while the test looked";
    picker.reset();
    reload_.reset();
  }

  ASSERT_GT(test::programSources().size(), 100) << "the sources were not found next to this test";
  const QStringList unlisted = [&] {
    QStringList out;
    for (const QString &f : dataOnlyReaders())
      if (!covered.contains(f)) out << f;
    return out;
  }();
  EXPECT_TRUE(unlisted.isEmpty()) << "readers of the catalogue with no row above: "
                                  << unlisted.join(QStringLiteral(", ")).toStdString();
}

}  // namespace tallimor
