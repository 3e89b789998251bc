// The relay listener against a loopback relay that streams chunked NDJSON and
// serves attachments, printing on the loopback network printer.
#include "features/printing/print_relay_listener.h"

#include "core/platform/secret_store.h"
#include "core/providers/shop_profile_provider.h"
#include "core/services/print_relay.h"
#include "features/printing/unattended_printing_fixture.h"
#include "support/log_capture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// A relay on 127.0.0.1: GET <topic>/json opens a chunked stream the test
// writes to; GET /file/<name> answers the stored bytes.
class FakeRelay {
 public:
  FakeRelay() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          *buffer += s->readAll();
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          const QByteArray target = buffer->split(' ').value(1);
          buffer->clear();
          targets << target;
          if (target.startsWith("/file/")) {
            const QByteArray body = files.value(target.mid(6));
            s->write("HTTP/1.1 " + QByteArray(files.contains(target.mid(6)) ? "200 OK" : "404 Not Found") +
                     "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
            return;
          }
          s->write("HTTP/1.1 200 OK\r\nContent-Type: application/x-ndjson\r\nTransfer-Encoding: chunked\r\n\r\n");
          stream_ = s;
        });
      }
    });
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort()); }
  QByteArray fileUrl(const QByteArray& name, const QByteArray& host = "127.0.0.1") const {
    return "http://" + host + ":" + QByteArray::number(server_.serverPort()) + "/file/" + name;
  }
  bool streaming() const { return stream_ && stream_->state() == QAbstractSocket::ConnectedState; }
  void send(const QByteArray& piece) {
    stream_->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    stream_->flush();
  }
  void end() {
    stream_->write("0\r\n\r\n");
    stream_->disconnectFromHost();
  }
  void drop() { stream_->abort(); }
  QList<QByteArray> streamTargets() const {
    QList<QByteArray> out;
    for (const auto& t : targets)
      if (!t.startsWith("/file/")) out << t;
    return out;
  }

  QHash<QByteArray, QByteArray> files;
  QList<QByteArray> targets;

 private:
  QTcpServer server_;
  QPointer<QTcpSocket> stream_;
};

QByteArray message(const QByteArray& id, const QByteArray& url) {
  return R"({"id":")" + id + R"(","event":"message","attachment":{"url":")" + url + R"("}})" + "\n";
}

class PrintRelayListenerTest : public test::UnattendedPrintingTest {
 protected:
  void SetUp() override {
    UnattendedPrintingTest::SetUp();
    PreferencesStore::instance()->setString(PrintRelay::kBaseUrlKey, relay.base());
    PreferencesStore::instance()->setString(QStringLiteral("shop_token"), QStringLiteral("shop-a"));
  }
  PrintRelayListener& listener() {
    printer();
    test::runTask(ref->read(shopProfileProvider).fetchProfile());
    PrintRelayListenerSettings s;
    s.startDelayMs = 0;
    s.firstRetryMs = 100;
    s.maxRetryMs = 400;
    s.restartAfterEndMs = 50;
    listener_ = std::make_unique<PrintRelayListener>(*ref, s);
    ends_ = std::make_unique<QSignalSpy>(listener_.get(), &PrintRelayListener::streamEnded);
    lines_ = std::make_unique<QSignalSpy>(listener_.get(), &PrintRelayListener::lineDone);
    listener_->start();
    return *listener_;
  }
  void waitStreaming() { ASSERT_TRUE(test::waitUntil([&] { return relay.streaming(); })); }
  void waitLines(int n) { ASSERT_TRUE(test::waitUntil([&] { return lines_->size() >= n; })) << lines_->size(); }
  int nextDelay(int i) const { return ends_->at(i).at(1).toInt(); }

  FakeRelay relay;
  std::unique_ptr<PrintRelayListener> listener_;
  std::unique_ptr<QSignalSpy> ends_;
  std::unique_ptr<QSignalSpy> lines_;
};

