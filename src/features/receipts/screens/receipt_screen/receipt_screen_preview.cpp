/*
 * Builds the preview part of the screen and keeps it in step with its sources. Every watched
 * provider, the kept credit bills and the staff picker lead to refreshPreview, which gathers all
 * inputs afresh and hands them to previewMemo_. The widgets are touched only when the memo has
 * built a new model, so a notification that changes nothing costs no redraw.
 */
#include "core/providers/business_settings_provider.h"
#include "core/providers/general_settings_provider.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/providers/shop_profile_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "features/credits/providers/credit_settlements_provider.h"
#include "features/orders/providers/kept_bills.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/logic/receipt_renderer.h"
#include "features/receipts/screens/receipt_screen/receipt_screen.h"
#include "features/receipts/widgets/receipt_preview_card.h"

#include <QComboBox>
#include <QVBoxLayout>

namespace tallimor {

void ReceiptScreen::buildPreview(QVBoxLayout* bodyColumn) {
  QWidget* body = bodyColumn->parentWidget();
  detailsBox_ = new CustomerDetailsBox(body);
  bodyColumn->addWidget(detailsBox_, 0, Qt::AlignHCenter);
  card_ = new ReceiptPreviewCard(body);
  staff_ = card_->staffPicker();
  connect(staff_, &QComboBox::currentIndexChanged, this, [this] { refreshPreview(); });
  bodyColumn->addWidget(card_, 0, Qt::AlignHCenter);
  QList<ReceiptLine> lines;
  for (const CartItem& item : args_.items) lines.append(ReceiptLine{item, true});
  // Worked out once, since args_.items and the phone do not change here; the preview, the bill
  // text and the kitchen ticket share the result.
  referenceText_ = referenceDisplayText(lines, args_.customerPhone);
}

void ReceiptScreen::watchPreviewInputs() {
  const auto refresh = [this] { refreshPreview(); };
  watch(ref_, receiptSettingsProvider, this, refresh);
  watch(ref_, generalSettingsProvider, this, refresh);
  watch(ref_, businessSettingsProvider, this, refresh);
  watch(ref_, shopProfileProvider, this, refresh);
  watch(ref_, ordersProvider, this, refresh);
  watch(ref_, creditSettlementsProvider, this, refresh);
  // The kept bills announce changes through a signal of their own, so they are connected directly
  // instead of through watch.
  connect(&ref_.read(keptCreditBillsProvider), &KeptBills::changed, this, refresh);
}

void ReceiptScreen::refreshPreview() {
  ReceiptPreviewInputs in;
  in.args = &args_;
  in.receipt = ref_.read(receiptSettingsProvider).state();
  in.context = currentBuildContext();
  in.business = ref_.read(businessSettingsProvider).state();
  in.shopProfile = ref_.read(shopProfileProvider).state().valueOrNull();
  in.orders = ref_.read(ordersProvider).state().valueOrNull().value_or(QList<OrderModel>{});
  in.settlements = ref_.read(creditSettlementsProvider).currentList();
  in.keptCredit = ref_.read(keptCreditBillsProvider).kept();
  in.referenceText = referenceText_;
  in.cashierName = cashierName();
  in.loyaltyPoints = loyaltyPoints_;
  in.staffLoading = loadingStaff_;
  // The build counter tells whether model() reused its last result: if it reads 4 before and 4
  // after, the widgets already show this model.
  const int before = previewMemo_.builds();
  const ReceiptPreviewModel& model = previewMemo_.model(in);
  if (previewMemo_.builds() == before) return;
  detailsBox_->setDetails(model.customerDetails);
  card_->setModel(model);
  refreshKotCard(model.values);
}

}  // namespace tallimor
