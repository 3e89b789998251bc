#include "core/widgets/shown_texts.h"

#include "core/network/back_end_words.h"
#include "core/providers/language_provider.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "support/app_test.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace tallimor {
namespace {

const QString kFrench = QStringLiteral("Française");
const QString kEnglish = QStringLiteral("English");

class ShownTextsTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    container = std::make_unique<ProviderContainer>();
    window = std::make_unique<QWidget>();
    column = new QVBoxLayout(window.get());
    shown_texts::follow(*container, window.get());
  }
  void TearDown() override {
    window.reset();
    container.reset();
    AppTest::TearDown();
  }

  void showWindow() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // Paints what is due, as the screen would before a person reads it.
  void settle() {
    window->repaint();
    QCoreApplication::processEvents();
  }
  void speak(const QString& language) {
    container->read(languageProvider).changeLanguage(language);
    settle();
  }
  template <typename W>
  W* add(W* w) {
    column->addWidget(w);
    return w;
  }

  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  QVBoxLayout* column = nullptr;
};

// A menu pops up outside the widgets of the screen, and its entries are
// actions, not widgets: they read in the shown language all the same, each
// as tall as a finger's target, while a name among them stays as written.
TEST_F(ShownTextsTest, AMenusEntriesReadInTheShownLanguageAndEachTakesAFinger) {
  AppTheme::apply(*qApp);
  auto* button = add(new QToolButton);
  button->setText(QStringLiteral("\u22EE"));
  auto* menu = new QMenu(button);
  menu->addAction(QStringLiteral("View Details"));
  menu->addAction(QStringLiteral("\u231B  Pending"));
  menu->addSeparator();
  menu->addAction(QStringLiteral("Asha Menon"));
  button->setMenu(menu);
  showWindow();
  const auto shown = [&] {
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(menu));
    QStringList texts;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      texts << a->text();
      EXPECT_GE(menu->actionGeometry(a).height(), 40) << a->text().toStdString();
    }
    menu->close();
    return texts;
  };

  speak(kFrench);
  EXPECT_EQ(shown(), QStringList({QString::fromUtf8("Voir les d\u00e9tails"), QString::fromUtf8("\u231B  En attente"),
                                  "Asha Menon"}));
  // An entry added while French is on reads French when the menu opens.
  menu->addAction(QStringLiteral("Delete Booking"));
  EXPECT_EQ(shown().last(), QString::fromUtf8("Supprimer la r\u00e9servation"));
  speak(kEnglish);
  EXPECT_EQ(shown(), QStringList({"View Details", QString::fromUtf8("\u231B  Pending"), "Asha Menon", "Delete Booking"}));
}

// Each kind of text a widget shows, in French once chosen and in English
// again after, whether it was set before the window showed or while French
// was already on.
TEST_F(ShownTextsTest, EveryKindOfShownTextFollowsTheLanguageBothWays) {
  struct Case {
    const char* what;
    std::function<void(const QString&)> set;
    std::function<QString()> shown;
  };
  auto* label = add(new QLabel);
  auto* button = add(new QPushButton);
  auto* check = add(new QCheckBox);
  auto* field = add(new QLineEdit);
  auto* group = add(new QGroupBox);
  auto* tipped = add(new QPushButton(QStringLiteral("\u2630")));
  const Case cases[] = {
      {"label", [&](const QString& t) { label->setText(t); }, [&] { return label->text(); }},
      {"button", [&](const QString& t) { button->setText(t); }, [&] { return button->text(); }},
      {"check box", [&](const QString& t) { check->setText(t); }, [&] { return check->text(); }},
      {"field hint", [&](const QString& t) { field->setPlaceholderText(t); }, [&] { return field->placeholderText(); }},
      {"group title", [&](const QString& t) { group->setTitle(t); }, [&] { return group->title(); }},
      {"tooltip", [&](const QString& t) { tipped->setToolTip(t); }, [&] { return tipped->toolTip(); }},
      {"window title", [&](const QString& t) { window->setWindowTitle(t); }, [&] { return window->windowTitle(); }},
  };
  for (const Case& c : cases) c.set(QStringLiteral("Complete Payment"));
  showWindow();
  speak(kFrench);
  for (const Case& c : cases) EXPECT_EQ(c.shown(), QStringLiteral("Valider le paiement")) << c.what;

  // A new English text set while French is on shows in French at the next paint.
  for (const Case& c : cases) c.set(QStringLiteral("Select Payment Mode"));
  settle();
  for (const Case& c : cases) EXPECT_EQ(c.shown(), QStringLiteral("Mode de paiement")) << c.what;

  speak(kEnglish);
  for (const Case& c : cases) EXPECT_EQ(c.shown(), QStringLiteral("Select Payment Mode")) << c.what;
}

