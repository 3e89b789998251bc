#include "core/platform/ui/file_dialog_words.h"

#include "core/widgets/shown_texts.h"

#include <QFileDialog>

namespace tallimor {

void showFileDialogWords(QFileDialog* dialog) {
  // Set once here, these are the program's words, looked up in its table;
  // left to Qt they would be Qt's English ("File &name:", "&Open").
  dialog->setLabelText(QFileDialog::LookIn, shownText(QStringLiteral("Look in:")));
  dialog->setLabelText(QFileDialog::FileName, shownText(QStringLiteral("File name:")));
  dialog->setLabelText(QFileDialog::FileType, shownText(QStringLiteral("Files of type:")));
  dialog->setLabelText(QFileDialog::Accept, shownText(dialog->acceptMode() == QFileDialog::AcceptSave
                                                          ? QStringLiteral("Save")
                                                          : QStringLiteral("Open")));
  dialog->setLabelText(QFileDialog::Reject, shownText(QStringLiteral("Cancel")));
}

}  // namespace tallimor
