/*
 * Gives staff screen tests a fixed date, a database wired to its services and a resolver scripted
 * to fail. A test typically builds a member, stores it locally, drives the window by button text,
 * then reads labels or a queue kept in the preferences. The clock is shared by the whole process,
 * so SetUp and TearDown must run as a pair.
 */
#pragma once

#include "core/database/database_helper.h"
#include "core/platform/clock.h"
#include "core/platform/notification_service.h"
#include "features/auth/screens/auth_screen_fixture.h"
#include "features/staff/models/staff.h"
#include "support/scripted_host_resolver.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>

namespace tallimor::test {

// A window on 14 March 2024 (a Thursday), local staff rows and a back end on loopback.
class StaffScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    DatabaseHelper::instance().provide(PreferencesStore::instance(), NotificationService::instance());
    Clock::setInstance(std::make_shared<FixedClock>(QDateTime(QDate(2024, 3, 14), QTime(10, 0))));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    // The synchroniser a save wakes must not start connection checks behind the test's back.
    resolver = std::make_shared<ScriptedHostResolver>();
    resolver->fail(60000);
    ref->overrideWithValue<HostResolver>(hostResolverProvider, resolver);
  }
  void TearDown() override {
    // Without a fresh clock here, later tests in the same process would still read 10:00 on 14
    // March 2024.
    Clock::setInstance(std::make_shared<Clock>());
    ScreenTest::TearDown();
  }
  static Staff member(qint64 id, const QString& name, double salary = 15000, double shift = 8) {
    Staff s;
    s.id = QString::number(id);
    s.name = name;
    s.phone = QStringLiteral("98450%1").arg(id);
    s.role = QStringLiteral("Chef");
    s.salaryAmount = salary;
    s.shiftHours = shift;
    return s;
  }
  static Staff stored(const Staff& s) {
    runTask(DatabaseHelper::instance().insertStaff(s.toMap()));
    return s;
  }
  // The first button under `root` with this text (or containing it).
  static QAbstractButton* button(QWidget* root, const QString& text) {
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
      if (b->isVisible() && (b->text() == text || b->text().contains(text))) return b;
    return nullptr;
  }
  static void click(QWidget* root, const QString& text) {
    QAbstractButton* b = button(root, text);
    // ASSERT_NE leaves this helper but not the calling test, which carries on after the failure is
    // recorded.
    ASSERT_NE(b, nullptr) << text.toStdString();
    b->click();
    QApplication::processEvents();
  }
  static QString labelText(QWidget* root, const QString& name) {
    auto* l = root->findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
  }
  std::shared_ptr<ScriptedHostResolver> resolver;

  // An absent key or unparsable text gives an empty array.
  QJsonArray queue(const QString& key) {
    return QJsonDocument::fromJson(prefs().getString(key, QStringLiteral("[]")).toUtf8()).array();
  }
};

}  // namespace tallimor::test
