#pragma once

#include "features/loyalty/models/loyalty_settings_form.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractAnimation;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QAbstractTableModel;
class QTableView;
class QVariantAnimation;

namespace tallimor {

class FieldChecks;
class Navigator;
class ProviderContainer;

// One milestone of the loyalty card: a star (a gift for the last) that
// pulses while the milestone is reached.
class PulsatingStar : public QWidget {
  Q_OBJECT
 public:
  PulsatingStar(bool isActive, bool isGift, QWidget* parent = nullptr);
  void setActive(bool active);
  bool isActive() const { return active_; }
  bool isPulsing() const;
  double scale() const { return scale_; }
  QSize sizeHint() const override { return {36, 36}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool active_;
  bool gift_;
  double scale_ = 1.0;
  QAbstractAnimation* pulse_;
};

// One customer's points, the loyalty card and the redemption that sets the
// points the customer keeps.
class CustomerLoyaltyView : public QWidget {
  Q_OBJECT
 public:
  using Updated = std::function<void(const QVariantMap&)>;
  explicit CustomerLoyaltyView(Updated onCustomerUpdated, QWidget* parent = nullptr);
  void setCustomer(const std::optional<QVariantMap>& customer);

  QLineEdit* mobileField() const { return mobile_; }
  QPushButton* searchButton() const { return search_; }
  FieldChecks* searchChecks() const { return searchChecks_; }
  // Shows the stored customer of the typed mobile number; marks the field
  // when it is empty or no customer has it.
  QCoro::Task<void> search();
  QLineEdit* carryForwardField() const { return carry_; }
  QString pointsText() const;
  QString distanceText() const;
  QList<PulsatingStar*> stars() const { return stars_; }
  // The option card (1 or 2) and its button.
  QFrame* optionCard(int option) const;
  QPushButton* optionButton(int option) const;
  int chosenOption() const { return option_; }
  QPushButton* redeemCard() const { return redeem_; }
  QCoro::Task<void> redeem();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void choose(int option);
  void refresh();

  Updated onCustomerUpdated_;
  std::optional<QVariantMap> customer_;
  QLineEdit* mobile_;
  QPushButton* search_;
  FieldChecks* searchChecks_;
  QString notFound_;  // the number the last search found nobody for
  QLabel* points_;
  QLabel* distance_;
  QList<PulsatingStar*> stars_;
  QList<QLabel*> thresholds_;
  QFrame* option1_;
  QFrame* option2_;
  QPushButton* button1_;
  QPushButton* button2_;
  QLabel* disc1_;
  QLabel* disc2_;
  QLineEdit* carry_;
  QPushButton* redeem_;
  int option_ = 0;
  bool busy_ = false;
};

// Every stored customer with their points; choosing a row shows the customer
// in the first tab.
class LoyaltyCustomerTable : public QWidget {
  Q_OBJECT
 public:
  using Selected = std::function<void(const QVariantMap&)>;
  explicit LoyaltyCustomerTable(Selected onCustomerSelected, QWidget* parent = nullptr);
  bool isLoading() const { return loading_; }
  QTableView* table() const { return table_; }
  QString emptyText() const;
  QString footerText() const;
  bool pagerShown() const;

 private:
  QCoro::Task<void> loadCustomers();
  void showRows();

  Selected onCustomerSelected_;
  QList<QVariantMap> rows_;
  bool loading_ = true;
  QStackedWidget* body_;
  QLabel* empty_;
  QTableView* table_;
  QAbstractTableModel* model_;
  QLabel* footer_;
  QWidget* pager_;
};

// The earning part of the loyalty settings; the other fields are carried
// through unchanged.
class LoyaltySettingsView : public QWidget {
  Q_OBJECT
 public:
  LoyaltySettingsView(ProviderContainer& ref, QWidget* parent = nullptr);
  QComboBox* earnOnBox() const { return earnOn_; }
  QLineEdit* minPurchaseField() const { return minPurchase_; }
  QLineEdit* spendField() const { return spend_; }
  QLineEdit* pointsField() const { return points_; }
  QCheckBox* bonusSwitch() const { return bonus_; }
  QCheckBox* discountedSwitch() const { return discounted_; }
  QPushButton* saveButton() const { return save_; }
  bool isFilled() const { return filled_; }
  // Refuses a form with a bad number; says "saved" only once it is stored.
  QCoro::Task<void> saveSettings();

 private:
  void fill();

  ProviderContainer& ref_;
  LoyaltySettingsForm form_;
  QComboBox* earnOn_;
  QLineEdit* minPurchase_;
  QLineEdit* spend_;
  QLineEdit* points_;
  QCheckBox* bonus_;
  QCheckBox* discounted_;
  QPushButton* save_;
  bool filled_ = false;
};

// The loyalty area: the customer view, the customers table and the settings.
class LoyaltyScreen : public QWidget {
  Q_OBJECT
 public:
  LoyaltyScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);
  QTabWidget* tabs() const { return tabs_; }
  CustomerLoyaltyView* customerView() const { return view_; }
  // The table and the settings form are made anew each time their tab shows.
  LoyaltyCustomerTable* customerTable() const;
  LoyaltySettingsView* settingsView() const;
  const std::optional<QVariantMap>& selectedCustomer() const { return selected_; }
  void onCustomerSelected(const QVariantMap& customer);

 private:
  void showTab(int index);

  ProviderContainer& ref_;
  Navigator& nav_;
  QTabWidget* tabs_;
  CustomerLoyaltyView* view_;
  QWidget* tablePage_;
  QWidget* settingsPage_;
  std::optional<QVariantMap> selected_;
};

}  // namespace tallimor
