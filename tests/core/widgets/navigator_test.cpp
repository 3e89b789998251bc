/*
 * Puts small QLabel screens on a Navigator and checks which screen is on top, how many are left
 * and what a caller waiting on a pushed screen receives. The builders give each label an object
 * name, and the tests read that name back through top(). A waiting push runs as a coroutine that
 * writes into an optional owned by the test, so an empty optional means still waiting. The route
 * tests get their builders by name from the routes registry and show them on the same kind of
 * stack.
 */
#include "core/widgets/navigator.h"
#include "core/state/provider_container.h"
#include "core/widgets/routes.h"

#include "support/task_runner.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <optional>

namespace tallimor {
namespace {

// The builder captures only the pointer, so the text must outlive the builder; the callers here
// pass string literals, which last for the whole program.
ScreenBuilder labelled(const char* name) {
  return [name](Navigator&) -> QWidget* {
    auto* l = new QLabel(QString::fromLatin1(name));
    l->setObjectName(QString::fromLatin1(name));
    return l;
  };
}

// Starts pushForResult and keeps what it completes with.
QCoro::Task<void> collect(Navigator& nav, ScreenBuilder b, std::optional<QVariant>& out) {
  // The coroutine holds references to nav and out, so out has to live until the result has
  // arrived. It is assigned once the wait ends, even when the value is an invalid QVariant.
  out = co_await nav.pushForResult(std::move(b));
}

TEST(Navigator, PushForResultCompletesWithThePoppedValue) {
  Navigator nav;
  nav.setRoot(labelled("home"));
  std::optional<QVariant> result;
  auto task = collect(nav, labelled("scanner"), result);
  EXPECT_EQ(nav.top()->objectName(), QStringLiteral("scanner"));
  EXPECT_FALSE(result.has_value());
  nav.pop(QStringLiteral("4006381333931"));
  ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
  EXPECT_EQ(result->toString(), QStringLiteral("4006381333931"));
  EXPECT_EQ(nav.top()->objectName(), QStringLiteral("home"));
}

TEST(Navigator, ScreenClosedAnyOtherWayCompletesEmpty) {
  struct Case { const char* what; std::function<void(Navigator&)> close; };
  const Case cases[] = {
      {"plain pop", [](Navigator& n) { n.pop(); }},
      {"replaced", [](Navigator& n) { n.replace(labelled("other")); }},
      {"stack reset", [](Navigator& n) { n.setRoot(labelled("signin")); }},
  };
  for (const Case& c : cases) {
    Navigator nav;
    nav.setRoot(labelled("home"));
    std::optional<QVariant> result;
    auto task = collect(nav, labelled("scanner"), result);
    c.close(nav);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); })) << c.what;
    EXPECT_FALSE(result->isValid()) << c.what;
  }
  // This case destroys the navigator itself while a screen is open. The optional sits outside the
  // block because the completion may be written after both the navigator and the task are gone.
  std::optional<QVariant> result;
  {
    Navigator nav;
    nav.setRoot(labelled("home"));
    auto task = collect(nav, labelled("scanner"), result);
  }
  ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
  EXPECT_FALSE(result->isValid());
}

TEST(Navigator, ReplaceLeavesNoWayBack) {
  Navigator nav;
  nav.setRoot(labelled("splash"));
  nav.replace(labelled("home"));
  EXPECT_EQ(nav.count(), 1);
  EXPECT_FALSE(nav.canPop());
  // The stack goes from home to home, settings, and the replace turns it into home, profile. The
  // count stays 2, and one pop leads to home and not to settings.
  nav.push(labelled("settings"));
  nav.replace(labelled("profile"));
  EXPECT_EQ(nav.count(), 2);
  nav.pop();
  EXPECT_EQ(nav.top()->objectName(), QStringLiteral("home"));
}

}  // namespace
}  // namespace tallimor

namespace tallimor {
namespace {

// A feature opens another's screen by name: the screen the root defined, with
// the arguments given; a name nobody defined is an error card, not a crash.
TEST(Routes, ANamedScreenIsTheOneDefinedAndAnUndefinedNameIsAnErrorCard) {
  ProviderContainer ref;
  routes::define(QStringLiteral("test.titled"), [](ProviderContainer&, const routes::RouteArgs& args) -> ScreenBuilder {
    // The title and the flag are copied into the builder because args is a reference that need not
    // live until the screen is built.
    return [title = args.title, first = args.isFirstRun](Navigator&) -> QWidget* {
      auto* l = new QLabel(title + (first ? QStringLiteral(" (first run)") : QString()));
      l->setObjectName(QStringLiteral("titled"));
      return l;
    };
  });
  Navigator nav;
  nav.setRoot(routes::named(ref, QStringLiteral("test.titled"), {QStringLiteral("Terms"), {}, true}));
  auto* shown = qobject_cast<QLabel*>(nav.top());
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->objectName(), QStringLiteral("titled"));
  EXPECT_EQ(shown->text(), QStringLiteral("Terms (first run)"));

  nav.push(routes::named(ref, QStringLiteral("test.nobody")));
  ASSERT_EQ(nav.count(), 2);
  // The plain card names the route; the program's error view (when a test
  // before installed it) says only that the view could not be shown.
  QStringList shownTexts;
  // findChildren looks only below a widget, so a top screen that is itself a label has to be read
  // separately.
  if (auto* l = qobject_cast<QLabel*>(nav.top())) shownTexts << l->text();
  for (auto* l : nav.top()->findChildren<QLabel*>()) shownTexts << l->text();
  const QString said = shownTexts.join(QLatin1Char('|'));
  EXPECT_TRUE(said.contains(QStringLiteral("test.nobody")) || said.contains(QStringLiteral("Unable to display view")))
      << said.toStdString();
}

}  // namespace
}  // namespace tallimor
