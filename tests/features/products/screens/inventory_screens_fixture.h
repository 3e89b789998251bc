/*
 * Sets up a shop for screen tests: an HTTP back end with scripted answers, a fixed clock, a
 * provider container and a navigator window 720 by 1000. SetUp builds them in that order, and
 * TearDown drops the window before the container. A test normally waits in catalogueLoaded, puts
 * its screen up with pushed, works it through the click and typing helpers, then reads snack or
 * bodies to see what the user was told and what was sent.
 */
#pragma once

#include "core/platform/clock.h"
#include "core/state/provider_container.h"
#include "core/theme/app_theme.h"
#include "features/products/providers/categories_provider.h"
#include "features/products/providers/products_provider.h"
#include "core/widgets/app_bottom_sheet.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/screen_shots.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace tallimor::test {

// A shop on the fake back end, a navigator on screen and the catalogue stores.
class CatalogueScreenTest : public AppTest {
 protected:
  // The address, routes and clock are in place before the container is made, so nothing in it can
  // start on the real ones.
  void SetUp() override {
    AppTest::SetUp();
    AppTheme::apply(*qApp);
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    // The answers are fixed here, once per test. SetUp runs after construction, so a subclass's
    // override of categories or products is the one called.
    backend.on("GET", "/api/categories", ScriptedResponse::json(categories()));
    backend.on("GET", "/api/products", ScriptedResponse::json(products()));
    // The back end keeps the modifiers table it was last sent.
    backend.setFallback([this](const RecordedRequest& r) {
      if (r.path != QLatin1String("/api/modifiers_master")) return ScriptedResponse::json(404, QJsonObject{});
      // A POST replaces the whole table and gets it back; a body that is not an array leaves it
      // empty.
      if (r.method == QLatin1String("POST")) modifiers = r.json().toArray();
      return ScriptedResponse::json(modifiers);
    });
    clock = std::make_shared<FixedClock>(QDateTime(QDate(2026, 12, 14), QTime(10, 0)));
    Clock::setInstance(clock);
    container = std::make_unique<ProviderContainer>();
    nav = std::make_unique<Navigator>();
    // A blank root lies under whatever a test pushes.
    nav->setRoot([](Navigator&) { return new QWidget; });
    nav->resize(720, 1000);
    nav->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
  }
  void TearDown() override {
    nav.reset();
    container.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  virtual QJsonArray categories() {
    return QJsonArray{QJsonObject{{"id", 3}, {"name", "Cakes"}, {"advance_payment", 10}},
                      QJsonObject{{"id", 4}, {"name", "Sweets"}}};
  }
  virtual QJsonArray products() { return QJsonArray{}; }

  ProviderContainer& c() { return *container; }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void catalogueLoaded() {
    ASSERT_TRUE(waitUntil([&] {
      return c().read(productsProvider).state().hasData() && c().read(categoriesProvider).state().hasData();
    }));
  }

  template <typename W>
  W* pushed(std::function<QWidget*(Navigator&)> build) {
    // The result is null when the new top widget is not a W, so callers check it before use.
    nav->push(build);
    auto* w = qobject_cast<W*>(nav->top());
    QCoreApplication::processEvents();
    return w;
  }
  QString snack() {
    // No bar and a bar without words both give an empty string.
    SnackBar* b = SnackBar::current(nav.get());
    return b ? b->text() : QString();
  }
  // The dialog or sheet now open over the window.
  template <typename D = QDialog>
  D* openDialog(const QString& objectName = {}) {
    // Null when the wait runs out. An empty objectName accepts any visible D, and the last match
    // found wins.
    D* found = nullptr;
    waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<D*>(w); d && d->isVisible() && (objectName.isEmpty() || d->objectName() == objectName))
          found = d;
      // A sheet may be a child of the navigator and not a window of its own, so its children are
      // searched second.
      if (!found)
        for (auto* d : nav->findChildren<D*>())
          if (d->isVisible() && (objectName.isEmpty() || d->objectName() == objectName)) found = d;
      return found != nullptr;
    });
    return found;
  }
  // Picks a category on an item form through its sheet, as a tap does.
  template <typename Form>
  void chooseCategory(Form* s, const QString& name) {
    QTest::mouseClick(s->categoryCard(), Qt::LeftButton);
    auto* sheet = openDialog<AppBottomSheet>(QStringLiteral("CategoryPickerSheet"));
    ASSERT_TRUE(sheet);
    QPushButton* card = nullptr;
    // The name is on a label inside the card, not on the button, so the search goes through each
    // card's labels.
    ASSERT_TRUE(waitUntil([&] {
      for (auto* b : sheet->findChildren<QPushButton*>(QStringLiteral("CategoryCard")))
        for (auto* l : b->findChildren<QLabel*>())
          if (l->text() == name) card = b;
      return card != nullptr;
    }));
    QTest::mouseClick(card, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s->categoryValue()->text() == name; }));
  }
  static void press(QWidget* in, const QString& text) {
    // Takes the first visible button whose text matches exactly; hidden ones with the same text
    // are passed over.
    for (auto* b : in->findChildren<QPushButton*>())
      if (b->text() == text && b->isVisible()) return QTest::mouseClick(b, Qt::LeftButton);
    ADD_FAILURE() << "no button " << text.toStdString();
  }
  // On the box itself: a wide check box takes no click beyond its text.
  static void clickBox(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }
  static void type(QLineEdit* edit, const QString& text) {
    edit->clear();
    for (const QChar ch : text) {
      // Key events are sent for ASCII only; other characters, such as "é", are inserted straight
      // into the field.
      if (ch.unicode() < 128)
        QTest::keyClick(edit, ch.toLatin1());
      else
        edit->insert(QString(ch));
    }
  }
  QList<QJsonObject> bodies(const QString& method, const QString& path) {
    QList<QJsonObject> out;
    // A body that is not a JSON object comes out as an empty object, so the count still equals the
    // number of requests.
    for (const auto& r : backend.requestsTo(method, path)) out.append(r.json().toObject());
    return out;
  }

  QJsonArray modifiers;
  FakeBackend backend;
  std::shared_ptr<FixedClock> clock;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<Navigator> nav;
};

}  // namespace tallimor::test
