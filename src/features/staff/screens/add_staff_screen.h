#pragma once

#include "features/staff/models/staff.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tallimor {

class Navigator;
class ProviderContainer;

// The staff form. Opened on a stored member it changes that member (by his
// id, sending only what the edit changed); opened without one it adds one.
class AddStaffScreen : public QWidget {
  Q_OBJECT
 public:
  AddStaffScreen(ProviderContainer& ref, Navigator& nav, std::optional<Staff> member = std::nullopt,
                 QWidget* parent = nullptr);

  // The record a save would send, built from the form as it stands.
  Staff formRecord() const;
  QCoro::Task<void> submit();
  void setJoiningDate(const std::optional<QDate>& day);
  bool isSaving() const { return saving_; }
  bool isEditing() const { return opened_.has_value(); }

 private:
  void updateSections();
  void chooseSalaryType(const QString& type);
  bool validate();

  ProviderContainer& ref_;
  Navigator& nav_;
  // The stored member the form was opened on; none for a new one.
  std::optional<Staff> opened_;
  QJsonObject shown_;
  QString email_;
  QString role_ = QStringLiteral("Staff");
  QString salaryType_ = QStringLiteral("Monthly");
  std::optional<QDate> joining_;
  bool saving_ = false;

  QLineEdit* name_ = nullptr;
  QLineEdit* phone_ = nullptr;
  QLabel* nameError_ = nullptr;
  QLabel* phoneError_ = nullptr;
  QLabel* salaryError_ = nullptr;
  QWidget* passwordRow_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* passwordError_ = nullptr;
  QWidget* roleRow_ = nullptr;
  QWidget* accessSection_ = nullptr;
  QComboBox* role_box_ = nullptr;
  QCheckBox* attendance_ = nullptr;
  QCheckBox* access_ = nullptr;
  QWidget* salarySection_ = nullptr;
  QList<QPushButton*> typeCards_;
  QLineEdit* salary_ = nullptr;
  QLineEdit* shift_ = nullptr;
  QPushButton* joiningButton_ = nullptr;
  QPushButton* save_ = nullptr;
  QWidget* busy_ = nullptr;
};

}  // namespace tallimor
