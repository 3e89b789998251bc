#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class QPlainTextEdit;

namespace tallimor {

// The note of one cart line for the kitchen or the baker: a free text and a
// row of quick notes. Every change is reported at once to the opener with
// the note and the line's voice-note address, which the popup passes back as
// it was given.
class ItemNotePopup : public QDialog {
  Q_OBJECT
 public:
  using Report = std::function<void(const QString& note, const std::optional<QString>& voiceNoteUrl)>;

  static const QStringList& quickNotes();

  ItemNotePopup(QWidget* parent, const QString& note, std::optional<QString> voiceNoteUrl, Report report);

  QPlainTextEdit* field() const { return field_; }

 private:
  void report();

  QPlainTextEdit* field_;
  std::optional<QString> voiceNoteUrl_;
  Report report_;
};

}  // namespace tallimor
