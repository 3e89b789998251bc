// The shared REST client's own cost: one JSON round trip on loopback through
// the interceptor chain, and the encoding of a multipart upload.
#include "core/network/api_client.h"
#include "core/network/api_constants.h"
#include "core/platform/preferences_store.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tallimor;

static void BM_JsonRoundTripOnLoopback(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("TALLIMOR_DATA_DIR", dir.filePath("support").toUtf8());
  PreferencesStore::setInstance(nullptr);
  QHttpServer server;
  server.route("/api/orders", [] { return QJsonObject{{"data", QJsonArray{1, 2, 3}}}; });
  // Port 0 lets the system pick a free port. The number returned goes into the base URL stored
  // below, so listening has to come first.
  const quint16 port = server.listen(QHostAddress::LocalHost, 0);
  PreferencesStore::instance()->setString(ApiConstants::baseUrlPreferenceKey(),
                                          QStringLiteral("http://127.0.0.1:%1").arg(port));
  PreferencesStore::instance()->setString(QStringLiteral("shop_token"), QStringLiteral("bench-token"));
  ApiClient client;
  client.addInterceptor(makeDemoInterceptor());
  client.addInterceptor(std::make_shared<AuthInterceptor>());
  for (auto _ : state) {
    // The server lives on this same thread, and waitFor runs an event loop until the reply is in.
    // That loop is what lets the server answer, so the measured time holds the server's share as
    // well as the client's.
    const ApiResponse answer = QCoro::waitFor(client.get(QStringLiteral("/api/orders")));
    benchmark::DoNotOptimize(answer.statusCode);
  }
}
BENCHMARK(BM_JsonRoundTripOnLoopback)->Unit(benchmark::kMicrosecond);

static void BM_EncodeMultipartImage(benchmark::State& state) {
  const QByteArray image(state.range(0), 'x');
  const QList<MultipartField> fields{MultipartField::file("image", image, "logo.png")};
  for (auto _ : state) benchmark::DoNotOptimize(ApiClient::encodeMultipart(fields, "----boundary"));
  // Throughput counts the image bytes alone, without the part headers and boundaries: the smaller
  // argument, 64 << 10, adds 65,536 bytes a round.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeMultipartImage)->Arg(64 << 10)->Arg(2 << 20);
