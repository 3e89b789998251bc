/*
 * Carries out a share on the desktop by saving files through a dialog and putting text on the
 * clipboard. share() takes the files one by one: it cleans the name, asks for a place, then writes
 * the bytes. The text is copied only after every file is saved, and one message at the end tells
 * the person what happened. The dialogs are awaited, so the screen that started the share may
 * close meanwhile and is checked again before each use.
 */
#include "core/platform/ui/desktop_share_service.h"
#include "core/platform/ui/file_dialog_words.h"

#include "core/widgets/app_dialog.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace tallimor {

namespace {

constexpr int kMessageMs = 4000;

// Pictures for a picture, Documents for anything else (a PDF, a
// spreadsheet), the home folder when that one is missing.
QString saveFolder(const QString& name) {
  // Lower case, so "A.JPG" is taken for a picture too.
  const QString suffix = QFileInfo(name).suffix().toLower();
  const bool picture = suffix == QLatin1String("png") || suffix == QLatin1String("jpg") ||
                       suffix == QLatin1String("jpeg") || suffix == QLatin1String("webp");
  const QString folder = QStandardPaths::writableLocation(picture ? QStandardPaths::PicturesLocation
                                                                  : QStandardPaths::DocumentsLocation);
  // The empty case is tested by itself because QDir takes an empty path for the current folder,
  // which exists.
  return folder.isEmpty() || !QDir(folder).exists() ? QDir::homePath() : folder;
}

// Where the person wants the file; empty when they closed the dialog.
QCoro::Task<QString> askWhere(QWidget* parent, const QString& name) {
  auto* dialog = new QFileDialog(parent, shownText(QStringLiteral("Save")));
  dialog->setObjectName(QStringLiteral("ShareSaveDialog"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setDirectory(saveFolder(name));
  dialog->setNameFilter(shownText(QStringLiteral("All files")) + QStringLiteral(" (*)"));
  dialog->selectFile(name);
  // Comes after setAcceptMode, because the accept button's word is chosen from the mode: "Save"
  // here, "Open" otherwise.
  showFileDialogWords(dialog);
  QString chosen;
  // openAndWait deletes the dialog; the choice is read when it closes.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &chosen] {
    if (!dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().first();
  });
  const int code = co_await openAndWait(dialog);
  co_return code == QDialog::Accepted ? chosen : QString();
}

void save(const QString& path, const QByteArray& bytes) {
  // QSaveFile writes to a temporary file and commit() puts it in place, so a failed write leaves a
  // file already at that path as it was. The steps run in order and the first failure skips the
  // rest.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw ShareFailed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()).toStdString());
}

}  // namespace

QString DesktopShareService::safeFileName(const QString& name) {
  QString out;
  for (const QChar c : name)
    out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.') || c == QLatin1Char('-') ||
                   c == QLatin1Char('_')
               ? c
               : QLatin1Char('_');
  // A leading dot would hide the file on Unix. "../a.pdf" first becomes ".._a.pdf" and then
  // "_._a.pdf".
  if (out.startsWith(QLatin1Char('.'))) out[0] = QLatin1Char('_');
  return out.isEmpty() ? QStringLiteral("shared") : out;
}

QCoro::Task<ShareService::Outcome> DesktopShareService::share(ShareRequest request) {
  // Becomes null when the screen is destroyed during a dialog. The share then goes on without a
  // parent window and without a message.
  QPointer<QWidget> anchor(request.anchor);
  QStringList saved;
  for (const SharedFile& file : request.files) {
    const QString path = co_await askWhere(anchor ? anchor->window() : nullptr, safeFileName(file.name));
    // Closing any of the dialogs ends the whole share: later files are not offered and the text is
    // not copied. Files saved before that stay.
    if (path.isEmpty()) co_return Outcome::Dismissed;
    save(path, file.bytes);
    saved << QDir::toNativeSeparators(path);
  }
  // Where the file went, so it can be found again.
  if (!saved.isEmpty() && request.text.isEmpty() && anchor && anchor->isVisible())
    SnackBar::show(anchor, shownText(QStringLiteral("Saved to %1"), {saved.join(QStringLiteral(", "))}),
                   SnackBar::Kind::Success, kMessageMs);
  // With a text present the message above is skipped, and the one here names both the saved files
  // and the copy.
  if (!request.text.isEmpty()) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw ShareFailed("There is no clipboard");
    clipboard->setText(request.text);
    if (anchor && anchor->isVisible())
      SnackBar::show(anchor,
                     saved.isEmpty() ? shownText(QStringLiteral("Copied to the clipboard"))
                                     : shownText(QStringLiteral("Saved to %1; the message is copied to the clipboard"),
                                                 {saved.join(QStringLiteral(", "))}),
                     SnackBar::Kind::Info, kMessageMs);
  }
  co_return Outcome::Shared;
}

}  // namespace tallimor
