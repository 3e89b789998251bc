// Changes of the shop's people and money outside bills, made on this till:
// each reaches the back end once and in order, or waits on the "Not
// delivered" list with the back end's words, what it did here undone.
#include "core/database/database_helper.h"
#include "core/network/api_client.h"
#include "core/network/not_delivered.h"
#include "core/platform/notification_service.h"
#include "core/platform/preferences_store.h"
#include "features/cash/providers/cash_counts_provider.h"
#include "features/reports/providers/raw_materials_provider.h"
#include "features/staff/providers/daily_attendance.h"
#include "features/staff/providers/staff_provider.h"
#include "features/wallet/providers/money_moves.h"
#include "support/keyed_creations.h"
#include "support/log_capture.h"
#include "sync_fixture.h"

#include <QJsonArray>
#include <QSet>
#include <functional>
#include <QRegularExpression>

namespace tallimor {
namespace {

using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;

// The staff routes of a back end that stores every member it is sent: by the
// try's key when `honoursKeys`, else each post as a new member. `loseAnswers`
// posts are stored and answered by a dropped connection.
class StaffBackEnd {
 public:
  StaffBackEnd(test::FakeBackend& backend, bool honoursKeys, qint64 firstId)
      : backend_(backend), honoursKeys_(honoursKeys), nextId_(firstId) {
    backend.setFallback([this](const RecordedRequest& r) { return answer(r); });
  }
  ~StaffBackEnd() { backend_.setFallback({}); }

  int loseAnswers = 0;
  int loseRemovalAnswers = 0;    // removals done and answered by a dropped connection
  bool dropLists = false;
  int listDelayMs = 0;
  std::function<void()> onList;  // runs as a list read arrives, before it is answered
  bool down = false;             // posts are dropped unread
  int answerDelayMs = 0;         // a stored post is answered this late
  std::function<void()> onPost;  // runs as a post arrives, before it is stored
  QList<QJsonObject> members;

  void add(qint64 id, const QString& name, const QString& phone) {
    members.append(QJsonObject{{"id", id}, {"name", name}, {"phone", phone}});
  }
  QStringList listed() const {
    QStringList out;
    for (const QJsonObject& m : members) out << QString::number(m.value("id").toInteger()) + ":" + m.value("name").toString();
    return out;
  }

 private:
  ScriptedResponse answer(const RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/staff") {
      if (dropLists) return ScriptedResponse::dropped();
      QJsonArray list;
      for (const QJsonObject& m : members) list.append(m);
      if (onList) onList();
      ScriptedResponse answer = ScriptedResponse::json(list);
      answer.delayMs = listDelayMs;
      return answer;
    }
    if (r.method == "POST" && r.path == "/api/staff") {
      if (down) return ScriptedResponse::dropped();
      if (onPost) onPost();
      const QByteArray key = r.header("Idempotency-Key");
      QJsonObject stored;
      if (honoursKeys_ && !key.isEmpty() && byKey_.contains(key)) {
        stored = byKey_.value(key);
      } else {
        stored = r.json().toObject();
        stored.insert("id", nextId_++);
        members.append(stored);
        if (honoursKeys_ && !key.isEmpty()) byKey_.insert(key, stored);
      }
      if (loseAnswers > 0) {
        --loseAnswers;
        return ScriptedResponse::dropped();
      }
      ScriptedResponse answer = ScriptedResponse::json(201, stored);
      answer.delayMs = answerDelayMs;
      return answer;
    }
    if (r.method == "POST" && (r.path == "/api/attendance" || r.path == "/api/payslips")) {
      const qint64 of = r.json().toObject().value("staff_id").toVariant().toLongLong();
      if (!has(of)) return ScriptedResponse::json(404, QJsonObject{{"error", "Staff not found"}});
      return ScriptedResponse::json(201, QJsonObject{});
    }
    static const QRegularExpression one(QStringLiteral("^/api/staff/(-?\\d+)$"));
    if (const auto m = one.match(r.path); m.hasMatch() && r.method == "PUT")
      return has(m.captured(1).toLongLong()) ? ScriptedResponse::json(QJsonObject{})
                                              : ScriptedResponse::json(404, QJsonObject{{"error", "Staff not found"}});
    if (const auto m = one.match(r.path); m.hasMatch() && r.method == "DELETE") {
      const qint64 id = m.captured(1).toLongLong();
      const auto gone = members.removeIf([&](const QJsonObject& o) { return o.value("id").toInteger() == id; });
      if (gone && loseRemovalAnswers > 0) {
        --loseRemovalAnswers;
        return ScriptedResponse::dropped();
      }
      return gone ? ScriptedResponse::json(QJsonObject{{"message", "Deleted"}})
                  : ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
    }
    if (test::isLookUpList(r)) return ScriptedResponse::json(QJsonArray{});
    return ScriptedResponse::json(r.method == "POST" ? 201 : 200, QJsonObject{});
  }

  bool has(qint64 id) const {
    return std::any_of(members.begin(), members.end(), [id](const QJsonObject& o) { return o.value("id").toInteger() == id; });
  }

