/*
 * Edits a booking's decoration choices and reports each edit through changed(). The widgets write
 * into choices_ and then call refresh(), which redraws labels and visibility from choices_ and
 * settings_ and emits the signal. settings_ supplies the prices and the list of custom
 * decorations, whose check boxes are remade by rebuildCustom whenever settings or choices are set
 * from outside. Loading choices through setDecorations is silent, while new settings are
 * announced.
 */
#include "features/party_hall/widgets/decorations_panel.h"

#include "core/providers/settings_fields.h"
#include "core/utils/json_read.h"
#include "core/widgets/switch_tile.h"
#include "features/party_hall/logic/booking_charges.h"
#include "core/utils/paise.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tallimor {
namespace {

using hall_booking::Decorations;

QString wholeMoney(double v) { return activeCurrencySymbol + moneyAmountText(v); }

}  // namespace

DecorationsPanel::DecorationsPanel(FoilPrice foilPrice, QWidget* parent) : QWidget(parent), foilPrice_(foilPrice) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  switch_ = new SwitchTile(QStringLiteral("Add Decorations"), {}, this);
  switch_->setObjectName(QStringLiteral("decorationsSwitch"));
  column->addWidget(switch_);
  // Holds everything below the switch, so refresh() can hide the whole section with one call.
  box_ = new QWidget(this);
  auto* deco = new QVBoxLayout(box_);
  deco->setContentsMargins(12, 0, 0, 0);
  balloons_ = new QCheckBox(box_);
  balloons_->setObjectName(QStringLiteral("balloons"));
  hangingPhotos_ = new QCheckBox(box_);
  hangingPhotos_->setObjectName(QStringLiteral("hangingPhotos"));
  photoCount_ = new QLineEdit(box_);
  photoCount_->setObjectName(QStringLiteral("photoCount"));
  photoCount_->setInputMethodHints(Qt::ImhDigitsOnly);
  photoCount_->setPlaceholderText(QStringLiteral("Count of Hanging Photos"));
  floorBalloons_ = new QCheckBox(box_);
  floorBalloons_->setObjectName(QStringLiteral("floorBalloons"));
  banner_ = new QCheckBox(box_);
  banner_->setObjectName(QStringLiteral("banner"));
  foilLabel_ = new QLabel(box_);
  foilLabel_->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
  foilField_ = new QLineEdit(box_);
  foilField_->setObjectName(QStringLiteral("foilNames"));
  for (QWidget* w : std::initializer_list<QWidget*>{balloons_, hangingPhotos_, photoCount_, floorBalloons_, banner_,
                                                    foilLabel_, foilField_})
    deco->addWidget(w);
  customBox_ = new QVBoxLayout;
  deco->addLayout(customBox_);
  column->addWidget(box_);

  connect(switch_, &SwitchTile::toggled, this, [this](bool on) {
    choices_.enabled = on;
    refresh();
  });
  // For boxes that only set one flag; the member pointer says which. The flag is captured by value
  // because tick itself ends with the constructor.
  const auto tick = [this](QCheckBox* box, bool Decorations::*flag) {
    connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
      choices_.*flag = on;
      refresh();
    });
  };
  tick(balloons_, &Decorations::balloons);
  tick(floorBalloons_, &Decorations::floorBalloons);
  tick(banner_, &Decorations::banner);
  connect(hangingPhotos_, &QCheckBox::toggled, this, [this](bool on) {
    choices_.hangingPhotos = on;
    // Clearing the field also empties the stored count through the textChanged handler below, so
    // ticking the box again starts with no count.
    if (!on) photoCount_->clear();
    refresh();
  });
  connect(photoCount_, &QLineEdit::textChanged, this, [this](const QString& t) {
    choices_.hangingPhotosCount = t;
    refresh();
  });
  connect(foilField_, &QLineEdit::textChanged, this, [this](const QString& t) {
    choices_.foilName = t;
    refresh();
  });
  // The check boxes were made without text and get their labels here.
  refresh();
}

