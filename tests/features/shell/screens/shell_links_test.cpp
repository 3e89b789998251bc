// The shell's ways into restricted screens from the task list and the Today
// page ask the same permission keys as the More page.
#include "features/shell/screens/shell_links.h"

#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "support/app_test.h"
#include "support/fake_backend.h"
#include "support/task_runner.h"

#include <QTest>

namespace tallimor {
namespace {

using test::ScriptedResponse;

// Every test gets its own backend, provider container and shown navigator. The root page is a
// blank widget, so a count of 1 on the navigator means that no screen was pushed.
class ShellLinksTest : public test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
    backend.on("POST", "/api/settings", ScriptedResponse::json(QJsonObject{}));
    ref = std::make_unique<ProviderContainer>();
    nav = std::make_unique<Navigator>();
    nav->resize(900, 700);
    nav->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(nav.get()));
    nav->setRoot([](Navigator&) { return new QWidget; });
  }
  // The navigator goes before the container, because the links under test open its pages with a
  // reference to that container.
  void TearDown() override {
    nav.reset();
    ref.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }
  // Switches each key off for the Cashier role, then makes that role the active one. Only the role
  // change is checked here: std::nullopt means it reported no error.
  void refuse(const QStringList& keys) {
    auto& permissions = ref->read(permissionsProvider);
    for (const QString& key : keys) test::runTask(permissions.setRoleFeature(QStringLiteral("Cashier"), key, false));
    ASSERT_EQ(test::runTask(permissions.setActiveRole(QStringLiteral("Cashier"))), std::nullopt);
  }
  bool refusalShown() {
    const auto* snack = SnackBar::current(nav.get());
    return snack && snack->text() == kPermissionRefusedMessage;
  }

  test::FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
  std::unique_ptr<Navigator> nav;
};

TEST_F(ShellLinksTest, TasksAndTodayLinksOpenNothingWithoutTheirKey) {
  refuse({QStringLiteral("inventory"), QStringLiteral("reports"), QStringLiteral("credit_settlement"),
          QStringLiteral("expenses")});
  const TaskTargets targets = shellTaskTargets(*ref, nav.get());
  const QDate day(2026, 3, 1);
  for (const char* action : {"stock", "expiry", "tax", "credit", "closing", "expenses"}) {
    // Clears the message of the round before, so each action has to show its own refusal.
    SnackBar::hideCurrent(nav.get());
    EXPECT_FALSE(targets(QString::fromLatin1(action), day)) << action;
    EXPECT_TRUE(refusalShown()) << action;
  }
  // A task whose screen needs no key still opens.
  EXPECT_TRUE(targets(QStringLiteral("orders"), day));

  const TodayLinks links = shellTodayLinks(*ref);
  SnackBar::hideCurrent(nav.get());
  links.openCreditBook(*nav);
  EXPECT_TRUE(refusalShown());
  SnackBar::hideCurrent(nav.get());
  links.openExpenses(*nav, day);
  EXPECT_TRUE(refusalShown());
  // The count also covers the "orders" call above: it returned true without adding a page to this
  // navigator.
  EXPECT_EQ(nav->count(), 1);
}

// Nothing is refused here, so the role and keys are the ones a fresh container starts with. They
// must let "stock" through with no snack bar.
TEST_F(ShellLinksTest, AGrantedKeyOpens) {
  const TaskTargets targets = shellTaskTargets(*ref, nav.get());
  EXPECT_TRUE(targets(QStringLiteral("stock"), QDate(2026, 3, 1)));
  EXPECT_FALSE(SnackBar::current(nav.get()));
}

}  // namespace
}  // namespace tallimor
