/*
 * Lets the user pick the kind of printer connection, find or enter a printer, connect to it, test
 * it and clear the print queue. Buttons and fields act on the printer provider, and its published
 * state comes back through follow, which redraws the status card, selects the matching view and
 * rebuilds the device rows if their content changed. The widgets thus hold little state of their
 * own; the typed address is the exception, shared by the network and the remote view. Methods that
 * wait for an answer check that the screen still exists before using it.
 */
#include "features/settings/screens/printer_settings_screen.h"

#include "core/network/api_client.h"
#include "core/services/print_relay.h"
#include "core/providers/permissions_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/platform/printer_transport.h"
#include "core/theme/app_theme.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/page_parts.h"
#include "core/widgets/segmented_choice.h"
#include "core/widgets/snack_bar.h"
#include "features/settings/providers/device_print_settings_provider.h"
#include "features/settings/providers/printer_provider.h"
#include "features/settings/screens/device_printer_settings_screen.h"
#include "features/settings/widgets/relay_key_section.h"
#include "features/settings/widgets/test_print.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

constexpr int kSnackMs = 4000;
// The key passed to the permission check when the screen opens.
const QString kFeature = QStringLiteral("printer_settings");
const QString kBluetoothHint = QStringLiteral("Make sure Bluetooth is enabled and devices are paired.");
const QString kClearQueueQuestion = QStringLiteral("Clear all waiting print jobs?");

// Glyphs standing in for the kind icons.
const QString kGlyphBluetooth = QStringLiteral("\u16D2");
const QString kGlyphUsb = QStringLiteral("\u2B58");
const QString kGlyphWifi = QStringLiteral("\u25E0");
const QString kGlyphDesktop = QStringLiteral("\U0001F5A5");
const QString kGlyphPrint = QStringLiteral("\U0001F5A8");

QLabel* greyLabel(const QString& text, QWidget* parent, int px = 13) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px;").arg(AppTheme::grey600.name()).arg(px));
  return l;
}

QLabel* boldLabel(const QString& text, QWidget* parent, int px = 14) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setStyleSheet(QStringLiteral("font-weight: bold; font-size: %1px;").arg(px));
  return l;
}

// Starts hidden; connectNetwork and saveIp show it with the provider's message when an address is
// refused.
QLabel* errorLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QStringLiteral("AddressError"));
  l->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::brandRed.name()));
  l->hide();
  return l;
}

// The input hint only suggests a keyboard layout on devices with an on-screen one. It does not
// reject any text, so the check of the address is left to setIpAddress.
QLineEdit* addressField(QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setPlaceholderText(QStringLiteral("e.g. 192.168.1.100"));
  f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return f;
}

// Tells whether a listed device is the connected one, by its address or else by its name. Without
// the test that the row has an address, two missing addresses would compare as equal and every
// device without one would look connected. Since the name alone is enough, two devices with the
// same name both count.
bool isConnectedRow(const PrinterState& s, const PrinterDeviceInfo& d) {
  if (!s.connectedDevice) return false;
  return (d.address && d.address == s.connectedDevice->address) || d.name == s.connectedDevice->name;
}

}  // namespace

// The order matters: build creates the widgets, follow fills them, and only then do the watches
// start calling follow.
PrinterSettingsScreen::PrinterSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("PrinterSettingsScreen"));
  build();
  // The address is put into the fields only once, here. If follow did it, any published change
  // would overwrite what the user is typing.
  setAddressText(ref_.read(printerProvider).state().ipAddress);
  follow();
  watch(ref, printerProvider, this, [this] { follow(); });
  watch(ref, devicePrintSettingsProvider, this, [this] { follow(); });

  // The receipt screen's printer dialog opens this screen without asking, so
  // the screen asks itself.
  if (!checkPermission(ref, kFeature, refusalSnack(&nav))) {
    // The screen is blocked at once but closed on the next turn of the event loop, because the
    // navigator cannot take off a page that is still being constructed. The test for the top page
    // keeps it from closing another one instead.
    setEnabled(false);
    QTimer::singleShot(0, this, [this] {
      if (nav_.top() == this) nav_.pop();
    });
  }
}