  test::FakeBackend& backend_;
  bool honoursKeys_;
  qint64 nextId_;
  QHash<QByteArray, QJsonObject> byKey_;
};

// The slips route of a back end that stores every slip it is sent: by the
// try's key when `honoursKeys`, else each post as a new slip. Only a keyless
// one lists them (a back end keeping keys is asked nothing but the post).
class SlipsBackEnd {
 public:
  SlipsBackEnd(test::FakeBackend& backend, bool honoursKeys) : backend_(backend), honoursKeys_(honoursKeys) {
    backend.setFallback([this](const RecordedRequest& r) { return answer(r); });
  }
  ~SlipsBackEnd() { backend_.setFallback({}); }

  int loseAnswers = 0;
  int answerDelayMs = 0;
  std::function<void()> onPost;  // runs as a post arrives
  QStringList stored;            // "<staff>/<month> <net>"

 private:
  ScriptedResponse answer(const RecordedRequest& r) {
    if (r.path != "/api/payslips") return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
    if (r.method == "GET")
      return honoursKeys_ ? ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}}) : ScriptedResponse::json(list_);
    if (onPost) onPost();
    const QByteArray key = r.header("Idempotency-Key");
    if (!honoursKeys_ || key.isEmpty() || !keys_.contains(key)) {
      keys_.insert(key);
      const QJsonObject slip = r.json().toObject();
      list_.append(slip);
      stored << slip.value("staff_id").toString() + "/" + slip.value("month").toString() + " " +
                    QString::number(slip.value("net_salary").toDouble());
    }
    if (loseAnswers > 0) {
      --loseAnswers;
      return ScriptedResponse::dropped();
    }
    ScriptedResponse ok = ScriptedResponse::json(201, QJsonObject{});
    ok.delayMs = answerDelayMs;
    return ok;
  }

  test::FakeBackend& backend_;
  bool honoursKeys_;
  QSet<QByteArray> keys_;
  QJsonArray list_;
};

class DeliveryPeopleTest : public test::SyncTest {
 protected:
  StaffNotifier& staff() {
    StaffNotifier& s = ref->read(staffProvider);
    EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }));
    return s;
  }
  QStringList localStaff() {
    QStringList out;
    for (const QVariantMap& r : runTask(DatabaseHelper::instance().getStaffList()))
      out << r.value("id").toString() + ":" + r.value("name").toString();
    return out;
  }
  QStringList shownStaff(const StaffNotifier& s) {
    QStringList out;
    if (s.state().hasData())
      for (const Staff& m : s.state().value()) out << m.id + ":" + m.name;
    out.sort();
    return out;
  }
  static Staff member(const QString& name, const QString& phone = QStringLiteral("98450 11111")) {
    Staff s;
    s.id = QStringLiteral("0");
    s.name = name;
    s.phone = phone;
    return s;
  }
  // A fresh till whose back end keeps keys and has Ravi (1) and Asha (40).
  std::unique_ptr<StaffBackEnd> ravi1AndAsha40() {
    fresh();
    auto back = std::make_unique<StaffBackEnd>(backend(), true, 50);
    back->add(1, "Ravi", "2");
    back->add(40, "Asha", "1");
    return back;
  }
  QStringList listed(const QString& queue) {
    QStringList out;
    for (const NotDelivered& e : not_delivered::all(queue)) out << e.what + " | " + e.reason;
    return out;
  }
};

// Every staff queue reads its answers by the shared rules: a refusal for good
// goes to the "Not delivered" list with the back end's words and leaves the
// queue (sent once, not on every pass); a lapsed sign-in holds it; a failing
// back end leaves it for the next pass. Sent again, it goes once more.
TEST_F(DeliveryPeopleTest, AStaffQueueRefusedForGoodIsListedOnceWithTheBackEndsWords) {
  struct Case {
    const char* key;
    QJsonValue element;
    const char* method;
    const char* path;
    const char* listedAs;
  };
  const Case cases[] = {
      {"pending_attendance", QJsonObject{{"staff_id", 7}, {"date", "2025-05-30"}, {"status", "full_day"}}, "POST",
       "/api/attendance", "attendance"},
      {"pending_salary_slips", QJsonObject{{"staff_id", "7"}, {"month", "2025-05"}}, "POST", "/api/payslips",
       "salary_slips"},
      {"pending_staff_updates", QJsonObject{{"id", 7}, {"data", QJsonObject{{"name", "Asha"}}}}, "PUT", "/api/staff/7",
       "staff"},
      {"pending_staff_deletes", QJsonValue(8), "DELETE", "/api/staff/8", "staff"},
      {"pending_staff", QJsonObject{{"name", "Ravi"}, {"phone", "1"}, {"local_id", -1}, {"never_sent", true}}, "POST",
       "/api/staff", "staff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    for (int status : {401, 503, 400}) {
      SCOPED_TRACE(status);
      fresh();
      prefs().setString("shop_token", "t");
      setQueue(c.key, QJsonArray{c.element});
      backend().on(c.method, c.path, ScriptedResponse::json(status, QJsonObject{{"error", "Date is locked"}}));
      runTask(sync().runStep(c.key));
      runTask(sync().runStep(c.key));
      const int tries = int(backend().requestsTo(c.method, c.path).size());
      if (status != 400) {
        // Held or failing: it waits in its queue, tried again each pass.
        EXPECT_EQ(tries, 2);
        EXPECT_EQ(queue(c.key).size(), 1);
        EXPECT_TRUE(not_delivered::all().isEmpty());
        continue;
      }
      EXPECT_EQ(tries, 1);
      EXPECT_TRUE(queue(c.key).isEmpty());
      const QList<NotDelivered> entries = not_delivered::all(c.listedAs);
      ASSERT_EQ(entries.size(), 1);
      EXPECT_EQ(entries[0].reason, "Date is locked");
      EXPECT_EQ(entries[0].status, 400);

      // Sent again: queued once more, and taken this time.
      backend().on(c.method, c.path, ScriptedResponse::json(201, QJsonObject{{"id", 40}}));
      ASSERT_TRUE(not_delivered::sendAgainInto(c.key, entries[0].queue, entries[0].key,
                                               sync_delivery::queuedElement(entries[0].body, c.element.isObject())));
      EXPECT_TRUE(not_delivered::all().isEmpty());
      runTask(sync().runStep(c.key));
      EXPECT_EQ(backend().requestsTo(c.method, c.path).size(), 2);
      EXPECT_TRUE(queue(c.key).isEmpty());
    }
  }
}

