// The hall service against a back end on loopback: what it sends, how it
// reads failures, and how a booking the back end does not take is kept.
#include "features/party_hall/data/party_hall_service.h"

#include "core/network/not_delivered.h"
#include "core/network/sync_fixture.h"
#include "core/network/write_key.h"
#include "features/party_hall/logic/booking_clash.h"
#include "support/keyed_creations.h"
#include "support/log_capture.h"

#include <functional>
#include <QJsonArray>
#include <QRegularExpression>

namespace tallimor {
namespace {

using test::runTask;
using test::ScriptedResponse;

class KeylessHalls;

class PartyHallServiceTest : public test::SyncTest {
 protected:
  qint64 storedThenEditedHere(KeylessHalls& halls, const QJsonObject& change);
  std::optional<QString> book(const QString& customer = "Meena", const QString& start = "18:30:00",
                              const QString& end = "21:00:00") {
    return runTask(service.bookPartyHall(2, customer, "9876543210", "2025-06-14", start, end, 500,
                                         "Birthday|||JSON|||{}"));
  }
  static QJsonObject body(const QString& customer = "Meena", const QString& start = "18:30:00",
                          const QString& end = "21:00:00") {
    return PartyHallService::bookingBody(2, customer, "9876543210", "2025-06-14", start, end, 500,
                                         "Birthday|||JSON|||{}");
  }
  // The queue as the bookings it will send: each item's key travels as a header.
  QJsonArray queuedBookings() {
    QJsonArray out;
    for (const QJsonValue& v : queue("pending_bookings")) {
      QJsonObject o = v.toObject();
      EXPECT_FALSE(write_key::take(o).isEmpty());
      out.append(o);
    }
    return out;
  }
  PartyHallService service;
};

TEST_F(PartyHallServiceTest, ABookingSendsBothTimeKeysAndTheTokenThatComesFirst) {
  prefs().setString("shop_token", "shop-1");
  prefs().setString("token", "other");
  backend().on("POST", "/api/party-halls/book", ScriptedResponse::json(201, QJsonObject{{"id", 41}}));
  EXPECT_EQ(book(), std::nullopt);
  const auto sent = backend().requestsTo("POST", "/api/party-halls/book").value(0);
  EXPECT_EQ(sent.json().toObject(),
            QJsonObject({{"hall_id", 2}, {"customer_name", "Meena"}, {"customer_phone", "9876543210"},
                         {"booking_date", "2025-06-14"}, {"start_time", "18:30:00"}, {"startTime", "18:30:00"},
                         {"end_time", "21:00:00"}, {"endTime", "21:00:00"}, {"advance_payment", 500},
                         {"notes", "Birthday|||JSON|||{}"}}));
  EXPECT_EQ(sent.header("Authorization"), "Bearer shop-1");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_TRUE(prefs().getString("pending_bookings").value_or("[]") == "[]");

  // An empty first token ends the search: no header at all.
  prefs().setString("shop_token", "");
  EXPECT_EQ(book(), std::nullopt);
  EXPECT_FALSE(backend().requestsTo("POST", "/api/party-halls/book").value(1).headers.contains("authorization"));
}

TEST_F(PartyHallServiceTest, AClashIsRefusedWithTheOtherCustomerAndNothingIsKept) {
  struct Case {
    QJsonObject answer;
    QString expected;
  };
  const QList<Case> cases{
      {{{"error", "Time slot overlaps with an existing booking"}}, "OVERLAP:Unknown"},
      {{{"error", "OVERLAP detected"}, {"conflictingBooking", QJsonObject{{"customer_name", "Asha"}}}},
       "OVERLAP:Asha"},
  };
  for (const auto& c : cases) {
    backend().on("POST", "/api/party-halls/book", ScriptedResponse::json(400, c.answer));
    EXPECT_EQ(book(), c.expected);
  }
  EXPECT_FALSE(prefs().contains("pending_bookings"));
  EXPECT_FALSE(prefs().contains("cache_all_bookings"));
}

// Only an unanswered booking (no answer, 5xx) waits on this device, and it
// says so; a refusal is shown with its reason and nothing is kept.
TEST_F(PartyHallServiceTest, RefusalsAreShownAndOnlyUnansweredBookingsWaitHere) {
  ScriptedResponse notJson = ScriptedResponse::json(502, QJsonObject{});
  notJson.body = "<html>bad gateway</html>";
  struct Case {
    ScriptedResponse answer;
    QString start;
    QString outcome;
  };
  const QList<Case> cases{
      {ScriptedResponse::json(400, QJsonObject{{"error", "Hall is closed"}}), "08:00:00", "Not booked: Hall is closed"},
      {ScriptedResponse::json(401, QJsonObject{{"error", "expired"}}), "08:00:00",
       "Not booked: please sign in again (expired)"},
      {ScriptedResponse::json(500, QJsonObject{{"message", "down"}}), "08:00:00", PartyHallService::kQueuedText},
      {notJson, "09:00:00", PartyHallService::kQueuedText},  // touching the one before is free
      {ScriptedResponse::dropped(), "10:00:00", PartyHallService::kQueuedText},
  };
  test::LogCapture log;
  int queued = 0;
  for (const Case& c : cases) {
    clock->set(clock->now().addSecs(1));
    backend().on("POST", "/api/party-halls/book", c.answer);
    const auto outcome = runTask(service.bookPartyHall(2, "Guest " + c.start, "98", "2025-06-14", c.start,
                                                       QTime::fromString(c.start, "HH:mm:ss").addSecs(3600).toString("HH:mm:ss"),
                                                       0, "x"));
    EXPECT_EQ(outcome, c.outcome) << c.start.toStdString();
    queued += c.outcome == PartyHallService::kQueuedText;
    EXPECT_EQ(queue("pending_bookings").size(), queued);
  }
  const QJsonObject row = queue("cache_all_bookings").last().toObject();
  EXPECT_EQ(row.value("id").toInteger(), -clock->now().toMSecsSinceEpoch());  // a local id
  EXPECT_TRUE(log.contains("Error booking party hall (storing offline): down"));

  // The day's bookings, read while the back end is away, include the local rows;
  // a row of another hall or day does not.
  backend().on("GET", "/api/party-halls/2/availability", ScriptedResponse::dropped());
  EXPECT_EQ(runTask(service.getAvailability(2, "2025-06-14")).size(), 3);
  EXPECT_TRUE(runTask(service.getAvailability(2, "2025-06-15")).isEmpty());
  EXPECT_TRUE(runTask(service.getAvailability(3, "2025-06-14")).isEmpty());
}

// While the back end is away, this device refuses a clash with what it knows,
// including bookings still waiting; a fresh list keeps those waiting ones; a
// waiting booking is cancelled in the queue and nothing goes out.
TEST_F(PartyHallServiceTest, OfflineBookingsAreCheckedKeptAcrossAReadAndCancelledLocally) {
  backend().on("POST", "/api/party-halls/book", ScriptedResponse::dropped());
  const auto offline = [&](const QString& who, const QString& start, const QString& end) {
    return runTask(service.bookPartyHall(2, who, "98", "2025-06-14", start, end, 0, "x"));
  };
  EXPECT_EQ(offline("Asha", "18:00:00", "20:00:00"), PartyHallService::kQueuedText);
  EXPECT_EQ(offline("Ravi", "6:30 PM", "9:00 PM"), "OVERLAP:Asha");

  backend().on("GET", "/api/party-halls/all-bookings",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 7}, {"hall_id", 2}, {"customer_name", "Lata"},
                                                             {"booking_date", "2025-06-13"}, {"start_time", "22:00:00"},
                                                             {"end_time", "01:00:00"}}}));
  const QList<QJsonObject> listed = runTask(service.getAllBookings());
  ASSERT_EQ(listed.size(), 2);
  const QJsonValue localId = listed[1].value("id");
  EXPECT_LT(localId.toDouble(), 0);
  EXPECT_EQ(runTask(service.getAllBookings()).value(1).value("id"), localId);  // the same id on every read
  EXPECT_EQ(offline("Ravi", "19:00:00", "19:30:00"), "OVERLAP:Asha");
  EXPECT_EQ(offline("Ravi", "00:30:00", "02:00:00"), "OVERLAP:Lata");  // the day before ran past midnight

  backend().on("GET", "/api/party-halls/2/availability", ScriptedResponse::json(QJsonArray{}));
  EXPECT_EQ(runTask(service.getAvailability(2, "2025-06-14")).size(), 1);

  backend().clearRequests();
  EXPECT_EQ(runTask(service.cancelBooking(qint64(localId.toDouble()))), std::nullopt);
  EXPECT_TRUE(backend().requestsTo("DELETE", "/api/party-halls/bookings/" + QString::number(qint64(localId.toDouble()))).isEmpty());
  EXPECT_EQ(runTask(service.getAllBookings()).size(), 1);
  // Its try may have reached the back end: it waits, marked, until a look-up
  // finds nothing there, and is never posted again.
  ASSERT_EQ(queue("pending_bookings").size(), 1);
  EXPECT_TRUE(queue("pending_bookings")[0].toObject().value("cancelled").toBool());
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  EXPECT_TRUE(queue("pending_bookings").isEmpty());
  EXPECT_TRUE(backend().requestsTo("POST", "/api/party-halls/book").isEmpty());
  EXPECT_EQ(offline("Ravi", "19:00:00", "19:30:00"), PartyHallService::kQueuedText);
}

