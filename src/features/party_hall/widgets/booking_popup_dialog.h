#pragma once

#include "features/checkout/models/party_hall_cart_model.h"
#include "features/party_hall/data/party_hall_service.h"
#include "features/party_hall/logic/booking_charges.h"

#include <QDate>
#include "core/widgets/in_window_dialog.h"
#include <QTime>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tallimor {

class FieldChecks;

class AppButton;
class DecorationsPanel;
class ProviderContainer;

// The counter's quick hall booking, opened from the bill's hall card with the
// booking already on the bill: book the hall, then share the booking, send it
// to the customer's chat, raise a reminder, or move its charges to the bill.
// It charges plain prices (no tax) and names each bill line with its price.
class BookingPopupDialog : public InWindowDialog {
  Q_OBJECT
 public:
  BookingPopupDialog(ProviderContainer& ref, QDate date, PartyHall hall, std::function<void()> onBooked,
                     PartyHallCartModel model, QWidget* parent = nullptr);

  hall_charges::Inputs chargeInputs() const;
  bool isBooked() const { return booked_; }
  bool hallsLoaded() const { return !loadingHalls_; }
  std::optional<QTime> startTime() const { return start_; }
  std::optional<QTime> endTime() const { return end_; }
  const PartyHall& selectedHall() const { return selectedHall_; }
  QString notesText() const;
  QString readableNotes() const;
  QString summaryText() const;

  void pickStart(QTime t);
  void pickEnd(QTime t);
  QCoro::Task<void> confirmBooking();
  void moveToCounter();

 private:
  QCoro::Task<void> fetchHalls();
  QCoro::Task<void> selectTime(bool start);
  QCoro::Task<void> shareGeneral();
  void shareWhatsApp();
  QCoro::Task<void> setReminder();
  void refresh();

  ProviderContainer& ref_;
  QDate date_;
  std::function<void()> onBooked_;
  PartyHallService service_;
  PartyHall selectedHall_;
  QList<PartyHall> halls_;
  bool loadingHalls_ = true;
  bool saving_ = false;
  bool booked_ = false;
  bool building_ = true;
  std::optional<QTime> start_;
  std::optional<QTime> end_;

  QComboBox* hallList_;
  QLineEdit* nameField_;
  QLabel* nameError_;
  QLineEdit* phoneField_;
  QLabel* phoneError_;
  FieldChecks* checks_ = nullptr;
  QPushButton* startButton_;
  QPushButton* endButton_;
  QLabel* freeLine_;
  QLabel* extraLine_;
  QPlainTextEdit* notesField_;
  DecorationsPanel* decorationsPanel_;
  QLabel* totalLabel_;
  QLineEdit* advanceField_;
  QLabel* balanceLabel_;
  AppButton* confirmButton_;
  QWidget* bookedArea_;
};

}  // namespace tallimor
