#pragma once

#include "core/platform/preferences_store.h"
#include "core/providers/settings_fixture.h"
#include "features/printing/print_job_queue.h"
#include "features/settings/providers/printer_provider.h"
#include "support/fake_network_printer.h"

#include <QJsonObject>

namespace tallimor::test {

// A container whose printer is the loopback network printer (saved as
// 127.0.0.1, or as an address where nothing answers), with short send bounds.
class UnattendedPrintingTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    backend.on("GET", "/api/shops/me", ScriptedResponse::json(QJsonObject{{"phone", QStringLiteral("9876543210")}}));
    useNetworkPrinter(QStringLiteral("127.0.0.1"));
    overrideProviders();
  }

  void overrideProviders() { overrideProviders(*ref); }
  // Another container (another till of the shop) printing to the same printer.
  void overrideProviders(ProviderContainer& c) {
    PrinterTransportSettings s;
    s.networkPort = network.port();
    s.connectTimeoutMs = 300;
    s.stallTimeoutMs = stallTimeoutMs;
    c.overrideWith(printerTransportProvider, [s](ProviderContainer&) { return std::make_shared<PrinterTransport>(s); });
    const PrintJobQueueSettings q = queueSettings;
    c.overrideWith(printJobQueueProvider, [q](ProviderContainer& r) { return std::make_shared<PrintJobQueue>(r, q); });
  }

  // Everything in memory is gone; the files stay.
  void restartProgram() {
    restart();
    overrideProviders();
  }

  // 127.0.0.2 has no printer: connections to it are refused.
  static void useNetworkPrinter(const QString& address) {
    auto& p = *PreferencesStore::instance();
    p.setInt(QStringLiteral("saved_printer_type"), 2);
    p.setString(QStringLiteral("saved_printer_address"), address);
    p.setString(QStringLiteral("saved_printer_ip"), address);
  }

  PrinterNotifier& printer() {
    auto& p = ref->read(printerProvider);
    EXPECT_TRUE(waitUntil([&p] { return p.isStarted() && !p.state().isScanning; }));
    return p;
  }

  // Number of jobs the printer received that mention `text`.
  int printedWith(const QByteArray& text) const {
    int n = 0;
    for (const QByteArray& job : network.jobs()) n += job.contains(text) ? 1 : 0;
    return n;
  }

  PrintJobQueueSettings queueSettings{5000, 10};
  int stallTimeoutMs = 300;  // how long the printer may take nothing before a send fails
  FakeNetworkPrinter network;
};

}  // namespace tallimor::test
