#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace tallimor {

// The character bigrams of a text with its whitespace removed, sorted so two
// sets meet in one merge walk. Worked out once per text: matching one spoken
// name against a whole catalogue then costs no allocation per product.
class Bigrams {
 public:
  Bigrams() = default;
  explicit Bigrams(const QString& text);

  // Sørensen–Dice coefficient: shared bigrams (with multiplicity) over all.
  double similarity(const Bigrams& other) const;

 private:
  QString compact_;
  std::vector<std::uint32_t> pairs_;
};

// Sørensen–Dice coefficient of the two texts' character bigrams, whitespace
// ignored: 1 for equal texts (two empty ones too), 0 when either has fewer
// than two characters and they differ.
double diceSimilarity(const QString& a, const QString& b);

}  // namespace tallimor
