#pragma once

#include "core/platform/media/click_sound.h"

namespace tallimor::test {

// Counts the clicks instead of playing them; `error` makes every play fail.
class RecordingClickSound : public ClickSound {
 public:
  int plays = 0;
  std::optional<QString> error;
  std::optional<QString> play() override {
    ++plays;
    return error;
  }
};

}  // namespace tallimor::test