// A day the back end refuses ("Date is locked") does not stay marked here:
// the local mark goes, and the sheet shows the back end's day again.
TEST_F(DeliveryPeopleTest, ARefusedMarkIsUndoneAndTheSheetShowsTheBackEndsDay) {
  Attendance mark;
  mark.staffId = 7;
  mark.date = "2025-05-30";
  mark.status = Attendance::kFullDay;
  backend().on("POST", "/api/attendance", ScriptedResponse::json(400, QJsonObject{{"error", "Date is locked"}}));
  runTask(DailyAttendance::save({mark}, &sync()));

  EXPECT_TRUE(runTask(DatabaseHelper::instance().getAttendanceForStaff(7)).isEmpty());
  EXPECT_EQ(listed("attendance"), QStringList{"Attendance of staff #7 on 2025-05-30 (full_day) | Date is locked"});
  backend().on("GET", "/api/attendance",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"staff_id", 7}, {"date", "2025-05-30"}, {"status", "absent"}}}));
  const DailyAttendance::Loaded day =
      runTask(DailyAttendance::load(ref->readShared(apiClientProvider), QDate(2025, 5, 30)));
  EXPECT_EQ(day.records.value("7").status, Attendance::kAbsent);
  EXPECT_TRUE(day.waiting.isEmpty());
}

// A pull of the back end's attendance asked before a mark was delivered and
// answered after: its copy of that day is older than the mark, which stays.
TEST_F(DeliveryPeopleTest, AnAttendancePullAnsweredAfterAMarkWentDoesNotPutTheOlderDayBack) {
  Attendance mark;
  mark.staffId = 7;
  mark.date = "2025-05-30";
  mark.status = Attendance::kFullDay;
  backend().on("POST", "/api/attendance", ScriptedResponse::json(503, QJsonObject{}));
  runTask(DailyAttendance::save({mark}, &sync()));
  ASSERT_EQ(queue("pending_attendance").size(), 1);

  // The mark is delivered (it leaves its queue) while the read travels.
  backend().setFallback([this](const RecordedRequest& r) {
    if (r.method == "GET" && r.path == "/api/attendance") {
      setQueue("pending_attendance", QJsonArray{});
      return ScriptedResponse::json(
          QJsonArray{QJsonObject{{"staff_id", 7}, {"date", "2025-05-30"}, {"status", "absent"}}});
    }
    return ScriptedResponse::json(404, QJsonObject{});
  });
  EXPECT_TRUE(runTask(attendance::pullFromBackEnd(ref->readShared(apiClientProvider))));

  const QList<QVariantMap> rows = runTask(DatabaseHelper::instance().getAttendanceForStaff(7));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("status").toString(), Attendance::kFullDay);
}

// Ravi's addition reached the back end as 40 and only its answer was lost.
// Whether or not the back end honours the try's key he is one member there,
// listed once here under 40; removed here, before or after the look-up that
// finds him, he is removed there. Another Ravi this till knew of before the
// try is someone else: he stays, and Ravi is still taken as 40.
TEST_F(DeliveryPeopleTest, AMemberStoredWhoseAnswerWasLostIsOneMemberAndHisRemovalReachesHim) {
  for (const bool honoursKeys : {true, false}) {
    for (const bool removedFirst : {false, true}) {
      SCOPED_TRACE(QStringLiteral("keys %1, removed first %2").arg(honoursKeys).arg(removedFirst).toStdString());
      fresh();
      StaffBackEnd back(backend(), honoursKeys, 40);
      back.add(1, "Asha", "1");
      back.add(30, "Ravi", "98450 11111");  // another Ravi, there before
      StaffNotifier& s = staff();
      back.loseAnswers = 1;
      back.dropLists = removedFirst;
      ASSERT_EQ(runTask(s.createStaff(member("Ravi"))), std::nullopt);
      runTask(s.fetchStaff());
      if (removedFirst) {
        EXPECT_EQ(shownStaff(s), (QStringList{"-1:Ravi", "1:Asha", "30:Ravi"}));
        EXPECT_EQ(runTask(s.deleteStaff(-1)), std::nullopt);
        back.dropLists = false;
        flush();
        EXPECT_EQ(back.listed(), (QStringList{"1:Asha", "30:Ravi"}));
        EXPECT_EQ(backend().requestsTo("DELETE", "/api/staff/40").size(), 1);
        runTask(s.fetchStaff());
        EXPECT_EQ(shownStaff(s), (QStringList{"1:Asha", "30:Ravi"}));
        continue;
      }
      EXPECT_EQ(shownStaff(s), (QStringList{"1:Asha", "30:Ravi", "40:Ravi"}));
      flush();
      EXPECT_EQ(back.listed(), (QStringList{"1:Asha", "30:Ravi", "40:Ravi"}));
      EXPECT_EQ(backend().requestsTo("POST", "/api/staff").size(), 1);
      EXPECT_TRUE(queue("pending_staff").isEmpty());
      EXPECT_EQ(runTask(s.deleteStaff(40)), std::nullopt);
      EXPECT_EQ(back.listed(), (QStringList{"1:Asha", "30:Ravi"}));
      EXPECT_EQ(shownStaff(s), (QStringList{"1:Asha", "30:Ravi"}));
    }
  }
}

