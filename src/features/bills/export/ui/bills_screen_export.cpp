// The bills screen's two export buttons: the rows as listed now, with the
// list's own payment-mode text and rebuilt lines.
#include "core/state/provider_container.h"
#include "features/bills/export/ui/bills_export_actions.h"
#include "features/bills/logic/bill_lines.h"
#include "features/bills/logic/bill_payment.h"
#include "features/bills/screens/bills_screen.h"
#include "features/products/providers/products_provider.h"

namespace tallimor {

namespace {

bills_export::BillsExportInput listedForExport(const BillsScreen& screen, const QList<Product>& products) {
  const QDate day = screen.selectedDay();
  return bills_export::exportInput(
      screen.listed().rows, screen.activeFilter() == QLatin1String("Advance"), day,
      [day](const OrderModel& bill) { return bills::displayPaymentMode(bill, day); },
      [&products](const OrderModel& bill) { return bills::reconstructItems(bill, products); });
}

}  // namespace

QCoro::Task<void> BillsScreen::exportToExcel() {
  return bills_export::exportToExcel(this, listedForExport(*this, ref_.read(productsProvider).currentProducts()));
}

QCoro::Task<void> BillsScreen::exportToPdf() {
  return bills_export::exportToPdf(this, listedForExport(*this, ref_.read(productsProvider).currentProducts()));
}

}  // namespace tallimor
