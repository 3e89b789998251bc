#pragma once

#include "features/party_hall/data/party_hall_service.h"

#include "core/widgets/in_window_dialog.h"
#include <QJsonObject>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class AppButton;

// Creates a hall, or edits or deletes one: its name, capacity, hourly price
// with tax, free minutes, the five decoration prices and the shop's own
// decorations. The only writer of a hall's settings map.
class CreatePartyHallDialog : public InWindowDialog {
  Q_OBJECT
 public:
  // A price with its tax and the two flags of the tax.
  struct PriceTax {
    QLineEdit* price = nullptr;
    QLineEdit* tax = nullptr;
    QToolButton* percentage = nullptr;  // checked: "%", else "Rate"
    QToolButton* inclusive = nullptr;   // checked: "Inc Tax", else "Exc Tax"
    QLabel* error = nullptr;
  };
  struct Custom {
    QWidget* block = nullptr;
    QLineEdit* name = nullptr;
    QLabel* nameError = nullptr;
    PriceTax price;
  };

  CreatePartyHallDialog(std::function<void()> onSaved, std::optional<PartyHall> hall, QWidget* parent = nullptr);

  QLineEdit* nameField() const { return name_; }
  QLineEdit* capacityField() const { return capacity_; }
  const PriceTax& hourly() const { return hourly_; }
  const PriceTax& builtIn(int i) const { return items_[i]; }
  const QList<Custom>& customs() const { return customs_; }
  QComboBox* freeTime() const { return freeTime_; }
  void addCustomDecoration();
  void removeCustomDecoration(int index);
  // The settings map a save sends, built from the fields.
  QJsonObject settingsFromFields() const;

  QCoro::Task<void> save();
  QCoro::Task<void> deleteHall();

  static const QStringList kPrefixes;

 private:
  QWidget* priceRow(const QString& label, PriceTax& row, bool required, QWidget* parent);
  bool validate();
  // Name, capacity, hourly price and settings as the fields show them.
  QJsonObject shownHall() const;
  // What differs from the fields as they were opened; settings by key.
  QJsonObject changesSinceOpened() const;
  void setSaving(bool on);
  // Closes with the callback after a save or delete, or shows the failure.
  void finish(const std::optional<QString>& failure);

  std::function<void()> onSaved_;
  std::optional<PartyHall> hall_;
  QJsonObject opened_;  // shownHall() once filled for an edit
  PartyHallService service_;
  bool saving_ = false;
  QLineEdit* name_;
  QLabel* nameError_;
  QLineEdit* capacity_;
  PriceTax hourly_;
  QList<PriceTax> items_;
  QComboBox* freeTime_;
  QVBoxLayout* customBox_;
  QList<Custom> customs_;
  AppButton* mainButton_;
  QPushButton* cancelButton_;
  QToolButton* deleteButton_ = nullptr;
};

}  // namespace tallimor
