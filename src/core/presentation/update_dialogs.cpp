/*
 * Turns the update service's questions and notices into dialogs over the window of the widget that
 * asked. Questions are coroutines that give true only for dialog result 1, while notices open and
 * return at once. The checking and progress dialogs go back to the caller as handles, and
 * destroying a handle closes its dialog. Without a window nothing is shown, and the answer is
 * false or null where one is due.
 */
#include "core/presentation/update_dialogs.h"
#include "core/utils/signal_or_gone.h"

#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Null when the context is null or not a widget, so callers test it before building a dialog.
QWidget* windowOf(QObject* context) {
  auto* w = qobject_cast<QWidget*>(context);
  return w ? w->window() : nullptr;
}

// A dialog only its own buttons close: Escape and presses outside do nothing,
// so an update in progress is never left without its dialog.
class StickyDialog : public AppDialog {
 public:
  using AppDialog::AppDialog;
  // QDialog sends both Escape and a window close request here, so the empty body stops both.
  // hide() does not pass through reject(), which lets the handles still take the dialog down.
  void reject() override {}
};

// Left to itself, a Qt label detects rich text, and release notes holding markup would be rendered
// instead of shown as written.
QLabel* label(const QString& text, const char* name, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  return l;
}

QLabel* iconLabel(const QString& glyph, const QString& colour, QWidget* parent) {
  auto* l = new QLabel(glyph, parent);
  l->setStyleSheet(QStringLiteral("font-size: 28px; color: %1;").arg(colour));
  return l;
}

// The release notes shown in at most four lines, the rest cut with an ellipsis.
QString firstLines(const QString& notes) {
  // Counts line breaks, not wrapped rows: of six lines the first four stay and the fourth gets the
  // ellipsis, while four or fewer come back unchanged.
  QStringList lines = notes.split(QLatin1Char('\n'));
  if (lines.size() <= 4) return notes;
  lines = lines.mid(0, 4);
  lines.last() += QStringLiteral("\u2026");
  return lines.join(QLatin1Char('\n'));
}

// Keeps a dialog open for as long as the handle lives. If the dialog is destroyed first, the
// QPointer turns null and isShown() gives false.
class DialogHandle : public UpdatePrompts::Handle {
 public:
  explicit DialogHandle(QDialog* d) : dialog_(d) {}
  ~DialogHandle() override { close(); }
  bool isShown() const override { return dialog_ && dialog_->isVisible(); }
  void close() override {
    if (!dialog_) return;
    // Deletion waits for the event loop, so hiding makes the dialog vanish now. Clearing the
    // pointer turns a second close(), such as the destructor's, into a no-op.
    dialog_->hide();
    dialog_->deleteLater();
    dialog_.clear();
  }

 protected:
  QPointer<QDialog> dialog_;
};