// A read that answers after a later one has stored its list is older than the
// stored copy: the offline check and every screen opened without a connection
// would see a booking the back end no longer has. A later read that got no
// list leaves the earlier answer as the newest there is.
TEST_F(PartyHallServiceTest, ALateAnswerOfAnEarlierReadDoesNotReplaceALaterOnesList) {
  const QString path = "/api/party-halls/all-bookings";
  const QJsonObject asha{{"id", 7}, {"hall_id", 2}, {"customer_name", "Asha"}, {"booking_date", "2025-06-14"},
                         {"start_time", "18:00:00"}, {"end_time", "20:00:00"}};
  QJsonObject lata = asha;
  lata.insert("id", 8);
  lata.insert("customer_name", "Lata");
  struct Case {
    const char* name;
    ScriptedResponse laterAnswer;
    QStringList stored;
  };
  const Case cases[] = {
      {"a later list", ScriptedResponse::json(QJsonArray{asha}), {"Asha"}},
      {"a later failure", ScriptedResponse::json(500, QJsonObject{{"error", "down"}}), {"Asha", "Lata"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ScriptedResponse slow = ScriptedResponse::json(QJsonArray{asha, lata});
    slow.delayMs = 1500;
    backend().once("GET", path, slow);
    backend().on("GET", path, c.laterAnswer);
    auto earlier = service.getAllBookings();
    ASSERT_TRUE(test::waitUntil([&] { return backend().requestsTo("GET", path).size() == 1; }));
    runTask(service.getAllBookings());
    EXPECT_EQ(runTask(std::move(earlier)).size(), 2);

    QStringList stored;
    for (const QJsonValue& v : queue("cache_all_bookings")) stored.append(v.toObject().value("customer_name").toString());
    EXPECT_EQ(stored, c.stored);
    backend().on("GET", path, ScriptedResponse::dropped());
    EXPECT_EQ(runTask(service.getAllBookings()).size(), c.stored.size());
  }
}

// At delivery a refusal for good goes on the "Not delivered" list with its
// reason; a lapsed sign-in holds the queue.
TEST_F(PartyHallServiceTest, RefusalsAtDeliveryAreListedAndASignInHolds) {
  backend().on("POST", "/api/party-halls/book", ScriptedResponse::dropped());
  ASSERT_EQ(book("Ravi"), PartyHallService::kQueuedText);
  backend().on("POST", "/api/party-halls/book", ScriptedResponse::json(401, QJsonObject{{"error", "expired"}}));
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  EXPECT_EQ(queue("pending_bookings").size(), 1);
  EXPECT_TRUE(not_delivered::all("hall_bookings").isEmpty());

  backend().on("POST", "/api/party-halls/book", ScriptedResponse::json(400, QJsonObject{{"error", "Hall is closed"}}));
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  EXPECT_TRUE(queue("pending_bookings").isEmpty());
  const QList<NotDelivered> listed = not_delivered::all("hall_bookings");
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].reason, "Hall is closed");
  EXPECT_EQ(listed[0].status, 400);
  QJsonObject listedBody = listed[0].body;
  write_key::take(listedBody);
  EXPECT_EQ(listedBody, body("Ravi"));
  EXPECT_EQ(listed[0].what, "Hall booking for Ravi on 2025-06-14");
}

