/*
 * Scores how alike two texts are by the character pairs they share: the constructor packs each
 * pair into one integer and sorts the list, so similarity() can count matches in a single walk.
 */
#include "core/utils/string_similarity.h"

#include <algorithm>

namespace tallimor {

Bigrams::Bigrams(const QString& text) {
  compact_.reserve(text.size());
  for (QChar c : text) {
    if (!c.isSpace()) compact_.append(c);
  }
  if (compact_.size() < 2) return;
  pairs_.reserve(compact_.size() - 1);
  for (qsizetype i = 0; i + 1 < compact_.size(); ++i) {
    pairs_.push_back((std::uint32_t(compact_[i].unicode()) << 16) | compact_[i + 1].unicode());
  }
  std::sort(pairs_.begin(), pairs_.end());
}

double Bigrams::similarity(const Bigrams& other) const {
  if (compact_ == other.compact_) return 1;
  if (pairs_.empty() || other.pairs_.empty()) return 0;
  std::size_t shared = 0;
  auto a = pairs_.begin();
  auto b = other.pairs_.begin();
  while (a != pairs_.end() && b != other.pairs_.end()) {
    if (*a < *b) {
      ++a;
    } else if (*b < *a) {
      ++b;
    } else {
      ++shared;
      // Both sides step on, so a repeated pair counts once per match: "night" and "nacht" share
      // only "ht", giving 2 * 1 / (4 + 4) = 0.25.
      ++a;
      ++b;
    }
  }
  return 2.0 * double(shared) / double(pairs_.size() + other.pairs_.size());
}

double diceSimilarity(const QString& a, const QString& b) { return Bigrams(a).similarity(Bigrams(b)); }

}  // namespace tallimor
