#include "core/utils/json_fields.h"
#include "core/utils/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace tallimor::json {
namespace {

// The value under "v" of a JSON text, so each case is written as it arrives
// on the wire ("v": 12.0 and "v": "12.0" are different inputs).
QJsonValue wire(const char* valueJson) {
  const QByteArray doc = QByteArray("{\"v\":") + valueJson + "}";
  return QJsonDocument::fromJson(doc).object().value(QStringLiteral("v"));
}

struct WholeCase {
  const char* json;
  std::optional<qint64> expected;
};

TEST(JsonReadTest, WholeNumbersByValue) {
  const WholeCase cases[] = {
      {"42", 42},
      {"\"42\"", 42},
      {"\" -7 \"", -7},
      {"\"+8\"", 8},
      {"12.0", 12},          // an integral real is the whole number
      {"\"12.0\"", 12},
      {"\"1e3\"", 1000},
      {"0", 0},
      {"\"0\"", 0},
      {"-0.0", 0},
      {"12.5", std::nullopt},  // a fraction is not a whole number
      {"\"12.5\"", std::nullopt},
      {"\"12,0\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\"  \"", std::nullopt},
      {"\"abc\"", std::nullopt},
      {"\"12abc\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[1]", std::nullopt},
      {"{\"a\":1}", std::nullopt},
      {"1e300", std::nullopt},
      {"9007199254740993", 9007199254740993LL},  // beyond 2^53 stays exact
      {"\"9223372036854775807\"", 9223372036854775807LL},
      {"\"nan\"", std::nullopt},
      {"\"inf\"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readWhole(wire(c.json)), c.expected) << c.json;
  }
  EXPECT_EQ(readWhole(QJsonValue(QJsonValue::Undefined)), std::nullopt);
  EXPECT_EQ(readWhole(wire("12.5"), 3), 3);
}

struct RealCase {
  const char* json;
  std::optional<double> expected;
};

TEST(JsonReadTest, RealsInDecimalNotation) {
  const RealCase cases[] = {
      {"120.5", 120.5},     {"\"120.50\"", 120.5}, {"\" 3 \"", 3.0},      {"\"-2.5e2\"", -250.0},
      {"\"1E-1\"", 0.1},    {"7", 7.0},            {"\"12,5\"", std::nullopt}, {"\"\"", std::nullopt},
      {"\"Rs 5\"", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt}, {"[2]", std::nullopt},
      {"\"nan\"", std::nullopt},  {"\"-inf\"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readReal(wire(c.json)), c.expected) << c.json;
  }
  EXPECT_EQ(readReal(wire("\"x\""), 9.5), 9.5);
}

TEST(JsonReadTest, TextFormOfEveryKindOfValue) {
  const std::pair<const char*, std::optional<QString>> cases[] = {
      {"\"Bun\"", QStringLiteral("Bun")},
      {"\"\"", QString()},
      {"12", QStringLiteral("12")},
      {"12.0", QStringLiteral("12")},
      {"12.5", QStringLiteral("12.5")},
      {"true", QStringLiteral("true")},
      {"[1,\"a\"]", QStringLiteral("[1,\"a\"]")},
      {"{\"k\":2}", QStringLiteral("{\"k\":2}")},
      {"null", std::nullopt},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(readText(wire(json)), expected) << json;
  }
  EXPECT_EQ(readText(QJsonValue(QJsonValue::Undefined), QStringLiteral("Unnamed Item")), QStringLiteral("Unnamed Item"));
}

TEST(JsonReadTest, FlagsFromBooleansNumbersAndTexts) {
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {"true", true},      {"false", false},       {"1", true},         {"1.0", true},
      {"0", false},        {"2", false},           {"\"TRUE \"", true}, {"\" 1\"", true},
      {"\"yes\"", false},  {"\"false\"", false},   {"\"\"", false},     {"[1]", false},
      {"null", std::nullopt},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(readFlag(wire(json)), expected) << json;
  }
  EXPECT_FALSE(readFlag(QJsonValue(QJsonValue::Undefined), false));
}

TEST(JsonReadTest, RowValuesFollowTheSameRules) {
  EXPECT_EQ(readWhole(QVariant(QStringLiteral("5.0"))), 5);
  EXPECT_EQ(readWhole(QVariant(qlonglong(7))), 7);
  EXPECT_EQ(readWhole(QVariant(2.5)), std::nullopt);
  EXPECT_EQ(readReal(QVariant(QStringLiteral("x"))), std::nullopt);
  EXPECT_EQ(readText(QVariant()), std::nullopt);
  EXPECT_EQ(readText(QVariant(QMetaType::fromType<QString>())), std::nullopt);  // SQL NULL
  EXPECT_EQ(readFlag(QVariant(1)), true);
  EXPECT_EQ(readFlag(QVariant(QStringLiteral("1"))), true);
  EXPECT_EQ(readFlag(QVariant(2)), false);
}

// The one walk must answer exactly as a look-up per field: a missing key is
// undefined, not null (a bill's merge key tells the two apart), other keys and
// near-misses are passed over, and every kind of value comes through. The
// names are given out of the objects' key order and some objects skip a name
// in the middle, so each value must still land under its own name.
TEST(JsonReadTest, OneWalkOverTheKeysReadsEachFieldAsALookUpWould) {
  const FieldWalk<4> walk("price", "id", "note", "name");
  const char* names[] = {"price", "id", "note", "name"};
  const char* objects[] = {
      "{}",
      R"({"id": 7, "name": "Tea", "note": null, "price": 1.5})",
      R"({"Name": "case differs", "extra": true, "price": "12", "zzz": 1})",
      R"({"name": [1, 2], "ñame": "x", "note": {"a": 1}, "id ": 3, "aaa": false})",
      R"({"id": 1, "price": 2})",
      R"({"a": 0, "name": "only", "zz": 9})",
  };
  for (const char* text : objects) {
    SCOPED_TRACE(text);
    const QJsonObject object = QJsonDocument::fromJson(QByteArray(text)).object();
    const auto read = walk.read(object);
    for (std::size_t i = 0; i < std::size(names); ++i) {
      const QJsonValue expected = object.value(QLatin1StringView(names[i]));
      EXPECT_EQ(read[i].type(), expected.type()) << names[i];
      EXPECT_EQ(read[i], expected) << names[i];
    }
  }
}

}  // namespace
}  // namespace tallimor::json
