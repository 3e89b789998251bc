#pragma once

#include "core/widgets/app_dialog.h"
#include "features/auth/screens/auth_screen_fixture.h"

#include <QAbstractButton>
#include <QJsonArray>

namespace tallimor::test {

// A window with a navigator over a fake back end that knows one decorated
// hall ("Rose Hall", id 2) and, on 14 June 2025, Asha's booking 18:00-20:00.
class HallScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    backend.on("GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{hallJson()}));
    backend.on("GET", "/api/party-halls/2/availability", ScriptedResponse::json(QJsonArray{ashaBooking()}));
    backend.on("GET", "/api/party-halls/2/booking-counts", ScriptedResponse::json(QJsonObject{}));
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
  }
  static QJsonObject hallJson() {
    return {{"id", 2},
            {"name", "Rose Hall"},
            {"capacity", 120},
            {"price_per_hour", 1000},
            {"image_url", ""},
            {"settings",
             QJsonObject{{"freeTimeMins", 60},
                         {"balloonsPrice", 300},
                         {"hangingPhotosPrice", 50},
                         {"foilLetterPrice", 10},
                         {"customDecorations",
                          QJsonArray{QJsonObject{{"name", "Stage Arch"}, {"price", 1000}, {"tax", 18},
                                                 {"isPercentage", true}, {"isInclusive", false}}}}}}};
  }
  static PartyHall hall() { return *PartyHall::fromJson(hallJson()); }
  static QJsonObject ashaBooking() {
    return {{"id", 11}, {"hall_id", 2}, {"customer_name", "Asha"}, {"booking_date", "2025-06-14"},
            {"start_time", "18:00:00"}, {"end_time", "20:00:00"}, {"advance_payment", 0}};
  }

  // A new start over the same folder: a new container, the preferences read
  // again from the disk, no screen open, no request recorded.
  void newStart() {
    nav->setRoot([](Navigator&) -> QWidget* { return new QWidget; });
    ref.reset();
    PreferencesStore::setInstance(nullptr);
    ref = std::make_unique<ProviderContainer>();
    backend.clearRequests();
  }

  // The open dialog of that name, once it shows.
  template <typename T = AppDialog>
  T* waitForDialog(const QString& name, int ms = 3000) {
    T* found = nullptr;
    waitUntil(
        [&] {
          for (T* d : nav->findChildren<T*>(name))
            if (d->isVisible()) found = d;
          return found != nullptr;
        },
        ms);
    return found;
  }
  static void press(QWidget* within, const QString& text) {
    for (auto* b : within->findChildren<QAbstractButton*>())
      if (b->text() == text && b->isVisible()) {
        b->click();
        return;
      }
    ADD_FAILURE() << "no button " << text.toStdString();
  }
};

}  // namespace tallimor::test
