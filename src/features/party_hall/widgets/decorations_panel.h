#pragma once

#include "features/party_hall/models/hall_booking.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tallimor {

class SwitchTile;

// The "Add Decorations" switch of a booking form and, while it is on, the
// hall's decorations priced from its settings: the four fixed ones, the count
// of hanging photos, the foil letters and the hall's own custom decorations.
class DecorationsPanel : public QWidget {
  Q_OBJECT
 public:
  // How the foil field is labelled: with its letter price only when the hall
  // sets one, or always (a price of 0 included).
  enum class FoilPrice { WhenSet, Always };

  explicit DecorationsPanel(FoilPrice foilPrice, QWidget* parent = nullptr);

  const hall_booking::Decorations& decorations() const { return choices_; }
  // Shows stored choices; emits nothing.
  void setDecorations(const hall_booking::Decorations& d);
  // The hall's prices and custom decorations; chosen custom ones the hall
  // also offers stay ticked.
  void setSettings(const QJsonObject& settings);
  // Another hall: its custom decorations start unticked, the rest stays.
  void changeHall(const QJsonObject& settings);
  void setLocked(bool locked);

 signals:
  void changed();

 private:
  void rebuildCustom();
  void refresh();
  QString priceLabel(const QString& label, const QString& key) const;

  FoilPrice foilPrice_;
  QJsonObject settings_;
  hall_booking::Decorations choices_;
  bool locked_ = false;

  SwitchTile* switch_;
  QWidget* box_;
  QCheckBox* balloons_;
  QCheckBox* hangingPhotos_;
  QLineEdit* photoCount_;
  QCheckBox* floorBalloons_;
  QCheckBox* banner_;
  QLabel* foilLabel_;
  QLineEdit* foilField_;
  QVBoxLayout* customBox_;
  QList<QCheckBox*> customChecks_;
};

}  // namespace tallimor
