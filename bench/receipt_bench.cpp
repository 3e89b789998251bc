// The printed receipt's hot paths: rendering a long bill, preparing a camera
// photo for the paper (against decoding it alone), summing a customer's
// credit over a large order history, and gathering a queued job's receipt.
#include "core/database/database_helper.h"
#include "core/providers/receipt_settings_provider.h"
#include "core/utils/image_processing.h"
#include "credit_history.h"
#include "features/orders/providers/orders_provider.h"
#include "features/receipts/logic/receipt_printing.h"
#include "features/receipts/logic/receipt_renderer.h"
#include "features/receipts/logic/receipt_settings_form.h"
#include "features/receipts/logic/receipt_text.h"
#include "quiet_shop.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace tallimor;

namespace {

ReceiptInput longBill(bool devanagari = false) {
  ReceiptInput in;
  in.paperWidth = QStringLiteral("80mm");
  in.now = QDateTime(QDate(2026, 12, 14), QTime(14, 35));
  in.receipt.businessName = QStringLiteral("Sweet Crumbs");
  in.receipt.printKotWithReceipt = true;
  in.enableGst = true;
  in.taxSettings = QStringLiteral("CGST & SGST (5%)");
  in.receipt.taxReceiptTemplate = QStringLiteral("advance");
  for (int i = 0; i < 200; ++i) {
    ReceiptLine l;
    // The same bill in Devanagari: every name drawn as a picture of its line.
    l.item.name = devanagari ? QStringLiteral("\u0935\u0938\u094D\u0924\u0941 %1 \u0932\u0902\u092C\u0947 \u0928\u093E\u092E \u0935\u093E\u0932\u0940").arg(i)
                             : QStringLiteral("Item number %1 with a longer name").arg(i);
    l.item.price = 10 + i;
    l.item.quantity = 1 + i % 3;
    l.item.taxPercentage = i % 2 ? 5 : 18;
    l.item.isTaxInclusive = i % 3 == 0;
    if (i % 10 == 0) l.item.customText = QStringLiteral("Happy Birthday");
    in.lines << l;
  }
  for (int i = 0; i < 500; ++i) {
    OrderModel o;
    o.orderNumber = QStringLiteral("ZT-%1").arg(i);
    o.createdAt = in.now.addSecs(-60 * i);
    in.orders << o;
  }
  in.orderNumber = QStringLiteral("ZT-17");
  in.grandTotal = 12345;
  return in;
}

void BM_RenderLongBill(benchmark::State& state) {
  const ReceiptInput in = longBill();
  for (auto _ : state) benchmark::DoNotOptimize(renderScreenReceipt(in));
}
BENCHMARK(BM_RenderLongBill)->Unit(benchmark::kMillisecond);

void BM_RenderLongBillDevanagari(benchmark::State& state) {
  const ReceiptInput in = longBill(true);
  for (auto _ : state) benchmark::DoNotOptimize(renderScreenReceipt(in));
}
BENCHMARK(BM_RenderLongBillDevanagari)->Unit(benchmark::kMillisecond);

// A 4000 x 3000 photo-like JPEG (gradients and noise, so it does not compress away).
const QByteArray& photo() {
  static const QByteArray bytes = [] {
    QImage img(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < img.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x)
        line[x] = qRgb((x / 16) % 256, (y / 12) % 256, static_cast<int>(rng.bounded(256)));
    }
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 85);
    return out;
  }();
  return bytes;
}

void BM_DecodePhoto12MP(benchmark::State& state) {
  const QByteArray& bytes = photo();
  for (auto _ : state) benchmark::DoNotOptimize(decodeReceiptImage(bytes));
}
BENCHMARK(BM_DecodePhoto12MP)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PreparePhoto12MP(benchmark::State& state) {
  const QByteArray& bytes = photo();
  for (auto _ : state) benchmark::DoNotOptimize(processReceiptImage(*decodeReceiptImage(bytes), 150));
}
BENCHMARK(BM_PreparePhoto12MP)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The receipt settings page's logo: decode, shrink to 600 px, encode as JPEG.
void BM_PrepareLogo12MP(benchmark::State& state) {
  const QByteArray& bytes = photo();
  for (auto _ : state) benchmark::DoNotOptimize(prepareLogo(bytes, QStringLiteral("photo.jpg"), QString()));
}
BENCHMARK(BM_PrepareLogo12MP)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_CreditSummary(benchmark::State& state) {
  const bench::CreditHistory history = bench::creditHistory(QDateTime(QDate(2025, 1, 1), QTime(9, 0)));
  const QList<OrderModel>& orders = history.orders;
  const QList<CreditSettlementModel>& settlements = history.settlements;
  const std::optional<QString> name = QStringLiteral("Customer 40");
  const std::optional<QString> phone = QStringLiteral("+91 98 10000040");
  for (auto _ : state)
    benchmark::DoNotOptimize(getCustomerCreditSummary(name, QStringLiteral("NEW"), QStringLiteral("Credit"), phone,
                                                      500, orders, settlements));
}
BENCHMARK(BM_CreditSummary)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// What a job of the back end's print queue reads before it prints, in a shop
// of 20,000 customers: the settings, the customer's credit over the loaded
// orders and the customer's points. The orders store holds the back end's
// newest 1,000 orders and this till's own copies: 2,000 here.
void BM_SilentReceiptData(benchmark::State& state) {
  constexpr int kCustomers = 20000;
  bench::QuietShop shop;
  QList<QVariantMap> rows;
  for (int i = 1; i <= kCustomers; ++i)
    rows << QVariantMap{{"id", i},
                        {"full_name", QStringLiteral("Customer %1").arg(i)},
                        {"mobile_number", QStringLiteral("98%1").arg(10000000 + i)},
                        {"loyalty_points", i % 1500},
                        {"created_at", QStringLiteral("2025-01-01 10:00:00")}};
  QCoro::waitFor(DatabaseHelper::instance().replaceAllCustomers(rows));
  shop.ref.read(ordersProvider)
      .setState(OrdersState::data(bench::creditHistory(QDateTime(QDate(2026, 1, 1), QTime(9, 0))).orders.mid(0, 2000)));
  auto& receipt = shop.ref.read(receiptSettingsProvider);
  ReceiptSettingsModel look = receipt.state();
  look.showLoyaltyPoints = true;
  look.showLogo = false;
  receipt.setState(look);

  ReceiptInput bill = longBill();
  bill.orders.clear();
  bill.customerName = QStringLiteral("Customer 1234");
  bill.customerPhone = QStringLiteral("98%1").arg(10000000 + 1234);
  int points = -1;
  for (auto _ : state) points = QCoro::waitFor(silentReceiptInput(shop.ref, bill)).loyaltyPoints;
  if (points != 1234) state.SkipWithError("the customer's points were not read");
}

}  // namespace

BENCHMARK(BM_SilentReceiptData)->Unit(benchmark::kMillisecond);
