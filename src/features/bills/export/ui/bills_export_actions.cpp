/*
 * Runs the PDF and the Excel export through one shared coroutine. exportWith turns away an empty
 * list, awaits the builder on a pool thread, checks what came back and passes it to ShareService.
 * A builder's exception comes back as text in Built, one from sharing is caught around its await,
 * and both end in report.
 */
#include "features/bills/export/ui/bills_export_actions.h"

#include "core/widgets/snack_bar.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace tallimor::bills_export {

namespace {

// Carries a builder's exception back as its message, so the awaiting side tests a string; an empty
// error means that request is to be used.
struct Built {
  ShareRequest request;
  QString error;
};

using Builder = ShareRequest (*)(const BillsExportInput&);

// Kept out of the coroutine: a lambda capturing its frame's values miscompiles
// with GCC 12.
QFuture<Built> buildOffThread(BillsExportInput input, Builder build) {
  return QtConcurrent::run([input = std::move(input), build]() {
    Built out;
    try {
      out.request = build(input);
    } catch (const std::exception& e) {
      out.error = QString::fromUtf8(e.what());
    }
    return out;
  });
}

// Messages only while the screen is shown.
void report(const QPointer<QWidget>& screen, const QString& text, SnackBar::Kind kind) {
  if (screen) SnackBar::show(screen, text, kind, 4000);
}

// input and errorPrefix are taken by value, since references could dangle once the coroutine is
// suspended. The screen may be destroyed during an await, so it is watched through a QPointer from
// the start.
QCoro::Task<void> exportWith(QWidget* screen, BillsExportInput input, Builder build, QString errorPrefix) {
  QPointer<QWidget> shown(screen);
  if (input.rows.isEmpty()) {
    report(shown, kNoBills, SnackBar::Kind::Info);
    co_return;
  }
  // A day of thousands of bills takes a moment to lay out; the screen stays live.
  Built built = co_await buildOffThread(std::move(input), build);
  if (!built.error.isEmpty()) {
    report(shown, errorPrefix + built.error, SnackBar::Kind::Error);
    co_return;
  }
  if (built.request.files.isEmpty() || built.request.files.first().bytes.isEmpty()) {
    report(shown, errorPrefix + QStringLiteral("the file came out empty"), SnackBar::Kind::Error);
    co_return;
  }
  // shown is null by now if the screen went away during the build; the file is shared all the
  // same.
  built.request.anchor = shown;
  try {
    co_await ShareService::instance().share(std::move(built.request));
  } catch (const std::exception& e) {
    report(shown, errorPrefix + QString::fromUtf8(e.what()), SnackBar::Kind::Error);
  }
}

}  // namespace

QCoro::Task<void> exportToPdf(QWidget* screen, BillsExportInput input) {
  co_await exportWith(screen, std::move(input), &pdfShare, kPdfError);
}

QCoro::Task<void> exportToExcel(QWidget* screen, BillsExportInput input) {
  co_await exportWith(screen, std::move(input), &excelShare, kExcelError);
}

}  // namespace tallimor::bills_export
