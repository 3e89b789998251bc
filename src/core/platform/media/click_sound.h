#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "core/platform/media_module.h"

namespace tallimor {

// The short click played when a scanned product lands in the cart.
class ClickSound {
 public:
  virtual ~ClickSound();

  // Starts the click; the error text when it cannot be played (no audio
  // device, unreadable sound). Never throws.
  virtual std::optional<QString> play();

  static ClickSound& instance();
  // Replaces the process sound (tests); nullptr restores the system one.
  static void setInstance(std::shared_ptr<ClickSound> sound);

 private:
  std::unique_ptr<MediaModule::Sound> effect_;
};

}  // namespace tallimor
