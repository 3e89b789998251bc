/*
 * Runs a test print as a coroutine and reports the outcome on the screen that asked for it. That
 * screen may close while the printer is awaited, so a guarded pointer and the navigator's stack
 * are both checked before the outcome is shown. The log dialog comes last and lists a short
 * excerpt in reading order, taken from the printer state as it stands after the answer.
 */
#include "features/settings/widgets/test_print.h"

#include "core/state/provider_container.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/printing/widgets/not_printed_text.h"
#include "features/settings/providers/printer_provider.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace tallimor {

namespace {
constexpr int kExcerptLines = 20;
constexpr int kSnackMs = 4000;
constexpr const char* kTestPrinting = "testPrintInFlight";

// Still on the navigator's stack (shown or covered by another screen); a
// closed screen is taken off the stack before it is deleted.
bool isOpen(QWidget* w) {
  // A parent that is no stacked widget counts as open: there is no stack to be taken off.
  auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
  return !stack || stack->indexOf(w) >= 0;
}
}  // namespace

QStringList debugLogExcerpt(const QStringList& newestFirst) {
  // Of 25 lines this copies indexes 0 to 19, and the reversal puts index 19 first; a shorter log
  // is copied whole.
  QStringList out = newestFirst.mid(0, kExcerptLines);
  std::reverse(out.begin(), out.end());
  return out;
}

AppDialog* openPrintDebugLogs(QWidget* parent, const QStringList& newestFirst) {
  auto* dialog = new AppDialog(parent, kPrintDebugLogsTitle);
  dialog->setObjectName(QStringLiteral("PrintDebugLogs"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* scroll = new QScrollArea(dialog);
  scroll->setWidgetResizable(true);
  scroll->setMinimumSize(420, 320);
  auto* body = new QWidget(scroll);
  auto* column = new QVBoxLayout(body);
  column->setSpacing(2);
  for (const QString& line : debugLogExcerpt(newestFirst)) {
    auto* l = new QLabel(line, body);
    l->setObjectName(QStringLiteral("LogLine"));
    // A log line with angle brackets stays literal instead of being read as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSize(12);
    l->setFont(f);
    column->addWidget(l);
  }
  column->addStretch(1);
  scroll->setWidget(body);
  dialog->setBody(scroll);
  dialog->addButton(QStringLiteral("Close"), QDialog::Accepted, true);
  dialog->open();
  return dialog;
}

// `ref` is read again after the wait, so it must outlive the whole task.
QCoro::Task<void> runTestPrint(QWidget* screen, ProviderContainer& ref, bool logDialog) {
  QPointer<QWidget> self(screen);
  // One press, one page: a press while this screen's page waits for the printer adds nothing.
  if (screen->property(kTestPrinting).toBool()) co_return;
  screen->setProperty(kTestPrinting, true);
  SnackBar::show(screen, QStringLiteral("Sending Test Print..."), SnackBar::Kind::Info, kSnackMs);
  PrinterNotifier& printer = ref.read(printerProvider);
  const PrintJobAnswer answer = co_await printer.printTestReceipt();
  const bool ok = answer.result == PrintJobResult::printed;
  if (!self) co_return;
  // Cleared before the stack check, so the return below cannot leave the screen refusing further
  // presses.
  self->setProperty(kTestPrinting, false);
  if (!isOpen(self)) co_return;
  if (ok) SnackBar::show(self, QStringLiteral("Test Print sent successfully!"), SnackBar::Kind::Success, kSnackMs);
  else
    SnackBar::show(self, notPrintedText(answer, QStringLiteral("Test Print failed. Check printer connection.")),
                   SnackBar::Kind::Error, kSnackMs);
  if (logDialog) openPrintDebugLogs(self, ref.read(printerProvider).state().debugLogs);
}

}  // namespace tallimor