TEST_F(PrintRelayListenerTest, PrintsJobsFromLinesSplitAcrossChunksAndSkipsEverythingElse) {
  relay.files["one"] = "JOB ONE";
  relay.files["two"] = "JOB TWO";
  relay.files["huge"] = QByteArray((1 << 20) + 1, 'h');
  listener();
  waitStreaming();
  EXPECT_EQ(relay.streamTargets().value(0), "/tallimor_print_9876543210/json");
  const QByteArray first = message("e1", relay.fileUrl("one"));
  relay.send(R"({"id":"e0","event":"open"})" "\n" + first.left(10));
  relay.send(first.mid(10, 25));
  relay.send(first.mid(35));
  relay.send("not json\n\xff\xfe\n   \n" R"({"event":"message"})" "\n" R"({"event":"message","attachment":{}})" "\n");
  relay.send(message("e2", relay.fileUrl("evil", "localhost")));
  relay.send(message("e3", relay.fileUrl("huge")));
  relay.send(message("e4", "https://elsewhere.example/file/two"));
  relay.send(R"({"id":"e5","event":"keepalive"})" "\n" + message("e6", relay.fileUrl("two")));
  waitLines(11);
  ASSERT_TRUE(test::waitUntil([&] { return printedWith("JOB TWO") == 1; }));
  EXPECT_EQ(printedWith("JOB ONE"), 1);
  QList<QByteArray> printed;
  for (const QByteArray& j : network.jobs())
    if (!j.isEmpty()) printed << j;
  EXPECT_EQ(printed, (QList<QByteArray>{"JOB ONE", "JOB TWO"}));
  EXPECT_FALSE(relay.targets.contains("/file/evil"));
  EXPECT_TRUE(printer().state().failedJobs.isEmpty());
  EXPECT_TRUE(ends_->isEmpty());  // bad lines do not end the stream
}

TEST_F(PrintRelayListenerTest, ResubscribesAfterEndAndFailureWithBackOffAndNeverTakesAnEventTwice) {
  relay.files["a"] = "JOB A";
  relay.files["b"] = "JOB B";
  listener();
  waitStreaming();
  relay.send(message("m1", relay.fileUrl("a")));
  waitLines(1);
  relay.end();
  // A normal end: again after the short pause, from the last event taken.
  ASSERT_TRUE(test::waitUntil([&] { return relay.streamTargets().size() == 2 && relay.streaming(); }));
  EXPECT_FALSE(ends_->at(0).at(0).toBool());
  EXPECT_EQ(nextDelay(0), 50);
  EXPECT_EQ(relay.streamTargets().at(1), "/tallimor_print_9876543210/json?since=m1");
  // The relay repeats m1 with the new one: m1 is not printed again.
  relay.send(message("m1", relay.fileUrl("a")) + message("m2", relay.fileUrl("b")));
  waitLines(3);
  ASSERT_TRUE(test::waitUntil([&] { return printedWith("JOB B") == 1; }));
  EXPECT_EQ(printedWith("JOB A"), 1);

  // Failures back off 100, 200, 400, 400 ms; a healthy stream starts over.
  for (int i = 0; i < 4; ++i) {
    waitStreaming();
    relay.drop();
    ASSERT_TRUE(test::waitUntil([&] { return ends_->size() == 2 + i; }));
  }
  EXPECT_TRUE(ends_->at(1).at(0).toBool());
  // The stream that delivered m1 and m2 was healthy: the first failure waits the least.
  EXPECT_EQ((QList<int>{nextDelay(1), nextDelay(2), nextDelay(3), nextDelay(4)}), (QList<int>{100, 200, 400, 400}));
  waitStreaming();
  relay.send(R"({"id":"k1","event":"keepalive"})" "\n");
  waitLines(4);
  relay.drop();
  ASSERT_TRUE(test::waitUntil([&] { return ends_->size() == 6; }));
  EXPECT_EQ(nextDelay(5), 100);
}

