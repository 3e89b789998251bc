/*
 * Edits a note as free text, with quick phrases to append and an optional voice recording. The
 * text and the voice note's URL form one state, which report() hands to the opener's callback
 * together. The voice part runs through coroutines: startRecording() records into a temporary
 * file, stopRecording() ends that and passes the path to uploadVoiceNote(), which stores the
 * resulting URL. After each step that changes recording_, uploading_ or voiceNoteUrl_,
 * refreshVoice() must run so that the matching page is shown. The popup can be destroyed during
 * any wait, so the coroutines check a QPointer before touching members again.
 */
#include "features/counter/dialogs/item_note_popup.h"

#include "core/network/demo/demo_dio_interceptor.h"
#include "core/platform/audio_recorder.h"
#include "core/platform/clock.h"
#include "core/widgets/app_button.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/services/voice_note_upload.h"

#include <QHBoxLayout>
#include <QDir>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

// Each text serves as the chip's label, as the words added to the note and as the end of the
// chip's object name, so changing one changes all three.
const QStringList& ItemNotePopup::quickNotes() {
  static const QStringList n{QStringLiteral("No nuts"),     QStringLiteral("Less sweet"),
                             QStringLiteral("Extra cream"), QStringLiteral("Eggless"),
                             QStringLiteral("Write name on cake"), QStringLiteral("Keep it simple"),
                             QStringLiteral("Chocolate base")};
  return n;
}

