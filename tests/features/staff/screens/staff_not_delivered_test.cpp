// The staff list's "Not delivered" panel, clicked: letting an addition go
// takes the password it kept for its sending with it; sending a change again
// puts it back in its queue with the password it still needs.
#include "core/network/not_delivered.h"
#include "core/widgets/not_delivered_panel.h"
#include "features/staff/providers/offline_staff.h"
#include "features/staff/providers/staff_provider.h"
#include "features/staff/screens/staff_management_screen.h"
#include "staff_screen_fixture.h"

#include <QListView>
#include <QPushButton>
#include <QTest>

namespace tallimor {
namespace {

using test::ScriptedResponse;

class StaffNotDeliveredTest : public test::StaffScreenTest {
 protected:
  // A refusal for good of `body`, listed as the staff steps list one.
  static NotDelivered refused(const QString& key, const QString& what, const QJsonObject& body) {
    NotDelivered e;
    e.queue = QStringLiteral("staff");
    e.key = key;
    e.what = what;
    e.reason = QStringLiteral("Phone already taken");
    e.status = 422;
    e.body = body;
    return e;
  }
  // The password kept for `body`'s sending, or "none".
  static QString passwordKept(const QJsonObject& body) {
    const auto with = offline_staff::withPassword(body);
    return with ? with->value("password").toString("none") : QStringLiteral("unreadable");
  }
};

TEST_F(StaffNotDeliveredTest, LetGoTakesTheKeptPasswordAwayAndSendAgainKeepsIt) {
  backend.on("GET", "/api/staff", ScriptedResponse::json(QJsonArray{}));
  backend.on("PUT", "/api/staff/7", ScriptedResponse::json(503, QJsonObject{}));
  QJsonObject ravi{{"name", "Ravi"}, {"phone", "98450"}, {"password", "ravi-pw"}, {offline_staff::kLocalIdKey, -5}};
  QJsonObject asha{{"name", "Asha"}, {"password", "asha-pw"}};
  ASSERT_TRUE(offline_staff::setPasswordAside(ravi));
  ASSERT_TRUE(offline_staff::setPasswordAside(asha));
  ASSERT_TRUE(not_delivered::add(refused("new:-5", "New staff member Ravi", ravi)));
  ASSERT_TRUE(not_delivered::add(refused("update:7", "Change of Asha", QJsonObject{{"id", 7}, {"data", asha}})));

  nav->push([this](Navigator& n) -> QWidget* { return new StaffManagementScreen(*ref, n); });
  auto* s = top<StaffManagementScreen>();
  ASSERT_TRUE(s);
  auto* panel = s->findChild<NotDeliveredPanel*>("NotDeliveredPanel");
  ASSERT_TRUE(panel);
  ASSERT_EQ(panel->list()->model()->rowCount(), 2);
  ASSERT_TRUE(panel->list()->model()->index(0, 0).data().toString().startsWith("New staff member Ravi"));

  QTest::mouseClick(panel->letGoButton(), Qt::LeftButton);
  ASSERT_EQ(panel->list()->model()->rowCount(), 1);
  EXPECT_EQ(passwordKept(ravi), "none") << "a let-go addition left its password in the secret store";
  EXPECT_TRUE(queue("pending_staff").isEmpty());

  QTest::mouseClick(panel->sendAgainButton(), Qt::LeftButton);
  EXPECT_EQ(panel->list()->model()->rowCount(), 0);
  EXPECT_TRUE(not_delivered::all().isEmpty());
  EXPECT_EQ(passwordKept(asha), "asha-pw");
  ASSERT_TRUE(test::waitUntil([&] { return !queue("pending_staff_updates").isEmpty(); }));
  EXPECT_EQ(queue("pending_staff_updates").first().toObject().value("data").toObject(), asha);
}

}  // namespace
}  // namespace tallimor