// Creates every widget and connection once; what they show is left to follow. The three views are
// made here together, so switching between them loses no typed text.
void PrinterSettingsScreen::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bar_ = new AppBar(this);
  bar_->setTitle(QStringLiteral("Printer Settings"));
  connect(bar_->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  testAction_ = new QToolButton(bar_);
  testAction_->setText(kGlyphPrint);
  nameIconButton(testAction_, QStringLiteral("Test Print"));
  bar_->addAction(testAction_);
  refreshAction_ = new QToolButton(bar_);
  refreshAction_->setText(QStringLiteral("\u21BB"));
  nameIconButton(refreshAction_, QStringLiteral("Refresh"));
  bar_->addAction(refreshAction_);
  outer->addWidget(bar_);

  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(12);

  // The second text of each choice is its value and must equal the name appPrinterTypeName gives
  // for that type. The handler below finds the type by it, and follow uses the same name to mark
  // the current segment.
  kind_ = new SegmentedChoice({{QStringLiteral("Bluetooth"), QStringLiteral("bluetooth"), kGlyphBluetooth},
                               {QStringLiteral("USB"), QStringLiteral("usb"), kGlyphUsb},
                               {QStringLiteral("Network"), QStringLiteral("network"), kGlyphWifi},
                               {QStringLiteral("Remote"), QStringLiteral("remote"), kGlyphDesktop}},
                              body);
  column->addWidget(kind_);

  card_ = new QFrame(body);
  card_->setObjectName(QStringLiteral("PrinterStatusCard"));
  card_->setCursor(Qt::PointingHandCursor);
  // A plain frame has no clicked signal, so eventFilter catches the mouse release on the card.
  card_->installEventFilter(this);
  auto* cardRow = new QHBoxLayout(card_);
  cardIcon_ = new QLabel(card_);
  cardIcon_->setStyleSheet(QStringLiteral("font-size: 28px;"));
  cardRow->addWidget(cardIcon_);
  auto* texts = new QVBoxLayout;
  status_ = boldLabel(QString(), card_, 16);
  status_->setObjectName(QStringLiteral("PrinterStatus"));
  device_ = greyLabel(QString(), card_);
  address_ = greyLabel(QString(), card_, 11);
  connectError_ = new QLabel(card_);
  connectError_->setObjectName(QStringLiteral("ConnectError"));
  connectError_->setWordWrap(true);
  connectError_->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::brandRed.name()));
  for (QLabel* l : {status_, device_, address_, connectError_}) texts->addWidget(l);
  cardRow->addLayout(texts, 1);
  auto* buttons = new QVBoxLayout;
  testButton_ = new QPushButton(kGlyphPrint + QStringLiteral(" Test Print"), card_);
  disconnect_ = new QPushButton(QStringLiteral("Disconnect"), card_);
  disconnect_->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 6px; padding: 3px 8px;")
                                 .arg(AppTheme::brandRed.name()));
  // Both buttons get at least 40 by 40 pixels so that they can be hit with a finger.
  for (QPushButton* b : {testButton_, disconnect_}) {
    b->setMinimumSize(40, 40);
    buttons->addWidget(b);
  }
  cardRow->addLayout(buttons);
  column->addWidget(card_);

  auto* divider = new QFrame(body);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);

  // The views' positions are used as numbers in follow and currentView: 0 for devices, 1 for
  // network, 2 for remote. Changing the order here means changing both.
  views_ = new QStackedWidget(body);
  views_->addWidget(buildDeviceView());
  views_->addWidget(buildNetworkView());
  views_->addWidget(buildRemoteView());
  column->addWidget(views_, 1);

  // Both the till that sends through the relay and the one whose printer
  // listens there need the key, whatever printer each has; without a relay
  // address cloud printing is off and there is nothing to protect.
  relayKey_ = new RelayKeySection(body);
  relayKey_->setVisible(PrintRelay::baseUrl().error.isEmpty());
  column->addWidget(relayKey_);

  scan_ = new QPushButton(QStringLiteral("\U0001F50D Scan / Add Printers"), body);
  scan_->setObjectName(QStringLiteral("ScanPrinters"));
  scan_->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 18px; padding: 10px 18px;")
                           .arg(AppTheme::brandRed.name()));
  auto* fabRow = new QHBoxLayout;
  fabRow->addStretch(1);
  fabRow->addWidget(scan_);
  column->addLayout(fabRow);
  outer->addWidget(body, 1);

  // The bar's button and the card's button share this one action.
  auto test = [this] { runTestPrint(this, ref_, true); };
  connect(testAction_, &QToolButton::clicked, this, test);
  connect(testButton_, &QPushButton::clicked, this, test);
  connect(refreshAction_, &QToolButton::clicked, this, [this] { refreshAndClearQueue(); });
  connect(scan_, &QPushButton::clicked, this, [this] { scanPressed(); });
  connect(disconnect_, &QPushButton::clicked, this, [this] { ref_.read(printerProvider).disconnect(true); });
  connect(kind_, &SegmentedChoice::chosen, this, [this](const QString& value) {
    // Turns the chosen value back into its type by comparing names; a value that matches none
    // changes nothing. The segment's final look comes from the state by way of follow.
    for (AppPrinterType t : {AppPrinterType::bluetooth, AppPrinterType::usb, AppPrinterType::network, AppPrinterType::remote})
      if (appPrinterTypeName(t) == value) ref_.read(printerProvider).setConnectionType(t);
  });
}

