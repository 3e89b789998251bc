/*
 * Checks the fixed table of country presets and the ways to query it. Looking up by code or name
 * gives exactly one row and falls back to India, whereas search gives a list that may be empty.
 * Search results are compared in order, so moving a row can break the expectations.
 */
#include "core/models/country_preset_model.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(CountryPresetModelTest, TableRowsAndFlags) {
  const auto& all = CountryPresetModel::presets();
  ASSERT_EQ(all.size(), 22);
  EXPECT_EQ(all.first().country, QStringLiteral("India"));
  EXPECT_EQ(all.last().country, QStringLiteral("South Africa"));
  EXPECT_EQ(CountryPresetModel::findByCode(QStringLiteral("IN")).flag, QString::fromUtf8("🇮🇳"));
  EXPECT_EQ(CountryPresetModel::findByCode(QStringLiteral("GB")).flag, QString::fromUtf8("🇬🇧"));
  for (const auto& p : all) {
    EXPECT_EQ(p.flag, CountryPresetModel::flagOf(p.code)) << p.country.toStdString();
    // The tax text follows from name and rate, or is "-" with tax off.
    if (p.taxRate == 0) {
      EXPECT_EQ(p.taxDisplay, QStringLiteral("-"));
      EXPECT_FALSE(p.enableGst);
    } else {
      // The cast drops a fraction: a tax named VAT at 5 must read "VAT (5%)", and one at 8.5 would
      // be expected as 8.
      EXPECT_EQ(p.taxDisplay, QStringLiteral("%1 (%2%)").arg(p.taxName).arg(int(p.taxRate)));
    }
  }
}

// Case is ignored but the key must match whole: "UK" is not the stored code "GB", and "USA" is not
// "United States", so both give India.
TEST(CountryPresetModelTest, LookUpsFallBackToIndia) {
  struct Case { const char* key; bool byCode; const char* country; };
  const Case cases[] = {
      {"gb", true, "United Kingdom"},        {"GB", true, "United Kingdom"},  {"UK", true, "India"},
      {"bd", true, "Bangladesh"},            {"", true, "India"},             {"united states", false, "United States"},
      {"UNITED STATES", false, "United States"}, {"USA", false, "India"},    {"", false, "India"},
      {"Narnia", false, "India"},
  };
  for (const Case& c : cases) {
    const QString key = QString::fromUtf8(c.key);
    const auto& p = c.byCode ? CountryPresetModel::findByCode(key) : CountryPresetModel::findByName(key);
    EXPECT_EQ(p.country, QString::fromUtf8(c.country)) << c.key << (c.byCode ? " by code" : " by name");
  }
}

// Search is looser than the look-ups: "bd" finds Bahrain as well as Bangladesh, outer spaces are
// trimmed, and text without a match gives an empty list instead of India.
TEST(CountryPresetModelTest, SearchCases) {
  struct Case { const char* text; QStringList countries; };
  const QStringList gst = {"India", "Singapore", "Australia", "Canada", "New Zealand"};
  const Case cases[] = {
      {"+1", {"United States", "Canada"}},
      {"bd", {"Bahrain", "Bangladesh"}},
      {"€", {"Germany", "France"}},
      {"eur", {"Germany", "France"}},
      {"gst", gst},
      {"  GST ", gst},
      {"dollar", {}},
      {"KUWAIT", {"Kuwait"}},
      {"+880", {"Bangladesh"}},
  };
  for (const Case& c : cases) {
    QStringList got;
    for (const auto& p : CountryPresetModel::search(QString::fromUtf8(c.text))) got << p.country;
    EXPECT_EQ(got, c.countries) << c.text;
  }
  EXPECT_EQ(CountryPresetModel::search(QStringLiteral("   ")).size(), 22);
}

}  // namespace
}  // namespace tallimor