// Every answer at delivery is read by the shared rules: any 2xx took the
// booking, a sign-in or a passing failure keeps it waiting, a 409 leaves it
// to be looked up on the next pass, any other 4xx goes to "Not delivered".
TEST_F(PartyHallServiceTest, EveryAnswerAtDeliveryIsReadByTheSharedRules) {
  struct Case {
    const char* label;
    ScriptedResponse answer;
    bool waits;
    bool listed;
  };
  ScriptedResponse noContent;
  noContent.status = 204;
  const QList<Case> cases{
      {"200", ScriptedResponse::json(200, QJsonObject{}), false, false},
      {"201", ScriptedResponse::json(201, QJsonObject{{"id", 9}}), false, false},
      {"202", ScriptedResponse::json(202, QJsonObject{}), false, false},
      {"204", noContent, false, false},
      {"401", ScriptedResponse::json(401, QJsonObject{}), true, false},
      {"403", ScriptedResponse::json(403, QJsonObject{}), true, false},
      {"408", ScriptedResponse::json(408, QJsonObject{}), true, false},
      {"409", ScriptedResponse::json(409, QJsonObject{}), true, false},
      {"429", ScriptedResponse::json(429, QJsonObject{}), true, false},
      {"503", ScriptedResponse::json(503, QJsonObject{}), true, false},
      {"no answer", ScriptedResponse::dropped(), true, false},
      {"404", ScriptedResponse::json(404, QJsonObject{{"error", "No such hall"}}), false, true},
      {"422", ScriptedResponse::json(422, QJsonObject{{"error", "Bad"}}), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fresh();
    backend().on("POST", "/api/party-halls/book", ScriptedResponse::dropped());
    ASSERT_EQ(book("Ravi"), PartyHallService::kQueuedText);
    backend().on("POST", "/api/party-halls/book", c.answer);
    runTask(sync().runStep(QStringLiteral("pending_bookings")));
    EXPECT_EQ(queue("pending_bookings").size(), c.waits ? 1 : 0);
    EXPECT_EQ(not_delivered::all("hall_bookings").size(), c.listed ? 1 : 0);
  }
}

TEST_F(PartyHallServiceTest, AQueuedBookingIsDeliveredByTheSynchroniserOnce) {
  backend().on("POST", "/api/party-halls/book", ScriptedResponse::dropped());
  ASSERT_EQ(book("Ravi"), PartyHallService::kQueuedText);
  ASSERT_EQ(book("Lata", "10:00:00", "12:00:00"), PartyHallService::kQueuedText);
  ASSERT_EQ(queue("pending_bookings").size(), 2);

  backend().clearRequests();
  // The back end takes Ravi's and still refuses Lata's.
  backend().once("POST", "/api/party-halls/book", ScriptedResponse::json(201, QJsonObject{{"id", 9}}));
  backend().on("POST", "/api/party-halls/book", ScriptedResponse::json(409, QJsonObject{{"error", "busy"}}));
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  const auto sent = backend().requestsTo("POST", "/api/party-halls/book");
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].json().toObject(), body("Ravi"));
  EXPECT_EQ(queuedBookings(), QJsonArray{body("Lata", "10:00:00", "12:00:00")});

  backend().on("POST", "/api/party-halls/book", ScriptedResponse::json(201, QJsonObject{}));
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  EXPECT_TRUE(queue("pending_bookings").isEmpty());
}

// The back end stored the booking but its answer was lost, at booking and
// again at the first delivery: every try carries the first one's key, so the
// back end keeps one booking; the next booking is a write of its own.
TEST_F(PartyHallServiceTest, ResendsAfterLostAnswersAreOneBookingForTheBackEnd) {
  test::KeyedCreations halls(backend(), "POST", "/api/party-halls/book", 50);
  halls.loseAnswers = 2;
  ASSERT_EQ(book("Ravi"), PartyHallService::kQueuedText);
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  EXPECT_EQ(queue("pending_bookings").size(), 1);
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  EXPECT_TRUE(queue("pending_bookings").isEmpty());
  EXPECT_EQ(halls.created(), 1);
  const auto tries = backend().requestsTo("POST", "/api/party-halls/book");
  ASSERT_EQ(tries.size(), 3);
  const QByteArray key = tries[0].header("Idempotency-Key");
  EXPECT_FALSE(key.isEmpty());
  for (const auto& t : tries) {
    EXPECT_EQ(t.header("Idempotency-Key"), key);
    EXPECT_EQ(t.json().toObject(), body("Ravi"));  // the key is no part of the booking
  }

  EXPECT_EQ(book("Lata", "10:00:00", "12:00:00"), std::nullopt);
  EXPECT_EQ(halls.created(), 2);
  EXPECT_NE(backend().requestsTo("POST", "/api/party-halls/book").last().header("Idempotency-Key"), key);
}

// A back end that ignores Idempotency-Key and refuses a clash, as the clash
// rule has it; while `down` nothing reaches it, and `loseAnswers` bookings
// are stored and then answered by a dropped connection.
class KeylessHalls {
 public:
  explicit KeylessHalls(test::FakeBackend& backend) : backend_(backend) {
    backend.off("POST", "/api/party-halls/book");
    backend.setFallback([this](const test::RecordedRequest& r) { return answer(r); });
  }
  ~KeylessHalls() { backend_.setFallback({}); }
  KeylessHalls(const KeylessHalls&) = delete;
  KeylessHalls& operator=(const KeylessHalls&) = delete;

  bool down = false;
  int loseAnswers = 0;
  int losePutAnswers = 0;        // changes applied whose answers are lost
  bool honoursPutKeys = false;   // a change whose key it saw before changes nothing
  int answerDelayMs = 0;         // a stored booking is answered this late
  std::function<void()> onBook;  // runs as a booking arrives, before it is stored
  QList<QJsonObject> stored;