// Builds the view shared by Bluetooth and USB. It holds the list, the spinner and the empty text
// together, and rebuildDevices shows one of the three at a time.
QWidget* PrinterSettingsScreen::buildDeviceView() {
  deviceView_ = new QWidget(this);
  auto* column = new QVBoxLayout(deviceView_);
  column->setContentsMargins(0, 0, 0, 0);
  // The list starts at the top; the spinner and the empty text stand in the
  // middle of what is left.
  listBox_ = new QWidget(deviceView_);
  list_ = new QVBoxLayout(listBox_);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(4);
  column->addWidget(listBox_);

  auto* middle = new QWidget(deviceView_);
  auto* centre = new QVBoxLayout(middle);
  centre->addStretch(1);
  spinner_ = new QProgressBar(middle);
  // An equal minimum and maximum of 0 makes the bar a busy indicator without a percentage, since
  // the length of a scan is not known.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setMaximumWidth(160);
  centre->addWidget(spinner_, 0, Qt::AlignCenter);
  emptyBox_ = new QWidget(middle);
  auto* empty = new QVBoxLayout(emptyBox_);
  emptyText_ = new QLabel(emptyBox_);
  emptyText_->setObjectName(QStringLiteral("EmptyDevices"));
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyHint_ = greyLabel(QString(), emptyBox_);
  emptyHint_->setObjectName(QStringLiteral("EmptyDevicesHint"));
  emptyHint_->setAlignment(Qt::AlignCenter);
  empty->addWidget(emptyText_);
  empty->addWidget(emptyHint_);
  centre->addWidget(emptyBox_);
  centre->addStretch(1);
  // Takes all the remaining height, so the list box above keeps to the size of its rows and stays
  // at the top.
  column->addWidget(middle, 1);
  return deviceView_;
}

// One address field with its button and a hidden error line. Connecting from here stores the
// address first and then connects.
QWidget* PrinterSettingsScreen::buildNetworkView() {
  auto* view = new QWidget(this);
  auto* column = new QVBoxLayout(view);
  column->addWidget(boldLabel(QStringLiteral("Enter Printer IP Address:"), view));
  auto* row = new QHBoxLayout;
  netField_ = addressField(view);
  netConnect_ = new QPushButton(QStringLiteral("Connect"), view);
  row->addWidget(netField_, 1);
  row->addWidget(netConnect_);
  column->addLayout(row);
  netError_ = errorLabel(view);
  column->addWidget(netError_);
  column->addStretch(1);
  connect(netConnect_, &QPushButton::clicked, this, [this] { connectNetwork(); });
  // Typing here is copied to the remote view's field, as both stand for the same stored address.
  // textEdited reports typing only, not setText, so the two fields do not call each other in a
  // loop. The other field is created after this one, but before anyone can type.
  connect(netField_, &QLineEdit::textEdited, this, [this](const QString& t) { remoteField_->setText(t); });
  return view;
}

