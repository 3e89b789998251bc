#pragma once

#include "features/staff/models/staff.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QStackedWidget;
class QVBoxLayout;
class QLabel;

namespace tallimor {

class AppDialog;
class Navigator;
class ProviderContainer;

// The staff list: one card per member of the staff store, leading to the
// daily attendance, the member's monthly payroll, the staff form and deletion.
class StaffManagementScreen : public QWidget {
  Q_OBJECT
 public:
  StaffManagementScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  void openForm(const std::optional<Staff>& member);
  // Opens the confirmation for deleting `member` and returns it (it deletes itself).
  AppDialog* confirmDelete(const Staff& member);

 private:
  void refresh();
  QWidget* buildCard(const Staff& member);
  QCoro::Task<void> deleteMember(qint64 id);

  ProviderContainer& ref_;
  Navigator& nav_;
  QStackedWidget* stack_ = nullptr;
  QLabel* message_ = nullptr;
  QVBoxLayout* list_ = nullptr;
};

}  // namespace tallimor