 private:
  ScriptedResponse answer(const test::RecordedRequest& r) {
    if (down) return ScriptedResponse::dropped();
    if (r.method == "POST" && r.path == "/api/party-halls/book") {
      if (onBook) onBook();
      QJsonObject b = r.json().toObject();
      if (const auto clash = hall_clash::firstClash(QDate::fromString(b["booking_date"].toString(), Qt::ISODate),
                                                    b["start_time"].toString(), b["end_time"].toString(), stored,
                                                    b["hall_id"].toInteger()))
        return ScriptedResponse::json(400, QJsonObject{{"error", "Time slot overlaps with an existing booking"},
                                                       {"conflictingBooking", *clash}});
      b.insert("id", 70 + stored.size());
      stored.append(b);
      if (loseAnswers > 0) {
        --loseAnswers;
        return ScriptedResponse::dropped();
      }
      ScriptedResponse stored201 = ScriptedResponse::json(201, b);
      stored201.delayMs = answerDelayMs;
      return stored201;
    }
    static const QRegularExpression one(QStringLiteral("^/api/party-halls/bookings/(\\d+)$"));
    if (const auto m = one.match(r.path); r.method == "PUT" && m.hasMatch()) {
      for (QJsonObject& b : stored) {
        if (b["id"].toInteger() != m.captured(1).toLongLong()) continue;
        if (honoursPutKeys && putKeys_.seenBefore(r)) return test::SeenKeys::replayed(ScriptedResponse::json(b));
        const QJsonObject change = r.json().toObject();
        for (auto it = change.begin(); it != change.end(); ++it) b.insert(it.key(), it.value());
        if (losePutAnswers > 0) {
          --losePutAnswers;
          return ScriptedResponse::dropped();
        }
        return ScriptedResponse::json(b);
      }
      return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
    }
    if (const auto m = one.match(r.path); r.method == "DELETE" && m.hasMatch()) {
      const qint64 id = m.captured(1).toLongLong();
      if (stored.removeIf([&](const QJsonObject& b) { return b["id"].toInteger() == id; }) == 0)
        return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
      return ScriptedResponse::json(QJsonObject{{"message", "Booking Cleared"}});
    }
    QJsonArray list;
    if (r.method == "GET" && r.path == "/api/party-halls/all-bookings") {
      for (const QJsonObject& b : stored) list.append(b);
      return ScriptedResponse::json(list);
    }
    if (r.method == "GET" && r.path == "/api/party-halls/2/availability") {
      for (const QJsonObject& b : stored)
        if (b["booking_date"].toString() == r.query.queryItemValue("date")) list.append(b);
      return ScriptedResponse::json(list);
    }
    return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
  }

  test::FakeBackend& backend_;
  test::SeenKeys putKeys_;
};

// Ravi's 18:00 booking, stored by `halls` with its answer lost, then edited
// here to `change` while the back end was out of reach: it waits in the
// queue under its local id, which is answered (0 when a step failed).
qint64 PartyHallServiceTest::storedThenEditedHere(KeylessHalls& halls, const QJsonObject& change) {
  halls.loseAnswers = 1;
  EXPECT_EQ(book("Ravi", "18:00:00", "20:00:00"), PartyHallService::kQueuedText);
  halls.down = true;
  const qint64 local = runTask(service.getAllBookings()).value(0).value("id").toInteger();
  EXPECT_LT(local, 0);
  const bool queued = runTask(service.updateBooking(local, change)) == PartyHallService::kQueuedText;
  halls.down = false;
  return local < 0 && queued ? local : 0;
}

// The back end stored a booking whose answer was lost and does not know the
// key: the booking is listed once, and delivery finds it there instead of
// booking it again or taking the back end's clash with itself for a refusal.
// A booking that never reached it is still sent.
TEST_F(PartyHallServiceTest, ABookingAKeylessBackEndStoredIsListedOnceAndNotSentAgain) {
  KeylessHalls halls(backend());
  halls.down = true;
  ASSERT_EQ(book("Lata", "10:00:00", "12:00:00"), PartyHallService::kQueuedText);
  halls.down = false;
  halls.loseAnswers = 1;
  ASSERT_EQ(book("Ravi"), PartyHallService::kQueuedText);
  ASSERT_EQ(halls.stored.size(), 1);

  const QList<QJsonObject> listed = runTask(service.getAllBookings());
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0].value("id").toInt(), 70);
  EXPECT_EQ(listed[1].value("customer_name").toString(), "Lata");
  EXPECT_EQ(runTask(service.getAvailability(2, "2025-06-14")).size(), 2);

  halls.down = true;  // nothing can be looked up: both wait
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  EXPECT_EQ(queue("pending_bookings").size(), 2);

  halls.down = false;
  backend().clearRequests();
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  EXPECT_TRUE(queue("pending_bookings").isEmpty());
  EXPECT_TRUE(not_delivered::all("hall_bookings").isEmpty());
  ASSERT_EQ(halls.stored.size(), 2);
  EXPECT_EQ(halls.stored[1].value("customer_name").toString(), "Lata");
  const auto posts = backend().requestsTo("POST", "/api/party-halls/book");
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0].json().toObject(), body("Lata", "10:00:00", "12:00:00"));
  EXPECT_EQ(runTask(service.getAllBookings()).size(), 2);
}

// Ravi's booking reached the back end as 70 and its answer was lost. Cancelled
// there as 70, or here as the copy waiting to be sent (before anything could
// be looked up), it stays cancelled: no later pass books him again, and 70
// does not stay booked.
TEST_F(PartyHallServiceTest, ABookingCancelledWhileItsLostTryMayHaveArrivedStaysCancelled) {
  for (const bool cancelHere : {false, true}) {
    SCOPED_TRACE(cancelHere ? "cancelled as the waiting copy" : "cancelled as 70");
    fresh();
    KeylessHalls halls(backend());
    halls.loseAnswers = 1;
    ASSERT_EQ(book("Ravi", "18:00:00", "20:00:00"), PartyHallService::kQueuedText);
    ASSERT_EQ(halls.stored.size(), 1);
    halls.down = cancelHere;
    const QList<QJsonObject> listed = runTask(service.getAllBookings());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].value("id").toInteger() < 0, cancelHere);
    if (!cancelHere) EXPECT_EQ(listed[0].value("id").toInteger(), 70);
    EXPECT_EQ(runTask(service.cancelBooking(listed[0].value("id").toInteger())), std::nullopt);
    halls.down = false;
    EXPECT_TRUE(runTask(service.getAllBookings()).isEmpty());

    runTask(sync().runStep(QStringLiteral("pending_bookings")));
    runTask(sync().runStep(QStringLiteral("pending_bookings")));
    EXPECT_TRUE(halls.stored.isEmpty());
    EXPECT_TRUE(queue("pending_bookings").isEmpty());
    EXPECT_EQ(backend().requestsTo("POST", "/api/party-halls/book").size(), 1);
    EXPECT_EQ(backend().requestsTo("DELETE", "/api/party-halls/bookings/70").size(), 1);
    EXPECT_TRUE(runTask(service.getAllBookings()).isEmpty());
  }
}