ItemNotePopup::ItemNotePopup(QWidget* parent, const QString& note, std::optional<QString> voiceNoteUrl,
                             Report onReport)
    : InWindowDialog(parent),
      voiceNoteUrl_(std::move(voiceNoteUrl)),
      report_(std::move(onReport)),
      recorder_(AudioRecorder::create()),
      nam_(std::make_shared<QNetworkAccessManager>()) {
  setObjectName(QStringLiteral("ItemNotePopup"));
  setWindowTitle(QStringLiteral("Note"));
  setModal(true);
  setFixedWidth(500);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(10);

  auto* head = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Note (e.g. No nuts)"), this);
  title->setObjectName(QStringLiteral("AppDialogTitle"));
  head->addWidget(title, 1);
  auto* close = new QToolButton(this);
  close->setObjectName(QStringLiteral("NoteClose"));
  close->setText(QStringLiteral("\u2715"));
  // Closing by the cross says nothing more to the opener.
  connect(close, &QToolButton::clicked, this, &QDialog::reject);
  head->addWidget(close);
  column->addLayout(head);

  field_ = new QPlainTextEdit(note, this);
  field_->setObjectName(QStringLiteral("NoteField"));
  field_->setPlaceholderText(QStringLiteral("Type your note here..."));
  // Room for three lines of text plus 16 pixels: a line spacing of 17 gives a height of 67.
  field_->setFixedHeight(field_->fontMetrics().lineSpacing() * 3 + 16);
  // Connected after the field received the opening note, so only later edits are reported.
  connect(field_, &QPlainTextEdit::textChanged, this, &ItemNotePopup::report);
  column->addWidget(field_);

  column->addWidget(new QLabel(QStringLiteral("Quick Notes"), this));
  auto* chips = new QWidget(this);
  auto* flow = new FlowLayout(chips, 6, 6);
  for (const QString& q : quickNotes()) {
    auto* chip = new ChoiceChip(q, chips);
    chip->setCheckable(false);
    chip->setObjectName(QStringLiteral("note_") + q);
    connect(chip, &QPushButton::clicked, this, [this, q] {
      const QString old = field_->toPlainText();
      // One report for the chip, not one for the clear and one for the text.
      field_->blockSignals(true);
      // Appends rather than replaces: "Less sweet" followed by the Eggless chip becomes "Less
      // sweet, Eggless". Pressing the same chip again adds its words again.
      field_->setPlainText(old.isEmpty() ? q : old + QStringLiteral(", ") + q);
      field_->blockSignals(false);
      // setPlainText() puts the cursor back at the start; moving it lets typing go on after the
      // added words.
      field_->moveCursor(QTextCursor::End);
      this->report();
    });
    flow->addWidget(chip);
  }
  column->addWidget(chips);

  column->addWidget(new QLabel(QStringLiteral("Voice Note"), this));
  voice_ = new QStackedWidget(this);
  voice_->setObjectName(QStringLiteral("VoiceNoteView"));
  auto* micPage = new QWidget(voice_);
  auto* micCol = new QVBoxLayout(micPage);
  micCol->setSpacing(4);
  micTop_ = new QLabel(micPage);
  micTop_->setAlignment(Qt::AlignCenter);
  micCol->addWidget(micTop_);
  mic_ = new QPushButton(QStringLiteral("\U0001F3A4"), micPage);
  mic_->setObjectName(QStringLiteral("VoiceNoteMic"));
  mic_->setFixedSize(56, 56);
  mic_->setCursor(Qt::PointingHandCursor);
  // The tasks are started without being awaited, so both coroutines catch their own exceptions and
  // show them in a snack bar.
  connect(mic_, &QPushButton::clicked, this, [this] {
    if (recording_)
      stopRecording();
    else
      startRecording();
  });
  micCol->addWidget(mic_, 0, Qt::AlignHCenter);
  micBottom_ = new QLabel(micPage);
  micBottom_->setAlignment(Qt::AlignCenter);
  micCol->addWidget(micBottom_);
  // refreshVoice() selects pages by the indexes MicPage, UploadingPage and AttachedPage, so the
  // order in which the three pages are added must match those values.
  voice_->addWidget(micPage);
  auto* upPage = new QWidget(voice_);
  auto* upCol = new QVBoxLayout(upPage);
  auto* progress = new QProgressBar(upPage);
  // An equal minimum and maximum of 0 makes Qt show a busy bar, as no upload progress is measured
  // here.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedHeight(6);
  upCol->addWidget(progress);
  voice_->addWidget(upPage);
  auto* attPage = new QWidget(voice_);
  auto* attRow = new QHBoxLayout(attPage);
  auto* check = new QLabel(QStringLiteral("\u2714  Voice note attached!"), attPage);
  check->setStyleSheet(QStringLiteral("color:#2e7d32;font-weight:bold;"));
  attRow->addWidget(check, 1);
  remove_ = new QPushButton(QStringLiteral("Remove"), attPage);
  remove_->setObjectName(QStringLiteral("VoiceNoteRemove"));
  remove_->setStyleSheet(QStringLiteral(
      "QPushButton{color:#c62828;background:white;border:1px solid #c62828;border-radius:8px;padding:4px 12px;}"));
  connect(remove_, &QPushButton::clicked, this, [this] {
    // Only the link is dropped; no request goes to the back end. With no URL left, refreshVoice()
    // returns to the microphone page.
    voiceNoteUrl_.reset();
    refreshVoice();
    this->report();
  });
  attRow->addWidget(remove_);
  voice_->addWidget(attPage);
  column->addWidget(voice_);
  refreshVoice();

  auto* done = new AppButton(QStringLiteral("Done"), AppButton::Variant::Primary, this);
  done->setObjectName(QStringLiteral("NoteDone"));
  connect(done, &QPushButton::clicked, this, [this] {
    // Sends the final text and URL before closing, which also covers a voice note attached since
    // the last report.
    this->report();
    accept();
  });
  column->addWidget(done);
}

ItemNotePopup::~ItemNotePopup() {
  // A recording still running is dropped with the popup.
  if (recorder_) recorder_->release();
}

// Empty while no temporary recording file is held.
QString ItemNotePopup::recordingPath() const { return file_ ? file_->fileName() : QString(); }

// A running upload takes precedence over everything else, then an attached URL, then the
// microphone page. The input device is asked for again on each call outside an upload, and without
// one the button is disabled and the lower hint hidden.
void ItemNotePopup::refreshVoice() {
  if (uploading_) {
    voice_->setCurrentIndex(UploadingPage);
    return;
  }
  voice_->setCurrentIndex(voiceNoteUrl_ ? AttachedPage : MicPage);
  const bool input = recorder_->hasInput();
  mic_->setEnabled(input);
  micTop_->setText(!input       ? QStringLiteral("No microphone found")
                   : recording_ ? QStringLiteral("Recording...")
                                : QStringLiteral("Tap and speak to add note"));
  micBottom_->setText(recording_ ? QStringLiteral("Tap to stop") : QStringLiteral("Tap to record"));
  micBottom_->setVisible(input);
  mic_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:#c62828;border-radius:28px;font-size:24px;}")
                          .arg(recording_ ? QStringLiteral("#ef9a9a") : QStringLiteral("#ffebee")));
}

