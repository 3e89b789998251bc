/*
 * Builds players through the installed factory, or else a fallback whose resume() reports failure
 * at once, so failed must be connected first.
 */
#include "core/platform/voice_note_player.h"

namespace tallimor {
namespace {

class NoPlaybackPlayer : public VoiceNotePlayer {
 public:
  bool isAvailable() const override { return false; }
  void setSource(const QUrl&) override {}
  void resume() override { emit failed(QStringLiteral("audio playback is not available")); }
  void pause() override {}
};

// Built on first use, so even another static's constructor can set it.
VoiceNotePlayer::Factory& factory() {
  static VoiceNotePlayer::Factory f;
  return f;
}

}  // namespace

std::unique_ptr<VoiceNotePlayer> VoiceNotePlayer::create() {
  if (factory()) return factory()();
  return std::make_unique<NoPlaybackPlayer>();
}

void VoiceNotePlayer::setFactory(Factory f) { factory() = std::move(f); }

}  // namespace tallimor
