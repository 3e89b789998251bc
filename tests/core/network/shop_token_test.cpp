/*
 * Runs shopIdFromToken over a table of tokens, good and malformed. The id is read from the JSON in
 * the second dot-separated part and comes back as text, whether it was a number or a string; a
 * missing signature does not matter. Each token that yields no id must give an empty string and
 * leave a log line.
 */
#include "core/network/shop_token.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Padding is dropped, so the 13 bytes of {"shopId":42} become 18 characters instead of 20.
QString payloadPart(const QByteArray& json) {
  return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

TEST(ShopToken, TheShopIdComesFromThePayloadOrNotAtAll) {
  struct Case {
    const char* name;
    QString token;
    QString shopId;
    bool logged;
  };
  // "ü" makes a payload whose base64url uses "-" or "_" and needs padding.
  const Case cases[] = {
      {"a number", "h." + payloadPart(R"({"shopId":42})") + ".sig", "42", false},
      {"a text", "h." + payloadPart(R"({"shopId":"S-7","name":"Café ü"})") + ".sig", "S-7", false},
      {"no signature part", "h." + payloadPart(R"({"shopId":5})"), "5", false},
      {"no dots", "demo-token", "", true},
      {"bad base64", "h.@@@@.sig", "", true},
      {"not UTF-8", "h." + payloadPart("\xff\xfe{}") + ".sig", "", true},
      {"not JSON", "h." + payloadPart("shopId=5") + ".sig", "", true},
      {"a JSON list", "h." + payloadPart("[1]") + ".sig", "", true},
      {"no shopId", "h." + payloadPart(R"({"role":"shop"})") + ".sig", "", true},
      {"shopId null", "h." + payloadPart(R"({"shopId":null})") + ".sig", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so lines logged by an earlier token are not counted here.
    test::LogCapture log;
    EXPECT_EQ(shopIdFromToken(c.token), c.shopId);
    EXPECT_EQ(!log.lines().isEmpty(), c.logged);
    for (const QString& line : log.lines()) EXPECT_FALSE(line.contains(c.token));
  }
}

}  // namespace
}  // namespace tallimor
