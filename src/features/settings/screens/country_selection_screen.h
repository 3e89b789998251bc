#pragma once

#include "core/models/country_preset_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tallimor {

class AppBar;
class AppButton;
class Navigator;
class ProviderContainer;
class RefusalLine;

// Picks the shop's country from the presets and applies it in one step. In
// first-run mode it continues to the language picker; in settings mode it
// closes with a confirmation.
class CountrySelectionScreen : public QWidget {
  Q_OBJECT
 public:
  CountrySelectionScreen(ProviderContainer& ref, Navigator& nav, bool isFirstRun, QWidget* parent = nullptr);

  QLineEdit* searchField() const { return search_; }
  AppButton* mainButton() const { return button_; }
  QLabel* infoLabel() const { return info_; }
  QLabel* selectedLabel() const { return selected_; }
  // The countries listed now, in order.
  QStringList listedCountries() const;
  // The tile of a listed country, or nullptr.
  QPushButton* tileFor(const QString& country) const;
  const CountryPresetModel& highlighted() const { return CountryPresetModel::findByCode(selectedCode_); }

  QCoro::Task<void> confirm();

 private:
  void onSearchChanged();
  void rebuildList();
  void refreshSelection();
  // The sentence naming the chosen currency and tax keeps the room of its
  // longest filling at the label's width.
  void keepInfoRoom();
  bool eventFilter(QObject* watched, QEvent* event) override;

  ProviderContainer& ref_;
  Navigator& nav_;
  bool isFirstRun_;
  QString selectedCode_ = QStringLiteral("IN");
  QList<CountryPresetModel> filtered_;
  QLineEdit* search_;
  QLabel* info_;
  QLabel* selected_;
  QLabel* summary_;
  QLabel* empty_;
  QWidget* listBody_;
  QVBoxLayout* list_;
  QList<QPushButton*> tiles_;
  AppButton* button_;
  RefusalLine* refusalLine_;
  bool busy_ = false;
};

}  // namespace tallimor
