/*
 * Builds the page that switches the weighing scale on and the dialog that lists what a scan finds.
 * Neither widget keeps scale state of its own: clicks call the notifier behind
 * weighingScaleProvider, and its new state comes back through watch(), which runs refresh() to
 * redraw the texts, colours and rows. A language change takes the same path. The foot button leads
 * through the order needed, first switching on, then starting a scan and opening the dialog over
 * it.
 */
#include "features/weighing_scale/screens/weighing_machine_screen.h"

#include "core/providers/language_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/app_dialog.h"
#include "core/widgets/navigator.h"
#include "core/widgets/switch_tile.h"
#include "features/weighing_scale/providers/weighing_scale_provider.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {
namespace {

struct GuideStep {
  const char* title;
  const char* description;
};
// Shown and numbered in this order. The English text is also what translated() looks up, so a
// changed wording needs its translation changed with it.
constexpr GuideStep kGuide[] = {
    {"Turn ON", "Check if your Weighing Machine is ON."},
    {"Enable Bluetooth", "Turn on Bluetooth on your phone."},
    {"Check Distance", "Stay within 6 feet of the Weighing Machine."},
    {"Disconnect Other Phones", "Disconnect the machine from any other Phone."},
};

// Looks the text up in the language current at the call, so a label keeps its old language until
// refresh() sets it again.
QString translated(ProviderContainer& ref, const char* english) {
  return ref.read(languageProvider).tr(QString::fromUtf8(english));
}

}  // namespace

ScaleDeviceDialog::ScaleDeviceDialog(ProviderContainer& ref, QWidget* parent) : InWindowDialog(parent), ref_(ref) {
  setObjectName(QStringLiteral("ScaleDeviceDialog"));
  setModal(true);
  setMinimumWidth(360);
  auto* col = new QVBoxLayout(this);
  title_ = new QLabel(this);
  title_->setStyleSheet(QStringLiteral("font-size:18px;font-weight:bold;"));
  col->addWidget(title_);
  progress_ = new QProgressBar(this);
  // A range of 0 to 0 turns the bar into a busy indicator, as a scan reports no share done.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(6);
  col->addWidget(progress_);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("ScaleDeviceMessage"));
  message_->setWordWrap(true);
  col->addWidget(message_);
  devices_ = new QListWidget(this);
  devices_->setObjectName(QStringLiteral("ScaleDeviceList"));
  devices_->setSelectionMode(QAbstractItemView::NoSelection);
  col->addWidget(devices_);
  // Whatever the scan answers (a wait, devices, a message) takes the room
  // kept for it: CANCEL stays under the pointer.
  message_->setFixedHeight(3 * message_->fontMetrics().lineSpacing() + 4);
  // A longer list scrolls inside this height instead of growing the dialog.
  devices_->setFixedHeight(160);
  // The casts give the braced list one element type, which the loop needs to deduce it.
  for (QWidget* w : {static_cast<QWidget*>(progress_), static_cast<QWidget*>(message_), static_cast<QWidget*>(devices_)}) {
    QSizePolicy kept = w->sizePolicy();
    // A hidden widget normally gives its room back to the layout. The policy is read as a copy, so
    // it has to be set again after the change.
    kept.setRetainSizeWhenHidden(true);
    w->setSizePolicy(kept);
  }
  auto* row = new QHBoxLayout;
  row->addStretch();
  cancel_ = new QPushButton(this);
  cancel_->setObjectName(QStringLiteral("ScaleDeviceCancel"));
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // Stop the scan before closing; accept() then emits finished, on which showDeviceList() has
    // the dialog deleted.
    ref_.read(weighingScaleProvider).stopScan();
    accept();
  });
  row->addWidget(cancel_);
  col->addLayout(row);
  watch(ref_, weighingScaleProvider, this, [this] { refresh(); });
  watch(ref_, languageProvider, this, [this] { refresh(); });
  // The labels and the button were made without text, so fill them now rather than at the first
  // change.
  refresh();
}

void ScaleDeviceDialog::keyPressEvent(QKeyEvent* e) {
  // Escape is CANCEL: the scan must not go on behind a closed dialog.
  if (e->key() == Qt::Key_Escape) return cancel_->click();
  InWindowDialog::keyPressEvent(e);
}

