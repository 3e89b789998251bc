#pragma once

#include "core/network/api_types.h"
#include "core/platform/clock.h"
#include "support/app_test.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace tallimor::test {

// A demo session at a fixed moment, so "now" in the answers can be checked.
class DemoTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    clock_ = std::make_shared<FixedClock>(QDateTime(QDate(2024, 5, 10), QTime(9, 30, 15, 250)));
    Clock::setInstance(clock_);
  }

  static QString nowText() { return QStringLiteral("2024-05-10T09:30:15.250"); }
  static QString todayText() { return QStringLiteral("2024-05-10"); }
  void setDemoMode(bool on) { prefs().setBool(QStringLiteral("is_demo_mode"), on); }


 public:
  // The table exactly as the preferences hold it.
  static QJsonArray stored(const QString& table) {
    return QJsonDocument::fromJson(
               PreferencesStore::instance()->getString(QStringLiteral("demo_db_") + table, QString()).toUtf8())
        .array();
  }
  static void storeRaw(const QString& table, const QString& text) {
    PreferencesStore::instance()->setString(QStringLiteral("demo_db_") + table, text);
  }

 protected:
  std::shared_ptr<FixedClock> clock_;
};

// The failure a request ends with, caught inside a coroutine: QCoro's waitFor
// never returns for a task that ends with an exception.
template <typename T>
QCoro::Task<std::optional<ApiException>> failureOf(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (const ApiException& e) {
    co_return e;
  }
  co_return std::nullopt;
}

inline QJsonObject obj(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace tallimor::test
