// The decorations part that both hall booking forms share.
#include "features/party_hall/widgets/decorations_panel.h"

#include "core/providers/settings_fields.h"
#include "core/widgets/switch_tile.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// The custom entries are a plain one, one without a name and one that costs nothing; the panel is
// expected to drop only the second.
QJsonObject settings(double foilLetterPrice) {
  return {{"balloonsPrice", 300},
          {"foilLetterPrice", foilLetterPrice},
          {"customDecorations", QJsonArray{QJsonObject{{"name", "Stage Arch"}, {"price", 1000}},
                                           QJsonObject{{"name", ""}, {"price", 50}},
                                           QJsonObject{{"name", "Candles"}, {"price", 0}}}}};
}

// Only boxes carrying the "decoration" property count as custom, which keeps built-in ones such as
// hangingPhotos out of the list.
QStringList customTitles(const DecorationsPanel& p) {
  QStringList out;
  for (const QCheckBox* box : p.findChildren<QCheckBox*>())
    if (box->property("decoration").isValid()) out << box->text();
  return out;
}

// Goes by the property because the box's text also holds the price, as in "Stage Arch (₹1000)".
// Gives null when no box has the name. The tests ask again after new settings instead of keeping a
// pointer, since the list is rebuilt.
QCheckBox* customBox(const DecorationsPanel& p, const QString& name) {
  for (QCheckBox* box : p.findChildren<QCheckBox*>())
    if (box->property("decoration").toString() == name) return box;
  return nullptr;
}

QString foilLabel(const DecorationsPanel& p) {
  for (const QLabel* l : p.findChildren<QLabel*>())
    if (l->text().startsWith("Foil Balloon Names")) return l->text();
  return {};
}

// At a price of 10 both rules give the same label; they part at 0, where WhenSet leaves the price
// out and Always writes "0 per letter".
TEST(DecorationsPanel, TheFoilLabelFollowsTheFormsRule) {
  const QString rupee = QString::fromUtf8("\u20B9");
  activeCurrencySymbol = rupee;
  struct Case {
    DecorationsPanel::FoilPrice rule;
    double price;
    QString label;
  };
  const Case cases[] = {
      {DecorationsPanel::FoilPrice::WhenSet, 10, "Foil Balloon Names (" + rupee + "10 per letter)"},
      {DecorationsPanel::FoilPrice::WhenSet, 0, "Foil Balloon Names"},
      {DecorationsPanel::FoilPrice::Always, 10, "Foil Balloon Names (" + rupee + "10 per letter)"},
      {DecorationsPanel::FoilPrice::Always, 0, "Foil Balloon Names (" + rupee + "0 per letter)"},
  };
  for (const Case& c : cases) {
    DecorationsPanel panel(c.rule);
    panel.setSettings(settings(c.price));
    EXPECT_EQ(foilLabel(panel), c.label) << c.price;
  }
  // Custom ones without a name are left out; a price of 0 is still shown.
  DecorationsPanel panel(DecorationsPanel::FoilPrice::WhenSet);
  panel.setSettings(settings(0));
  EXPECT_EQ(customTitles(panel), QStringList({"Stage Arch (" + rupee + "1000)", "Candles (" + rupee + "0)"}));
}

TEST(DecorationsPanel, AnotherHallDropsOnlyTheCustomChoices) {
  DecorationsPanel panel(DecorationsPanel::FoilPrice::WhenSet);
  hall_booking::Decorations stored;
  stored.enabled = true;
  stored.balloons = true;
  stored.hangingPhotos = true;
  stored.hangingPhotosCount = "3";
  stored.custom = {"Candles", "Stage Arch"};
  QSignalSpy changes(&panel, &DecorationsPanel::changed);
  // The choices arrive before the settings, when no custom box exists yet. The panel has to hold
  // the names and tick their boxes once setSettings builds them.
  panel.setDecorations(stored);
  EXPECT_EQ(changes.count(), 0);  // showing stored choices is no change
  panel.setSettings(settings(10));
  ASSERT_NE(customBox(panel, "Stage Arch"), nullptr);
  EXPECT_TRUE(customBox(panel, "Stage Arch")->isChecked());
  // The stored order wins over the hall's: the settings list Stage Arch first, yet Candles stays
  // in front.
  EXPECT_EQ(panel.decorations().custom, QStringList({"Candles", "Stage Arch"}));

  // Unticking and ticking again puts the name last, in the order chosen.
  customBox(panel, "Candles")->click();
  customBox(panel, "Candles")->click();
  EXPECT_EQ(panel.decorations().custom, QStringList({"Stage Arch", "Candles"}));

  // These are the same settings as before, so it is the call to changeHall and not a different
  // list that clears the custom names; balloons and the photo count of 3 survive.
  panel.changeHall(settings(10));
  EXPECT_TRUE(panel.decorations().custom.isEmpty());
  EXPECT_FALSE(customBox(panel, "Stage Arch")->isChecked());
  EXPECT_TRUE(panel.decorations().balloons);
  EXPECT_EQ(panel.decorations().hangingPhotosCount, "3");

  // Unticking hanging photos clears the count; decorations off keeps the ticks.
  panel.findChild<QCheckBox*>("hangingPhotos")->click();
  EXPECT_TRUE(panel.decorations().hangingPhotosCount.isEmpty());
  EXPECT_TRUE(panel.findChild<QLineEdit*>("photoCount")->text().isEmpty());
  panel.findChild<SwitchTile*>("decorationsSwitch")->switchBox()->click();
  // Code that reads the choices has to look at enabled first: balloons stays true while the switch
  // is off.
  EXPECT_FALSE(panel.decorations().enabled);
  EXPECT_TRUE(panel.decorations().balloons);
  EXPECT_GT(changes.count(), 0);
}

TEST(DecorationsPanel, ALockedPanelTakesNoInput) {
  DecorationsPanel panel(DecorationsPanel::FoilPrice::Always);
  panel.setSettings(settings(10));
  panel.setLocked(true);
  for (QWidget* w : panel.findChildren<QWidget*>()) {
    // isEnabled() is also false when a parent is disabled, so the panel may lock a container
    // instead of each input.
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<SwitchTile*>(w))
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString() << w->property("decoration").toString().toStdString();
  }
  // A hall's list rebuilt while locked stays locked.
  panel.setSettings(settings(5));
  // These boxes were built after setLocked, so the lock has to reach new widgets as well as those
  // it found.
  EXPECT_FALSE(customBox(panel, "Stage Arch")->isEnabled());
}

}  // namespace
}  // namespace tallimor
