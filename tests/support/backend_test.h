#pragma once

#include "core/network/api_client.h"
#include "core/state/provider_container.h"
#include "support/app_test.h"
#include "support/fake_backend.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

namespace tallimor::test {

// A test whose back end is a FakeBackend on loopback: the REST base address
// points at it for the whole test, and `ref` is the container the test builds.
class BackendTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    qputenv("TALLIMOR_API_BASE", backend.baseUrl().toUtf8());
  }
  void TearDown() override {
    ref.reset();
    qunsetenv("TALLIMOR_API_BASE");
    AppTest::TearDown();
  }

  // A fresh container. With `quickClient` its REST client gives up after two
  // seconds, so a dropped or slow answer fails the request well inside a test.
  ProviderContainer& makeContainer(bool quickClient = true) {
    ref = std::make_unique<ProviderContainer>();
    if (quickClient)
      ref->overrideWith(apiClientProvider, [](ProviderContainer&) {
        auto c = std::make_shared<ApiClient>();
        c->setTimeouts(2000, 2000);
        return c;
      });
    return *ref;
  }

  FakeBackend backend;
  std::unique_ptr<ProviderContainer> ref;
};

// A sign-in token of `parts` dot-separated parts whose second part is `payload`
// in base64url without padding; the signature is never looked at.
inline QString tokenWith(const QByteArray& payload, int parts = 3) {
  const QStringList p{QStringLiteral("eyJhbGciOiJIUzI1NiJ9"),
                      QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
                      QStringLiteral("c2ln"), QStringLiteral("more")};
  return p.mid(0, parts).join(QLatin1Char('.'));
}

}  // namespace tallimor::test
