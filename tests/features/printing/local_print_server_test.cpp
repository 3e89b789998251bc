// The print server on 127.0.0.1 with real sockets: the wire, the peer rule,
// the size limits, jobs arriving together, and malformed traffic.
#include "features/printing/local_print_server.h"

#include "features/printing/unattended_printing_fixture.h"
#include "support/full_backlog_listener.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// The origin the server accepts until a test changes web_back_office_url.
const QByteArray kBackOffice = "https://office.tallimor.com";
// Searched for as one block, so the order of the headers and their line ends matter as well as
// their values.
const QByteArray kCors =
    "Access-Control-Allow-Origin: https://office.tallimor.com\r\n"
    "Access-Control-Allow-Methods: POST, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Origin, Content-Type, Accept\r\n"
    "Access-Control-Allow-Private-Network: true\r\n";

// Status 0 means that no complete HTTP answer came, as when the server closes without replying.
struct Answer {
  int status = 0;
  QByteArray head;
  QByteArray body;
};

// "HTTP/1.1 " is nine characters, so the status digits start at index 9. The head keeps the line
// end of its last header, or kCors would not match when it closes the head. The body is whatever
// follows the blank line and is not checked against Content-Length.
Answer parseAnswer(const QByteArray& raw) {
  Answer a;
  const qsizetype end = raw.indexOf("\r\n\r\n");
  if (!raw.startsWith("HTTP/1.1 ") || end < 0) return a;
  a.status = raw.mid(9, 3).toInt();
  a.head = raw.left(end + 2);
  a.body = raw.mid(end + 4);
  return a;
}

