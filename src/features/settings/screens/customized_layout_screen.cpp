/*
 * Lets the owner switch parts of the app on and off, one by one or through two business presets.
 * The table kModules drives the screen: the constructor makes one switch row for each entry, and
 * refresh() walks the same table by index to show the stored values. Presses do not set the look
 * of cards, icons or chip themselves; they write to layoutSettingsProvider, and the watch on it
 * calls refresh(), which reads the whole state back into the widgets. For this to work, switches_
 * and icons_ must keep the order of the table.
 */
#include "features/settings/screens/customized_layout_screen.h"

#include "core/providers/language_provider.h"
#include "core/providers/layout_settings_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/widgets/app_bar.h"
#include "core/widgets/navigator.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_tile.h"
#include "features/reports/providers/raw_materials_provider.h"
#include "features/settings/widgets/settings_section.h"

#include <QColor>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

using Toggles = LayoutSettingsModel::Toggles;

// Describes one switch row. field is where refresh() reads the module's state and toggle is where
// a press writes it, so both must point to the same module, or a switch would show one setting and
// change another.
struct ModuleSpec {
  const char* section;  // set on the first row of a section
  const char* title;
  const char* subtitle;
  const char* icon;
  bool LayoutSettingsModel::*field;
  // Optional in Toggles, so an update can carry a single change and leave the other modules unset.
  std::optional<bool> Toggles::*toggle;
};

// Table order is screen order. A row with a null section joins the section above it, so the first
// row must name one: the constructor has no section to add to before that. A new module needs just
// a row here, once both model structs have its member.
const ModuleSpec kModules[] = {
    {"Dining, Orders & Events", "Table Management", "Dine-in table carousel and Table hold button on counter",
     "\U0001F37D", &LayoutSettingsModel::enableTables, &Toggles::enableTables},
    {nullptr, "Party Hall Bookings", "Party hall booking banner and booking lists", "\U0001F389",
     &LayoutSettingsModel::enablePartyHall, &Toggles::enablePartyHall},
    {nullptr, "Live Kitchen (KOT) & Dashboard", "Live order status panel and navbar toggle button", "\U0001F5A5",
     &LayoutSettingsModel::enableLiveDashboard, &Toggles::enableLiveDashboard},
    {nullptr, "Online Menu & QR Self-Order", "Customer QR digital menu link and self-ordering", "\U0001F4F1",
     &LayoutSettingsModel::enableOnlineMenu, &Toggles::enableOnlineMenu},
    {"Customer & Marketing", "Customer Prepaid Wallet", "RFID, QR code, and prepaid wallet payment at checkout",
     "\U0001F45B", &LayoutSettingsModel::enableCustomerWallet, &Toggles::enableCustomerWallet},
    {nullptr, "Loyalty & Rewards", "Loyalty points card and customer reward management", "\U0001F3F7",
     &LayoutSettingsModel::enableLoyalty, &Toggles::enableLoyalty},
    {nullptr, "Promotional Offers", "Store-wide discounts and promotional offers section", "\U0001F381",
     &LayoutSettingsModel::enableOffers, &Toggles::enableOffers},
    {"Hardware & Ordering Tools", "Weighing Machine", "Digital weighing scale integration in sidebar and checkout",
     "\u2696", &LayoutSettingsModel::enableWeighingMachine, &Toggles::enableWeighingMachine},
    {nullptr, "Voice Order (Speech-to-Cart)", "Microphone voice order button on counter action bar", "\U0001F3A4",
     &LayoutSettingsModel::enableVoiceOrder, &Toggles::enableVoiceOrder},
    {"Back Office & Operations", "Daily Task Manager", "Checklist button on top navbar for opening/closing tasks",
     "\U0001F4CB", &LayoutSettingsModel::enableTaskManager, &Toggles::enableTaskManager},
    {nullptr, "Expense Bills", "Store expense bills and petty cash management", "\U0001F9FE",
     &LayoutSettingsModel::enableExpenses, &Toggles::enableExpenses},
    {nullptr, "Staff Attendance & Payroll", "Store attendance tracking and payroll payments in More", "\U0001F4DB",
     &LayoutSettingsModel::enableAttendancePayroll, &Toggles::enableAttendancePayroll},
};

// Makes Qt match the style sheet again after a dynamic property has changed, which it does not do
// by itself.
void repolish(QWidget* w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
}

// A pale wash of `c` that its own colour and grey text read on (lighter()
// of a dark colour is a bright one).
QColor tint(const QColor& c) {
  // Mixes one part colour with nine parts white, in whole numbers. For #00695C the channels 0, 105
  // and 92 become 229, 240 and 238, which is #E5F0EE. The result lies between 229 and 255, so the
  // wash is pale for dark colours too.
  const auto wash = [](int v) { return (v + 9 * 255) / 10; };
  return QColor(wash(c.red()), wash(c.green()), wash(c.blue()));
}
}  // namespace