// Carries one download through a single dialog: a busy bar, then measured progress, then the
// question whether to open the installer. The label and the bar are children of the dialog and die
// with it, so they may be touched only after dialog_ is found non-null.
class ProgressDialog : public UpdatePrompts::Progress {
 public:
  explicit ProgressDialog(QWidget* window) {
    auto* d = new StickyDialog(window, QStringLiteral("Updating Tallimor POS"));
    d->setObjectName(QStringLiteral("UpdateProgressDialog"));
    auto* body = new QWidget(d);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    status_ = label(QString(), "UpdateStatus", body);
    status_->setStyleSheet(QStringLiteral("font-weight: 600;"));
    col->addWidget(status_);
    col->addWidget(label(QStringLiteral("The installer opens once the download is verified."), "UpdateNote", body));
    bar_ = new QProgressBar(body);
    bar_->setObjectName(QStringLiteral("UpdateProgressBar"));
    bar_->setTextVisible(false);
    bar_->setRange(0, 0);
    bar_->setMinimumWidth(360);
    col->addWidget(bar_);
    d->setBody(body);
    dialog_ = d;
    d->open();
  }
  ~ProgressDialog() override { close(); }
  bool isShown() const override { return dialog_ && dialog_->isVisible(); }
  void close() override {
    if (!dialog_) return;
    dialog_->hide();
    dialog_->deleteLater();
    dialog_.clear();
  }
  void setStatus(const QString& status, double progress) override {
    if (!dialog_) return;
    status_->setText(status);
    // Progress is a fraction: 0.375 sets 375 of 1000, and 1.2 is cut to 1000. Zero or less brings
    // back the range 0 to 0, which Qt draws as a moving busy bar.
    if (progress <= 0) {
      bar_->setRange(0, 0);
    } else {
      bar_->setRange(0, 1000);
      bar_->setValue(int(qBound(0.0, progress, 1.0) * 1000));
    }
  }
  QCoro::Task<bool> askToOpen() override {
    // This copy lives in the coroutine, so the code after the wait needs neither dialog_ nor this
    // object, which may both be gone by then.
    QPointer<StickyDialog> d = dialog_.data();
    if (!d) co_return false;
    status_->setText(QStringLiteral("Update verified. Open the installer now?"));
    bar_->setRange(0, 1000);
    bar_->setValue(1000);
    // The buttons come only now, so this class offers none to press during the download. A second
    // call would add a second pair.
    d->addButton(QStringLiteral("Later"), 0);
    d->addButton(QStringLiteral("Open"), 1, true);
    co_await signalOrGone(d.data(), &QDialog::finished);
    // A dialog destroyed during the wait counts as a no, like Later with its result 0.
    co_return d && d->result() == 1;
  }

 private:
  QPointer<StickyDialog> dialog_;
  QLabel* status_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

}  // namespace

// The offer kind changes the question and the button text but not the result, so the caller must
// know what a yes stands for. The context is used only before the wait and need not outlive it.
QCoro::Task<bool> WidgetUpdatePrompts::offerUpdate(QObject* context, ReleaseInfo release, Offer offer) {
  QWidget* window = windowOf(context);
  if (!window) co_return false;
  const bool verify = offer == Offer::DownloadAndVerify;
  auto* d = new StickyDialog(window, QStringLiteral("New App Update"),
                             verify ? QStringLiteral("A new version of Tallimor POS Desktop has been published. "
                                                     "Would you like to download and verify it now?")
                                    : QStringLiteral("A new version of Tallimor POS Desktop has been published. "
                                                     "Would you like to open its download page?"));
  d->setObjectName(QStringLiteral("UpdateDialog"));
  auto* body = new QWidget(d);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  auto* head = new QHBoxLayout;
  head->addWidget(iconLabel(QStringLiteral("\u21BB"), QStringLiteral("#E51D34"), body));
  auto* version = label(QString(), "UpdateVersion", body);
  setShownText(version, QStringLiteral("Version %1 (Build %2)"), {release.version, QString::number(release.build)});
  head->addWidget(version, 1);
  col->addLayout(head);
  auto* box = new QFrame(body);
  box->setStyleSheet(QStringLiteral("QFrame { background: #F5F5F5; border-radius: 8px; }"));
  auto* boxCol = new QVBoxLayout(box);
  auto* heading = label(QStringLiteral("What's new:"), "UpdateNotesHeading", box);
  heading->setStyleSheet(QStringLiteral("font-weight: 700;"));
  boxCol->addWidget(heading);
  boxCol->addWidget(label(firstLines(release.releaseNotes), "UpdateNotes", box));
  col->addWidget(box);
  d->setBody(body);
  d->addButton(QStringLiteral("Later"), 0);
  // The doubled ampersand shows as one; a single one would mark a keyboard shortcut.
  d->addButton(verify ? QStringLiteral("Download && Verify") : QStringLiteral("Open Download Page"), 1, true);
  co_return co_await openAndWait(d) == 1;
}