void DecorationsPanel::setDecorations(const Decorations& d) {
  {
    // Blocks only the panel's own changed(). The child widgets still signal, so their handlers run
    // and write to choices_ during the calls below.
    const QSignalBlocker quiet(this);
    choices_ = d;
    switch_->setChecked(d.enabled);
    balloons_->setChecked(d.balloons);
    hangingPhotos_->setChecked(d.hangingPhotos);
    photoCount_->setText(d.hangingPhotosCount);
    floorBalloons_->setChecked(d.floorBalloons);
    banner_->setChecked(d.banner);
    foilField_->setText(d.foilName);
    // Assigned again so that choices_ ends up exactly as given, whatever the handlers wrote on the
    // way.
    choices_ = d;
  }
  // Comes after the assignment because the custom boxes take their ticks from choices_.custom.
  rebuildCustom();
  // The first blocker ended with its scope; this one keeps the changed() in refresh() from
  // reaching listeners.
  const QSignalBlocker quiet(this);
  refresh();
}

void DecorationsPanel::setSettings(const QJsonObject& settings) {
  settings_ = settings;
  rebuildCustom();
  refresh();
}

// Custom names come from a hall's settings, so they are cleared before the new boxes are built;
// otherwise a box with the same name would come up ticked. The other choices, such as balloons,
// carry over.
void DecorationsPanel::changeHall(const QJsonObject& settings) {
  choices_.custom.clear();
  setSettings(settings);
}

void DecorationsPanel::setLocked(bool locked) {
  // Remembered so that custom boxes built later by rebuildCustom start out disabled too.
  locked_ = locked;
  for (QWidget* w : std::initializer_list<QWidget*>{switch_, balloons_, hangingPhotos_, photoCount_, floorBalloons_,
                                                    banner_, foilField_})
    w->setEnabled(!locked);
  for (auto* c : customChecks_) c->setEnabled(!locked);
}

QString DecorationsPanel::priceLabel(const QString& label, const QString& key) const {
  const double price = hall_charges::settingPrice(settings_, key);
  // A price of zero or less leaves the bare label.
  return price > 0 ? label + QStringLiteral(" (") + wholeMoney(price) + QLatin1Char(')') : label;
}

void DecorationsPanel::rebuildCustom() {
  qDeleteAll(customChecks_);
  customChecks_.clear();
  // A missing or non-array entry reads as an empty array and gives no boxes.
  for (const QJsonValue& v : settings_.value(QLatin1String("customDecorations")).toArray()) {
    const QJsonObject e = v.toObject();
    const QString name = json::readText(e.value(QLatin1String("name"))).value_or(QString());
    // The name is what choices_.custom stores, so an entry without one could not be recorded.
    if (name.isEmpty()) continue;
    auto* box = new QCheckBox(
        name + QStringLiteral(" (") + wholeMoney(json::readReal(e.value(QLatin1String("price")), 0)) + QLatin1Char(')'),
        box_);
    box->setProperty("decoration", name);
    // Set before the connection below, so restoring a tick does not count as an edit.
    box->setChecked(choices_.custom.contains(name));
    box->setEnabled(!locked_);
    connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
      // Removing first keeps a name in the list at most once.
      choices_.custom.removeAll(name);
      if (on) choices_.custom.append(name);
      refresh();
    });
    customBox_->addWidget(box);
    customChecks_.append(box);
  }
}

// Changes texts and visibility but no ticks or field contents, so it cannot set off the handlers
// that call it. Hidden choices keep their values.
void DecorationsPanel::refresh() {
  box_->setVisible(choices_.enabled);
  balloons_->setText(priceLabel(QStringLiteral("Balloons"), QStringLiteral("balloonsPrice")));
  hangingPhotos_->setText(priceLabel(QStringLiteral("Hanging Photos"), QStringLiteral("hangingPhotosPrice")));
  photoCount_->setVisible(choices_.hangingPhotos);
  floorBalloons_->setText(priceLabel(QStringLiteral("Floor Balloons"), QStringLiteral("floorBalloonsPrice")));
  banner_->setText(priceLabel(QStringLiteral("Happy Birthday Banner"), QStringLiteral("bannerPrice")));
  const QString foil = QStringLiteral("Foil Balloon Names");
  const double letterPrice = hall_charges::settingPrice(settings_, QStringLiteral("foilLetterPrice"));
  // With FoilPrice::Always the price is shown even when it is zero; otherwise only when it is
  // above zero.
  foilLabel_->setText(foilPrice_ == FoilPrice::Always || letterPrice > 0
                          ? foil + QStringLiteral(" (") + wholeMoney(letterPrice) + QStringLiteral(" per letter)")
                          : foil);
  emit changed();
}

}  // namespace tallimor