// Carries neither Origin nor Sec-Fetch-Site, so the server takes it as coming from another till
// and not from a web page. An empty body still sends Content-Length: 0.
QByteArray post(const QByteArray& target, const QByteArray& body) {
  return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A client connection that collects the answer until the server closes; it
// may come from another loopback address, as another device would.
struct Client {
  // The handlers are attached before connecting, so no signal is missed, and the request is copied
  // because it is written later. They hold this object's address, so a Client must not move; that
  // is why lists of them store unique_ptr.
  explicit Client(quint16 port, const QByteArray& request, const QHostAddress& from = {}) {
    QObject::connect(&socket, &QTcpSocket::connected, [this, request] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    // The source address has to be chosen before the connection is made.
    if (!from.isNull()) socket.bind(from);
    socket.connectToHost(QHostAddress::LocalHost, port);
  }
  // Also true when the connection attempt failed; received is then empty and parses to status 0.
  bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
  QTcpSocket socket;
  QByteArray received;
};

class LocalPrintServerTest : public test::UnattendedPrintingTest {
 protected:
  // Touches printer() first, so the printer exists before the server does. Tests about a printer
  // still starting up build PrintServer themselves for that reason. Address and port in the given
  // settings are overwritten. Port 0 lets the system choose a free one, so a second call can start
  // a new server while the old one still listens.
  PrintServer& server(PrintServerSettings s = {}) {
    printer();
    s.address = QHostAddress::LocalHost;
    s.port = 0;
    server_ = std::make_unique<PrintServer>(*ref, s);
    EXPECT_TRUE(server_->start());
    return *server_;
  }
  // The answer counts as complete when the server closes the connection, so a server that kept it
  // open would fail here after 30 s.
  Answer exchange(const QByteArray& request) {
    Client c(server_->serverPort(), request);
    EXPECT_TRUE(test::waitUntil([&] { return c.closed(); }, 30000));
    return parseAnswer(c.received);
  }
  std::unique_ptr<PrintServer> server_;
};

TEST_F(LocalPrintServerTest, AnswersTheWireTableWithTheFourCorsHeadersOnEveryReply) {
  server();
  struct Case {
    const char* name;
    QByteArray request;
    int status;
    QByteArray body;
  };
  const std::vector<Case> cases{
      {"options anywhere", "OPTIONS /elsewhere HTTP/1.1\r\nHost: x\r\n\r\n", 200, ""},
      {"get print", "GET /print HTTP/1.1\r\nHost: x\r\n\r\n", 404, "Not found"},
      {"other path", post("/printer", "abc"), 404, "Not found"},
      {"empty body", post("/print", ""), 400, R"({"status":"error","message":"Empty print data"})"},
      {"a job with a query", post("/print?copies=2", "JOB-A"), 200, R"({"status":"success"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Answer a = exchange(c.request);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.body);
    EXPECT_TRUE(a.head.contains(kCors)) << a.head.toStdString();
  }
  // JOB-A is five bytes long and belongs to the only case that should reach the printer.
  ASSERT_TRUE(network.waitForBytes(5));
  EXPECT_EQ(printedWith("JOB-A"), 1);
}

TEST_F(LocalPrintServerTest, WithoutAPrinterOrWithAFailingOneTheSenderIsToldAndNothingIsKept) {
  useNetworkPrinter(QStringLiteral("127.0.0.2"));
  restartProgram();
  PrintServerSettings s;
  // Raised so that the 32 MiB job below is taken in; with the default limit, a body over 1 MiB
  // gets 413.
  s.maxBodyBytes = 40 << 20;
  s.maxHeldBodyBytes = 40 << 20;
  server(s);
  // The empty body is reported even though no printer is connected, so that check comes before the
  // one for a printer.
  EXPECT_EQ(exchange(post("/print", "")).body, R"({"status":"error","message":"Empty print data"})");
  Answer a = exchange(post("/print", "JOB-B"));
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, R"({"status":"error","message":"No printer connected to Desktop app"})");

  // Connected, but the printer stops reading part-way: 500 (it may have
  // printed part), and the job is not kept here (the sender holds it;
  // keeping it too would print it twice).
  useNetworkPrinter(QStringLiteral("127.0.0.1"));
  restartProgram();
  server(s);
  network.stopReadingAfter(0);
  // Far more than socket buffers are expected to hold. A short job could vanish into them and look
  // printed although the printer reads nothing.
  a = exchange(post("/print", QByteArray(32 << 20, 'j')));
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, R"({"status":"error","message":"The printer failed mid-job; it may have printed part of it"})");
  // A job listed here could be printed again from this side while the sender also repeats it.
  EXPECT_TRUE(printer().state().failedJobs.isEmpty());
}

TEST_F(LocalPrintServerTest, TheFirstJobAfterStartWaitsForTheSavedPrinterToConnect) {
  // The printer is not built yet: the first request meets it starting up.
  PrintServerSettings s;
  s.address = QHostAddress::LocalHost;
  s.port = 0;
  server_ = std::make_unique<PrintServer>(*ref, s);
  ASSERT_TRUE(server_->start());
  // Expects 200 and not the 400 for a missing printer: the request has to wait until the saved
  // printer has connected.
  const Answer a = exchange(post("/print", "FIRST JOB"));
  EXPECT_EQ(a.status, 200) << a.body.toStdString();
  ASSERT_TRUE(test::waitUntil([&] { return printedWith("FIRST JOB") == 1; }));

  // A printer disconnected since is connected again for the job.
  test::runTask(printer().disconnect());
  // Makes sure that the disconnect took effect; otherwise the next job would prove nothing about
  // connecting again.
  ASSERT_FALSE(printer().state().isConnected);
  EXPECT_EQ(exchange(post("/print", "AFTER A DISCONNECT")).status, 200);
  ASSERT_TRUE(test::waitUntil([&] { return printedWith("AFTER A DISCONNECT") == 1; }));
}

TEST_F(LocalPrintServerTest, AJobNotSentWithinTheBoundAnswersPrinterBusy) {
  // Set before restartProgram(), so the queue that starts afterwards works with the short bound.
  queueSettings.sendBoundMs = 200;
  restartProgram();
  server();
  network.stopReadingAfter(0);
  // Occupies the printer with a job that cannot finish, and is deliberately not awaited. The
  // lambda captures nothing and takes the printer as a parameter, because the closure is destroyed
  // at the end of this statement while the coroutine lives on.
  [](PrinterNotifier& p) -> QCoro::Task<void> { co_await p.printBytes(QByteArray(32 << 20, 's')); }(printer());
  const Answer a = exchange(post("/print", "JOB-C"));
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.body, R"({"status":"error","message":"Printer busy"})");
  // Waiting until the stalled job has ended shows that JOB-C was dropped after its 503 and not
  // merely printed later.
  ASSERT_TRUE(test::waitUntil([&] { return !printer().isBusy(); }, 10000));
  EXPECT_EQ(printedWith("JOB-C"), 0);
}

