/*
 * Shows why a settings change was refused and keeps the words until the person edits something.
 * RefusalLine is the label that speaks and clears itself; SettingsRefusalNotice listens to a
 * settings record and passes its refusals on, or holds them back until release().
 */
#include "features/settings/widgets/settings_refusal.h"

#include "core/providers/settings_record.h"
#include "core/widgets/switch_tile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

namespace tallimor {

RefusalLine::RefusalLine(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("RefusalLine"));
  setWordWrap(true);
  // The words can come from the back end, so they are shown literally and never read as markup.
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setStyleSheet(QStringLiteral("QLabel#RefusalLine { color: #C62828; font-weight: 600; padding: 2px 16px; }"));
  // Two lines of room, kept whether or not it speaks.
  setMinimumHeight(2 * fontMetrics().lineSpacing() + 8);
}

void RefusalLine::say(const QString& words) {
  setText(words);
  setAccessibleDescription(words);
}

void RefusalLine::takeBack() {
  clear();
  setAccessibleDescription(QString());
}

// Connects only the controls that exist now, so call it once the form is complete. Buttons that
// are not checkable are left out; takeBackOn() is for those.
void RefusalLine::takeBackOnEditsIn(QWidget* form) {
  // Only what a person does: a stored record shown again in the form (after
  // the refusal itself) sets its controls without these signals.
  for (QLineEdit* e : form->findChildren<QLineEdit*>())
    if (!qobject_cast<QComboBox*>(e->parentWidget())) connect(e, &QLineEdit::textEdited, this, &RefusalLine::takeBack);
  for (QPlainTextEdit* e : form->findChildren<QPlainTextEdit*>())
    connect(e, &QPlainTextEdit::textChanged, this, [this, e] {
      // textChanged also fires when the program sets the text, so keyboard focus stands in for a
      // person's edit.
      if (e->hasFocus()) takeBack();
    });
  for (SwitchTile* t : form->findChildren<SwitchTile*>()) connect(t, &SwitchTile::toggled, this, &RefusalLine::takeBack);
  for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
    if (b->isCheckable()) connect(b, &QAbstractButton::clicked, this, &RefusalLine::takeBack);
  for (QComboBox* c : form->findChildren<QComboBox*>())
    connect(c, &QComboBox::activated, this, &RefusalLine::takeBack);
}

void RefusalLine::takeBackOn(QAbstractButton* save) {
  connect(save, &QAbstractButton::clicked, this, &RefusalLine::takeBack);
}

// A child of the line, so it is deleted with it and line_ stays valid.
SettingsRefusalNotice::SettingsRefusalNotice(RefusalLine* line, SettingsRecord& record, QString what,
                                             std::function<void()> keepTyped)
    : QObject(line), line_(line), what_(std::move(what)), keepTyped_(std::move(keepTyped)) {
  connect(&record, &SettingsRecord::editRefused, this, [this](const QString& words) {
    // Runs on each refusal, held or not, before any words are shown.
    if (keepTyped_) keepTyped_();
    // Only the latest refusal is held; an earlier one still waiting is replaced.
    if (held_) waiting_ = words;
    else say(words);
  });
}

void SettingsRefusalNotice::release() {
  held_ = false;
  // The exchange empties waiting_, so a second release() says nothing again.
  if (const std::optional<QString> words = std::exchange(waiting_, std::nullopt)) say(*words);
}

void SettingsRefusalNotice::say(const QString& words) { line_->say(what_ + QStringLiteral(" not saved: ") + words); }

}  // namespace tallimor