// Picks one of four views from the state, and found devices win over a running scan. With two
// devices in while isScanning is still true, the bar is hidden, the message is empty and the list
// shows two rows. With no device, the message tells a running scan, a missing adapter and an empty
// result apart, in that order.
void ScaleDeviceDialog::refresh() {
  const WeighingScaleState& s = ref_.read(weighingScaleProvider).state();
  title_->setText(translated(ref_, "Select Weighing Scale"));
  cancel_->setText(translated(ref_, "CANCEL"));
  progress_->setVisible(s.isScanning && s.devices.isEmpty());
  // Each state change brings the whole list again, so without clearing, earlier devices would
  // appear twice.
  devices_->clear();
  // A device that gives no name is listed by its address, so no row is blank.
  for (const ScaleDevice& d : s.devices) devices_->addItem(d.name.isEmpty() ? d.address : d.name);
  devices_->setVisible(!s.devices.isEmpty());
  if (!s.devices.isEmpty())
    message_->clear();
  else if (s.isScanning)
    message_->setText(translated(ref_, "Scanning for Bluetooth devices..."));
  else if (s.bluetoothMissing)
    message_->setText(translated(ref_, "Bluetooth is not available on this computer."));
  else
    message_->setText(translated(ref_, "No devices found. Make sure scale is ON and discoverable."));
  message_->setVisible(!message_->text().isEmpty());
}

WeighingMachineScreen::WeighingMachineScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("WeighingMachineScreen"));
  // Lets a plain QWidget subclass paint the background its style sheet sets. The #name selector
  // below keeps that background from spreading to the child widgets.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#WeighingMachineScreen{background:#fafafa;}"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* bar = new AppBar(this);
  connect(bar->addBackButton(), &QToolButton::clicked, this, [this] {
    // Pop only while this screen is on top; a click that arrives when another one is would close
    // that one instead.
    if (nav_.top() == this) nav_.pop();
  });
  title_ = bar->titleLabel();
  title_->setAlignment(Qt::AlignCenter);
  help_ = new QToolButton(bar);
  help_->setObjectName(QStringLiteral("WeighingHelp"));
  help_->setText(QStringLiteral("?"));
  help_->setAutoRaise(true);
  connect(help_, &QToolButton::clicked, this, [this] { showHelp(); });
  bar->addAction(help_);
  outer->addWidget(bar);

  auto* body = new QWidget(this);
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(20, 16, 20, 16);
  col->setSpacing(12);
  auto* card = new QFrame(body);
  card->setObjectName(QStringLiteral("WeighingStatusCard"));
  card->setAttribute(Qt::WA_StyledBackground);
  auto* cardRow = new QHBoxLayout(card);
  icon_ = new QLabel(QStringLiteral("\u2696"), card);
  icon_->setStyleSheet(QStringLiteral("font-size:32px;"));
  cardRow->addWidget(icon_);
  status_ = new SwitchTile(QString(), QString(), card);
  status_->setObjectName(QStringLiteral("WeighingStatusTile"));
  // The tile only passes the wish on. What it shows is set in refresh() from the stored state, so
  // the tile and the foot button cannot disagree.
  connect(status_, &SwitchTile::toggled, this, [this](bool on) { ref_.read(weighingScaleProvider).toggleEnabled(on); });
  cardRow->addWidget(status_, 1);
  col->addWidget(card);

  guideHeading_ = new QLabel(body);
  guideHeading_->setStyleSheet(QStringLiteral("font-size:16px;font-weight:bold;"));
  col->addWidget(guideHeading_);
  const int count = int(std::size(kGuide));
  for (int i = 0; i < count; ++i) {
    auto* row = new QHBoxLayout;
    auto* markCol = new QVBoxLayout;
    markCol->setSpacing(0);
    auto* number = new QLabel(QString::number(i + 1), body);
    number->setAlignment(Qt::AlignCenter);
    // A 28 pixel square with a 14 pixel corner radius is drawn as a circle.
    number->setFixedSize(28, 28);
    number->setStyleSheet(QStringLiteral("background:#6a1b9a;color:white;border-radius:14px;font-weight:bold;"));
    markCol->addWidget(number, 0, Qt::AlignHCenter);
    // With four steps, rows 0 to 2 get a line and row 3 gets a stretch, which holds its number at
    // the top beside the title.
    if (i + 1 < count) {  // the line down to the next step
      auto* line = new QFrame(body);
      line->setFixedWidth(2);
      line->setMinimumHeight(24);
      line->setStyleSheet(QStringLiteral("background:#ce93d8;"));
      markCol->addWidget(line, 1, Qt::AlignHCenter);
    } else {
      markCol->addStretch(1);
    }
    row->addLayout(markCol);
    auto* textCol = new QVBoxLayout;
    auto* title = new QLabel(body);
    title->setStyleSheet(QStringLiteral("font-weight:bold;"));
    auto* text = new QLabel(body);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color:#616161;"));
    textCol->addWidget(title);
    textCol->addWidget(text);
    textCol->addStretch();
    row->addLayout(textCol, 1);
    col->addLayout(row);
    // Kept in the order of kGuide, because refresh() fills the pair at i from the step at i. The
    // labels stay empty until then.
    steps_.append(qMakePair(title, text));
  }
  col->addStretch();
  outer->addWidget(body, 1);

  foot_ = new QPushButton(this);
  foot_->setObjectName(QStringLiteral("WeighingFootButton"));
  foot_->setMinimumHeight(52);
  foot_->setCursor(Qt::PointingHandCursor);
  // The state is read at the click, so one button serves both cases: while off it only switches
  // on, and the next click opens the device list.
  connect(foot_, &QPushButton::clicked, this, [this] {
    if (ref_.read(weighingScaleProvider).state().isEnabled)
      showDeviceList();
    else
      ref_.read(weighingScaleProvider).toggleEnabled(true);
  });
  auto* foot = new QHBoxLayout;
  foot->setContentsMargins(20, 8, 20, 16);
  foot->addWidget(foot_);
  outer->addLayout(foot);

  watch(ref_, weighingScaleProvider, this, [this] { refresh(); });
  watch(ref_, languageProvider, this, [this] { refresh(); });
  refresh();
}