// Ravi, added without a connection, is removed here while his addition is on
// its way; the back end stores him as 40 and answers after the removal. He
// does not stay there, and nothing of him comes back here.
TEST_F(DeliveryPeopleTest, AMemberRemovedWhileHisAdditionTravelsDoesNotStayOnTheBackEnd) {
  for (const bool honoursKeys : {true, false}) {
    SCOPED_TRACE(honoursKeys ? "a back end keeping keys" : "a keyless back end");
    fresh();
    StaffBackEnd back(backend(), honoursKeys, 40);
    StaffNotifier& s = staff();
    back.down = true;
    ASSERT_EQ(runTask(s.createStaff(member("Ravi"))), std::nullopt);
    back.down = false;
    backend().clearRequests();
    std::optional<decltype(s.deleteStaff(-1))> removal;
    back.onPost = [&] {
      if (!removal) removal.emplace(s.deleteStaff(-1));
    };
    back.answerDelayMs = 300;
    flush();
    ASSERT_TRUE(removal);
    EXPECT_EQ(runTask(std::move(*removal)), std::nullopt);
    back.onPost = nullptr;
    flush();

    EXPECT_EQ(back.listed(), QStringList{});
    EXPECT_EQ(backend().requestsTo("POST", "/api/staff").size(), 1);
    EXPECT_TRUE(queue("pending_staff").isEmpty());
    EXPECT_TRUE(queue("pending_staff_deletes").isEmpty());
    EXPECT_EQ(localStaff(), QStringList{});
    runTask(s.fetchStaff());
    EXPECT_EQ(shownStaff(s), QStringList{});
  }
}

// Asha (40) is removed and the back end removes her, but the answer is lost
// and the removal goes again, meeting "Not found". She is gone, which is what
// was asked: the removal is done, on the form and from the queue alike, and
// nothing is listed as not delivered.
TEST_F(DeliveryPeopleTest, ARemovalWhoseAnswerWasLostIsDoneWhenSentAgainFindsHerGone) {
  for (const bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "a queued removal" : "a removal on the form");
    const auto back = ravi1AndAsha40();
    StaffNotifier& s = staff();
    back->loseRemovalAnswers = 1;
    if (queued)
      setQueue("pending_staff_deletes", QJsonArray{40});
    else
      EXPECT_EQ(runTask(s.deleteStaff(40)), std::nullopt);
    flush();
    flush();

    EXPECT_FALSE(backend().requestsTo("DELETE", "/api/staff/40").isEmpty());
    EXPECT_TRUE(queue("pending_staff_deletes").isEmpty());
    EXPECT_EQ(listed("staff"), QStringList{});
    EXPECT_EQ(back->listed(), QStringList{"1:Ravi"});
    runTask(s.fetchStaff());
    EXPECT_EQ(shownStaff(s), QStringList{"1:Ravi"});
    EXPECT_EQ(localStaff(), QStringList{"1:Ravi"});
  }
}