// Ravi's booking waits on this device and is edited twice there (new times,
// then new notes). Whether his first try never arrived, arrived with its
// answer lost, or the second edit came while the synchroniser's post
// travelled, the back end ends with one booking as last edited, and nothing
// is ever sent under the local id. Edited as the back end lists it (70) while
// its lost try still waits, the try is that booking: it is not sent again in
// its old form.
TEST_F(PartyHallServiceTest, AQueuedBookingEditedArrivesOnceAsLastEdited) {
  enum class When { NeverArrived, AnswerLost, SecondEditInFlight, EditedAsListed };
  const QJsonObject first{{"customer_name", "Ravi"},   {"customer_phone", "9876543210"}, {"notes", "Engagement"},
                          {"advance_payment", 800},    {"booking_date", "2025-06-14"},   {"start_time", "19:00:00"},
                          {"end_time", "21:00:00"}};
  QJsonObject second = first;
  second.insert("notes", "Anniversary");
  second.insert("start_time", "19:30:00");
  second.insert("end_time", "22:00:00");
  struct Case {
    const char* name;
    When when;
    int posts;  // after the booking's own try
    int puts;   // changes the back end needs once it holds an earlier form
  };
  const Case cases[] = {
      {"never arrived", When::NeverArrived, 1, 0},
      {"answer lost", When::AnswerLost, 0, 1},
      {"second edit while the post travels", When::SecondEditInFlight, 1, 1},
      {"answer lost, edited as the back end lists it", When::EditedAsListed, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    KeylessHalls halls(backend());
    const bool arrived = c.when == When::AnswerLost || c.when == When::EditedAsListed;
    halls.down = !arrived;
    halls.loseAnswers = arrived ? 1 : 0;
    ASSERT_EQ(book("Ravi", "18:00:00", "20:00:00"), PartyHallService::kQueuedText);
    ASSERT_EQ(halls.stored.size(), arrived ? 1 : 0);
    halls.down = c.when != When::EditedAsListed;
    backend().clearRequests();
    const QList<QJsonObject> waiting = runTask(service.getAllBookings());
    ASSERT_EQ(waiting.size(), 1);
    const qint64 local = waiting[0].value("id").toInteger();
    ASSERT_EQ(local < 0, c.when != When::EditedAsListed);
    const std::optional<QString> kept =
        c.when == When::EditedAsListed ? std::nullopt : std::optional(PartyHallService::kQueuedText);

    EXPECT_EQ(runTask(service.updateBooking(local, first)), kept);
    if (c.when == When::SecondEditInFlight) {
      std::optional<decltype(service.updateBooking(local, second))> edit;
      halls.onBook = [&] {
        if (!edit) edit.emplace(service.updateBooking(local, second));
      };
      halls.down = false;
      runTask(sync().runStep(QStringLiteral("pending_bookings")));
      ASSERT_TRUE(edit);
      EXPECT_EQ(runTask(std::move(*edit)), PartyHallService::kQueuedText);
      halls.onBook = nullptr;
    } else {
      EXPECT_EQ(runTask(service.updateBooking(local, second)), kept);
    }
    // Shown here as last edited, under the same id.
    const QList<QJsonObject> shown = runTask(service.getAllBookings());
    ASSERT_EQ(shown.size(), 1);
    if (c.when != When::SecondEditInFlight) {
      EXPECT_EQ(shown[0].value("id").toInteger(), local);
      EXPECT_EQ(shown[0].value("start_time").toString(), "19:30:00");
    }

    halls.down = false;
    runTask(sync().runStep(QStringLiteral("pending_bookings")));
    runTask(sync().runStep(QStringLiteral("pending_bookings")));
    ASSERT_EQ(halls.stored.size(), 1);
    for (auto it = second.begin(); it != second.end(); ++it)
      EXPECT_EQ(halls.stored[0].value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(queue("pending_bookings").isEmpty());
    EXPECT_TRUE(not_delivered::all("hall_bookings").isEmpty());
    EXPECT_EQ(backend().requestsTo("POST", "/api/party-halls/book").size(), c.posts);
    EXPECT_EQ(backend().requestsTo("PUT", "/api/party-halls/bookings/70").size(), c.puts);
    for (const test::RecordedRequest& r : backend().requests())
      EXPECT_FALSE(r.path.contains("/bookings/-")) << r.method.toStdString() << " " << r.path.toStdString();
    if (c.when == When::NeverArrived)
      EXPECT_EQ(backend().requestsTo("POST", "/api/party-halls/book")[0].json().toObject().value("notes"), "Anniversary");
    const QList<QJsonObject> after = runTask(service.getAllBookings());
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].value("id").toInteger(), 70);
  }
}

// The edit of a waiting booking found on the back end (its answer lost) is
// refused there: it leaves the queue for the "Not delivered" list with the
// back end's words, and sent again from there it reaches the booking found.
TEST_F(PartyHallServiceTest, ARefusedEditOfAFoundBookingIsListedAndSentAgainFromTheList) {
  KeylessHalls halls(backend());
  QJsonObject change = body("Ravi", "19:00:00", "21:00:00");
  change.insert("notes", "Engagement");
  ASSERT_NE(storedThenEditedHere(halls, change), 0);
  backend().on("PUT", "/api/party-halls/bookings/70", ScriptedResponse::json(422, QJsonObject{{"error", "Booking is locked"}}));
  runTask(sync().runStep(QStringLiteral("pending_bookings")));

  EXPECT_TRUE(queue("pending_bookings").isEmpty());
  const QList<NotDelivered> listed = not_delivered::all("hall_bookings");
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].reason, "Booking is locked");
  EXPECT_EQ(listed[0].what, "Change of the hall booking for Ravi on 2025-06-14");
  EXPECT_EQ(halls.stored.value(0).value("start_time").toString(), "18:00:00");

  backend().off("PUT", "/api/party-halls/bookings/70");
  ASSERT_TRUE(not_delivered::sendAgainInto(PartyHallService::kPendingBookingsKey, "hall_bookings", listed[0].key,
                                           listed[0].body));
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  EXPECT_TRUE(queue("pending_bookings").isEmpty());
  EXPECT_TRUE(not_delivered::all("hall_bookings").isEmpty());
  ASSERT_EQ(halls.stored.size(), 1);
  EXPECT_EQ(halls.stored[0].value("start_time").toString(), "19:00:00");
  EXPECT_EQ(halls.stored[0].value("notes").toString(), "Engagement");
  EXPECT_EQ(backend().requestsTo("POST", "/api/party-halls/book").size(), 1);
}