// The sender gives up at 8 s: "busy" must come within the one wait counted
// from the body's arrival, even while the printer's connect hangs far longer.
TEST_F(LocalPrintServerTest, APrinterStillConnectingIsBusyWithinTheOneWait) {
  // A closed port would refuse at once; here the connection attempt stays pending.
  test::FullBacklogListener hanging;
  ASSERT_TRUE(hanging.full());
  PrinterTransportSettings t;
  t.networkPort = hanging.port();
  // Two minutes is far beyond the 20 s the test waits, so the answer has to come from laneWaitMs
  // and not from a failed connect.
  t.connectTimeoutMs = 120000;
  // Replaced before the server is built and before this test touches the printer, so the hanging
  // port is the one it connects to.
  ref->overrideWith(printerTransportProvider, [t](ProviderContainer&) { return std::make_shared<PrinterTransport>(t); });
  PrintServerSettings s;
  s.laneWaitMs = 400;
  s.address = QHostAddress::LocalHost;
  s.port = 0;
  server_ = std::make_unique<PrintServer>(*ref, s);
  ASSERT_TRUE(server_->start());
  Client c(server_->serverPort(), post("/print", "JOB-D"));
  ASSERT_TRUE(test::waitUntil([&] { return c.closed(); }, 20000)) << "no answer while the printer connects";
  const Answer a = parseAnswer(c.received);
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.body, R"({"status":"error","message":"Printer busy"})");
}

// Eight trickling uploads from one device would hold every byte the server
// holds at once: it may hold a quarter, and another till still prints.
TEST_F(LocalPrintServerTest, OneDeviceHoldsAQuarterOfTheBodyBytesAndOtherTillsStillPrint) {
  PrintServerSettings s;
  // A quarter of 8 MiB is 2 MiB per device. Each upload announces one byte under 1 MiB, so two fit
  // and a third would pass the share: six of the eight are refused.
  s.maxHeldBodyBytes = 8 << 20;
  PrintServer& srv = server(s);
  // Announces almost 1 MiB but sends a single byte. The refusals below therefore rest on the
  // announced length, not on the bytes that have arrived.
  const QByteArray head = "POST /print HTTP/1.1\r\nContent-Length: " + QByteArray::number((1 << 20) - 1) + "\r\n\r\nx";
  std::vector<std::unique_ptr<Client>> senders;
  for (int i = 0; i < 8; ++i)
    senders.push_back(std::make_unique<Client>(srv.serverPort(), head, QHostAddress(QStringLiteral("127.0.0.2"))));
  const auto refused = [&] {
    return std::count_if(senders.begin(), senders.end(), [](auto& c) { return parseAnswer(c->received).status == 503; });
  };
  ASSERT_TRUE(test::waitUntil([&] { return refused() == 6; }, 10000)) << refused();
  EXPECT_LE(srv.heldBodyBytes(), 2 << 20);
  const Answer a = exchange(post("/print", "FROM ANOTHER TILL"));
  EXPECT_EQ(a.status, 200) << a.body.toStdString();
  ASSERT_TRUE(test::waitUntil([&] { return printedWith("FROM ANOTHER TILL") == 1; }));
  // Destroying the clients drops their connections, and the bytes held for unfinished uploads must
  // be given back.
  senders.clear();
  ASSERT_TRUE(test::waitUntil([&] { return srv.heldBodyBytes() == 0; }));
}