// Asha (40) is removed here and the removal waits. A list read of the back end
// asked before her removal reached it, and answered after, still holds her: it
// must not bring her back, whether the removal waited or went meanwhile.
TEST_F(DeliveryPeopleTest, AListReadAnsweredAfterARemovalDoesNotBringTheMemberBack) {
  struct Case {
    const char* name;
    bool removalGoesDuringTheRead;  // else it still waits when the read is answered
    bool removalQueuedDuringTheRead;
  };
  const Case cases[] = {
      {"queued before the read, still waiting after it", false, false},
      {"queued before the read, delivered while it travels", true, false},
      {"made while the read travels and delivered at once", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto back = ravi1AndAsha40();
    StaffNotifier& s = staff();
    backend().on("DELETE", "/api/staff/40", ScriptedResponse::dropped());
    if (!c.removalQueuedDuringTheRead) {
      ASSERT_EQ(runTask(s.deleteStaff(40)), std::nullopt);
      ASSERT_EQ(queue("pending_staff_deletes").size(), 1);
    }
    backend().off("DELETE", "/api/staff/40");
    // The read is answered late, with Asha as she was when it arrived.
    std::optional<decltype(s.fetchStaff())> read;
    bool readArrived = false;
    back->listDelayMs = 300;
    back->onList = [&] { readArrived = true; };
    read.emplace(s.fetchStaff());
    ASSERT_TRUE(test::waitUntil([&] { return readArrived; }));
    back->onList = nullptr;
    back->listDelayMs = 0;
    if (c.removalQueuedDuringTheRead) {
      ASSERT_EQ(runTask(s.deleteStaff(40)), std::nullopt);
    } else if (c.removalGoesDuringTheRead) {
      runTask(sync().runStep(QStringLiteral("pending_staff_deletes")));
      ASSERT_TRUE(queue("pending_staff_deletes").isEmpty());
    }
    runTask(std::move(*read));
    EXPECT_TRUE(test::waitUntil([&] { return !s.state().isLoading(); }));

    EXPECT_EQ(shownStaff(s), QStringList{"1:Ravi"});
    EXPECT_EQ(localStaff(), QStringList{"1:Ravi"});
    flush();
    EXPECT_EQ(back->listed(), QStringList{"1:Ravi"});
    EXPECT_TRUE(queue("pending_staff_deletes").isEmpty());
  }
}

// Asha (40) is removed while a change of hers made here still waits: her
// edit, a mark of her day or her month's slip. The removal waits behind it, so
// the change reaches her before she goes, and nothing is refused as made for
// someone the back end no longer has.
TEST_F(DeliveryPeopleTest, ARemovalWaitsBehindTheMembersChangesStillQueued) {
  struct Case {
    const char* name;
    const char* queue;
    QJsonObject element;
    const char* method;
    const char* path;
  };
  const Case cases[] = {
      {"her edit", "pending_staff_updates", QJsonObject{{"id", 40}, {"data", QJsonObject{{"phone", "3"}}}}, "PUT",
       "/api/staff/40"},
      {"a mark of her day", "pending_attendance",
       QJsonObject{{"staff_id", 40}, {"date", "2025-05-30"}, {"status", "full_day"}}, "POST", "/api/attendance"},
      {"her month's slip", "pending_salary_slips", QJsonObject{{"staff_id", "40"}, {"month", "2025-05"}}, "POST",
       "/api/payslips"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto back = ravi1AndAsha40();
    StaffNotifier& s = staff();
    setQueue(c.queue, QJsonArray{c.element});
    ASSERT_EQ(runTask(s.deleteStaff(40)), std::nullopt);
    EXPECT_EQ(shownStaff(s), QStringList{"1:Ravi"});
    flush();
    flush();

    QStringList sent;
    for (const RecordedRequest& r : backend().requests())
      if (r.method != "GET" && r.path != "/api/sync-log") sent << r.method + " " + r.path;
    EXPECT_EQ(sent, (QStringList{QString::fromLatin1(c.method) + " " + c.path, "DELETE /api/staff/40"}));
    EXPECT_EQ(listed({}), QStringList{});
    EXPECT_TRUE(queue(c.queue).isEmpty());
    EXPECT_TRUE(queue("pending_staff_deletes").isEmpty());
    EXPECT_EQ(back->listed(), QStringList{"1:Ravi"});
  }
}

// Generate of a slip: stored here and queued for the back end.
QCoro::Task<qint64> generate(qint64 staff, const char* month, double net, const QDateTime& at) {
  DatabaseHelper::instance().provide(PreferencesStore::instance(), NotificationService::instance());
  return DatabaseHelper::instance().insertSalarySlip(QVariantMap{{"staff_id", QString::number(staff)}, {"staff_name", "Asha"}, {"month", month},
          {"date", at.toString(Qt::ISODateWithMs)}, {"base_salary", net}, {"additions", 0.0},
          {"deductions", 0.0}, {"net_salary", net}});
}

// Asha's May slip reaches the back end and the answer is lost: sent again,
// it is still one slip there, whether or not the back end honours the try's
// key (one that does not is asked for its list first).
TEST_F(DeliveryPeopleTest, ASlipWhoseAnswerWasLostIsOneSlipOnTheBackEnd) {
  for (const bool honoursKeys : {true, false}) {
    SCOPED_TRACE(honoursKeys ? "a back end keeping keys" : "a keyless back end");
    fresh();
    SlipsBackEnd back(backend(), honoursKeys);
    back.loseAnswers = 1;
    runTask(generate(40, "2025-05", 14000, QDateTime(QDate(2025, 5, 31), QTime(18, 0))));
    flush();
    EXPECT_EQ(queue("pending_salary_slips").size(), 1);
    flush();
    flush();
    EXPECT_EQ(back.stored, QStringList{"40/2025-05 14000"});
    EXPECT_TRUE(queue("pending_salary_slips").isEmpty());
    EXPECT_EQ(listed({}), QStringList{});
  }
}

// A mark carries no key, and a back end may keep every post it is sent. One
// stored whose answer was lost is not posted again; one the back end holds
// only as an older mark of that day (marked absent, then present again here)
// still goes.
TEST_F(DeliveryPeopleTest, AMarkWhoseAnswerWasLostIsOneMarkOnTheBackEnd) {
  const QJsonObject present{{"staff_id", 40}, {"date", "2025-05-30"}, {"status", "present"},
                            {"undertime_hours", 0}, {"overtime_hours", 1.5}, {"notes", ""}};
  QJsonObject absent = present;
  absent.insert("status", "absent");
  struct Case {
    const char* name;
    QJsonArray there;  // what the back end holds of the day at first, oldest first
    int loseAnswers;
    QStringList kept;  // the statuses it holds of the day after three flushes
  };
  const Case cases[] = {
      {"its answer lost", {}, 1, {"present"}},
      {"an older mark there", {present, absent}, 0, {"present", "absent", "present"}},
      {"the same mark there", {absent, present}, 0, {"absent", "present"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    QJsonArray held = c.there;
    int lose = c.loseAnswers;
    backend().setFallback([&](const RecordedRequest& r) {
      if (r.path != "/api/attendance") return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
      if (r.method == "GET") return ScriptedResponse::json(held);
      held.append(r.json());
      if (lose > 0) {
        --lose;
        return ScriptedResponse::dropped();
      }
      return ScriptedResponse::json(201, QJsonObject{});
    });
    setQueue("pending_attendance", {present});
    flush();
    flush();
    flush();
    backend().setFallback({});
    QStringList kept;
    for (const QJsonValue& v : held) kept << v.toObject().value("status").toString();
    EXPECT_EQ(kept, c.kept);
    EXPECT_TRUE(queue("pending_attendance").isEmpty());
    EXPECT_EQ(listed({}), QStringList{});
  }
}

// A mark saved while its day could not be read names the fields changed on
// this till: it waits while the day cannot be read, across a restart, and then
// goes as those fields over the back end's latest record of that day (as it is
// when the day holds none), without the names, once.
TEST_F(DeliveryPeopleTest, AMarkSavedOverAnUnreadDayWaitsAndGoesAsItsChangesOverTheBackEndsDay) {
  const auto day = [](qint64 staff, const char* status, double over, const char* notes) {
    return QJsonObject{{"staff_id", staff},      {"date", "2025-05-30"},  {"status", status},
                       {"undertime_hours", 0.0}, {"overtime_hours", over}, {"notes", notes}};
  };
  QJsonObject asha = day(40, "absent", 0, "");
  asha.insert("changed_fields", QJsonArray{"status"});
  QJsonObject ravi = day(41, "leave", 0, "Wedding");
  ravi.insert("changed_fields", QJsonArray{"status", "notes"});
  QJsonArray held{day(40, "present", 0, ""), day(40, "present", 1.5, "Late stock")};
  bool readable = false;
  backend().setFallback([&](const RecordedRequest& r) {
    if (r.path != "/api/attendance") return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
    if (r.method == "POST") {
      held.append(r.json());
      return ScriptedResponse::json(201, QJsonObject{});
    }
    if (!readable) return ScriptedResponse::json(500, QJsonObject{{"error", "Database busy"}});
    return ScriptedResponse::json(held);
  });
  setQueue("pending_attendance", {asha, ravi});
  flush();
  restart();
  flush();
  EXPECT_TRUE(backend().requestsTo("POST", "/api/attendance").isEmpty()) << "sent over a day it could not read";
  EXPECT_EQ(queue("pending_attendance"), (QJsonArray{asha, ravi}));

  readable = true;
  flush();
  flush();
  const auto text = [](QJsonObject o) {
    o.remove("idempotency_key");
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
  };
  const QList<RecordedRequest> posts = backend().requestsTo("POST", "/api/attendance");
  ASSERT_EQ(posts.size(), 2);
  EXPECT_EQ(text(posts[0].json().toObject()), text(day(40, "absent", 1.5, "Late stock")));
  EXPECT_EQ(text(posts[1].json().toObject()), text(day(41, "leave", 0, "Wedding")));
  EXPECT_TRUE(queue("pending_attendance").isEmpty());
}

// The back end's record of a mark's day may be one this till cannot read (a
// field of the wrong kind): whether it holds the mark cannot be told then, so
// the mark waits as it is, with the reason in the log, while the rest of its
// queue and of the pass goes on. A record short of fields is a day with
// nothing else marked, and an entry of the list that is no record is no day.
TEST_F(DeliveryPeopleTest, AMarkOverADayTheBackEndHoldsUnreadablyWaitsWhileThePassGoesOn) {
  const QJsonObject day{{"staff_id", 40}, {"date", "2025-05-30"}};
  const auto with = [&day](const char* key, const QJsonValue& value) {
    QJsonObject o = day;
    o.insert(key, value);
    return o;
  };
  QJsonObject plain = with("status", "absent");
  plain.insert("undertime_hours", 0.0);
  plain.insert("overtime_hours", 0.0);
  plain.insert("notes", "");
  QJsonObject changesOnly = plain;
  changesOnly.insert("changed_fields", QJsonArray{"status"});
  QJsonObject other = plain;
  other.insert("staff_id", 41);
  const QJsonObject slip{{"staff_id", 41}, {"month", "2025-05"}, {"date", "2025-05-30T09:00:00.000"}};
  struct Case {
    const char* what;
    QJsonValue there;    // the back end's entry of the day
    const char* reason;  // why the mark waits; none when it goes
  };
  const Case cases[] = {
      {"the status a number", with("status", 3), "attendance field status is not text"},
      {"the notes a list", with("notes", QJsonArray{"late"}), "attendance field notes is not text"},
      {"the id text", with("id", "x"), "attendance field id is not a whole number"},
      {"a record missing its fields", day, nullptr},
      {"a list where the record should be", QJsonArray{with("status", "present")}, nullptr},
  };
  const auto text = [](QJsonObject o) {
    o.remove("idempotency_key");
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
  };
  for (const Case& c : cases) {
    for (const QJsonObject& mark : {plain, changesOnly}) {
      SCOPED_TRACE(std::string(c.what) + (mark.contains("changed_fields") ? ", changed fields only" : ""));
      fresh();
      backend().setFallback([&](const RecordedRequest& r) {
        if (r.method == "GET" && r.path == "/api/attendance") return ScriptedResponse::json(QJsonArray{c.there});
        if (r.method == "GET" && r.path == "/api/payslips") return ScriptedResponse::json(QJsonArray{});
        if (r.method == "POST") return ScriptedResponse::json(201, QJsonObject{});
        return ScriptedResponse::json(404, QJsonObject{{"error", "Not found"}});
      });
      setQueue("pending_attendance", {mark, other});
      setQueue("pending_salary_slips", {slip});
      test::LogCapture log;
      flush();
      backend().setFallback({});

      std::vector<std::string> posted;
      for (const RecordedRequest& r : backend().requestsTo("POST", "/api/attendance"))
        posted.push_back(text(r.json().toObject()));
      if (c.reason) {
        EXPECT_EQ(posted, std::vector{text(other)});
        EXPECT_EQ(queue("pending_attendance"), QJsonArray{mark});
        EXPECT_TRUE(log.contains(QStringLiteral("Failed to sync attendance: ") + c.reason)) << log.lines().join('\n').toStdString();
      } else {
        EXPECT_EQ(posted, (std::vector{text(plain), text(other)}));
        EXPECT_TRUE(queue("pending_attendance").isEmpty());
      }
      EXPECT_EQ(backend().requestsTo("POST", "/api/payslips").size(), 1);
      EXPECT_TRUE(queue("pending_salary_slips").isEmpty());
      EXPECT_EQ(listed({}), QStringList{});
    }
  }
}

// Asha's May slip is generated again while the first is on its way: both
// arrive, the later last, and the later is the one kept here.
TEST_F(DeliveryPeopleTest, ASlipGeneratedAgainWhileTheFirstTravelsArrivesAfterIt) {
  SlipsBackEnd back(backend(), true);
  const QDateTime at(QDate(2025, 5, 31), QTime(18, 0));
  runTask(generate(40, "2025-05", 14000, at));
  std::optional<QCoro::Task<qint64>> again;
  back.onPost = [&] {
    if (!again) again.emplace(generate(40, "2025-05", 15000, at.addSecs(60)));
  };
  back.answerDelayMs = 200;
  flush();
  ASSERT_TRUE(again);
  runTask(std::move(*again));
  back.onPost = nullptr;
  flush();
  flush();

  EXPECT_EQ(back.stored, (QStringList{"40/2025-05 14000", "40/2025-05 15000"}));
  EXPECT_TRUE(queue("pending_salary_slips").isEmpty());
  const QList<QVariantMap> rows = runTask(DatabaseHelper::instance().getSalarySlipsByMonth("2025-05"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].value("net_salary").toDouble(), 15000);
}

// A cash count and a credit payment queued earlier are refused for good when
// the synchroniser delivers them: each waits on its "Not delivered" list with
// the back end's words, leaves its queue and is not tried again by itself.
TEST_F(DeliveryPeopleTest, AQueuedCashCountOrPaymentRefusedForGoodIsListedWithTheBackEndsWords) {
  struct Case {
    const char* name;
    const char* step;
    const char* listedUnder;
    const char* method;
    const char* path;
    std::function<void()> queueOne;
    std::function<bool()> queueEmpty;
  };
  const QDateTime when(QDate(2025, 5, 29), QTime(21, 0));
  const QString counts = CashCountsNotifier::kPendingKey;
  const QString payments = QString::fromLatin1(money_moves::kCreditKey);
  const Case cases[] = {
      {"a cash count", "pending_cash_counts", "cash_counts", "POST", "/api/cash-counts",
       [&] {
         prefs().setString(counts, QString::fromUtf8("[" + cashCountObjectText(when, {{500, 1}}, 500) + "]"));
         backend().on("GET", "/api/cash-counts", ScriptedResponse::json(QJsonArray{}));
       },
       [&] { return queue(counts).isEmpty(); }},
      {"a credit payment", "credit settlements", "credit_settlements", "PUT", "/api/credit-settlements/7/settle",
       [&] {
         setQueue(payments, {QJsonObject{{"ref", "r1"}, {"kind", "settle"}, {"holder", "s_7"}, {"settlement_id", 7},
                                         {"bill", "B7"}, {"mode", "UPI"}, {"amount", 40},
                                         {"body", QJsonObject{{"paying_amount", 40}, {"payment_mode", "UPI"}}},
                                         {"base_settled", 60}, {"total", 100}, {"state", "queued"},
                                         {"created_at", when.toMSecsSinceEpoch()}}});
         backend().on("GET", "/api/credit-settlements",
                      ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 7}, {"order_id", 507}, {"order_number", "B7"},
                                                                    {"customer_name", "Asha"}, {"total_amount", 100},
                                                                    {"settled_amount", 60}, {"status", "Partially Paid"},
                                                                    {"created_at", "2025-05-28T09:00:00.000Z"}}}));
       },
       [&] { return queue(payments).isEmpty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    prefs().setString(QStringLiteral("shop_token"), QStringLiteral("tok"));
    c.queueOne();
    backend().on(c.method, c.path, ScriptedResponse::json(422, QJsonObject{{"error", "The day is closed"}}));
    runTask(sync().runStep(QString::fromLatin1(c.step)));
    runTask(sync().runStep(QString::fromLatin1(c.step)));

    EXPECT_EQ(backend().requestsTo(c.method, c.path).size(), 1);
    EXPECT_TRUE(c.queueEmpty());
    const QList<NotDelivered> listed = not_delivered::all(QString::fromLatin1(c.listedUnder));
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed.first().reason.contains(QStringLiteral("The day is closed"))) << listed.first().reason.toStdString();
  }
}

// Butter 2 "Need" becomes 12 "Emergency" and the back end fails the post: the
// change outlives a restart (the back end's older list does not replace it)
// and goes at the next flush, once. A till that changed nothing sends neither
// the raw materials nor the modifiers.
TEST_F(DeliveryPeopleTest, ARawMaterialsChangeTheBackEndLacksOutlivesARestartAndAnUnchangedTillSendsNothing) {
  backend().on("GET", "/api/raw_materials",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"name", "Butter"}, {"quantity_required", 2},
                                                             {"unit", "kg"}, {"status", "Need"}}}));
  const auto loaded = [&]() -> RawMaterialsNotifier& {
    RawMaterialsNotifier& store = ref->read(rawMaterialsProvider);
    EXPECT_TRUE(test::waitUntil([&] { return store.state().hasData(); }));
    return store;
  };
  RawMaterialsNotifier& store = loaded();
  backend().clearRequests();
  flush();
  EXPECT_TRUE(backend().requestsTo("POST", "/api/raw_materials").isEmpty());
  EXPECT_TRUE(backend().requestsTo("POST", "/api/modifiers_master").isEmpty());

  backend().on("POST", "/api/raw_materials", ScriptedResponse::json(500, QJsonObject{}));
  ASSERT_EQ(store.state().value().size(), 1);
  RawMaterial butter = store.state().value()[0];
  butter.quantityRequired = 12;
  butter.status = "Emergency";
  runTask(store.updateRawMaterial(butter));
  EXPECT_EQ(backend().requestsTo("POST", "/api/raw_materials").size(), 1);

  restart();
  const QList<RawMaterial> after = loaded().state().value();
  ASSERT_EQ(after.size(), 1);
  EXPECT_EQ(after[0].quantityRequired, 12);
  EXPECT_EQ(after[0].status, "Emergency");

  backend().on("POST", "/api/raw_materials", ScriptedResponse::json(201, QJsonObject{}));
  backend().clearRequests();
  flush();
  flush();
  const auto posts = backend().requestsTo("POST", "/api/raw_materials");
  ASSERT_EQ(posts.size(), 1);
  EXPECT_EQ(posts[0].json().toArray().at(0).toObject().value("status").toString(), "Emergency");
}