// Ravi's booking reached the back end with its answer lost and was edited
// here; the pass that finds it puts the edit there, and that answer is lost
// too. Another till takes a larger advance before the next pass. Sent again
// as it was, the change carries its first try's key, so a back end that
// honours keys does not put it over the other till's advance; edited again
// meanwhile, it is a new change under a key of its own, and the back end
// takes it.
TEST_F(PartyHallServiceTest, AnEditOfAFoundBookingSentAgainAfterALostAnswerIsTheSameChange) {
  const struct {
    const char* name;
    const char* editedAgain;  // notes of a second edit made before the next pass, if any
    qint64 advance;           // what the back end holds at the end
    const char* notes;
  } cases[] = {
      {"sent again as it was", nullptr, 1500, "Engagement"},
      {"edited again meanwhile", "Wedding", 500, "Wedding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    KeylessHalls halls(backend());
    QJsonObject change = body("Ravi", "18:00:00", "20:00:00");
    change.insert("notes", "Engagement");
    const qint64 local = storedThenEditedHere(halls, change);
    ASSERT_NE(local, 0);
    halls.honoursPutKeys = true;
    // Every answer of the pass is lost, a resend of the connection's own included.
    halls.losePutAnswers = 100;
    runTask(sync().runStep(QStringLiteral("pending_bookings")));
    ASSERT_EQ(halls.stored.value(0).value("notes").toString(), "Engagement");
    ASSERT_EQ(queue("pending_bookings").size(), 1) << "its answer was lost: it waits";
    halls.losePutAnswers = 0;

    halls.stored[0].insert("advance_payment", 1500);  // the other till's
    if (c.editedAgain) {
      // The list shown is the one read before the pass: the booking still waits there.
      change.insert("notes", c.editedAgain);
      ASSERT_EQ(runTask(service.updateBooking(local, change)), PartyHallService::kQueuedText);
    }
    runTask(sync().runStep(QStringLiteral("pending_bookings")));
    EXPECT_TRUE(queue("pending_bookings").isEmpty());
    const auto puts = backend().requestsTo("PUT", "/api/party-halls/bookings/70");
    ASSERT_GE(puts.size(), 2);
    EXPECT_FALSE(puts.first().header("Idempotency-Key").isEmpty());
    // Every try of one change under one key; a later change under its own.
    EXPECT_EQ(puts.last().header("Idempotency-Key") == puts.first().header("Idempotency-Key"), !c.editedAgain);
    EXPECT_EQ(halls.stored.value(0).value("advance_payment").toInteger(), c.advance);
    EXPECT_EQ(halls.stored.value(0).value("notes").toString(), c.notes);
    EXPECT_EQ(backend().requestsTo("POST", "/api/party-halls/book").size(), 1);
  }
}

// Ravi's booking, made without a connection, is cancelled here while the
// synchroniser's try is on its way; the back end stores it as 70 and answers
// after the cancel. It does not stay booked there, nor come back here.
TEST_F(PartyHallServiceTest, ABookingCancelledWhileItsTryTravelsDoesNotStayBooked) {
  KeylessHalls halls(backend());
  halls.down = true;
  ASSERT_EQ(book("Ravi", "18:00:00", "20:00:00"), PartyHallService::kQueuedText);
  const QList<QJsonObject> waiting = runTask(service.getAllBookings());
  ASSERT_EQ(waiting.size(), 1);
  const qint64 local = waiting[0].value("id").toInteger();
  ASSERT_LT(local, 0);
  halls.down = false;
  backend().clearRequests();
  std::optional<decltype(service.cancelBooking(local))> cancel;
  halls.onBook = [&] {
    if (!cancel) cancel.emplace(service.cancelBooking(local));
  };
  halls.answerDelayMs = 300;
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  ASSERT_TRUE(cancel);
  EXPECT_EQ(runTask(std::move(*cancel)), std::nullopt);
  halls.onBook = nullptr;
  runTask(sync().runStep(QStringLiteral("pending_bookings")));
  runTask(sync().runStep(QStringLiteral("pending_bookings")));

  EXPECT_TRUE(halls.stored.isEmpty());
  EXPECT_EQ(backend().requestsTo("POST", "/api/party-halls/book").size(), 1);
  EXPECT_EQ(backend().requestsTo("DELETE", "/api/party-halls/bookings/70").size(), 1);
  EXPECT_TRUE(queue("pending_bookings").isEmpty());
  EXPECT_TRUE(runTask(service.getAllBookings()).isEmpty());
}

TEST_F(PartyHallServiceTest, HallAndBookingWritesReportTheBackEndsWords) {
  ScriptedResponse notJson = ScriptedResponse::json(500, QJsonObject{});
  notJson.body = "oops";
  backend().on("POST", "/api/party-halls", ScriptedResponse::json(200, QJsonObject{{"id", 1}}));
  EXPECT_EQ(runTask(service.createPartyHall("Main", 50, 1000, {})), std::nullopt);  // any 2xx took it
  backend().on("POST", "/api/party-halls", ScriptedResponse::json(400, QJsonObject{{"error", "Name taken"}}));
  EXPECT_EQ(runTask(service.createPartyHall("Main", 50, 1000, {})), "Name taken");
  backend().on("POST", "/api/party-halls", ScriptedResponse::json(201, QJsonObject{{"id", 1}}));
  EXPECT_EQ(runTask(service.createPartyHall("Main", 50, 1000, QJsonObject{{"freeTimeMins", 30}})), std::nullopt);
  EXPECT_EQ(backend().requestsTo("POST", "/api/party-halls").last().json().toObject(),
            QJsonObject({{"name", "Main"}, {"capacity", 50}, {"price_per_hour", 1000},
                         {"settings", QJsonObject{{"freeTimeMins", 30}}}}));

  backend().on("GET", "/api/party-halls",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 3}, {"name", "Main"}, {"capacity", 50},
                                                             {"price_per_hour", 1000}, {"settings", QJsonObject{}}}}));
  backend().on("PUT", "/api/party-halls/3", notJson);
  const auto decoding = runTask(service.updatePartyHall(3, QJsonObject{{"capacity", 60}}));
  ASSERT_TRUE(decoding);
  EXPECT_NE(*decoding, "Failed to update party hall");
  backend().on("PUT", "/api/party-halls/3", ScriptedResponse::json(201, QJsonObject{}));
  EXPECT_EQ(runTask(service.updatePartyHall(3, QJsonObject{{"capacity", 60}})), std::nullopt);
  EXPECT_EQ(backend().requestsTo("PUT", "/api/party-halls/3").last().json().toObject(),
            QJsonObject({{"name", "Main"}, {"capacity", 60}, {"price_per_hour", 1000}, {"settings", QJsonObject{}}}));
  backend().on("DELETE", "/api/party-halls/3", ScriptedResponse::json(200, QJsonObject{}));
  EXPECT_EQ(runTask(service.deletePartyHall(3)), std::nullopt);

  backend().on("DELETE", "/api/party-halls/bookings/9", ScriptedResponse::json(404, QJsonObject{{"error", "gone"}}));
  EXPECT_EQ(runTask(service.cancelBooking(9)), R"(Failed to cancel booking: {"error":"gone"})");
  backend().on("GET", "/api/party-halls/all-bookings",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 9}, {"hall_id", 3}, {"customer_name", "Ravi"},
                                                             {"notes", "old"}}}));
  backend().on("PUT", "/api/party-halls/bookings/9", notJson);
  EXPECT_EQ(runTask(service.updateBooking(9, QJsonObject{{"notes", "x"}})), "Failed to update booking: oops");
  backend().on("PUT", "/api/party-halls/bookings/9", ScriptedResponse::json(201, QJsonObject{}));
  EXPECT_EQ(runTask(service.updateBooking(9, QJsonObject{{"notes", "x"}})), std::nullopt);
  // The stored booking with only the change laid over it.
  EXPECT_EQ(backend().requestsTo("PUT", "/api/party-halls/bookings/9").last().json(),
            QJsonObject({{"customer_name", "Ravi"}, {"notes", "x"}}));

  // No answer at all: the transport's own words.
  backend().on("DELETE", "/api/party-halls/3", ScriptedResponse::dropped());
  const auto lost = runTask(service.deletePartyHall(3));
  ASSERT_TRUE(lost);
  EXPECT_FALSE(lost->isEmpty());
}