// Asks for permission, creates the target file and then starts the recorder on it. A refused
// permission ends the attempt without a message and without a file.
QCoro::Task<void> ItemNotePopup::startRecording() {
  QPointer<ItemNotePopup> self(this);
  try {
    const bool permitted = co_await recorder_->permitted();
    if (!self || !permitted) co_return;
    // A private file of its own in the temporary folder (owner-only), gone
    // once uploaded, rather than one shared file in the working folder.
    file_ = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("voicenote-XXXXXX.m4a")));
    // Opening is what creates the file and settles its real name in place of the XXXXXX part.
    if (!file_->open()) throw std::runtime_error(file_->errorString().toStdString());
    // Closed so that the recorder can write to it by name; a QTemporaryFile stays on disk after
    // close() until its object is destroyed.
    file_->close();
    co_await recorder_->start(file_->fileName());
    if (!self) co_return;
    // Set only once the recorder has started, so a failed start leaves the microphone page in its
    // idle state.
    recording_ = true;
    refreshVoice();
  } catch (const std::exception& e) {
    if (!self) co_return;
    // Destroying the object also deletes the file created for the failed attempt.
    file_.reset();
    SnackBar::show(this, QStringLiteral("Error starting record: ") + QString::fromUtf8(e.what()), SnackBar::Kind::Error,
                   4000);
  }
}

QCoro::Task<void> ItemNotePopup::stopRecording() {
  QPointer<ItemNotePopup> self(this);
  try {
    const std::optional<QString> where = co_await recorder_->stop();
    if (!self) co_return;
    recording_ = false;
    refreshVoice();
    // Without a path from the recorder there is nothing to upload and the idle microphone page
    // stays.
    if (where) co_await uploadVoiceNote(*where);
  } catch (const std::exception& e) {
    if (!self) co_return;
    SnackBar::show(this, QStringLiteral("Error stopping record: ") + QString::fromUtf8(e.what()), SnackBar::Kind::Error,
                   4000);
  }
}

// The path is taken by value so that the coroutine keeps its own copy across the wait, even if the
// popup and file_ are gone by then.
QCoro::Task<void> ItemNotePopup::uploadVoiceNote(QString path) {
  QPointer<ItemNotePopup> self(this);
  if (DemoDioInterceptor::isDemoMode()) {
    file_.reset();
    QFile::remove(path);
    SnackBar::show(this, QStringLiteral("Voice notes are not uploaded in demo mode."), SnackBar::Kind::Warning, 4000);
    co_return;
  }
  uploading_ = true;
  refreshVoice();
  // Shares ownership of the network manager for the length of the upload; otherwise destroying the
  // popup could destroy the manager under a running request.
  const std::shared_ptr<QNetworkAccessManager> nam = nam_;
  std::optional<QString> url;
  QString failure;
  try {
    // The qualifier picks the free function; the plain name would find this method instead.
    url = co_await tallimor::uploadVoiceNote(*nam, path, Clock::instance().now());
  } catch (const std::exception& e) {
    // The error is kept for later so that success and failure go through the same clean-up below.
    failure = QString::fromUtf8(e.what());
  }
  // The recording is on the back end now, or lost with the error: either way
  // it does not stay behind in the temporary folder.
  QFile::remove(path);
  // Checked only after the recording is removed, so that closing the popup during the upload does
  // not skip the removal.
  if (!self) co_return;
  file_.reset();
  uploading_ = false;
  // A failed upload leaves the earlier value as it was.
  if (url) voiceNoteUrl_ = url;
  refreshVoice();
  if (!failure.isEmpty()) SnackBar::show(this, QStringLiteral("Error: ") + failure, SnackBar::Kind::Error, 4000);
}

void ItemNotePopup::report() {
  // The callback may be empty. It gets the whole state each time, and a URL without a value means
  // no voice note is attached.
  if (report_) report_(field_->toPlainText(), voiceNoteUrl_);
}

}  // namespace tallimor