// Only a label as a whole (an icon before it allowed) is looked up: names,
// amounts, sentences with values and widgets marked as data stay as they are.
TEST_F(ShownTextsTest, DataAndTextsWithValuesAreNotTranslated) {
  struct Case {
    const char* text;
    bool asData;
    const char* french;
  };
  const Case cases[] = {
      {"Cash", false, "Espèces"},
      {"\U0001F6D2 Add Item", false, "\U0001F6D2 Ajouter un article"},
      // The information sign is a letter to Unicode, yet a sign before the words.
      {"\u2139  Add Item", false, "\u2139  Ajouter un article"},
      {"x Add Item", false, "x Add Item"},              // a letter before a label is a word
      {"Cash", true, "Cash"},                          // a customer or product named so
      {"Pineapple Pastry", false, "Pineapple Pastry"},  // a product
      {"\u20B9 1,392.40", false, "\u20B9 1,392.40"},
      {"Cash 35", false, "Cash 35"},
      {"cash", false, "cash"},                          // the table is case-sensitive
      {"Rs. Add Item", false, "Rs. Add Item"},          // words before a label are no icon
  };
  QList<QLabel*> labels;
  for (const Case& c : cases) {
    auto* l = add(new QLabel(QString::fromUtf8(c.text)));
    if (c.asData) showAsIs(l);
    labels << l;
  }
  showWindow();
  speak(kFrench);
  for (int i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i]->text(), QString::fromUtf8(cases[i].french)) << cases[i].text;
  speak(kEnglish);
  for (int i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i]->text(), QString::fromUtf8(cases[i].text)) << cases[i].text;
}

// A text made of words and values keeps its pattern: the words are translated
// and the values filled again on each change, until the code sets another text.
TEST_F(ShownTextsTest, PatternsAreRefilledUntilTheCodeSetsAnotherText) {
  auto* total = add(new QLabel);
  auto* odd = add(new QLabel);
  setShownText(total, QStringLiteral("Grand Total: %1"), {QStringLiteral("\u20B9100.30")});
  // An argument that looks like a place holder is shown as it is.
  setShownText(odd, QStringLiteral("Barcode not found: %1"), {QStringLiteral("%1%2")});
  showWindow();
  EXPECT_EQ(total->text(), QStringLiteral("Grand Total: \u20B9100.30"));
  speak(kFrench);
  EXPECT_EQ(total->text(), QStringLiteral("Total général : \u20B9100.30"));
  EXPECT_EQ(odd->text(), QStringLiteral("Code-barres introuvable : %1%2"));
  setShownText(total, QStringLiteral("Grand Total: %1"), {QStringLiteral("\u20B9607.60")});
  EXPECT_EQ(total->text(), QStringLiteral("Total général : \u20B9607.60"));
  speak(kEnglish);
  EXPECT_EQ(total->text(), QStringLiteral("Grand Total: \u20B9607.60"));

  total->setText(QStringLiteral("Pineapple Pastry"));
  speak(kFrench);
  speak(kEnglish);
  EXPECT_EQ(total->text(), QStringLiteral("Pineapple Pastry"));
  EXPECT_EQ(shownText(QStringLiteral("%1 added to cart!"), {QStringLiteral("Rose Milk")}),
            QStringLiteral("Rose Milk added to cart!"));
  speak(kFrench);
  EXPECT_EQ(shownText(QStringLiteral("%1 added to cart!"), {QStringLiteral("Rose Milk")}),
            QStringLiteral("Rose Milk ajouté au panier !"));
}

// A failure the back end gave no words for is told in the program's own
// sentence, and a screen puts it into its own ("...: %1"): it reads in the
// shown language there too. The back end's words are data, even one that
// reads like a label.
TEST_F(ShownTextsTest, TheProgramsOwnFailureSentenceIsTranslatedInsideAPattern) {
  const QString loading = QStringLiteral("The items could not be loaded: %1");
  struct Case {
    QString why;
    QString french;
  };
  const Case cases[] = {
      {serverNotAnswering(), QStringLiteral("Le serveur de la boutique ne répond pas pour le moment. Réessayez dans un instant.")},
      {requestNotTaken(), QStringLiteral("Le serveur de la boutique n'a pas accepté la demande.")},
      {QStringLiteral("Catalogue offline"), QStringLiteral("Catalogue offline")},
      {QStringLiteral("Cash"), QStringLiteral("Cash")},
  };
  QList<QLabel*> labels;
  for (const Case& c : cases) {
    labels << add(new QLabel);
    setShownText(labels.last(), loading, {c.why});
  }
  showWindow();
  speak(kFrench);
  for (int i = 0; i < labels.size(); ++i) {
    const QString french = QStringLiteral("Les articles n'ont pas pu être chargés : ") + cases[i].french;
    EXPECT_EQ(labels[i]->text(), french);
    EXPECT_EQ(shownText(loading, {cases[i].why}), french);
  }
  speak(kEnglish);
  for (int i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i]->text(), loading.arg(cases[i].why));
}

// A language another than the table's French falls back to English label by
// label; when the window that followed the language goes, so does the language.
TEST_F(ShownTextsTest, MissingLabelsFallBackAndTheLanguageEndsWithItsWindow) {
  auto* common = add(new QLabel(QStringLiteral("Reports")));
  auto* frenchOnly = add(new QLabel(QStringLiteral("Complete Payment")));
  showWindow();
  speak(QStringLiteral("Deutsche"));
  EXPECT_EQ(common->text(), QStringLiteral("Berichte"));
  EXPECT_EQ(frenchOnly->text(), QStringLiteral("Complete Payment"));
  speak(kFrench);
  EXPECT_EQ(frenchOnly->text(), QStringLiteral("Valider le paiement"));

  window.reset();
  EXPECT_EQ(shown_texts::language(), kEnglish);
  QLabel later(QStringLiteral("Complete Payment"));
  later.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(later.text(), QStringLiteral("Complete Payment"));
}

}  // namespace
}  // namespace tallimor