TEST_F(PartyHallServiceTest, BookingCountsAreWholeNumbersOrNothing) {
  struct Case {
    ScriptedResponse answer;
    QMap<QString, int> expected;
  };
  const QList<Case> cases{
      {ScriptedResponse::json(QJsonObject{{"2025-06-01", 2}, {"2025-06-14", 5}}), {{"2025-06-01", 2}, {"2025-06-14", 5}}},
      {ScriptedResponse::json(QJsonObject{{"2025-06-01", 2}, {"2025-06-14", "5"}}), {}},
      {ScriptedResponse::json(QJsonObject{{"2025-06-01", 2.5}}), {}},
      {ScriptedResponse::json(QJsonArray{}), {}},
      {ScriptedResponse::json(500, QJsonObject{{"2025-06-01", 2}}), {}},
      {ScriptedResponse::dropped(), {}},
  };
  for (const auto& c : cases) {
    backend().on("GET", "/api/party-halls/4/booking-counts", c.answer);
    EXPECT_EQ(runTask(service.getBookingCounts(4, "2025-06")), c.expected);
  }
  EXPECT_EQ(backend().requestsTo("GET", "/api/party-halls/4/booking-counts").value(0).query.queryItemValue("month"),
            "2025-06");
}

TEST_F(PartyHallServiceTest, AListedBookingsReminderStartsAtItsReadableStart) {
  struct Case {
    QJsonObject booking;
    std::optional<HallReminder> expected;
  };
  const QDate day(2025, 3, 1);
  const QList<Case> cases{
      {{{"id", 5}, {"booking_date", "2025-03-01"}, {"start_time", "6:30 PM"}, {"customer_name", "Asha"},
        {"hall_name", "Rose"}, {"notes", "Wedding |||JSON|||{}"}},
       HallReminder{5, "Asha", "Rose", QDateTime(day, QTime(18, 30)), "Wedding"}},
      {{{"id", "6"}, {"bookingDate", "2025-03-01"}, {"startTime", "18:30:00"}, {"hall_id", 2},
        {"event_name", "Party"}},
       HallReminder{6, "Guest", "Hall 2", QDateTime(day, QTime(18, 30)), "Party"}},
      {{{"id", 7}, {"booking_date", "2025-03-01"}, {"start_time", "18"}, {"customerName", "Ravi"}},
       HallReminder{7, "Ravi", "Hall A", QDateTime(day, QTime(18, 0)), ""}},
      {{{"id", 8}, {"booking_date", "2025-03-01"}, {"start_time", "12:15 am"}},
       HallReminder{8, "Guest", "Hall A", QDateTime(day, QTime(0, 15)), ""}},
      {{{"id", 9}, {"booking_date", "2025-03-01"}}, std::nullopt},
      {{{"id", 9}, {"booking_date", "2025/03/01"}, {"start_time", "18:00"}}, std::nullopt},
      {{{"id", 9}, {"booking_date", "2025-03-01"}, {"start_time", "evening"}}, std::nullopt},
      {{{"id", 9}, {"booking_date", "2025-03-01"}, {"start_time", "18:00"}, {"notes", 4}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PartyHallService::reminderFor(c.booking), c.expected) << c.booking.value("id").toVariant().toString().toStdString();
  // With the shop's halls known, a booking that names only its hall's id is
  // told by the hall's name; a name the booking carries stays first.
  PartyHall rose;
  rose.id = 2;
  rose.name = "Rose Hall";
  EXPECT_EQ(PartyHallService::reminderFor(cases[1].booking, {rose})->hallName, "Rose Hall");
  EXPECT_EQ(PartyHallService::reminderFor(cases[0].booking, {rose})->hallName, "Rose");

  // At booking time a 24-hour start needs its minute.
  EXPECT_EQ(PartyHallService::readStartTime("18", true), std::nullopt);
  EXPECT_EQ(PartyHallService::readStartTime("7 pm", true), QTime(19, 0));
}

// A store that cannot write (a full disk) keeps the list of halls it held.
// Each read or write of the halls that would replace it says so in the log,
// and its caller sees what the back end answered, as with a store that kept it.
TEST_F(PartyHallServiceTest, HallsTheStoreCannotKeepAreLoggedAndTheBackEndsAnswerStands) {
  const QJsonObject main{{"id", 3}, {"name", "Main"}, {"capacity", 50}, {"price_per_hour", 1000}};
  struct Case {
    const char* what;
    QJsonObject createdAnswer;
    std::function<QCoro::Task<QString>(PartyHallService&)> run;  // what the caller is told
    const char* told;
  };
  const QList<Case> cases{
      {"the list read", {},
       [](PartyHallService& s) -> QCoro::Task<QString> {
         const QList<PartyHall> halls = co_await s.getPartyHalls();
         QStringList names;
         for (const PartyHall& h : halls) names << h.name;
         co_return names.join(',');
       },
       "Main"},
      {"a hall added", QJsonObject{{"id", 4}},
       [](PartyHallService& s) -> QCoro::Task<QString> {
         const std::optional<QString> error = co_await s.createPartyHall("New", 5, 1, {});
         co_return error.value_or(QStringLiteral("taken"));
       },
       "taken"},
      {"a hall added, answered without its id", {},
       [](PartyHallService& s) -> QCoro::Task<QString> {
         const std::optional<QString> error = co_await s.createPartyHall("New", 5, 1, {});
         co_return error.value_or(QStringLiteral("taken"));
       },
       "taken"},
      {"a hall edited", {},
       [](PartyHallService& s) -> QCoro::Task<QString> {
         const QJsonObject changes{{"capacity", 60}};
         const std::optional<QString> error = co_await s.updatePartyHall(3, changes);
         co_return error.value_or(QStringLiteral("taken"));
       },
       "taken"},
  };
  writeBytes(dataPath("blocker"), "a file where a folder should be");
  backend().on("GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{main}));
  backend().on("PUT", "/api/party-halls/3", ScriptedResponse::json(200, QJsonObject{}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PreferencesStore::setInstance(PreferencesStore::open(dataPath("blocker/prefs.json")));
    backend().on("POST", "/api/party-halls", ScriptedResponse::json(201, c.createdAnswer));
    test::LogCapture log;
    EXPECT_EQ(runTask(c.run(service)), c.told);
    EXPECT_EQ(log.count("could not be kept in this device's list of halls"), 1);
    EXPECT_EQ(prefs().getString(PartyHallService::kHallsCacheKey), std::nullopt);
  }
}

// A hall or booking write the back end takes after the shop signed out (or
// another shop signed in) while it travelled is kept in no list here: the
// lists on this device are the next shop's.
TEST_F(PartyHallServiceTest, AWriteTakenAfterTheShopLeftIsKeptInNoList) {
  const QJsonObject hall{{"id", 3}, {"name", "Main"}, {"capacity", 50}, {"price_per_hour", 1000}};
  const QJsonObject booking{{"id", 9}, {"hall_id", 3}, {"customer_name", "Ravi"}, {"booking_date", "2025-06-14"}};
  struct Case {
    const char* what;
    QString method, path;
    QJsonValue answer;
    std::function<QCoro::Task<std::optional<QString>>(PartyHallService&)> write;
  };
  const QList<Case> cases{
      {"a hall added", "POST", "/api/party-halls", QJsonObject{{"id", 4}, {"name", "New"}, {"capacity", 5}, {"price_per_hour", 1}},
       [](PartyHallService& s) { return s.createPartyHall("New", 5, 1, {}); }},
      {"a hall edited", "PUT", "/api/party-halls/3", QJsonObject{},
       [](PartyHallService& s) { return s.updatePartyHall(3, QJsonObject{{"capacity", 60}}); }},
      {"a hall deleted", "DELETE", "/api/party-halls/3", QJsonObject{},
       [](PartyHallService& s) { return s.deletePartyHall(3); }},
      {"a booking made", "POST", "/api/party-halls/book",
       QJsonObject{{"booking", QJsonObject{{"id", 21}, {"hall_id", 3}, {"customer_name", "Meena"}}}},
       [](PartyHallService& s) { return s.bookPartyHall(3, "Meena", "98", "2025-06-15", "10:00:00", "11:00:00", 0, ""); }},
      {"a booking changed", "PUT", "/api/party-halls/bookings/9", QJsonObject{},
       [](PartyHallService& s) { return s.updateBooking(9, QJsonObject{{"customer_name", "Ravi K"}}); }},
      {"a booking cancelled", "DELETE", "/api/party-halls/bookings/9", QJsonObject{},
       [](PartyHallService& s) { return s.cancelBooking(9); }},
  };
  backend().on("GET", "/api/party-halls", ScriptedResponse::json(QJsonArray{hall}));
  backend().on("GET", "/api/party-halls/all-bookings", ScriptedResponse::json(QJsonArray{booking}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prefs().setString("shop_token", "shop-1");
    ASSERT_EQ(runTask(service.getHallsAndBookings()).bookings.size(), 1);
    const auto halls = prefs().getString("cache_party_halls");
    const auto bookings = prefs().getString("cache_all_bookings");
    ASSERT_TRUE(halls && bookings);
    backend().setFallback([this, &c](const test::RecordedRequest& r) {
      if (r.method != c.method || r.path != c.path) return ScriptedResponse::json(404, QJsonObject{});
      prefs().setString("shop_token", "shop-2");  // signed in elsewhere while the write travelled
      return ScriptedResponse::json(c.method == "POST" ? 201 : 200, c.answer);
    });
    runTask(c.write(service));
    EXPECT_EQ(backend().requestsTo(c.method, c.path).size(), 1);
    EXPECT_EQ(prefs().getString("cache_party_halls"), halls);
    EXPECT_EQ(prefs().getString("cache_all_bookings"), bookings);
    backend().clearRequests();
  }
}

}  // namespace
}  // namespace tallimor