CustomizedLayoutScreen::CustomizedLayoutScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent)
    : QWidget(parent), ref_(ref), nav_(nav) {
  setObjectName(QStringLiteral("CustomizedLayoutScreen"));
  auto tr = [&ref](const QString& s) { return ref.read(languageProvider).tr(s); };
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new AppBar(this);
  bar->setTitle(tr(QStringLiteral("Customized Layout")));
  connect(bar->addBackButton(), &QToolButton::clicked, this, [this] { nav_.pop(); });
  outer->addWidget(bar);
  // scrollingColumn() takes this pointer by reference and sets it to the column inside the scroll
  // area; the parts below are added there.
  QVBoxLayout* content = nullptr;
  outer->addWidget(scrollingColumn(this, content), 1);

  auto* info = new QFrame(this);
  info->setObjectName(QStringLiteral("LayoutInfo"));
  info->setStyleSheet(QStringLiteral("QFrame#LayoutInfo { background: #E3F2FD; border-radius: 10px; }"));
  auto* infoRow = new QHBoxLayout(info);
  infoRow->addWidget(new QLabel(QStringLiteral("\U0001F39B"), info), 0, Qt::AlignTop);
  auto* infoText = new QLabel(tr(QStringLiteral("Tailor the POS interface to your business model. Switch between B2B "
                                                "and B2C presets or customize individual modules below.")),
                              info);
  infoText->setWordWrap(true);
  infoRow->addWidget(infoText, 1);
  content->addWidget(info);

  auto* presetsHead = new QLabel(tr(QStringLiteral("Business Presets")), this);
  presetsHead->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
  content->addWidget(presetsHead);
  auto* cards = new QHBoxLayout;
  // The card titles are for show only. The stored modes are the short strings "B2B" and "B2C",
  // used in the click handlers and in refresh(), and those have to agree.
  b2b_ = presetCard(QStringLiteral("B2B Wholesale"),
                    QStringLiteral("Clean & fast invoicing. Hides tables, party hall, wallet & KOT."),
                    QStringLiteral("\U0001F3EA"), QStringLiteral("#00695C"));
  b2c_ = presetCard(QStringLiteral("B2C Retail / Cafe"),
                    QStringLiteral("Full features including dine-in tables, wallet, party hall & loyalty."),
                    QStringLiteral("\U0001F374"), QStringLiteral("#5E35B1"));
  cards->addWidget(b2b_, 1);
  cards->addWidget(b2c_, 1);
  content->addLayout(cards);

  chip_ = new QLabel(QStringLiteral("\u270E ") + tr(QStringLiteral("Custom Layout (Personalized tweaks active)")), this);
  chip_->setStyleSheet(QStringLiteral("background: #FFF8E1; color: #E65100; border: 1px solid #FFB300; "
                                      "border-radius: 10px; padding: 4px 10px; font-size: 12px;"));
  content->addWidget(chip_, 0, Qt::AlignLeft);
  // Its room is kept while hidden: the first tweak shows it, and the switch a
  // finger is on must not slide down under it.
  QSizePolicy keepRoom = chip_->sizePolicy();
  keepRoom.setRetainSizeWhenHidden(true);
  chip_->setSizePolicy(keepRoom);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
  content->addWidget(line);
  auto* modulesHead = new QLabel(tr(QStringLiteral("Feature & Module Toggles")), this);
  modulesHead->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
  content->addWidget(modulesHead);

  // Holds the section being filled, across turns of the loop. An entry with a section name starts
  // a new one; the others put a divider before their row, so no divider stands above the first row
  // of a section.
  SettingsSection* section = nullptr;
  for (const ModuleSpec& spec : kModules) {
    if (spec.section) {
      section = new SettingsSection(tr(QString::fromUtf8(spec.section)), this);
      content->addWidget(section);
    } else {
      section->addDivider();
    }
    auto* row = new QWidget(section);
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(QString::fromUtf8(spec.icon), row);
    icon->setStyleSheet(QStringLiteral("font-size: 20px;"));
    icon->setFixedWidth(32);
    // Colour emoji keep their own colours whatever the style sheet says, so the icon is dimmed by
    // opacity. refresh() casts the effect back to this type without a check, so each icon must
    // have one.
    icon->setGraphicsEffect(new QGraphicsOpacityEffect(icon));
    r->addWidget(icon);
    auto* tile = new SwitchTile(tr(QString::fromUtf8(spec.title)), tr(QString::fromUtf8(spec.subtitle)), row);
    r->addWidget(tile, 1);
    section->addRow(row);
    // Both lists grow once for each table entry. Skipping an entry here would shift the indexes,
    // and refresh() would show the state of one module on the switch of another.
    switches_ << tile;
    icons_ << icon;
    // Each handler captures its own copy of the member pointer, so one lambda serves all the rows.
    const auto toggle = spec.toggle;
    // Only the pressed module's optional is filled. With Party Hall turned off, enablePartyHall
    // holds false and the other members stay empty, which is different from being false.
    connect(tile, &SwitchTile::toggled, this, [this, toggle](bool on) {
      Toggles t;
      t.*toggle = on;
      ref_.read(layoutSettingsProvider).updateToggle(t);
    });
  }
  content->addStretch();

  // Unlike the B2C card, this one also seeds the raw materials, which is why its message mentions
  // them.
  connect(b2b_, &QPushButton::clicked, this, [this] {
    ref_.read(layoutSettingsProvider).setPreset(QStringLiteral("B2B"));
    ref_.read(rawMaterialsProvider).seedPrebuiltB2BItems();
    SnackBar::show(&nav_, QStringLiteral("B2B Layout activated with prebuilt raw materials!"), SnackBar::Kind::Success,
                   2000);
  });
  connect(b2c_, &QPushButton::clicked, this, [this] {
    ref_.read(layoutSettingsProvider).setPreset(QStringLiteral("B2C"));
    SnackBar::show(&nav_, QStringLiteral("B2C Layout activated successfully!"), SnackBar::Kind::Success, 2000);
  });
  // The cards were built without marks and the switches without their stored values, so refresh()
  // is also called once by hand after the watch is set up.
  watch(ref, layoutSettingsProvider, this, [this] { refresh(); });
  refresh();
}

