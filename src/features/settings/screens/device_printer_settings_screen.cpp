/*
 * Builds the page that edits the print settings and keeps its controls in step with
 * devicePrintSettingsProvider. The constructor lays out the controls, connects them, fills them
 * through follow() and then watches the provider so that follow() runs again when it changes. An
 * edit travels the other way: a handler gives change() a Changes with one field set, the provider
 * stores it, and a failure puts the controls back and shows a message. The widget keeps no copy of
 * a setting, so the provider's state decides what the controls show. Removing the printer also
 * leaves the page.
 */
#include "features/settings/screens/device_printer_settings_screen.h"

#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/finger_target.h"
#include "core/widgets/navigator.h"
#include "core/widgets/segmented_choice.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_tile.h"
#include "features/settings/providers/device_print_settings_provider.h"
#include "features/settings/providers/printer_provider.h"
#include "features/settings/widgets/test_print.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

constexpr int kSnackMs = 4000;
const QString kPrintGlyph = QStringLiteral("\U0001F5A8");

// The page is grey, not white: the theme's secondary grey would not read on
// it, so its words take a darker one.
const QString kOnGreyText = QStringLiteral("#616161");

QLabel* heading(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setStyleSheet(QStringLiteral("color: %1; font-size: 18px;").arg(kOnGreyText));
  return l;
}

// Each label doubles as the option's value, so the text passed in here is also what the chosen
// handlers receive and store. Rewording a label therefore changes the stored value too. Rows
// without a picture pass an empty glyph.
SegmentedChoice* toggleRow(const QStringList& labels, const QString& glyph, QWidget* parent) {
  QList<SegmentedChoice::Option> options;
  for (const QString& l : labels) options.append({l, l, glyph});
  return new SegmentedChoice(options, parent);
}

}  // namespace

DevicePrinterSettingsScreen::DevicePrinterSettingsScreen(ProviderContainer& ref, Navigator& nav,
                                                         const QString& printerName, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("DevicePrinterSettingsScreen"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bar_ = new AppBar(this);
  bar_->setDark(true);
  bar_->setStyleSheet(QStringLiteral("background: %1; color: white;").arg(AppTheme::brandRed.name()));
  connect(bar_->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  // The printer's name is used for this title and nowhere else: the settings below are read from
  // one provider and are not looked up by printer.
  bar_->setTitle(kPrintGlyph + QLatin1Char(' ') + printerName);
  removeAction_ = new QToolButton(bar_);
  removeAction_->setText(QStringLiteral("\U0001F5D1"));
  removeAction_->setToolTip(QStringLiteral("Remove Printer"));
  bar_->addAction(removeAction_);
  outer->addWidget(bar_);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  page->setObjectName(QStringLiteral("DevicePrintPage"));
  // The selector names the page's object name, so the grey stays on the page itself and does not
  // cascade into the controls inside it. The options box below does the same with its white.
  page->setStyleSheet(QStringLiteral("QWidget#DevicePrintPage { background: %1; }").arg(AppTheme::grey100.name()));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);

  column->addWidget(heading(QStringLiteral("Paper width (ESC/POS)"), page));
  paper_ = toggleRow({QStringLiteral("58MM"), QStringLiteral("76.2MM"), QStringLiteral("80MM")}, kPrintGlyph, page);
  column->addWidget(paper_);
  column->addWidget(heading(QStringLiteral("Printer content"), page));
  content_ = toggleRow({QStringLiteral("RECEIPT"), QStringLiteral("KDS ITEMS"), QStringLiteral("BOTH")}, {}, page);
  column->addWidget(content_);
  column->addWidget(heading(QStringLiteral("Print mode"), page));
  mode_ = toggleRow({QStringLiteral("TEXT"), QStringLiteral("GRAPHICAL")}, {}, page);
  column->addWidget(mode_);
  // These are narrow literals, so the bullet arrives as several bytes and has to be decoded as
  // UTF-8.
  for (const char* line : {"\u25CF Thermal print formatting enabled", "\u25CF ESC/POS supported"}) {
    auto* l = new QLabel(QString::fromUtf8(line), page);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(kOnGreyText));
    column->addWidget(l);
  }
  column->addWidget(heading(QStringLiteral("Additional options"), page));
  auto* box = new QFrame(page);
  box->setObjectName(QStringLiteral("OptionsBox"));
  box->setStyleSheet(QStringLiteral("QFrame#OptionsBox { background: white; border-radius: 10px; }"));
  auto* boxColumn = new QVBoxLayout(box);
  autoPrint_ = new SwitchTile(QStringLiteral("Print automatically on sale"), {}, box);
  boxColumn->addWidget(autoPrint_);
  latin_ = new SwitchTile(QStringLiteral("Print other scripts in Latin letters"),
                          QStringLiteral("Names in Hindi, Tamil and other scripts print spelled in Latin letters "
                                         "instead of as pictures. Emoji still print as pictures."),
                          box);
  boxColumn->addWidget(latin_);
  online_ = new SwitchTile(QStringLiteral("Print online orders on this till"),
                           QStringLiteral("Turn it on at one till only: every till with it on prints each online order."),
                           box);
  boxColumn->addWidget(online_);
  auto* spacingRow = new QHBoxLayout;
  spacingRow->addWidget(new QLabel(QStringLiteral("Line spacing"), box), 1);
  spacing_ = new QComboBox(box);
  // A list's entries are not relabelled as widgets are: each is put in the
  // shown language, the spacing kept as it is stored.
  for (const QString& mm : {QStringLiteral("2mm"), QStringLiteral("3mm"), QStringLiteral("4mm"), QStringLiteral("5mm"),
                            QStringLiteral("6mm")})
    spacing_->addItem(shownText(mm), mm);
  sizeForFinger(spacing_);
  spacingRow->addWidget(spacing_);
  boxColumn->addLayout(spacingRow);
  column->addWidget(box);

  auto* buttons = new QHBoxLayout;
  test_ = new QPushButton(QStringLiteral("TEST PRINT"), page);
  done_ = new QPushButton(QStringLiteral("DONE"), page);
  sizeForFinger(test_);
  sizeForFinger(done_);
  buttons->addWidget(test_, 1);
  buttons->addWidget(done_, 1);
  column->addLayout(buttons);
  remove_ = new QPushButton(QStringLiteral("\U0001F5D1 REMOVE / FORGET PRINTER"), page);
  // Both %1 marks are filled by the single arg() call, so the text and the border take the same
  // red.
  remove_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                                        " border-radius: 10px; padding: 10px; }")
                             .arg(AppTheme::brandRed.name()));
  sizeForFinger(remove_);
  column->addWidget(remove_);
  // The stretch takes up spare height when the window is taller than the page, which keeps the
  // rows together at the top.
  column->addStretch(1);
  scroll->setWidget(page);
  outer->addWidget(scroll, 1);

  // Each change names only its own field: the notifier applies it to the
  // settings in force when the write starts, so two quick changes both stay.
  using Changes = DevicePrintSettingsModel::Changes;
  // The width is stored in lower case while the button shows capitals: choosing "76.2MM" stores
  // "76.2mm". The other two rows store their label unchanged.
  connect(paper_, &SegmentedChoice::chosen, this,
          [this](const QString& v) { change(Changes{.paperWidth = v.toLower()}); });
  connect(content_, &SegmentedChoice::chosen, this, [this](const QString& v) { change(Changes{.printContent = v}); });
  connect(mode_, &SegmentedChoice::chosen, this, [this](const QString& v) { change(Changes{.printMode = v}); });
  connect(autoPrint_, &SwitchTile::toggled, this, [this](bool on) { change(Changes{.autoPrintOnSale = on}); });
  connect(latin_, &SwitchTile::toggled, this, [this](bool on) { change(Changes{.latinLetters = on}); });
  connect(online_, &SwitchTile::toggled, this, [this](bool on) { change(Changes{.printOnlineOrders = on}); });
  // QComboBox emits activated only when the user picks an entry, so follow() can set the index
  // without causing another save. The item data is stored rather than the visible text, because
  // that text may be translated.
  connect(spacing_, &QComboBox::activated, this, [this](int index) {
    if (index < 0) return;
    change(Changes{.lineSpacing = spacing_->itemData(index).toString()});
  });
  connect(test_, &QPushButton::clicked, this, [this] { runTestPrint(this, ref_, false); });
  connect(done_, &QPushButton::clicked, this, [this] { nav_.pop(); });
  connect(removeAction_, &QToolButton::clicked, this, [this] { removePrinter(); });
  connect(remove_, &QPushButton::clicked, this, [this] { removePrinter(); });

  // Fills the controls from the current state right away, rather than leaving them at their
  // defaults until the provider next changes.
  follow();
  watch(ref, devicePrintSettingsProvider, this, [this] { follow(); });
}