TEST_F(LocalPrintServerTest, BodiesOverOneMebibyteAreRefusedUnread) {
  server();
  // Exactly 1 MiB is still accepted; one byte more, announced below, is refused.
  const QByteArray exact(1 << 20, 'e');
  EXPECT_EQ(exchange(post("/print", exact)).status, 200);
  // Only the head is sent: the server answers without waiting for a body.
  const QByteArray head = "POST /print HTTP/1.1\r\nContent-Length: " + QByteArray::number((1 << 20) + 1) + "\r\n\r\n";
  const Answer a = exchange(head);
  EXPECT_EQ(a.status, 413);
  EXPECT_TRUE(a.head.contains(kCors));
  // Twenty nines do not fit in 64 bits. The length has to count as too large and must not wrap
  // round to a small or negative number.
  EXPECT_EQ(exchange("POST /print HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n").status, 413);
  // A negative length is a malformed request, so it gets 400 and not 413.
  EXPECT_EQ(exchange("POST /print HTTP/1.1\r\nContent-Length: -5\r\n\r\n").status, 400);
  // A chunked body announces no length to check against the limit, so the server asks for one with
  // 411.
  EXPECT_EQ(exchange("POST /print HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n").status, 411);
}

TEST_F(LocalPrintServerTest, JobsArrivingTogetherPrintEachWholeOneAfterTheOther) {
  server();
  QList<QByteArray> bodies;
  std::vector<std::unique_ptr<Client>> clients;
  for (char c : {'a', 'b', 'c'}) {
    // Each body repeats one letter, so any mixing of two jobs would leave a job that equals none
    // of the bodies.
    bodies << QByteArray(300 * 1024, c);
    clients.push_back(std::make_unique<Client>(server_->serverPort(), post("/print", bodies.last())));
  }
  const QByteArray receipt = QByteArray("RECEIPT ") + QByteArray(100 * 1024, 'r');
  const auto receiptResult = std::make_shared<std::optional<PrintJobResult>>();
  // The receipt enters the queue directly and competes with the three network jobs. Its bytes are
  // passed by value and its result goes into shared storage, because the coroutine may outlive
  // both this statement and a test that stops early.
  [](PrintJobQueue& q, QByteArray bytes, std::shared_ptr<std::optional<PrintJobResult>> out) -> QCoro::Task<void> {
    *out = co_await q.print(bytes, QStringLiteral("Bill 1"), PrintJobOrigin::backEnd);
  }(ref->read(printJobQueueProvider), receipt, receiptResult);
  ASSERT_TRUE(test::waitUntil([&] {
    return receiptResult->has_value() && std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->closed(); });
  }, 15000));
  for (auto& c : clients) EXPECT_EQ(parseAnswer(c->received).status, 200);
  // Three bodies of 307200 bytes and a receipt of 102408 make 1024008 bytes in total.
  ASSERT_TRUE(network.waitForBytes(3 * 300 * 1024 + receipt.size(), 10000));
  QList<QByteArray> printed;
  // Empty entries carry no print data and would spoil the count of four.
  for (const QByteArray& j : network.jobs())
    if (!j.isEmpty()) printed << j;
  ASSERT_EQ(printed.size(), 4);
  // Compares whole jobs, so a body that was split or joined to another would count as 0.
  for (const QByteArray& b : bodies) EXPECT_EQ(printed.count(b), 1);
  EXPECT_EQ(printed.count(receipt), 1);
}

// Unlike post(), takes any method and extra headers, which lets a test pose as a browser page.
// Only POST gets a Content-Length.
QByteArray request(const QByteArray& method, const QList<QByteArray>& headers, const QByteArray& body) {
  QByteArray r = method + " /print HTTP/1.1\r\nHost: 192.168.1.20:8090\r\n";
  for (const QByteArray& h : headers) r += h + "\r\n";
  if (method == "POST") r += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  return r + "\r\n" + body;
}

