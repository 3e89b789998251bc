/*
 * Puts two buttons at the front of a row and turns presses on them into calls to counter_holds,
 * whose returned text is shown in a snack bar over the anchor. Deleting waits for a dialog's
 * answer and choosing a table for the sheet's, so both finish after the method that began them has
 * returned. Two watched providers drive the table button through refreshTable.
 */
#include "features/counter/widgets/counter_hold_buttons.h"

#include "core/providers/layout_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_button.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/long_press.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "features/counter/logic/counter_holds.h"
#include "features/counter/providers/hold_order_provider.h"
#include "features/counter/widgets/table_selection_sheet.h"
#include "features/table_management/screens/table_management_screen.h"

#include <QHBoxLayout>
#include <QPointer>

namespace tallimor {

// As a child of the anchor, this object goes when the anchor goes. The container and the navigator
// are kept by reference and must outlive it.
CounterHoldButtons::CounterHoldButtons(ProviderContainer& ref, Navigator& nav, QHBoxLayout* row, QWidget* anchor)
    : QObject(anchor), ref_(ref), nav_(nav), anchor_(anchor) {
  hold_ = new AppButton(QStringLiteral("Hold"), AppButton::Variant::Secondary);
  hold_->setObjectName(QStringLiteral("HoldButton"));
  hold_->setFocusPolicy(Qt::NoFocus);
  connect(hold_, &QPushButton::clicked, this, &CounterHoldButtons::performHold);
  connect(new LongPress(hold_), &LongPress::longPressed, this, &CounterHoldButtons::confirmDeleteHoldItems);

  table_ = new AppButton(QStringLiteral("Table"), AppButton::Variant::Secondary);
  table_->setObjectName(QStringLiteral("TableButton"));
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setStyleSheet(QStringLiteral("QPushButton { background: #7B1FA2; color: white; }"));
  table_->setMaximumWidth(180);
  connect(table_, &QPushButton::clicked, this, &CounterHoldButtons::showTableSelectionSheet);

  // Positions 0 and 1 put both ahead of whatever the row already holds, with equal stretch.
  row->insertWidget(0, hold_, 1);
  row->insertWidget(1, table_, 1);
  watch(ref_, activeTableProvider, this, [this] { refreshTable(); });
  watch(ref_, layoutSettingsProvider, this, [this] { refreshTable(); });
  refreshTable();
}

void CounterHoldButtons::refreshTable() {
  table_->setVisible(ref_.read(layoutSettingsProvider).state().enableTables);
  const auto& served = ref_.read(activeTableProvider).state();
  // No table and an empty table name count alike: both fall back to the plain word.
  const QString text = served && !served->isEmpty() ? *served : QStringLiteral("Table");
  table_->setToolTip(text);
  // One line: a long space and table name is cut, the full text is in the tip.
  const QFontMetrics metrics(table_->font());
  // Measured against the maximum width, so the cut does not depend on the layout having run: 180 -
  // 24 leaves 156 pixels for the text.
  table_->setText(metrics.elidedText(text, Qt::ElideRight, table_->maximumWidth() - 24));
}

void CounterHoldButtons::performHold() {
  const QString message = counter_holds::performHold(ref_);
  if (!message.isEmpty()) SnackBar::show(anchor_, message, SnackBar::Kind::Success, 4000);
}

void CounterHoldButtons::confirmDeleteHoldItems() {
  auto* dialog = new AppDialog(anchor_->window(), QStringLiteral("\u26A0 Delete All Hold Items?"),
                               QStringLiteral("Are you sure you want to delete all hold items and clear your current cart?"));
  dialog->setObjectName(QStringLiteral("deleteAllHoldsDialog"));
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("Yes, Delete"), QDialog::Accepted, true);
  // The lambda captures nothing, because the lambda object is gone while the coroutine still
  // waits; its parameters live on in the coroutine's own frame.
  [](QDialog* d, QPointer<QWidget> anchor, ProviderContainer* ref) -> QCoro::Task<void> {
    const int result = co_await openAndWait(d);
    // An anchor destroyed during the wait cancels the deletion, even after a yes.
    if (result != QDialog::Accepted || !anchor) co_return;
    SnackBar::show(anchor, counter_holds::deleteAll(*ref), SnackBar::Kind::Error, 4000);
  }(dialog, QPointer<QWidget>(anchor_), &ref_);
}

void CounterHoldButtons::showTableSelectionSheet() {
  auto* sheet = new TableSelectionSheet(anchor_, ref_);
  connect(sheet, &AppBottomSheet::answered, this, [this](const QVariant& value) {
    if (!value.isValid()) return;
    const QString name = value.toString();
    if (name == TableSelectionSheet::kAddTable) {
      // The builder captures the container alone, so it does not need this object when the
      // navigator runs it.
      ProviderContainer& ref = ref_;
      nav_.push([&ref](Navigator& n) { return new TableManagementScreen(ref, n); });
      return;
    }
    const counter_holds::TableChoice choice = counter_holds::chooseTable(ref_, name);
    SnackBar* bar = SnackBar::show(anchor_, choice.message,
                                   choice.parked ? SnackBar::Kind::Success : SnackBar::Kind::Info, 4000);
    // A choice that parked nothing gets the table button's purple instead of the bar's usual
    // colour.
    if (bar && !choice.parked) bar->setStyleSheet(QStringLiteral("QFrame#SnackBar { background: #7B1FA2; }"));
  });
  sheet->present();
}

}  // namespace tallimor
