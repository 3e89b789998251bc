/*
 * Checks diceSimilarity, twice the shared bigrams over the bigrams of both texts, with the
 * arguments in either order.
 */
#include "core/utils/string_similarity.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(StringSimilarityTest, DiceCoefficientOfBigrams) {
  struct Case {
    QString a, b;
    double want;
  };
  // "night" and "nacht" have four bigrams each and share "ht", so 2 * 1 / 8 = 0.25; "aaaa" holds
  // "aa" three times against once, so 2 * 1 / 4 = 0.5.
  const Case cases[] = {
      {QString(), QString(), 1},
      {QString(), QStringLiteral("ab"), 0},
      {QStringLiteral("a"), QStringLiteral("a"), 1},
      {QStringLiteral("a"), QStringLiteral("ab"), 0},
      {QStringLiteral("night"), QStringLiteral("nacht"), 0.25},
      {QStringLiteral("a b\tc"), QStringLiteral("abc"), 1},
      // Shared bigrams count once per pair they can match, not once per kind.
      {QStringLiteral("aaaa"), QStringLiteral("aa"), 0.5},
      {QStringLiteral("black forest"), QStringLiteral("black forest"), 1},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(diceSimilarity(c.a, c.b), c.want) << c.a.toStdString() << " / " << c.b.toStdString();
    EXPECT_DOUBLE_EQ(diceSimilarity(c.b, c.a), c.want) << "swapped";
  }
}

}  // namespace
}  // namespace tallimor
