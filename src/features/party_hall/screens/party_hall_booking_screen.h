#pragma once

#include "features/party_hall/data/party_hall_service.h"
#include "features/party_hall/logic/booking_charges.h"

#include <QDate>
#include <QJsonObject>
#include <QTime>
#include <QWidget>
#include <QCoro/QCoroTask>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tallimor {

class AppButton;
class DecorationsPanel;
class FieldChecks;
class Navigator;
class ProviderContainer;

// The full-page form in which a hall is booked, or a booking changed or
// cleared. The chosen times are checked against the hall's other bookings of
// the day as they are picked; after a save the booking can be moved to the
// counter's bill.
class PartyHallBookingScreen : public QWidget {
  Q_OBJECT
 public:
  PartyHallBookingScreen(ProviderContainer& ref, Navigator& nav, PartyHall hall,
                         std::optional<QJsonObject> existingBooking = std::nullopt,
                         std::optional<QDate> initialDate = std::nullopt, QWidget* parent = nullptr);

  // What the totals are worked out from, as the form stands.
  hall_charges::Inputs chargeInputs() const;
  const PartyHall& selectedHall() const { return selectedHall_; }
  std::optional<QDate> bookingDate() const { return date_; }
  std::optional<QTime> startTime() const { return start_; }
  std::optional<QTime> endTime() const { return end_; }
  QString conflictText() const { return conflict_; }
  bool hallsLoaded() const { return !loadingHalls_; }
  QString durationText() const;
  // The notes text with its payload, as a save sends it.
  QString notesText() const;
  // The booking's editable fields as the form shows them.
  QJsonObject shownBooking() const;

  // A start or end as if picked: a start moves an end that is not later
  // than it to two hours after it.
  void pickStart(QTime t);
  void pickEnd(QTime t);
  void pickDate(QDate d);
  void chooseHall(int index);

  QString formatTime(QTime t) const;  // "9:05 AM", or "09:05" on a 24-hour clock

 private:
  QCoro::Task<void> fetchHalls();
  QCoro::Task<void> selectDate();
  QCoro::Task<void> selectTime(bool start);
  QCoro::Task<void> validateTiming();
  // The shown date and times against the hall's bookings of that day and the
  // two around it; `current` is false when the shown values changed meanwhile.
  struct ClashCheck {
    bool current = false;
    std::optional<QJsonObject> clash;
  };
  QCoro::Task<ClashCheck> checkShownTiming();
  QString clashSlot(const QJsonObject& booking) const;
  QCoro::Task<void> bookHall();
  QCoro::Task<void> cancelBooking();
  QCoro::Task<void> showAlreadyBooked(QString text, QString name);
  QCoro::Task<void> showTimingUnavailable();
  // `queued`: kept on this device, not yet booked.
  QCoro::Task<void> showSuccess(QString date, QString start, QString end, bool queued = false);
  void moveToCounter(const QString& date, const QString& start, const QString& end);
  void refresh();
  void timingChanged();
  bool validateFields();
  void openAllBookings();

  ProviderContainer& ref_;
  Navigator& nav_;
  PartyHallService service_;
  PartyHall selectedHall_;
  std::optional<QJsonObject> existing_;
  QJsonObject opened_;  // shownBooking() as the edit was filled
  std::optional<QDate> initialDate_;
  QList<PartyHall> halls_;
  bool loadingHalls_ = true;
  std::optional<QDate> date_;
  std::optional<QTime> start_;
  std::optional<QTime> end_;
  QString conflict_;
  bool saving_ = false;
  bool building_ = true;

  QComboBox* hallList_;
  QLabel* hallsLoading_;
  QLabel* durationChip_;
  QLineEdit* dateField_;
  QPushButton* startButton_;
  QPushButton* endButton_;
  QLabel* dateError_;
  QLabel* startError_;
  QLabel* endError_;
  QLabel* conflictBox_;
  QLineEdit* nameField_;
  QLabel* nameError_;
  QLineEdit* phoneField_;
  QLabel* phoneError_;
  FieldChecks* checks_ = nullptr;
  QPlainTextEdit* notesField_;
  DecorationsPanel* decorationsPanel_;
  QLabel* totalLabel_;
  QLineEdit* advanceField_;
  QLabel* remainingLabel_;
  AppButton* mainButton_;
  QPushButton* clearButton_ = nullptr;
};

}  // namespace tallimor
