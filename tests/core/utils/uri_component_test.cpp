#include "core/utils/uri_component.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

// The same bytes a web page's encoder writes for a query value, so a
// message or an id reaches the other side unchanged.
TEST(UriComponentTest, OnlyTheUnreservedMarksStay) {
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"AZaz09", "AZaz09"},
      {"-_.!~*'()", "-_.!~*'()"},
      {"a b", "a%20b"},
      {"&=?/#+:@,;$", "%26%3D%3F%2F%23%2B%3A%40%2C%3B%24"},
      {"50%", "50%25"},
      {"line\nnext", "line%0Anext"},
      {"\u20B9 caf\u00e9", "%E2%82%B9%20caf%C3%A9"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(uriComponent(QString::fromUtf8(c.text)), QByteArray(c.encoded)) << c.text;
}

}  // namespace
}  // namespace tallimor
