#pragma once

class QFileDialog;

namespace tallimor {

// Puts the words the program gives a file dialog (the folder, the file's
// name, its kind, the two buttons) in the shown language. Its folder buttons'
// tips are looked up like any tooltip. Its other words (the list's column
// heads and its files' kinds, the side list's "Computer", its menus) are Qt's
// own: they read in English unless Qt's translations are installed.
void showFileDialogWords(QFileDialog* dialog);

}  // namespace tallimor