// Sets everything that depends on the switch or the language, so it can run any number of times
// and in either state.
void WeighingMachineScreen::refresh() {
  const bool on = ref_.read(weighingScaleProvider).state().isEnabled;
  title_->setText(translated(ref_, "Weighing Machine"));
  status_->setTitle(translated(ref_, "Weighing Machine"));
  status_->setSubtitle(on ? translated(ref_, "Turned ON - Ready to scan and connect")
                          : translated(ref_, "Turned OFF (Default) - Disconnected"));
  // Needed when the change came from the foot button, since the tile itself was not touched then.
  status_->setChecked(on);
  const QString colour = on ? QStringLiteral("#2e7d32") : QStringLiteral("#757575");
  // The card is found by the object name given in the constructor, so the name there, here and in
  // the style sheet must stay the same. The single arg() fills both %1, giving the border and the
  // labels inside the card one colour.
  findChild<QFrame*>(QStringLiteral("WeighingStatusCard"))
      ->setStyleSheet(QStringLiteral("#WeighingStatusCard{background:white;border:2px solid %1;border-radius:12px;}"
                                     "QLabel{color:%1;}")
                          .arg(colour));
  guideHeading_->setText(translated(ref_, "Setup Guide"));
  for (int i = 0; i < steps_.size(); ++i) {
    steps_[i].first->setText(translated(ref_, kGuide[i].title));
    steps_[i].second->setText(translated(ref_, kGuide[i].description));
  }
  foot_->setText(on ? translated(ref_, "CONNECT WEIGHING MACHINE") : translated(ref_, "TURN ON WEIGHING MACHINE"));
  foot_->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;font-weight:bold;border-radius:10px;}")
                           .arg(on ? QStringLiteral("#212121") : QStringLiteral("#757575")));
}

void WeighingMachineScreen::showDeviceList() {
  // Start the scan before building the dialog: its constructor reads the state at once, and would
  // otherwise open on the result of the last scan or on "No devices found".
  ref_.read(weighingScaleProvider).startScan();
  auto* dialog = new ScaleDeviceDialog(ref_, this);
  // The screen is the dialog's parent and would keep each closed one until it is destroyed itself,
  // so the dialog is deleted as soon as it finishes.
  connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
  // open() returns at once and the dialog lives on after this method, which is why it is made on
  // the heap.
  dialog->open();
}

// Shows the help text in a dialog of its own that, like the device list, is deleted when it
// finishes. It reads and changes no scale state, so it works with the switch on or off.
void WeighingMachineScreen::showHelp() {
  auto* dialog = new AppDialog(
      this, QStringLiteral("? Weighing Machine"),
      QStringLiteral("This guide helps you connect your digital weighing scale to the Tallimor app via Bluetooth. Once "
                     "connected, items configured to sell by weight will automatically fetch their weight reading "
                     "directly from the scale at checkout."));
  dialog->setObjectName(QStringLiteral("WeighingHelpDialog"));
  dialog->addButton(QStringLiteral("OK"), QDialog::Accepted, true);
  connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
  dialog->open();
}

}  // namespace tallimor
