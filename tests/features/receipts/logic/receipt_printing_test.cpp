/*
 * Prints receipts over a loopback connection and checks which logo reaches the paper when an
 * earlier source fails. The fixture points the saved printer and the transport at a fake network
 * printer, while a fake back end serves the shop profile and its picture. Each case restarts,
 * installs its logo sources, prints one bill and reads the recorded job back as pictures and
 * texts.
 */
#include "features/receipts/logic/receipt_printing.h"

#include "core/platform/printer_transport.h"
#include "core/providers/settings_fixture.h"
#include "core/providers/shop_profile_provider.h"
#include "features/settings/providers/printer_provider.h"
#include "support/escpos_notation.h"
#include "support/fake_network_printer.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using test::ScriptedResponse;

QByteArray blackPng() {
  QImage img(20, 10, QImage::Format_RGB32);
  img.fill(Qt::black);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

// The shop's back end on loopback and a network printer that records each job.
class ReceiptPrinting : public test::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    useNetworkPrinter();
    prefs().setInt(QStringLiteral("saved_printer_type"), 2);
    prefs().setString(QStringLiteral("saved_printer_address"), QStringLiteral("127.0.0.1"));
    prefs().setString(QStringLiteral("saved_printer_ip"), QStringLiteral("127.0.0.1"));
  }

  void useNetworkPrinter() {
    PrinterTransportSettings s;
    s.networkPort = printer.port();
    s.connectTimeoutMs = 2000;
    s.stallTimeoutMs = 2000;
    // The lambda holds its own copy of `s`, because the provider may build the transport after
    // this function has returned.
    ref->overrideWith(printerTransportProvider,
                      [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
  }

  void profileWithPicture(const ScriptedResponse& picture) {
    backend.on("GET", "/api/shops/me",
               ScriptedResponse::json(QJsonObject{{"name", "Cake Corner"}, {"profile_image", "/uploads/shop.png"}}));
    backend.on("GET", "/uploads/shop.png", picture);
    auto& profile = ref->read(shopProfileProvider);
    // Waits for the profile to load, so that the print does not race the request that names the
    // picture. A failed ASSERT ends only this helper, not the test that called it.
    ASSERT_TRUE(test::waitUntil([&] { return profile.state().valueOrNull().has_value(); }));
  }

  void receiptSettings(bool storedLogo) {
    ReceiptSettingsModel s;
    s.showLogo = true;
    if (storedLogo) s.logoBase64 = QString::fromLatin1(blackPng().toBase64());
    ASSERT_FALSE(test::runTask(ref->read(receiptSettingsProvider).saveSettings(s, false)).has_value());
  }

  ReceiptPrintOutcome print() {
    ReceiptInput bill;
    bill.orderNumber = QStringLiteral("ZT-1");
    bill.grandTotal = 10;
    auto& p = ref->read(printerProvider);
    EXPECT_TRUE(test::waitUntil([&p] { return p.isStarted(); }));
    return test::runTask(printScreenReceipt(*ref, bill));
  }

  // A member of the fixture, so its connection count and job list run on through restart() and
  // over all cases of a test.
  test::FakeNetworkPrinter printer;
};

TEST_F(ReceiptPrinting, ALogoThatFailsGivesWayToTheNextSource) {
  struct Case {
    const char* what;
    ScriptedResponse picture;
    bool storedLogo;
    int images;
    // True where neither black picture can be the one printed.
    bool ownLogo = false;
  };
  const QList<Case> cases = {
      {"the shop picture", ScriptedResponse{200, blackPng()}, false, 1},
      {"a missing picture falls to the stored logo", ScriptedResponse::json(404, QJsonObject{}), true, 1},
      {"a picture over the cap falls to the stored logo", ScriptedResponse{200, QByteArray(6 * 1024 * 1024, 'x')}, true, 1},
      {"nothing usable falls to the program's own logo", ScriptedResponse{200, QByteArray("not an image")}, false, 1, true},
  };
  // The shop picture and the stored logo are one black picture; the program's
  // own logo prints as something else.
  QImage blackRaster;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    useNetworkPrinter();
    // Taken before the print, so that the wait below cannot be satisfied by the job of an earlier
    // case.
    const int before = printer.connectionCount();
    profileWithPicture(c.picture);
    receiptSettings(c.storedLogo);
    const ReceiptPrintOutcome outcome = print();
    EXPECT_TRUE(outcome.printed);
    EXPECT_FALSE(outcome.error.has_value());
    // The count is tested first because last() needs at least one job in the list. The cut command
    // at the end shows that the whole job has arrived, not just its beginning.
    ASSERT_TRUE(test::waitUntil([&] {
      return printer.connectionCount() > before && printer.jobs().last().endsWith(QByteArray("\x1dV0"));
    }));
    const QByteArray job = printer.jobs().last();
    const QList<QImage> rasters = test::rasterImages(job);
    ASSERT_EQ(rasters.size(), c.images);
    // The first case supplies the reference raster, so it has to be one that prints the black
    // picture. Later cases are compared with it dot by dot.
    if (blackRaster.isNull()) blackRaster = rasters.first();
    EXPECT_EQ(rasters.first() == blackRaster, !c.ownLogo);
    EXPECT_FALSE(test::printedTexts(job).contains(QStringLiteral("[ LOGO ]")));
    EXPECT_TRUE(test::printedTexts(job).contains(QStringLiteral("CAKE CORNER")));
  }
}

}  // namespace
}  // namespace tallimor