TEST_F(LocalPrintServerTest, OnlyTheBackOfficeAndOtherTillsMayPrintNotAnyWebPage) {
  server();
  // The length is given because the bytes include a zero, where a plain C string would end.
  const QByteArray kick("\x1bp\x00\x19\xfa", 5);  // opens the cash drawer
  struct Case {
    const char* name;
    QByteArray method;
    QList<QByteArray> headers;
    int status;
  };
  // With an Origin, only an exact match of scheme and host passes, so "null", http and the longer
  // look-alike host fail. Without one, Sec-Fetch-Site decides: absent or "none" passes, while
  // same-site and cross-site do not.
  const std::vector<Case> cases{
      {"another till", "POST", {"Content-Type: application/octet-stream"}, 200},
      {"typed into the address bar", "POST", {"Sec-Fetch-Site: none"}, 200},
      {"the back office", "POST", {"Origin: " + kBackOffice, "Sec-Fetch-Site: cross-site"}, 200},
      {"the back office, preflight", "OPTIONS", {"Origin: " + kBackOffice, "Access-Control-Request-Method: POST"}, 200},
      {"an ad page, plain text", "POST", {"Origin: https://ads.example.com", "Content-Type: text/plain"}, 403},
      {"an ad page, preflight", "OPTIONS", {"Origin: https://ads.example.com", "Access-Control-Request-Method: POST"}, 403},
      {"a sandboxed page", "POST", {"Origin: null"}, 403},
      {"a page without Origin", "POST", {"Sec-Fetch-Site: cross-site"}, 403},
      {"same site, other page", "POST", {"Sec-Fetch-Site: same-site"}, 403},
      {"a look-alike host", "POST", {"Origin: https://office.tallimor.com.example.com"}, 403},
      {"the back office over http", "POST", {"Origin: http://office.tallimor.com"}, 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ends with the case's name, so printedWith() can tell the jobs apart.
    const QByteArray body = kick + c.name;
    const Answer a = exchange(request(c.method, c.headers, c.method == "POST" ? body : QByteArray()));
    EXPECT_EQ(a.status, c.status);
    if (c.status == 403) {
      // Without these headers a browser fails the preflight and does not let the page read the
      // answer.
      EXPECT_FALSE(a.head.contains("Access-Control")) << a.head.toStdString();
    } else {
      // The headers name the one origin that may read the answer, never "*".
      EXPECT_TRUE(a.head.contains(kCors)) << a.head.toStdString();
    }
  }
  // Counting waits for the queue to empty, so a zero below means refused and not merely still
  // waiting.
  ASSERT_TRUE(test::waitUntil([&] { return ref->read(printJobQueueProvider).state().waiting.isEmpty(); }));
  for (const auto& c : cases) {
    if (c.method != "POST") continue;
    EXPECT_EQ(printedWith(c.name), c.status == 200 ? 1 : 0) << c.name;
  }

  // The back office's address is a setting: its origin is the one allowed.
  prefs().setString(QStringLiteral("web_back_office_url"), QStringLiteral("http://10.0.0.5:8080/office/"));
  Answer a = exchange(request("POST", {"Origin: http://10.0.0.5:8080"}, "MOVED OFFICE"));
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.head.contains("Access-Control-Allow-Origin: http://10.0.0.5:8080\r\n"));
  EXPECT_EQ(exchange(request("POST", {"Origin: " + kBackOffice}, "OLD OFFICE")).status, 403);
}

