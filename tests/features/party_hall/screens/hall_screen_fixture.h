#pragma once

#include "core/widgets/app_dialog.h"
#include "features/auth/screens/auth_screen_fixture.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <functional>
#include <memory>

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

  // A back end that keeps the records of one list as it takes writes to them,
  // and may stop answering the list once it took one. Shared with its
  // handler, which may still answer a read after the test.
  struct KeptList {
    QJsonArray rows;
    bool taken = false;
    bool listedAfterTheWrite = true;
    bool answerHasId = true;  // a creation's answer names the new id
  };
  // A write and what its list shows after it, when the back end answers
  // the list after the write or not, and names the new id or not.
  template <typename Act>
  struct ListedCase {
    const char* what;
    Act act;
    bool listedAfterTheWrite;
    bool answerHasId;
    QStringList shown;
  };
  // A clean folder and a new start over a back end that holds `rows` and
  // answers as `c` says.
  template <typename Act>
  void startCase(KeptList& kept, const QJsonArray& rows, const ListedCase<Act>& c) {
    kept = KeptList{rows};
    kept.listedAfterTheWrite = c.listedAfterTheWrite;
    kept.answerHasId = c.answerHasId;
    EXPECT_TRUE(prefs().clear());
    newStart();
  }
  // `list` is read with GET, a record made by POST to `create` (stored under
  // `newId`, answered by `answer` given the stored record and whether to name
  // its id), changed (its fields laid over) by PUT and deleted by DELETE to
  // `items` followed by its id.
  std::shared_ptr<KeptList> keepList(const QString& list, const QString& create, const QString& items, qint64 newId,
                                     std::function<QJsonObject(const QJsonObject&, bool)> answer) {
    auto kept = std::make_shared<KeptList>();
    backend.off("GET", list);
    backend.setFallback([=](const RecordedRequest& r) {
      qsizetype at = -1;
      for (qsizetype i = 0; r.path.startsWith(items) && i < kept->rows.size(); ++i)
        if (QString::number(kept->rows.at(i).toObject().value("id").toInteger()) == r.path.mid(items.size())) at = i;
      if (r.method == "GET" && r.path == list) {
        if (kept->taken && !kept->listedAfterTheWrite) return ScriptedResponse::json(500, QJsonObject{{"error", "down"}});
        return ScriptedResponse::json(kept->rows);
      }
      if (r.method == "POST" && r.path == create) {
        QJsonObject stored = r.json().toObject();
        stored.insert("id", newId);
        kept->rows.append(stored);
        kept->taken = true;
        return ScriptedResponse::json(201, answer(stored, kept->answerHasId));
      }
      if (r.method == "PUT" && at >= 0) {
        QJsonObject row = kept->rows.at(at).toObject();
        const QJsonObject sent = r.json().toObject();
        for (auto it = sent.begin(); it != sent.end(); ++it) row.insert(it.key(), it.value());
        kept->rows[at] = row;
        kept->taken = true;
        return ScriptedResponse::json(row);
      }
      if (r.method == "DELETE" && at >= 0) {
        kept->rows.removeAt(at);
        kept->taken = true;
        return ScriptedResponse::json(QJsonObject{{"message", "Deleted successfully"}});
      }
      return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
    });
    return kept;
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
