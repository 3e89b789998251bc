#include "core/platform/ui/desktop_share_service.h"

#include "core/widgets/app_dialog.h"
#include "core/widgets/snack_bar.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace tallimor {

namespace {

constexpr int kMessageMs = 4000;

QString saveFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return pictures.isEmpty() || !QDir(pictures).exists() ? QDir::homePath() : pictures;
}

// Where the person wants the file; empty when they closed the dialog.
QCoro::Task<QString> askWhere(QWidget* parent, const QString& name) {
  auto* dialog = new QFileDialog(parent, QStringLiteral("Save"));
  dialog->setObjectName(QStringLiteral("ShareSaveDialog"));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setDirectory(saveFolder());
  dialog->selectFile(name);
  QString chosen;
  // openAndWait deletes the dialog; the choice is read when it closes.
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &chosen] {
    if (!dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().first();
  });
  const int code = co_await openAndWait(dialog);
  co_return code == QDialog::Accepted ? chosen : QString();
}

void save(const QString& path, const QByteArray& bytes) {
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
  if (out.startsWith(QLatin1Char('.'))) out[0] = QLatin1Char('_');
  return out.isEmpty() ? QStringLiteral("shared") : out;
}

QCoro::Task<ShareService::Outcome> DesktopShareService::share(ShareRequest request) {
  QPointer<QWidget> anchor(request.anchor);
  for (const SharedFile& file : request.files) {
    const QString path = co_await askWhere(anchor ? anchor->window() : nullptr, safeFileName(file.name));
    if (path.isEmpty()) co_return Outcome::Dismissed;
    save(path, file.bytes);
  }
  if (!request.text.isEmpty()) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw ShareFailed("There is no clipboard");
    clipboard->setText(request.text);
    if (anchor && anchor->isVisible())
      SnackBar::show(anchor, QStringLiteral("Copied to the clipboard"), SnackBar::Kind::Info, kMessageMs);
  }
  co_return Outcome::Shared;
}

}  // namespace tallimor
