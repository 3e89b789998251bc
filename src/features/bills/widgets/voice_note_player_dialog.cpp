#include "features/bills/widgets/voice_note_player_dialog.h"

#include "core/network/api_constants.h"
#include "core/platform/voice_note_player.h"
#include "core/utils/logging.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/form_field.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

const QString kPlayGlyph = QStringLiteral("\u25B6");
const QString kPauseGlyph = QStringLiteral("\u23F8");

}  // namespace

VoiceNotePlayerDialog::VoiceNotePlayerDialog(const QString& address, QWidget* parent)
    : InWindowDialog(parent), player_(VoiceNotePlayer::create()) {
  setObjectName(QStringLiteral("VoiceNotePlayerDialog"));
  setWindowTitle(QStringLiteral("Voice Note"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 12);
  column->setSpacing(14);
  auto* title = new QLabel(QStringLiteral("Voice Note"), this);
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
  column->addWidget(title);

  play_ = new QToolButton(this);
  play_->setObjectName(QStringLiteral("voiceNotePlay"));
  play_->setText(kPlayGlyph);
  play_->setFixedSize(72, 72);
  play_->setStyleSheet(QStringLiteral(
      "QToolButton { font-size: 34px; color: #1E88E5; border: none; border-radius: 36px; background: #E3F2FD; }"));
  column->addWidget(play_, 0, Qt::AlignHCenter);

  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("voiceNoteProblem"));
  problem_->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
  problem_->setAlignment(Qt::AlignCenter);
  problem_->setWordWrap(true);
  // Its two lines keep their room, shown or not, whatever the words: a note
  // failing while it plays moves neither the play button nor Close.
  keepLineRoom(problem_);
  problem_->setFixedHeight(2 * problem_->minimumHeight());
  problem_->hide();
  column->addWidget(problem_);

  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setFlat(true);
  sizeForFinger(close);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  column->addWidget(close, 0, Qt::AlignRight);

  // Listeners die with the dialog, so a late report from the player never
  // reaches a closed one.
  connect(player_.get(), &VoiceNotePlayer::playingChanged, this, &VoiceNotePlayerDialog::setPlaying);
  connect(player_.get(), &VoiceNotePlayer::completed, this, [this] { setPlaying(false); });
  connect(player_.get(), &VoiceNotePlayer::failed, this, [this](const QString& reason) {
    TWARN(lcUi) << "Voice note could not be played: " << reason;
    setPlaying(false);
    showProblem(QStringLiteral("This voice note could not be played."));
  });
  // The icon follows what the player reports, not the press.
  connect(play_, &QToolButton::clicked, this, [this] {
    if (playing_) player_->pause();
    else player_->resume();
  });

  const QString url = ApiConstants::buildImageUrl(address);
  if (!player_->isAvailable()) showProblem(QStringLiteral("Audio playback is not available on this computer."));
  // A line can carry the voice-note key with nothing recorded: say so rather
  // than offer a button that silently does nothing.
  else if (url.isEmpty()) showProblem(QStringLiteral("This voice note could not be played."));
  player_->setSource(QUrl(url));
}

VoiceNotePlayerDialog::~VoiceNotePlayerDialog() {
  if (player_) player_->disconnect(this);
}

void VoiceNotePlayerDialog::setPlaying(bool playing) {
  playing_ = playing;
  play_->setText(playing ? kPauseGlyph : kPlayGlyph);
}

void VoiceNotePlayerDialog::showProblem(const QString& text) {
  problem_->setText(text);
  problem_->show();
}

void showVoiceNotePlayer(QWidget* parent, const QString& address) {
  auto* dialog = new VoiceNotePlayerDialog(address, parent);
  dialog->setModal(true);
  dialog->show();
}

}  // namespace tallimor