// Butter is changed to 12 and, while that list travels, to 15: the list with
// 15 follows it, and once it is taken nothing more is sent.
TEST_F(DeliveryPeopleTest, ARawMaterialsChangeMadeWhileTheListTravelsFollowsIt) {
  backend().on("GET", "/api/raw_materials",
               ScriptedResponse::json(QJsonArray{QJsonObject{{"id", 1}, {"name", "Butter"}, {"quantity_required", 2},
                                                             {"unit", "kg"}, {"status", "Need"}}}));
  RawMaterialsNotifier& store = ref->read(rawMaterialsProvider);
  ASSERT_TRUE(test::waitUntil([&] { return store.state().hasData() && store.state().value().size() == 1; }));
  const RawMaterial butter = store.state().value()[0];
  const auto withQuantity = [&](int quantity) {
    RawMaterial m = butter;
    m.quantityRequired = quantity;
    return m;
  };
  std::optional<QCoro::Task<void>> second;
  QList<int> posted;
  backend().setFallback([&](const RecordedRequest& r) {
    if (r.method != "POST" || r.path != "/api/raw_materials") return ScriptedResponse::json(404, QJsonObject{});
    posted << r.json().toArray().at(0).toObject().value("quantity_required").toInt();
    if (!second) second.emplace(store.updateRawMaterial(withQuantity(15)));
    ScriptedResponse ok = ScriptedResponse::json(201, QJsonObject{});
    ok.delayMs = 200;
    return ok;
  });
  runTask(store.updateRawMaterial(withQuantity(12)));
  ASSERT_TRUE(second);
  runTask(std::move(*second));
  flush();
  flush();
  backend().setFallback({});

  ASSERT_FALSE(posted.isEmpty());
  EXPECT_EQ(posted.first(), 12);
  EXPECT_EQ(posted.last(), 15);
  EXPECT_LE(posted.size(), 3);
  EXPECT_FALSE(PreferencesStore::instance()->contains("raw_materials_unsent"));
}

}  // namespace
}  // namespace tallimor