TEST_F(LocalPrintServerTest, OnlyTheShopsNetworksMayPrint) {
  struct Case {
    const char* address;
    bool allowed;
  };
  // The pairs sit on either side of range edges: 172.16 to 172.31 is private but 172.15 and 172.32
  // are not, and link-local IPv6 ends at febf. An IPv4 address written in IPv6 form is judged by
  // the IPv4 address inside it.
  const std::vector<Case> cases{
      {"127.0.0.1", true},        {"127.8.9.10", true},      {"10.20.30.40", true},     {"172.16.0.1", true},
      {"172.31.255.254", true},   {"172.32.0.1", false},     {"172.15.255.255", false}, {"192.168.1.20", true},
      {"192.169.0.1", false},     {"169.254.10.1", true},    {"100.64.0.1", false},     {"8.8.8.8", false},
      {"0.0.0.0", false},         {"::1", true},             {"fc00::1", true},         {"fdab::7", true},
      {"fe80::1", true},          {"febf::1", true},         {"fec0::1", false},        {"2001:db8::1", false},
      {"::ffff:192.168.0.9", true}, {"::ffff:8.8.4.4", false}, {"::", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isShopNetworkPeer(QHostAddress(QString::fromLatin1(c.address))), c.allowed) << c.address;
}

TEST_F(LocalPrintServerTest, IdleConnectionsAreClosed) {
  PrintServerSettings s;
  s.idleTimeoutMs = 200;
  server(s);
  // One client sends nothing at all; the next promises ten bytes and stops after three. Both must
  // be closed without an answer.
  Client silent(server_->serverPort(), "");
  Client halfway(server_->serverPort(), "POST /print HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
  ASSERT_TRUE(test::waitUntil([&] { return silent.closed() && halfway.closed(); }, 5000));
  EXPECT_TRUE(silent.received.isEmpty());
  EXPECT_TRUE(halfway.received.isEmpty());
  EXPECT_EQ(printedWith("abc"), 0);
}

TEST_F(LocalPrintServerTest, SlowSendersStayWithinTheCapsAndAreClosedByTheRequestDeadline) {
  PrintServerSettings s;
  s.requestDeadlineMs = 1000;  // the idle time-out (10 s) never fires: they send a byte now and then
  s.maxConnections = 20;
  s.maxConnectionsPerPeer = 10;
  s.maxHeldBodyBytes = 4 << 20;
  PrintServer& srv = server(s);
  int mostOpen = 0;
  qint64 mostHeld = 0;
  QTimer watch;
  // Samples both counters every 5 ms during the flood, because the limits have to hold throughout
  // and not just at the end.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    mostOpen = std::max(mostOpen, srv.openConnections());
    mostHeld = std::max(mostHeld, srv.heldBodyBytes());
  });
  watch.start(5);
  // Each promises just under 1 MiB and trickles it.
  const QByteArray head = "POST /print HTTP/1.1\r\nContent-Length: " + QByteArray::number((1 << 20) - 1) + "\r\n\r\nx";
  std::vector<std::unique_ptr<Client>> senders;
  for (int i = 0; i < 150; ++i) senders.push_back(std::make_unique<Client>(srv.serverPort(), head));
  QTimer trickle;
  // A byte every 200 ms keeps each connection from looking idle. At that pace an upload would need
  // over two days to finish, so only the request deadline can end one that was accepted.
  QObject::connect(&trickle, &QTimer::timeout, [&] {
    for (auto& c : senders)
      if (c->socket.state() == QAbstractSocket::ConnectedState) c->socket.write("x");
  });
  trickle.start(200);
  ASSERT_TRUE(test::waitUntil([&] {
    return std::all_of(senders.begin(), senders.end(), [](auto& c) { return c->closed(); });
  }, 10000));
  EXPECT_LE(mostOpen, 10);
  EXPECT_LE(mostHeld, 4 << 20);
  int busy = 0;
  for (auto& c : senders) {
    const Answer a = parseAnswer(c->received);
    // Status 0 is a sender closed without an answer; 503 is one turned away because a limit was
    // reached.
    EXPECT_TRUE(a.status == 0 || a.status == 503) << a.status;
    busy += a.status == 503 ? 1 : 0;
  }
  EXPECT_GT(busy, 0);
  // Slots and bytes must all be released, or the ordinary job below could be turned away.
  ASSERT_TRUE(test::waitUntil([&] { return srv.openConnections() == 0 && srv.heldBodyBytes() == 0; }));
  EXPECT_EQ(printedWith("xxx"), 0);
  EXPECT_EQ(exchange(post("/print", "AFTER THE FLOOD")).status, 200);
  ASSERT_TRUE(test::waitUntil([&] { return printedWith("AFTER THE FLOOD") == 1; }));
}