// Similar to the network view, but its button only saves the address, and the paper width for
// remote printing is chosen here too.
QWidget* PrinterSettingsScreen::buildRemoteView() {
  auto* view = new QWidget(this);
  auto* column = new QVBoxLayout(view);
  auto* icon = new QLabel(kGlyphDesktop, view);
  icon->setStyleSheet(QStringLiteral("font-size: 48px; color: %1;").arg(AppTheme::grey600.name()));
  icon->setAlignment(Qt::AlignCenter);
  column->addWidget(icon);
  auto* title = boldLabel(QStringLiteral("Remote Desktop Print Server"), view, 18);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* info = greyLabel(QStringLiteral("When this option is selected, print jobs will be routed silently to your "
                                        "currently running Tallimor Desktop application on this computer."),
                         view);
  info->setAlignment(Qt::AlignCenter);
  column->addWidget(info);
  auto* note = new QLabel(QStringLiteral("Make sure Tallimor is open on the computer the printer is connected to."), view);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignCenter);
  column->addWidget(note);
  column->addWidget(boldLabel(QStringLiteral("Enter Desktop PC IP Address:"), view));
  auto* row = new QHBoxLayout;
  remoteField_ = addressField(view);
  saveIp_ = new QPushButton(QStringLiteral("Save IP"), view);
  row->addWidget(remoteField_, 1);
  row->addWidget(saveIp_);
  column->addLayout(row);
  remoteError_ = errorLabel(view);
  column->addWidget(remoteError_);
  auto* divider = new QFrame(view);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  column->addWidget(boldLabel(QStringLiteral("Receipt Paper Width (Remote)"), view));
  // The second texts are the values stored as webPaperWidth. follow passes the stored value back
  // to mark a segment, so they have to stay the same on both ways.
  remoteWidth_ = new SegmentedChoice({{QStringLiteral("58MM"), QStringLiteral("58mm"), {}},
                                      {QStringLiteral("76.2MM"), QStringLiteral("76.2mm"), {}},
                                      {QStringLiteral("80MM"), QStringLiteral("80mm"), {}}},
                                     view);
  column->addWidget(remoteWidth_);
  column->addStretch(1);
  connect(saveIp_, &QPushButton::clicked, this, [this] { saveIp(); });
  connect(remoteField_, &QLineEdit::textEdited, this, [this](const QString& t) { netField_->setText(t); });
  // Only the paper width is named in the change. The mark on the segment is renewed when the
  // settings provider publishes it.
  connect(remoteWidth_, &SegmentedChoice::chosen, this, [this](const QString& value) {
    ref_.read(devicePrintSettingsProvider).updateSettings({.webPaperWidth = value});
  });
  return view;
}

// Fills both fields, because setText does not raise the textEdited signal that otherwise keeps
// them equal.
void PrinterSettingsScreen::setAddressText(const QString& text) {
  netField_->setText(text);
  remoteField_->setText(text);
}

// Gives the visible view by name. Bluetooth and USB both answer "devices", as they share the first
// page.
QString PrinterSettingsScreen::currentView() const {
  switch (views_->currentIndex()) {
    case 1: return QStringLiteral("network");
    case 2: return QStringLiteral("remote");
    default: return QStringLiteral("devices");
  }
}

QList<QWidget*> PrinterSettingsScreen::deviceRows() const { return rows_; }

