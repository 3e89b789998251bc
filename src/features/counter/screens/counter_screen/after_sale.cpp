/*
 * Carries out what follows a stored bill. finishSale awaits runBillEffects, handing it the
 * callbacks built by promptsOn, and then shows the success overlay, which can build the receipt
 * screen from the arguments the effects returned. The callbacks and the code after the await hold
 * the navigator in a QPointer, because it may be destroyed while a dialog is open or the effects
 * run; they then end without showing anything.
 */
#include "features/counter/screens/counter_screen/after_sale.h"

#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/screens/counter_screen/success_animation_overlay.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"

#include <QLineEdit>
#include <QPointer>

namespace tallimor {

namespace {

constexpr int kNoticeMs = 4000;

// Built outside the coroutine that shows it (GCC 12 and temporaries there).
QString lowStockText(const QList<FilledText>& entries) {
  QString text = shownText(QStringLiteral("The following items are running low on stock:")) + QStringLiteral("\n");
  for (const FilledText& e : entries) text += QStringLiteral("\n• ") + shownText(e.pattern, e.args);
  return text;
}

BillEffectsPrompts promptsOn(Navigator& nav) {
  QPointer<Navigator> where(&nav);
  BillEffectsPrompts p;
  p.lowStockAlert = [where](QList<FilledText> entries) -> QCoro::Task<void> {
    if (!where) co_return;
    auto* d = new AppDialog(where->top(), QStringLiteral("Low Stock Warning"), lowStockText(entries));
    d->setObjectName(QStringLiteral("LowStockWarning"));
    d->addButton(QStringLiteral("OK"), 1, true);
    co_await openAndWait(d);
  };
  p.trackingEntry = [where](CartItem line) -> QCoro::Task<std::optional<QString>> {
    if (!where) co_return std::nullopt;
    auto* d = new AppDialog(where->top(), shownText(QStringLiteral("Track %1"), {line.name}),
                            QStringLiteral("Enter tracking details (IMEI / Serial No) for this item:"));
    d->setObjectName(QStringLiteral("TrackingQuestion"));
    auto* field = new QLineEdit(d);
    field->setPlaceholderText(QStringLiteral("Serial No..."));
    d->setBody(field);
    d->addButton(QStringLiteral("SKIP"), 0);
    d->addButton(QStringLiteral("SAVE"), 1, true);
    QPointer<QLineEdit> entry(field);
    // The entry is read before the dialog is deleted.
    QString typed;
    QObject::connect(d, &QDialog::finished, d, [entry, &typed](int) {
      if (entry) typed = entry->text();
    });
    const int answer = co_await openAndWait(d);
    // SAVE gives 1, and any other answer counts as skipped. SAVE on an empty field returns an
    // empty string, which differs from nullopt.
    if (answer != 1) co_return std::nullopt;
    co_return typed;
  };
  p.notice = [where](QString text, EffectNoticeKind kind) {
    if (!where) return;
    SnackBar::show(where, text, kind == EffectNoticeKind::Error ? SnackBar::Kind::Error : SnackBar::Kind::Warning,
                   kNoticeMs);
  };
  return p;
}

}  // namespace

QCoro::Task<void> finishSale(ProviderContainer& ref, Navigator& nav, BillEffectsInput input) {
  QPointer<Navigator> where(&nav);
  const BillEffectsResult result = co_await runBillEffects(ref, std::move(input), promptsOn(nav));
  if (!where) co_return;
  ProviderContainer* container = &ref;
  // The overlay's builder can run after this coroutine has ended, so it carries its own copy of
  // the receipt arguments. The container is held by plain pointer and must outlive the overlay.
  const ReceiptArgs args = result.receipt;
  showSuccessOverlay(*where, [container, args](Navigator& n) -> QWidget* { return new ReceiptScreen(*container, n, args); });
}

}  // namespace tallimor