// Copies the whole state into the controls. It runs at start, on each change the watch reports and
// after a failed save, where it undoes what the user has just clicked.
void DevicePrinterSettingsScreen::follow() {
  const DevicePrintSettingsModel& s = ref_.read(devicePrintSettingsProvider).state();
  paper_->setCurrent(s.paperWidth);
  content_->setCurrent(s.printContent);
  mode_->setCurrent(s.printMode);
  autoPrint_->setChecked(s.autoPrintOnSale);
  latin_->setChecked(s.latinLetters);
  online_->setChecked(s.printOnlineOrders);
  // A value set outside the program matches no entry: the list shows none.
  spacing_->setCurrentIndex(spacing_->findData(s.lineSpacing));
}

// The handlers drop the returned task, and a QCoro task runs on without it, so this may resume
// after the screen has gone. The changes are taken by value because the coroutine frame then owns
// them; a reference to the handler's temporary would dangle after the first suspension.
QCoro::Task<> DevicePrinterSettingsScreen::change(DevicePrintSettingsModel::Changes changes) {
  // Becomes null if the screen is destroyed during the wait, for example when DONE is pressed
  // while the write is still running.
  QPointer<DevicePrinterSettingsScreen> self(this);
  const std::optional<QString> error = co_await ref_.read(devicePrintSettingsProvider).updateSettings(changes);
  // No error means the change was stored and there is nothing to undo. The check on self has to
  // come before follow() and the message, since both use this object.
  if (!error || !self) co_return;
  follow();
  SnackBar::show(this, QStringLiteral("Print setting not saved: ") + *error, SnackBar::Kind::Error, kSnackMs);
}

// Both remove controls, the one in the bar and the one at the foot of the page, end here without
// asking for confirmation.
void DevicePrinterSettingsScreen::removePrinter() {
  ref_.read(printerProvider).disconnect(true);
  // The navigator is held in a local because popping may destroy this screen, after which nav_
  // could not be read. For the same reason the message is attached to the navigator and not to
  // this widget.
  Navigator& nav = nav_;
  nav.pop();
  SnackBar::show(&nav, QStringLiteral("Printer removed and cleared from settings!"), SnackBar::Kind::Success, kSnackMs);
}

}  // namespace tallimor