// The index picks one of eight kinds in turn, and the generator only varies the details. Several
// kinds carry FUZZ as their body, so a print containing it shows that a bad request got through.
QByteArray malformedRequest(QRandomGenerator& rng, int i) {
  const QByteArray good = post("/print", "FUZZ");
  switch (i % 8) {
    case 0: {  // random bytes
      QByteArray b(int(rng.bounded(1, 400)), Qt::Uninitialized);
      for (char& c : b) c = char(rng.bounded(256));
      return b;
    }
    // At most 19 characters, while the request line has 20, so it is never complete.
    case 1: return good.left(int(rng.bounded(1, 20)));  // cut request line
    case 2: return "POST /print HTTP/1.1\r\nContent-Length: -" + QByteArray::number(rng.bounded(1, 999)) + "\r\n\r\n";
    // A 1 followed by at least 20 nines is too large for 64 bits.
    case 3: return "POST /print HTTP/1.1\r\nContent-Length: 1" + QByteArray(int(rng.bounded(20, 40)), '9') + "\r\n\r\n";
    case 4: return "POST /print HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nFUZZ\r\n0\r\n\r\n";
    // The length and body at the end are valid, so it is the mass of headers that has to get this
    // refused.
    case 5: {  // thousands of headers
      QByteArray h = "POST /print HTTP/1.1\r\n";
      for (int n = 0; n < 3000; ++n) h += "X-" + QByteArray::number(n) + ": v\r\n";
      return h + "Content-Length: 4\r\n\r\nFUZZ";
    }
    case 6: return "POST /print HTTP/1.1\r\nContent-Length: 100\r\n\r\nFU";  // leaves mid-body
    default: return "PO ST /print HTTP/1.1\r\n\r\n";
  }
}

TEST_F(LocalPrintServerTest, SurvivesABoundedFuzzRunAndThenPrintsARealJob) {
  PrintServerSettings s;
  // Short, so that clients left waiting do not hold up their batch for long.
  s.idleTimeoutMs = 300;
  s.maxConnections = 100;  // a batch of 50 at once is no flood here
  s.maxConnectionsPerPeer = 100;
  server(s);
  // A fixed seed gives the same requests on each run, so a failure can be repeated.
  QRandomGenerator rng(24);
  int sent = 0;
  while (sent < 2000) {
    std::vector<std::unique_ptr<Client>> batch;
    for (int k = 0; k < 50 && sent < 2000; ++k, ++sent) {
      batch.push_back(std::make_unique<Client>(server_->serverPort(), malformedRequest(rng, sent)));
      // Clients whose request can never complete, and every other one, leave
      // as soon as they have written.
      const int kind = sent % 8;
      // Odd numbers cover kinds 1, 3, 5 and 7, so together with 0 and 6 only kinds 2 and 4, the
      // negative length and the chunked body, stay for their answer. The socket is its own context
      // object and is captured by pointer, which remains valid when the batch vector grows.
      if (kind == 0 || kind == 1 || kind == 6 || sent % 2) QObject::connect(&batch.back()->socket, &QTcpSocket::bytesWritten, &batch.back()->socket,
                                     [s = &batch.back()->socket] { s->abort(); });
    }
    ASSERT_TRUE(test::waitUntil([&] {
      return std::all_of(batch.begin(), batch.end(), [](auto& c) { return c->closed(); });
    }, 20000)) << "after " << sent;
    for (auto& c : batch) {
      const Answer a = parseAnswer(c->received);
      // A 200 would mean that a malformed job was accepted, and a 5xx that the server blamed
      // itself or its limits.
      EXPECT_TRUE(a.status == 0 || (a.status >= 400 && a.status < 500)) << a.status;
    }
  }
  EXPECT_EQ(printedWith("FUZZ"), 0);
  EXPECT_TRUE(server_->isListening());
  EXPECT_EQ(exchange(post("/print", "REAL JOB")).status, 200);
  // REAL JOB is eight bytes, and waiting for just those is enough because no fuzz request should
  // have printed anything.
  ASSERT_TRUE(network.waitForBytes(8));
  EXPECT_EQ(printedWith("REAL JOB"), 1);
}

}  // namespace
}  // namespace tallimor
