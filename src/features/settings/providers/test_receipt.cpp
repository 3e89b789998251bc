/*
 * Turns a TestReceiptInput into the ESC/POS bytes of the printer diagnostic page. It first settles
 * the paper width and how the printer is named and identified, preferring the connected device
 * over the saved one, then writes the page from top to bottom into one EscPosEncoder and returns
 * its bytes. Nothing is sent from here and no state is kept, so the same input describes the same
 * page.
 */
#include "features/settings/providers/test_receipt.h"

#include "features/receipts/logic/esc_pos_encoder.h"
#include "features/settings/providers/printer_provider.h"

#include <QLocale>

namespace tallimor {

namespace {
// A label and its value on one line where they fit; else the value goes
// whole, right-aligned, to the next line, never split at the paper's edge.
void labelled(EscPosEncoder& out, const QString& label, const QString& value, PrintStyle s) {
  // The time line shows both cases: its label has 14 characters and its value 22, so the 36 fit on
  // 48 columns but on 32 the value moves to a line of its own.
  if (label.size() + value.size() <= out.charsPerLine()) {
    out.text(label + value, s);
    return;
  }
  // Trimming drops the space after the colon, which only served to part the label from a value on
  // the same line.
  out.text(label.trimmed(), s);
  out.text(value, {s.bold, PrintAlign::Right, s.size});
}
}  // namespace

QByteArray buildTestReceipt(const TestReceiptInput& in) {
  using namespace print_styles;
  const bool wide = in.paperWidth == QStringLiteral("80mm");
  const int w = wide ? 48 : 32;
  const AppPrinterType type = in.connectionType;

  const QString mode = type == AppPrinterType::usb       ? QStringLiteral("USB")
                       : type == AppPrinterType::network ? QStringLiteral("NETWORK")
                                                         : QStringLiteral("BLUETOOTH");
  const auto& dev = in.connectedDevice;
  QString name;
  // The connected device's name comes first, then the saved one, and a generic name only when
  // neither exists.
  if (dev) name = dev->name;
  else if (in.savedName) name = *in.savedName;
  else name = type == AppPrinterType::network ? QStringLiteral("Network Printer") : QStringLiteral("Thermal Printer");
  // Once a device is connected, its address and ids are used even where one is missing; none is
  // filled in from the saved printer, so the page does not mix two printers.
  const std::optional<QString> address = dev ? dev->address : in.savedAddress;
  const std::optional<QString> vendor = dev ? dev->vendorId : in.savedVendorId;
  const std::optional<QString> product = dev ? dev->productId : in.savedProductId;
  QString addressId;
  // One known id is enough: vendor 1a2b without a product reads "USB ID: 1a2b:?". With neither id
  // a USB printer falls through to its address.
  if (type == AppPrinterType::usb && (vendor || product)) {
    addressId = QStringLiteral("USB ID: ") + vendor.value_or(QStringLiteral("?")) + QLatin1Char(':') +
                product.value_or(QStringLiteral("?"));
  } else if (type == AppPrinterType::network) {
    addressId = in.ipAddress;
  } else {
    // An unknown address becomes an empty text, which leaves out the whole Address/ID line below.
    addressId = address.value_or(QString());
  }

  const PrintStyle boldBanner{true, PrintAlign::Center, PrintSize::Banner};
  const PrintStyle tallCentred{true, PrintAlign::Center, PrintSize::DoubleHeight};
  const QString equals(w, QLatin1Char('='));
  const QString dashes(w, QLatin1Char('-'));
  EscPosEncoder out(w);
  // The reset comes before any text so that styles left by an earlier job do not carry over.
  out.reset();
  out.text(equals, bold);
  out.text(QStringLiteral("TALLIMOR DOLVANE"), boldBanner);
  out.text(QStringLiteral("PRINTER DIAGNOSTIC TEST"), boldCentred);
  out.text(equals, bold);
  out.feed(1);
  labelled(out, QStringLiteral("Application : "), in.appName, bold);
  labelled(out, QStringLiteral("App Version : "), QStringLiteral("v") + in.appVersion, plain);
  // The C locale keeps the digits and AM/PM the same in whatever language the system runs; with AP
  // the hour counts to 12, so 15:04:05 prints as 03:04:05 PM.
  labelled(out, QStringLiteral("Print Time  : "), QLocale::c().toString(in.now, QStringLiteral("yyyy-MM-dd hh:mm:ss AP")),
           plain);
  out.text(dashes, plain);
  out.text(QStringLiteral("HARDWARE & CONNECTION INFO"), boldCentred);
  out.text(dashes, plain);
  labelled(out, QStringLiteral("Conn Mode   : "), mode, plain);
  labelled(out, QStringLiteral("Device Name : "), name, plain);
  if (!addressId.isEmpty()) labelled(out, QStringLiteral("Address/ID  : "), addressId, plain);
  if (type == AppPrinterType::network) {
    labelled(out, QStringLiteral("IP Address  : "), in.ipAddress, plain);
    out.text(QStringLiteral("Port        : 9100"), plain);
  }
  labelled(out, QStringLiteral("Paper Width : "), wide ? QStringLiteral("80mm (48 Columns)") : QStringLiteral("58mm (32 Columns)"),
           plain);
  out.text(dashes, plain);
  out.text(QStringLiteral("DRIVER CAPABILITIES"), boldCentred);
  out.text(dashes, plain);
  // Each label has 22 characters and the value 13; the 35 fit on 48 columns but take two lines on
  // 32.
  for (const char* label : {"ESC/POS Command Set : ", "Raster Image Print  : ", "Auto Paper Cut      : ",
                            "Cash Drawer Kick    : ", "Barcode & QR Code   : "})
    labelled(out, QString::fromLatin1(label), QStringLiteral("[ SUPPORTED ]"), plain);
  out.text(dashes, plain);
  out.text(QStringLiteral("ALIGNMENT TEST"), boldCentred);
  out.text(QStringLiteral("[ LEFT ALIGNED ]"), plain);
  out.text(QStringLiteral("[ CENTER ALIGNED ]"), plainCentred);
  out.text(QStringLiteral("[ RIGHT ALIGNED ]"), plainRight);
  out.text(dashes, plain);
  out.text(QStringLiteral("FONT STYLES TEST"), boldCentred);
  out.text(QStringLiteral("Normal Font Style Text"), plain);
  out.text(QStringLiteral("Bold Font Style Text"), bold);
  out.text(QStringLiteral("Double Height Text"), PrintStyle{false, PrintAlign::Left, PrintSize::DoubleHeight});
  out.text(QStringLiteral("Double Width Text"), PrintStyle{false, PrintAlign::Left, PrintSize::DoubleWidth});
  out.text(dashes, plain);
  out.text(equals, bold);
  out.text(QStringLiteral("*** TEST RESULT: SUCCESS ***"), tallCentred);
  out.text(QStringLiteral("Printer is properly configured!"), plainCentred);
  out.text(equals, bold);
  // The feed must precede the cut: it moves the last lines past the cutter, which sits beyond the
  // print head.
  out.feed(4);
  out.cut();
  return out.bytes();
}

}  // namespace tallimor
