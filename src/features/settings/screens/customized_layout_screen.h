#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace tallimor {

class AppBar;
class Navigator;
class ProviderContainer;
class SwitchTile;

// Picks the business preset (wholesale or retail) and turns single modules
// on or off; a single change makes the layout "Custom".
class CustomizedLayoutScreen : public QWidget {
  Q_OBJECT
 public:
  CustomizedLayoutScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  QPushButton* b2bCard() const { return b2b_; }
  QPushButton* b2cCard() const { return b2c_; }
  QLabel* customChip() const { return chip_; }
  SwitchTile* moduleSwitch(const QString& title) const;
  QList<SwitchTile*> moduleSwitches() const { return switches_; }

 private:
  QPushButton* presetCard(const QString& title, const QString& description, const QString& icon,
                          const QString& colour);
  void refresh();

  ProviderContainer& ref_;
  Navigator& nav_;
  QPushButton* b2b_;
  QPushButton* b2c_;
  QLabel* chip_;
  QList<SwitchTile*> switches_;
  QList<QLabel*> icons_;
};

}  // namespace tallimor