// Builds a card in its unselected look, with an empty mark. refresh() finds the mark by the object
// name "PresetMark" and sets the "selected" property, so both names must stay the same in the two
// places.
QPushButton* CustomizedLayoutScreen::presetCard(const QString& title, const QString& description, const QString& icon,
                                                const QString& colour) {
  auto* card = new QPushButton(this);
  card->setObjectName(QStringLiteral("PresetCard"));
  // The button has no text of its own, only labels on top, so assistive tools need the name given
  // here.
  card->setAccessibleName(title);
  card->setCursor(Qt::PointingHandCursor);
  // The size hint of a button ignores a layout placed on it, so the room for icon, title and
  // wrapped description has to be set by hand.
  card->setMinimumHeight(130);
  // %1 is the pale wash for the background and %2 the full colour for the border. The title and
  // mark use the full colour too, so they stay readable on the wash.
  card->setStyleSheet(QStringLiteral("QPushButton#PresetCard { background: white; border: 1px solid #E0E0E0; "
                                     "border-radius: 14px; text-align: left; }"
                                     "QPushButton#PresetCard[selected=\"true\"] { background: %1; border: 3px solid %2; }")
                          .arg(tint(QColor(colour)).name(), colour));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(14, 12, 14, 12);
  auto* top = new QHBoxLayout;
  auto* glyph = new QLabel(icon, card);
  glyph->setStyleSheet(QStringLiteral("font-size: 26px;"));
  top->addWidget(glyph);
  top->addStretch();
  auto* mark = new QLabel(card);
  mark->setObjectName(QStringLiteral("PresetMark"));
  mark->setStyleSheet(QStringLiteral("font-size: 20px; color: %1;").arg(colour));
  top->addWidget(mark);
  column->addLayout(top);
  auto* name = new QLabel(title, card);
  name->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px; color: %1;").arg(colour));
  column->addWidget(name);
  auto* text = new QLabel(description, card);
  text->setWordWrap(true);
  text->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
  column->addWidget(text);
  // Lets the pointer reach the card itself through the labels that cover it.
  for (QLabel* l : card->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return card;
}

// Copies the state once and sets every card, switch and icon from that copy. It may run at any
// time after the constructor has filled switches_ and icons_.
void CustomizedLayoutScreen::refresh() {
  const LayoutSettingsModel m = ref_.read(layoutSettingsProvider).state();
  for (auto [card, preset] : {std::pair{b2b_, QStringLiteral("B2B")}, std::pair{b2c_, QStringLiteral("B2C")}}) {
    // At most one card is marked. In the mode "Custom" neither string matches, so both show the
    // empty circle and the chip appears instead.
    const bool on = m.presetMode == preset;
    card->setProperty("selected", on);
    card->findChild<QLabel*>(QStringLiteral("PresetMark"))->setText(on ? QStringLiteral("\u2714") : QStringLiteral("\u25CB"));
    repolish(card);
  }
  chip_->setVisible(m.presetMode == QStringLiteral("Custom"));
  for (int i = 0; i < switches_.size(); ++i) {
    // Reads the module's member through the table. For the first row this is m.enableTables.
    const bool on = m.*(kModules[i].field);
    switches_[i]->setChecked(on);
    // The icon of a module that is off stays visible at 35 percent, so the row can still be
    // recognised.
    static_cast<QGraphicsOpacityEffect*>(icons_[i]->graphicsEffect())->setOpacity(on ? 1.0 : 0.35);
    // The title dims with the icon; the subtitle stays readable.
    if (QLabel* title = switches_[i]->findChild<QLabel*>())
      title->setStyleSheet(on ? QString() : QStringLiteral("color: #9E9E9E;"));
  }
}

// Compares the whole title and respects case; a title that no switch has gives nullptr, so callers
// must check.
SwitchTile* CustomizedLayoutScreen::moduleSwitch(const QString& title) const {
  for (SwitchTile* t : switches_)
    if (t->title() == title) return t;
  return nullptr;
}

}  // namespace tallimor
