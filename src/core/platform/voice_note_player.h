#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace tallimor {

// Plays one recorded voice note from a network address. Destroying the
// player stops any playback and frees the audio output.
class VoiceNotePlayer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // False when this computer cannot play audio at all.
  virtual bool isAvailable() const = 0;
  virtual void setSource(const QUrl& url) = 0;
  // Starts or continues playing.
  virtual void resume() = 0;
  virtual void pause() = 0;

  // A player for one dialog. Start-up installs the real one; without it every
  // player reports that playback is not available.
  using Factory = std::function<std::unique_ptr<VoiceNotePlayer>()>;
  static std::unique_ptr<VoiceNotePlayer> create();
  static void setFactory(Factory factory);

 signals:
  // The player started (true) or stopped, paused or ended (false).
  void playingChanged(bool playing);
  // The note played to its end.
  void completed();
  // The note could not be loaded or played.
  void failed(const QString& reason);
};

}  // namespace tallimor