// A connection cut as its headers arrive can reach the listener as a clean
// end. A stream that brought no line at all is a failure whichever way it
// ended, or a relay dropping every connection is asked again at the short pause.
TEST_F(PrintRelayListenerTest, AStreamEndedBeforeItsFirstLineBacksOffLikeAFailure) {
  listener();
  for (int i = 0; i < 3; ++i) {
    waitStreaming();
    relay.end();
    ASSERT_TRUE(test::waitUntil([&] { return ends_->size() == i + 1; }));
  }
  EXPECT_EQ((QList<bool>{ends_->at(0).at(0).toBool(), ends_->at(1).at(0).toBool(), ends_->at(2).at(0).toBool()}),
            (QList<bool>{true, true, true}));
  EXPECT_EQ((QList<int>{nextDelay(0), nextDelay(1), nextDelay(2)}), (QList<int>{100, 200, 400}));
}

TEST_F(PrintRelayListenerTest, WaitsForTheShopsPhoneInsteadOfASharedTopic) {
  backend.on("GET", "/api/shops/me", test::ScriptedResponse::json(QJsonObject{{"name", "Shop"}}));
  test::LogCapture log;
  listener();
  ASSERT_TRUE(test::waitUntil([&] { return log.contains("Cloud Print Listener waiting: "); }));
  QTest::qWait(350);  // a few retry periods
  EXPECT_TRUE(relay.streamTargets().isEmpty());
  EXPECT_EQ(log.count("Cloud Print Listener waiting: "), 1);

  // The phone arrives later: the next check subscribes on the shop's topic.
  backend.on("GET", "/api/shops/me", test::ScriptedResponse::json(QJsonObject{{"phone", "5550001"}}));
  test::runTask(ref->read(shopProfileProvider).fetchProfile());
  waitStreaming();
  EXPECT_EQ(relay.streamTargets().value(0), "/tallimor_print_5550001/json");
}

// The stream of a shop's topic stays open for up to an hour: a logout must
// end it at once, or this till prints that shop's jobs for whoever is here.
TEST_F(PrintRelayListenerTest, AShopLeavingEndsItsStreamAndTheNextShopGetsItsOwnTopic) {
  relay.files["one"] = "JOB FOR A";
  test::LogCapture log;
  listener();
  waitStreaming();
  ASSERT_EQ(relay.streamTargets(), QList<QByteArray>{"/tallimor_print_9876543210/json"});

  PreferencesStore::instance()->remove(QStringLiteral("shop_token"));
  ASSERT_TRUE(test::waitUntil([&] { return !relay.streaming(); }));
  ASSERT_TRUE(test::waitUntil([&] { return log.contains("Cloud Print Listener waiting: no shop is signed in"); }));
  EXPECT_EQ(relay.streamTargets().size(), 1);
  EXPECT_EQ(printedWith("JOB FOR A"), 0);

  backend.on("GET", "/api/shops/me", test::ScriptedResponse::json(QJsonObject{{"phone", "5550002"}}));
  test::runTask(ref->read(shopProfileProvider).fetchProfile());
  PreferencesStore::instance()->setString(QStringLiteral("shop_token"), QStringLiteral("shop-b"));
  ASSERT_TRUE(test::waitUntil([&] { return relay.streamTargets().size() == 2 && relay.streaming(); }));
  EXPECT_EQ(relay.streamTargets().at(1), "/tallimor_print_5550002/json");
}

