#include "core/platform/media/click_sound.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace tallimor {
namespace {
std::shared_ptr<ClickSound>& current() {
  static std::shared_ptr<ClickSound> s = std::make_shared<ClickSound>();
  return s;
}
}  // namespace

ClickSound::~ClickSound() { delete effect_; }

std::optional<QString> ClickSound::play() {
  if (QMediaDevices::defaultAudioOutput().isNull()) return QStringLiteral("no audio output device");
  if (!effect_) {
    effect_ = new QSoundEffect;
    effect_->setSource(QUrl(QStringLiteral("qrc:/sounds/click.wav")));
    effect_->setVolume(0.6f);
  }
  if (effect_->status() == QSoundEffect::Error) return QStringLiteral("the click sound could not be loaded");
  effect_->play();
  return std::nullopt;
}

ClickSound& ClickSound::instance() { return *current(); }

void ClickSound::setInstance(std::shared_ptr<ClickSound> sound) {
  current() = sound ? std::move(sound) : std::make_shared<ClickSound>();
}

}  // namespace tallimor
