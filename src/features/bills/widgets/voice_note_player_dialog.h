#pragma once

#include "core/widgets/in_window_dialog.h"
#include <memory>

class QLabel;
class QToolButton;

namespace tallimor {

class VoiceNotePlayer;

// Plays the voice note recorded for an order line. The player lives exactly
// as long as the dialog; closing it stops the sound.
class VoiceNotePlayerDialog : public InWindowDialog {
  Q_OBJECT
 public:
  // `address` as stored on the line: a full web address or a back-end path.
  VoiceNotePlayerDialog(const QString& address, QWidget* parent = nullptr);
  ~VoiceNotePlayerDialog() override;

  bool isPlaying() const { return playing_; }
  QToolButton* playButton() const { return play_; }
  // Shown when the note cannot be played; hidden otherwise.
  QLabel* problemLabel() const { return problem_; }

 private:
  void setPlaying(bool playing);
  void showProblem(const QString& text);

  std::unique_ptr<VoiceNotePlayer> player_;
  QToolButton* play_ = nullptr;
  QLabel* problem_ = nullptr;
  bool playing_ = false;
};

// Opens the player over `parent`'s window without waiting for it.
void showVoiceNotePlayer(QWidget* parent, const QString& address);

}  // namespace tallimor
