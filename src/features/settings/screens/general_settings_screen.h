#pragma once

#include <QTimer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace tallimor {

class AppBar;
class Navigator;
class RefusalLine;
class ProviderContainer;
class SwitchTile;

// The general settings form: country, currency, date and time formats and
// four feature switches. Every change is stored at once; the date format,
// which changes with every keystroke, goes to the back end once typing rests.
class GeneralSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  GeneralSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);
  ~GeneralSettingsScreen() override;

  static constexpr int kSendPauseMs = 1000;
  static void setSendPauseForTests(int ms);

  AppBar* appBar() const { return bar_; }
  QPushButton* changeCountryButton() const { return changeCountry_; }
  QPushButton* countryBox() const { return countryBox_; }
  QLabel* countryName() const { return countryName_; }
  QComboBox* currencyBox() const { return currency_; }
  QLineEdit* dateFormatField() const { return dateFormat_; }
  QRadioButton* hour12() const { return hour12_; }
  QRadioButton* hour24() const { return hour24_; }
  SwitchTile* switchTile(const QString& title) const;
  QPushButton* remindersButton() const { return reminders_; }
  QToolButton* supportButton() const { return support_; }
  // Where a refusal of the back end stays said until the next edit.
  RefusalLine* refusalLine() const { return refusalLine_; }

  // The fourteen entries of the currency drop-down: label and stored value.
  static const QList<QPair<QString, QString>>& currencies();

 private:
  void refresh();
  // True, with the reason shown, when the shop's general settings are not
  // known here yet: an edit then would stand on defaults.
  bool refusedUnread();
  void refreshCountry();
  void onDateFormatEdited(const QString& text);
  void sendDateFormat();

  ProviderContainer& ref_;
  Navigator& nav_;
  AppBar* bar_;
  QToolButton* support_;
  QPushButton* changeCountry_;
  QPushButton* countryBox_;
  QLabel* countryFlag_;
  QLabel* countryName_;
  QComboBox* currency_;
  QLineEdit* dateFormat_;
  QRadioButton* hour12_;
  QRadioButton* hour24_;
  QList<SwitchTile*> switches_;
  QPushButton* reminders_;
  QTimer sendPause_;
  RefusalLine* refusalLine_;
};

}  // namespace tallimor
