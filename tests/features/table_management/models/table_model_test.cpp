/*
 * Checks how table and space records are read from JSON and written back, and how a table finds
 * its space. An absent or null key takes its default, while a value of the wrong kind throws
 * TableRecordError. A written record reads back equal to the one it came from.
 */
#include "features/table_management/models/table_model.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(TableModel, MissingAndNullKeysTakeTheirDefaultsAndARoundTripKeepsEverything) {
  const TableModel bare = TableModel::fromJson(QStringLiteral(R"({"id":"t1","label":null})"));
  EXPECT_EQ(bare, (TableModel{QStringLiteral("t1"), {}, {}, QStringLiteral("Rectangle"), {}, {}}));

  const TableModel t{"7_table_01", "Table-01", "4", "Circle", "7_DEFAULT", "window"};
  EXPECT_EQ(TableModel::fromJson(t.toJson()), t);
  // The expected keys are in alphabetical order, not the order of the model's fields.
  EXPECT_EQ(t.toMap().keys(), (QStringList{"id", "label", "shape", "size", "spaceId", "tableNo"}));

  const SpaceModel s{"7_DEFAULT", "Main Space", "MAIN", true};
  EXPECT_EQ(SpaceModel::fromJson(s.toJson()), s);
  // The flag has to stay a boolean in the map, because a read refuses 1 or "true" in its place.
  EXPECT_EQ(s.toMap().value("restrictItems").typeId(), QMetaType::Bool);
  EXPECT_FALSE(SpaceModel::fromJson(QStringLiteral("{}")).restrictItems);
}

// A wrongly typed value must fail the read rather than be coerced: the
// store relies on that to keep the device's layout when the back end sends
// something it does not understand.
TEST(TableModel, AValueOfTheWrongKindFailsTheRead) {
  const QStringList badTables{R"({"size":4})", R"({"id":1})", R"({"shape":true})", R"([])", R"(not json)"};
  for (const auto& json : badTables) {
    EXPECT_THROW(TableModel::fromJson(json), TableRecordError) << json.toStdString();
  }
  const QStringList badSpaces{R"({"restrictItems":1})", R"({"restrictItems":"true"})", R"({"title":5})"};
  for (const auto& json : badSpaces) {
    EXPECT_THROW(SpaceModel::fromJson(json), TableRecordError) << json.toStdString();
  }
}

TEST(TableModel, ATableWhoseSpaceIsMissingFallsBackToTheStandIn) {
  // Two spaces share the id "b"; the earlier one in the list must win, so the answer is "Hall" and
  // not "Dup".
  const QList<SpaceModel> spaces{{"a", "Terrace", "TER", false}, {"b", "Hall", "H", false}, {"b", "Dup", "D", false}};
  EXPECT_EQ(spaceOf(TableModel{}.copyWith("b"), spaces).title, "Hall");
  EXPECT_EQ(spaceOf(TableModel{}.copyWith("zz"), spaces), (SpaceModel{"DEFAULT", "DEFAULT", "DEFAULT", false}));
}

}  // namespace
}  // namespace tallimor