// Returns with the dialog open. The caller must hold the handle until the check ends, since
// dropping it closes the dialog.
std::unique_ptr<UpdatePrompts::Handle> WidgetUpdatePrompts::showChecking(QObject* context) {
  QWidget* window = windowOf(context);
  if (!window) return nullptr;
  auto* d = new StickyDialog(window, QStringLiteral("Checking for updates..."));
  d->setObjectName(QStringLiteral("UpdateCheckingDialog"));
  auto* bar = new QProgressBar(d);
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  d->setBody(bar);
  d->open();
  return std::make_unique<DialogHandle>(d);
}

std::unique_ptr<UpdatePrompts::Progress> WidgetUpdatePrompts::showProgress(QObject* context) {
  QWidget* window = windowOf(context);
  if (!window) return nullptr;
  return std::make_unique<ProgressDialog>(window);
}

void WidgetUpdatePrompts::showUpToDate(QObject* context) {
  QWidget* window = windowOf(context);
  if (!window) return;
  auto* d = new AppDialog(window, QStringLiteral("Up to Date!"),
                          shownText(QStringLiteral("You are already running the latest version of Tallimor POS.\n\n"
                                                   "Current Version: %1"),
                                    {AppRelease::label()}));
  d->setObjectName(QStringLiteral("UpToDateDialog"));
  d->setBody(iconLabel(QStringLiteral("\u2714"), QStringLiteral("#2E7D32"), d));
  d->addButton(QStringLiteral("OK"), 1, true);
  // The task is not awaited: a QCoro coroutine starts at once and runs on after its task is
  // dropped, so this returns while the dialog is open.
  openAndWait(d);
}

void WidgetUpdatePrompts::showCheckFailed(QObject* context, const QString& error) {
  QWidget* window = windowOf(context);
  if (!window) return;
  auto* d = new AppDialog(window, QStringLiteral("Update Check Failed"),
                          shownText(QStringLiteral("Could not reach the update server.\n\nDetails: %1\n\n"
                                                   "Please check your internet connection and try again."),
                                    {error}));
  d->setObjectName(QStringLiteral("UpdateCheckFailedDialog"));
  d->setBody(iconLabel(QStringLiteral("\u26A0"), QStringLiteral("#E51D34"), d));
  d->addButton(QStringLiteral("OK"), 1, true);
  openAndWait(d);
}

void WidgetUpdatePrompts::showError(QObject* context, const QString& text) {
  if (QWidget* window = windowOf(context)) SnackBar::show(window, text, SnackBar::Kind::Error, 4000);
}

// Only asks; the caller carries out the restart. A missing window, Cancel or any result other than
// 1 gives false.
QCoro::Task<bool> WidgetUpdatePrompts::confirmRestart(QObject* context) {
  QWidget* window = windowOf(context);
  if (!window) co_return false;
  auto* d = new AppDialog(window, QStringLiteral("Troubleshoot & Restart"),
                          QStringLiteral("This will safely terminate stuck background tasks and cleanly restart Tallimor POS."));
  d->setObjectName(QStringLiteral("TroubleshootDialog"));
  auto* box = new QFrame(d);
  box->setStyleSheet(QStringLiteral("QFrame { background: #E8F5E9; border-radius: 8px; } QLabel { color: #1B5E20; }"));
  auto* row = new QHBoxLayout(box);
  row->addWidget(iconLabel(QStringLiteral("\U0001F6E1"), QStringLiteral("#2E7D32"), box));
  row->addWidget(label(QStringLiteral("Your offline bills, inventory, and customer data are 100% safe in the local "
                                      "database and will NEVER be lost."),
                       "TroubleshootSafeNote", box),
                 1);
  d->setBody(box);
  d->addButton(QStringLiteral("Cancel"), 0);
  d->addButton(QStringLiteral("Restart App Now"), 1, true);
  co_return co_await openAndWait(d) == 1;
}

}  // namespace tallimor
