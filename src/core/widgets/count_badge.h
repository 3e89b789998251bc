#pragma once

#include <QLabel>

namespace tallimor {

// A small round count over an icon. Hidden at 0; above `cap` it reads
// "<cap>+" (a cap of 0 shows every number).
class CountBadge : public QLabel {
  Q_OBJECT
 public:
  enum class Tone { Red, Green };

  explicit CountBadge(Tone tone = Tone::Red, int cap = 9, QWidget* parent = nullptr);

  void setCount(int count);
  int count() const { return count_; }

 private:
  int cap_;
  int count_ = 0;
};

}  // namespace tallimor
