// The file dialogs the program opens, windows of their own over its window:
// their title and the words the program gives them read in the language the
// cashier chose.
#include "core/platform/ui/desktop_share_service.h"
#include "core/platform/ui/image_picker.h"
#include "core/providers/language_provider.h"
#include "core/state/provider_container.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "support/app_test.h"
#include "support/screen_rules.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace tallimor {
namespace {

QCoro::Task<void> pickInto(ImagePicker& picker, QWidget* over, bool* ended) {
  try {
    co_await picker.pickImage(ImagePicker::Source::Gallery, over);
  } catch (...) {
  }
  *ended = true;
}

QCoro::Task<void> shareInto(DesktopShareService& service, ShareRequest request, bool* ended) {
  try {
    co_await service.share(std::move(request));
  } catch (...) {
  }
  *ended = true;
}

QFileDialog* openFileDialog() {
  QFileDialog* found = nullptr;
  test::waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) found = d;
    return found != nullptr;
  });
  return found;
}

class FileDialogsTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    container = std::make_unique<ProviderContainer>();
    window = std::make_unique<QWidget>();
    window->resize(1024, 600);
    shown_texts::follow(*container, window.get());
    ASSERT_TRUE(container->read(languageProvider).changeLanguage(QStringLiteral("Française")));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    container.reset();
    AppTest::TearDown();
  }
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window;
};

// Picking a picture and saving a shared file, in French: the title the
// program passes and the words beside the fields and on the buttons are
// French; no word of the program is left in English; Escape closes them.
TEST_F(FileDialogsTest, TheirTitlesAndWordsReadInTheShownLanguage) {
  ImagePicker picker;
  DesktopShareService share;
  struct Case {
    const char* what;
    std::function<QCoro::Task<void>(bool*)> open;
    const char* title;
    const char* accept;
  };
  const Case cases[] = {
      {"a picture to pick",
       [&](bool* ended) { return pickInto(picker, window.get(), ended); }, "Choisir une image", "Ouvrir"},
      {"where to save a shared file",
       [&](bool* ended) {
         ShareRequest r;
         r.files = {SharedFile{QStringLiteral("KOT_1.jpg"), QStringLiteral("image/jpeg"), QByteArray("jpeg")}};
         r.anchor = window.get();
         return shareInto(share, r, ended);
       },
       "Enregistrer", "Enregistrer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool ended = false;
    auto task = c.open(&ended);
    QFileDialog* d = openFileDialog();
    ASSERT_NE(d, nullptr);
    QCoreApplication::processEvents();
    test::saveShot(*d, QStringLiteral("file-dialog-fr-") + QString::fromUtf8(c.title));
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(d->labelText(QFileDialog::Accept), QString::fromUtf8(c.accept));
    EXPECT_EQ(d->labelText(QFileDialog::Reject), QStringLiteral("Annuler"));
    EXPECT_EQ(d->labelText(QFileDialog::FileName), QStringLiteral("Nom du fichier :"));
    EXPECT_TRUE(d->nameFilters().contains(QStringLiteral("Tous les fichiers (*)"))) << d->nameFilters().join(u'|').toStdString();
    // The list's column heads are Qt's file model's own words, which the
    // program cannot reword: Qt's translations are not installed with it.
    QStringList english = test::englishLeft(d);
    english.removeAll(QStringLiteral("header  \"Name\""));
    english.removeAll(QStringLiteral("header  \"Size\""));
    EXPECT_EQ(english, QStringList());
    // The pictures' kind: "Images" is French too, and its patterns are no words.
    QSet<QString> pictures;
    for (const QString& kind : d->nameFilters())
      if (kind.startsWith(QLatin1String("Images ("))) pictures << kind;
    EXPECT_EQ(test::untranslatedLeft(d, QStringLiteral("Française"), pictures), QStringList());
    // A window of its own, it keeps the keys while open; Escape closes it.
    QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return ended; }));
  }
}


// What the share says once done, in French: where the file went and that the
// message waits on the clipboard, the path as given.
TEST_F(FileDialogsTest, TheShareSaysWhereItsFileWentInTheShownLanguage) {
  DesktopShareService share;
  QTemporaryDir folder;
  // A file of its own each time: Qt's dialog asks before it replaces one.
  const auto where = [&](const char* name) { return QDir::toNativeSeparators(folder.filePath(QString::fromLatin1(name))); };
  const struct {
    const char* what;
    const char* file;
    bool text;
    QString said;
  } cases[] = {
      {"a file alone", "KOT_1.jpg", false, QStringLiteral("Enregistré dans ") + where("KOT_1.jpg")},
      {"a message alone", nullptr, true, QStringLiteral("Copié dans le presse-papiers")},
      {"a file and a message", "KOT_2.jpg", true,
       QStringLiteral("Enregistré dans %1 ; le message est copié dans le presse-papiers").arg(where("KOT_2.jpg"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = c.file ? folder.filePath(QString::fromLatin1(c.file)) : QString();
    ShareRequest r;
    if (c.file) r.files = {SharedFile{QString::fromLatin1(c.file), QStringLiteral("image/jpeg"), QByteArray("jpeg")}};
    if (c.text) r.text = QStringLiteral("Hi Chef");
    r.anchor = window.get();
    bool ended = false;
    auto task = shareInto(share, r, &ended);
    if (c.file) {
      QFileDialog* d = openFileDialog();
      ASSERT_NE(d, nullptr);
      d->selectFile(path);
      QMetaObject::invokeMethod(d, "accept");
    }
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    ASSERT_NE(SnackBar::current(window.get()), nullptr);
    EXPECT_EQ(SnackBar::current(window.get())->text(), c.said);
    SnackBar::hideCurrent(window.get());
  }
}

}  // namespace
}  // namespace tallimor