// The phone that names the shop's topic is printed on every receipt. With a
// key the topic moves at once, the phone's topic is not heard any more, and
// a key that cannot be read never falls back to the phone's topic.
TEST_F(PrintRelayListenerTest, ARelayKeyMovesTheTopicAtOnceAndTheShopsPhoneNoLongerNamesIt) {
  relay.files["old"] = "JOB ON THE PHONE TOPIC";
  test::LogCapture log;
  listener();
  waitStreaming();
  ASSERT_EQ(relay.streamTargets(), QList<QByteArray>{"/tallimor_print_9876543210/json"});

  const QString key = PrintRelay::newKey();
  ASSERT_TRUE(PrintRelay::saveKey(key));
  const QByteArray keyed = "/" + PrintRelay::topicForKey(key).toLatin1() + "/json";
  ASSERT_TRUE(test::waitUntil([&] { return relay.streamTargets().size() == 2 && relay.streaming(); }));
  EXPECT_EQ(relay.streamTargets().at(1), keyed);
  EXPECT_FALSE(keyed.contains("9876543210"));

  // Removing the key goes back to the phone's topic, as the back office uses it.
  ASSERT_TRUE(PrintRelay::removeKey());
  ASSERT_TRUE(test::waitUntil([&] { return relay.streamTargets().size() == 3 && relay.streaming(); }));
  EXPECT_EQ(relay.streamTargets().at(2), "/tallimor_print_9876543210/json");

  // A secret store that cannot be read: the listener waits and says why.
  const QString damaged = dataPath(QStringLiteral("damaged-secrets.json"));
  QFile file(damaged);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{not json");
  file.close();
  SecretStore::setInstance(std::make_shared<FileSecretStore>(damaged));
  emit PrintRelayKeyNotice::instance().changed();
  ASSERT_TRUE(test::waitUntil([&] { return log.contains("Cloud Print Listener waiting: " + PrintRelay::keyUnreadableMessage()); }));
  EXPECT_EQ(relay.streamTargets().size(), 3);
}

TEST(PrintRelayKey, TypedKeysAreReadStrictlyAndMadeKeysAreFreshAndLongEnough) {
  struct Case {
    const char* typed;
    const char* read;  // nullptr: refused
  };
  const Case cases[] = {
      {"0123456789abcdef0123456789abcdef", "0123456789abcdef0123456789abcdef"},
      {" 0123-4567 89AB-CDEF 0123-4567 89ab-cdef ", "0123456789abcdef0123456789abcdef"},
      {"0123456789abcdef0123456789abcde", nullptr},   // 124 bits
      {"0123456789abcdef0123456789abcdeg", nullptr},  // not hex
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto read = PrintRelay::readKey(QString::fromLatin1(c.typed));
    if (c.read) EXPECT_EQ(read.value_or(QStringLiteral("refused")), QString::fromLatin1(c.read));
    else EXPECT_FALSE(read.has_value());
  }
  EXPECT_FALSE(PrintRelay::readKey(QString(129, QLatin1Char('a'))).has_value());
  const QString a = PrintRelay::newKey();
  const QString b = PrintRelay::newKey();
  EXPECT_NE(a, b);
  EXPECT_EQ(PrintRelay::readKey(a), a);
  EXPECT_EQ(PrintRelay::topicForKey(a), PrintRelay::topicForKey(a));
  EXPECT_NE(PrintRelay::topicForKey(a), PrintRelay::topicForKey(b));
  EXPECT_FALSE(PrintRelay::topicForKey(a).contains(a));
}

TEST_F(PrintRelayListenerTest, AFailedRelayedJobIsKeptAndPrintsOnceOnRetryAndRemotePrintersDropJobs) {
  useNetworkPrinter(QStringLiteral("127.0.0.2"));
  restartProgram();
  relay.files["r"] = "JOB R";
  listener();
  waitStreaming();
  relay.send(message("r1", relay.fileUrl("r")));
  ASSERT_TRUE(test::waitUntil([&] { return printer().state().failedJobs.size() == 1; }));
  ASSERT_FALSE(test::runTask(printer().setIpAddress(QStringLiteral("127.0.0.1"))).has_value());
  test::runTask(printer().retryFailedJobs());
  test::runTask(printer().retryFailedJobs());
  EXPECT_EQ(printedWith("JOB R"), 1);
  EXPECT_TRUE(printer().state().failedJobs.isEmpty());

  test::LogCapture log;
  test::runTask(printer().setConnectionType(AppPrinterType::remote));
  relay.send(message("r2", relay.fileUrl("r")));
  ASSERT_TRUE(test::waitUntil([&] { return log.contains("relayed print job dropped"); }));
  EXPECT_EQ(printedWith("JOB R"), 1);
}

TEST(NdjsonSplitter, CarriesPartialLinesAndDropsOverlongOnes) {
  NdjsonSplitter s(8);
  QList<QByteArray> out;
  const auto collect = [&](QByteArrayView l) { out << l.toByteArray(); };
  for (const char* chunk : {"ab", "c\nde", "f\n\ng", "", "h\n", "0123456789", "AB\nok\n", "x"}) s.feed(chunk, collect);
  EXPECT_EQ(out, (QList<QByteArray>{"abc", "def", "", "gh", "ok"}));
}

}  // namespace
}  // namespace tallimor
