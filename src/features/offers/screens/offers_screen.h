#pragma once

#include "features/offers/models/offer_model.h"

#include <QCoro/QCoroTask>
#include <QTime>
#include <QWidget>
#include <optional>

class QStackedWidget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tallimor {

class AppBottomSheet;
class FieldChecks;
class Navigator;
class ProviderContainer;

// The line under an offer's title: its amount and what triggers it.
QString offerSubtitle(const OfferModel& offer, const QString& currencySymbol);

// The form of a new offer, shown in a bottom sheet. The fields of every
// strategy keep what was typed; only the chosen strategy's are shown.
class AddOfferForm : public QWidget {
  Q_OBJECT
 public:
  AddOfferForm(ProviderContainer& ref, AppBottomSheet* sheet, QWidget* parent = nullptr);

  QComboBox* strategyBox() const { return strategy_; }
  QLineEdit* titleField() const { return title_; }
  QLineEdit* discountField() const { return discount_; }
  QCheckBox* percentageSwitch() const { return percent_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* endButton() const { return end_; }
  QLineEdit* buyField() const { return buy_; }
  QLineEdit* getField() const { return get_; }
  QLineEdit* minimumField() const { return minimum_; }
  QLabel* minimumLabel() const { return minimumLabel_; }
  QPushButton* saveButton() const { return save_; }
  // Saves an offer that can apply: a title, a discount above 0 and what
  // its strategy needs. Otherwise marks each field with why and returns false.
  bool saveOffer();
  FieldChecks* checks() const { return checks_; }

 private:
  QCoro::Task<void> pickTime(bool start);
  void showStrategy();

  ProviderContainer& ref_;
  AppBottomSheet* sheet_;
  QComboBox* strategy_;
  QLineEdit* title_;
  QLineEdit* discount_;
  QCheckBox* percent_;
  QWidget* happyHour_;
  QWidget* bogo_;
  QWidget* threshold_;
  QStackedWidget* sections_;
  QPushButton* start_;
  QPushButton* end_;
  QLineEdit* buy_;
  QLineEdit* get_;
  QLineEdit* minimum_;
  QLabel* minimumLabel_;
  QPushButton* save_;
  std::optional<QTime> startTime_;
  std::optional<QTime> endTime_;
  FieldChecks* checks_ = nullptr;
};

// The shop's offers, with a button that adds one and a bin on each.
class OffersScreen : public QWidget {
  Q_OBJECT
 public:
  OffersScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);
  // The centred text shown in place of the list (loading, error, empty); empty while the list shows.
  QString messageText() const;
  // "title|subtitle" per card, in list order.
  QStringList cardTexts() const;
  QPushButton* deleteButton(int index) const;
  QPushButton* addButton() const { return add_; }
  AddOfferForm* showAddOfferDialog();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();

  ProviderContainer& ref_;
  Navigator& nav_;
  QLabel* message_;
  QWidget* listArea_;
  QVBoxLayout* list_;
  QPushButton* add_;
  QList<QPushButton*> deletes_;
  QStringList cards_;
};

}  // namespace tallimor
