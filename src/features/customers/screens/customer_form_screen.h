#pragma once

#include "features/customers/models/customer.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace tallimor {

class FieldChecks;
class Navigator;
class ProviderContainer;
class RadioRow;

// The one form behind the customer edit page and the customer profile: the
// contact details, identity codes, address and map link, gender, birthday
// and notes of one customer. Saving writes the local row, then the back end.
class CustomerFormScreen : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { Edit, Profile, WalletProfile };

  QString fieldText(const char* name) const;
  void setFieldText(const char* name, const QString& text);
  QString gender() const { return gender_; }
  QString fieldError(const char* name) const;
  // Runs the save as the Save button does.
  QCoro::Task<void> save();
  QCoro::Task<void> scanRfidQr();
  void openLocationUrl();
  QCoro::Task<void> downloadCode(QString kind);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  CustomerFormScreen(ProviderContainer& ref, Navigator& nav, Customer customer, Mode mode, QWidget* parent);

 private:
  // A box named `name` holding a grey caption; the field goes below it.
  QVBoxLayout* captionedBox(QVBoxLayout* col, const char* name, const QString& label);
  QLineEdit* addLine(QVBoxLayout* col, const char* name, const QString& label, const QString& hint);
  QPlainTextEdit* addLines(QVBoxLayout* col, const char* name, const QString& label, const QString& hint);
  QWidget* section(QVBoxLayout* page, const QString& title, QVBoxLayout** body);
  QCoro::Task<void> pickBirthday();
  void markIdField();

  ProviderContainer& ref_;
  Navigator& nav_;
  Customer customer_;
  Mode mode_;
  QString gender_;
  RadioRow* genderRow_ = nullptr;
  bool saving_ = false;
  FieldChecks* checks_ = nullptr;
};

// Changes one existing customer; opened from a row of the customers list.
class AddCustomerScreen : public CustomerFormScreen {
  Q_OBJECT
 public:
  AddCustomerScreen(ProviderContainer& ref, Navigator& nav, Customer customer, QWidget* parent = nullptr)
      : CustomerFormScreen(ref, nav, std::move(customer), Mode::Edit, parent) {}
};

// A customer's profile; in wallet mode the ID / roll number is required and
// saving activates the customer's wallet.
class CustomerProfileScreen : public CustomerFormScreen {
  Q_OBJECT
 public:
  CustomerProfileScreen(ProviderContainer& ref, Navigator& nav, Customer customer, bool isWalletMode,
                        QWidget* parent = nullptr)
      : CustomerFormScreen(ref, nav, std::move(customer), isWalletMode ? Mode::WalletProfile : Mode::Profile,
                           parent) {}
};

}  // namespace tallimor
