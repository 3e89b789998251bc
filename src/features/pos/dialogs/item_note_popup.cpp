/*
 * Edits a note in a modal dialog and hands the text to a callback as it changes. Typing reaches
 * report() through textChanged; a quick-note chip rewrites the field with signals blocked and
 * calls report() itself; Done reports once more and accepts. Rejecting the dialog does not take
 * back what was already reported.
 */
#include "features/pos/dialogs/item_note_popup.h"

#include "core/widgets/app_button.h"
#include "core/widgets/choice_chip.h"
#include "core/widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

// Each entry serves as the chip's caption, as the text added to the note and as part of the chip's
// object name, so rewording one changes all three.
const QStringList& ItemNotePopup::quickNotes() {
  static const QStringList n{QStringLiteral("No nuts"),     QStringLiteral("Less sweet"),
                             QStringLiteral("Extra cream"), QStringLiteral("Eggless"),
                             QStringLiteral("Write name on cake"), QStringLiteral("Keep it simple"),
                             QStringLiteral("Chocolate base")};
  return n;
}

ItemNotePopup::ItemNotePopup(QWidget* parent, const QString& note, std::optional<QString> voiceNoteUrl,
                             Report onReport)
    : QDialog(parent), voiceNoteUrl_(std::move(voiceNoteUrl)), report_(std::move(onReport)) {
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
  field_->setFixedHeight(field_->fontMetrics().lineSpacing() * 3 + 16);
  // Connected after the field received its initial note, so opening the popup reports nothing.
  connect(field_, &QPlainTextEdit::textChanged, this, &ItemNotePopup::report);
  column->addWidget(field_);

  column->addWidget(new QLabel(QStringLiteral("Quick Notes"), this));
  auto* chips = new QWidget(this);
  auto* flow = new FlowLayout(chips, 6, 6);
  for (const QString& q : quickNotes()) {
    auto* chip = new ChoiceChip(q, chips);
    // The chip acts as a plain button with no on state: pressing it twice adds its text twice.
    chip->setCheckable(false);
    chip->setObjectName(QStringLiteral("note_") + q);
    connect(chip, &QPushButton::clicked, this, [this, q] {
      // Appends and never replaces: "Less sweet" followed by the Eggless chip gives "Less sweet,
      // Eggless".
      const QString old = field_->toPlainText();
      // One report for the chip, not one for the clear and one for the text.
      field_->blockSignals(true);
      field_->setPlainText(old.isEmpty() ? q : old + QStringLiteral(", ") + q);
      field_->blockSignals(false);
      // setPlainText leaves the cursor at the start; moving it lets typing carry on after the
      // added text.
      field_->moveCursor(QTextCursor::End);
      this->report();
    });
    flow->addWidget(chip);
  }
  column->addWidget(chips);

  auto* done = new AppButton(QStringLiteral("Done"), AppButton::Variant::Primary, this);
  done->setObjectName(QStringLiteral("NoteDone"));
  // Reports even when nothing was edited, so the callback must cope with receiving the same note
  // again.
  connect(done, &QPushButton::clicked, this, [this] {
    this->report();
    accept();
  });
  column->addWidget(done);
}

// The callback may be left empty; calling an empty std::function would throw.
void ItemNotePopup::report() {
  if (report_) report_(field_->toPlainText(), voiceNoteUrl_);
}

}  // namespace tallimor
