#pragma once

#include <QCoro/QCoroTask>
#include "core/widgets/in_window_dialog.h"
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTemporaryFile;

namespace tallimor {

class AudioRecorder;

// The note of one cart line for the kitchen or the baker: a free text, a row
// of quick notes and a recorded voice note. Every change is reported at once
// to the opener with the note and the voice-note address: the line's own
// until a recording replaces it or "Remove" drops it, so editing the text
// never loses a note recorded earlier.
class ItemNotePopup : public InWindowDialog {
  Q_OBJECT
 public:
  using Report = std::function<void(const QString& note, const std::optional<QString>& voiceNoteUrl)>;

  static const QStringList& quickNotes();

  ItemNotePopup(QWidget* parent, const QString& note, std::optional<QString> voiceNoteUrl, Report report);

  ~ItemNotePopup() override;

  QPlainTextEdit* field() const { return field_; }
  // The voice-note control: record / stop while no note is attached.
  QPushButton* micButton() const { return mic_; }
  QPushButton* removeButton() const { return remove_; }
  QStackedWidget* voiceView() const { return voice_; }
  const std::optional<QString>& voiceNoteUrl() const { return voiceNoteUrl_; }
  bool isRecording() const { return recording_; }
  bool isUploading() const { return uploading_; }
  // Where the running recording is written (a private temporary file).
  QString recordingPath() const;

  enum VoicePage { MicPage, UploadingPage, AttachedPage };

 private:
  void report();
  void refreshVoice();
  QCoro::Task<void> startRecording();
  QCoro::Task<void> stopRecording();
  QCoro::Task<void> uploadVoiceNote(QString path);

  QPlainTextEdit* field_;
  std::optional<QString> voiceNoteUrl_;
  Report report_;
  std::unique_ptr<AudioRecorder> recorder_;
  // Shared with an upload under way, which may outlive the popup.
  std::shared_ptr<QNetworkAccessManager> nam_;
  std::unique_ptr<QTemporaryFile> file_;
  bool recording_ = false;
  bool uploading_ = false;
  QStackedWidget* voice_;
  QPushButton* mic_;
  QLabel* micTop_;
  QLabel* micBottom_;
  QPushButton* remove_;
};

}  // namespace tallimor