// Brings every state-dependent part of the screen in line with the two providers. It can run at
// any time and as often as needed, because it starts from the whole state and not from what
// changed.
void PrinterSettingsScreen::follow() {
  const PrinterState& s = ref_.read(printerProvider).state();
  kind_->setCurrent(appPrinterTypeName(s.connectionType));

  const QColor tint = s.isConnected ? QColor(0xE8, 0xF5, 0xE9) : QColor(0xFF, 0xEB, 0xEE);
  card_->setStyleSheet(QStringLiteral("QFrame#PrinterStatusCard { background: %1; border-radius: 10px; }").arg(tint.name()));
  cardIcon_->setText(s.isConnected ? kGlyphPrint : QStringLiteral("\u2298"));
  cardIcon_->setStyleSheet(QStringLiteral("font-size: 28px; color: %1;").arg(s.isConnected ? "#2E7D32" : "#C62828"));
  status_->setText(shownText(QStringLiteral("Status: %1"),
                             {shownText(s.isConnected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"))}));
  // The lines for the device and its address are hidden when there is nothing to show. Their old
  // text may remain in them, which does not matter while they are hidden.
  device_->setVisible(s.connectedDevice.has_value());
  address_->setVisible(s.connectedDevice && s.connectedDevice->address);
  if (s.connectedDevice) {
    device_->setText(QStringLiteral("Device: ") + s.connectedDevice->name);
    address_->setText(QStringLiteral("Address: ") + s.connectedDevice->address.value_or(QString()));
  }
  connectError_->setText(s.connectError);
  // An error left in the state is not shown while a printer is connected, so the card never says
  // both at once.
  connectError_->setVisible(!s.isConnected && !s.connectError.isEmpty());
  disconnect_->setVisible(s.isConnected);

  views_->setCurrentIndex(s.connectionType == AppPrinterType::network  ? 1
                          : s.connectionType == AppPrinterType::remote ? 2
                                                                       : 0);
  // The width comes from the other provider, which is why the constructor watches the device print
  // settings as well.
  remoteWidth_->setCurrent(ref_.read(devicePrintSettingsProvider).state().webPaperWidth);
  rebuildDevices();
}

// Replaces the device rows, but only when something they depend on has changed. The key gathers
// the devices, the connected device, the scan flag, the connection type and the note; anything new
// shown in this view must be added to it, or a change of that alone would not be drawn.
void PrinterSettingsScreen::rebuildDevices() {
  const PrinterState& s = ref_.read(printerProvider).state();
  // Every log line publishes the state; the list changes far less often.
  ListKey key{s.devices, s.connectedDevice, s.isScanning, s.connectionType, s.scanNote};
  if (shownList_ && *shownList_ == key) return;
  shownList_ = std::move(key);
  // A row's own Connect button may be the sender of the change: rows go
  // once control is back in the event loop.
  for (QWidget* row : rows_) {
    // Hidden at once, as the row exists until the event loop deletes it and would otherwise be
    // seen beside the new ones.
    row->hide();
    row->deleteLater();
  }
  rows_.clear();
  // These three conditions exclude each other: the spinner during a scan, the empty text after a
  // scan without results, the list once there are devices.
  spinner_->setVisible(s.isScanning);
  emptyBox_->setVisible(!s.isScanning && s.devices.isEmpty());
  listBox_->setVisible(!s.isScanning && !s.devices.isEmpty());
  setShownText(emptyText_, QStringLiteral("No %1 devices found."), {appPrinterTypeName(s.connectionType)});
  // The scan's one fixed note is worded in the cashier's language around its
  // folder; any other note is the system's own words.
  const QString none = PrinterTransport::noUsbPrinterNote();
  const qsizetype at = none.indexOf(QLatin1String("%1"));
  // Tests whether the note is the fixed text with its "%1" filled in. With the pattern "A %1 B"
  // the place is 2 and the fixed part is 6 - 2 = 4 long, so from "A C:\x B" with 8 characters the
  // 4 from place 2 are taken, "C:\x". The length test demands at least one character in between
  // and keeps the beginning and the end from overlapping.
  if (s.scanNote.size() > none.size() - 2 && s.scanNote.startsWith(none.left(at)) &&
      s.scanNote.endsWith(none.mid(at + 2)))
    setShownText(emptyHint_, none, {s.scanNote.mid(at, s.scanNote.size() - (none.size() - 2))});
  else
    setShownText(emptyHint_, s.scanNote.isEmpty() ? kBluetoothHint : s.scanNote, {});
  // No rows are made during a scan. The end of the scan changes the key, so the method runs
  // through again and adds them then.
  if (s.isScanning) return;
  const bool bluetooth = s.connectionType == AppPrinterType::bluetooth;
  for (const PrinterDeviceInfo& d : s.devices) {
    const bool connected = isConnectedRow(s, d);
    auto* row = new QFrame(listBox_);
    row->setObjectName(QStringLiteral("PrinterRow"));
    row->setAccessibleName(d.name);
    row->setStyleSheet(QStringLiteral("QFrame#PrinterRow { background: white; border-radius: 8px; }"));
    auto* line = new QHBoxLayout(row);
    auto* icon = new QLabel(bluetooth ? kGlyphBluetooth : kGlyphUsb, row);
    icon->setObjectName(QStringLiteral("RowIcon"));
    icon->setStyleSheet(QStringLiteral("font-size: 20px; color: %1;").arg(connected ? "#2E7D32" : AppTheme::grey600.name()));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    auto* title = new QLabel(d.name, row);
    title->setObjectName(QStringLiteral("RowTitle"));
    // The name comes from the device, so it is shown as plain text; the label would otherwise read
    // anything that looks like markup as formatting.
    title->setTextFormat(Qt::PlainText);
    // Takes the first that is present: the address, the vendor id, or a fixed text when the device
    // has neither.
    const QString subtitle = d.address   ? printerAddressText(*d.address)
                             : d.vendorId ? QStringLiteral("VID: ") + *d.vendorId
                                          : QStringLiteral("Unknown address");
    auto* sub = greyLabel(subtitle, row);
    sub->setObjectName(QStringLiteral("RowSubtitle"));
    sub->setTextFormat(Qt::PlainText);
    texts->addWidget(title);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    if (connected) {
      auto* check = new QLabel(QStringLiteral("\u2714"), row);
      check->setObjectName(QStringLiteral("RowConnected"));
      check->setStyleSheet(QStringLiteral("color: #2E7D32; font-size: 18px;"));
      line->addWidget(check);
      auto* settings = new QToolButton(row);
      settings->setObjectName(QStringLiteral("RowSettings"));
      settings->setText(QStringLiteral("\u2699"));
      nameIconButton(settings, QStringLiteral("Printer settings"));
      line->addWidget(settings);
      // A copy for the handler, because d refers to an entry of the provider's list, which may be
      // replaced before the button is clicked.
      const QString name = d.name;
      connect(settings, &QToolButton::clicked, this, [this, name] { openDeviceSettings(name); });
    } else {
      auto* button = new QPushButton(QStringLiteral("Connect"), row);
      button->setObjectName(QStringLiteral("RowConnect"));
      line->addWidget(button);
      // Copied for the same reason: the whole device must still be there when the click comes.
      const PrinterDeviceInfo device = d;
      // The status card shows how it went.
      connect(button, &QPushButton::clicked, this, [this, device] { ref_.read(printerProvider).connect(device); });
    }
    list_->addWidget(row);
    rows_.append(row);
  }
}

// Tells the user what is about to happen and starts the search. For a network printer it stops
// after the message, as its address has to be typed in. Remote is handled like USB.
void PrinterSettingsScreen::scanPressed() {
  auto& printer = ref_.read(printerProvider);
  switch (printer.state().connectionType) {
    case AppPrinterType::network:
      SnackBar::show(this, QStringLiteral("Network printers cannot be scanned. Enter IP manually."), SnackBar::Kind::Info,
                     kSnackMs);
      return;
    case AppPrinterType::bluetooth:
      SnackBar::show(this,
                     QStringLiteral("Scanning for Bluetooth devices (Note: on Windows, paired printers often appear under USB)"),
                     SnackBar::Kind::Info, kSnackMs);
      break;
    case AppPrinterType::usb:
    case AppPrinterType::remote:
      SnackBar::show(this, QStringLiteral("Scanning for USB / Installed Printers..."), SnackBar::Kind::Info, kSnackMs);
      break;
  }
  printer.getDevices();
}

// Stores the typed address and connects only if it was accepted. The connection itself takes the
// address from the provider, so the two steps cannot change places.
QCoro::Task<void> PrinterSettingsScreen::connectNetwork() {
  QPointer<PrinterSettingsScreen> self(this);
  auto& printer = ref_.read(printerProvider);
  const auto error = co_await printer.setIpAddress(netField_->text());
  if (!self) co_return;
  // Set on success too, with an empty text, so that the error of an earlier try disappears.
  netError_->setText(error.value_or(QString()));
  netError_->setVisible(error.has_value());
  if (error) co_return;
  // The address is stored and published by now, so the connection uses it.
  co_await ref_.read(printerProvider).connectNetwork();
}

// Stores the address without connecting. The outcome shows either in the error line under the
// field or in a short message.
QCoro::Task<void> PrinterSettingsScreen::saveIp() {
  QPointer<PrinterSettingsScreen> self(this);
  const auto error = co_await ref_.read(printerProvider).setIpAddress(remoteField_->text());
  if (!self) co_return;
  remoteError_->setText(error.value_or(QString()));
  remoteError_->setVisible(error.has_value());
  if (!error) SnackBar::show(this, QStringLiteral("Desktop IP Address Saved"), SnackBar::Kind::Success, kSnackMs);
}

// Starts a new search for devices right away, then asks whether to clear the queue. Answering
// Cancel stops only the clearing; the search goes on.
QCoro::Task<void> PrinterSettingsScreen::refreshAndClearQueue() {
  QPointer<PrinterSettingsScreen> self(this);
  ref_.read(printerProvider).getDevices();
  // Clearing throws away other tills' waiting receipts too, so it is asked for.
  auto* dialog = new AppDialog(this, kClearQueueQuestion,
                               QStringLiteral("Receipts that are waiting to be printed will not be printed."));
  dialog->setObjectName(QStringLiteral("ClearQueueDialog"));
  dialog->addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  dialog->addButton(QStringLiteral("Clear"), QDialog::Accepted, true);
  const int answer = co_await openAndWait(dialog);
  // Leaves if the screen was closed while the question was open, before any member is used again.
  if (!self || answer != QDialog::Accepted) co_return;
  // Taken as a local reference so that the lines after the request, the log entry among them,
  // reach the container without going through the screen, which may be gone by then.
  ProviderContainer& ref = ref_;
  try {
    co_await ref.read(apiClientProvider).del(QStringLiteral("/api/print_queue"));
  } catch (const std::exception& e) {
    // A failed request is written to the printer log and ends the method, so the message about a
    // cleared queue appears only after success.
    ref.read(printerProvider).addLog(QStringLiteral("Failed to clear print queue: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  // Checked again, since the screen may have been closed during the request too.
  if (self) SnackBar::show(self, QStringLiteral("Print queue cleared."), SnackBar::Kind::Success, kSnackMs);
}

// The title is captured by value because the navigator is given a function that builds the page,
// and the caller's string need not last until it is used.
void PrinterSettingsScreen::openDeviceSettings(const QString& title) {
  nav_.push([this, title](Navigator& n) -> QWidget* { return new DevicePrinterSettingsScreen(ref_, n, title); });
}

// Opens the settings of the connected printer when the card is clicked. Clicks on the card's
// buttons are taken by the buttons and do not arrive here.
bool PrinterSettingsScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched == card_ && event->type() == QEvent::MouseButtonRelease) {
    const PrinterState& s = ref_.read(printerProvider).state();
    // Without a connection the click does nothing, yet it is still consumed by the return below. A
    // connection without a device entry has no name to show, so a fixed title takes its place.
    if (s.isConnected)
      openDeviceSettings(s.connectedDevice ? s.connectedDevice->name : QStringLiteral("Network Printer"));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace tallimor
