/*
 * Plays one short sound through the media module and answers an error text, or nothing once it was
 * told to play. The sound is loaded by the first play that finds an audio output and is kept for
 * later ones.
 */
#include "core/platform/media/click_sound.h"

namespace tallimor {
namespace {
std::shared_ptr<ClickSound>& current() {
  static std::shared_ptr<ClickSound> s = std::make_shared<ClickSound>();
  return s;
}
}  // namespace

ClickSound::~ClickSound() = default;

std::optional<QString> ClickSound::play() {
  QString why;
  MediaModule* media = mediaModule(&why);
  if (!media) return QStringLiteral("sound is not available: ") + why;
  if (!media->hasAudioOutput()) return QStringLiteral("no audio output device");
  if (!effect_) effect_ = media->loadSound(QUrl(QStringLiteral("qrc:/sounds/click.wav")), 0.6f);
  // A sound that failed stays in effect_, so later calls answer from it without loading again.
  if (effect_->failed()) return QStringLiteral("the click sound could not be loaded");
  effect_->play();
  return std::nullopt;
}

ClickSound& ClickSound::instance() { return *current(); }

void ClickSound::setInstance(std::shared_ptr<ClickSound> sound) {
  current() = sound ? std::move(sound) : std::make_shared<ClickSound>();
}

}  // namespace tallimor
