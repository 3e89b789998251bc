#pragma once

#include "core/providers/reminder_settings_provider.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tallimor {

class AppBar;
class AppDialog;
class Navigator;
class ProviderContainer;
class SwitchTile;

// The reminder preferences: hall bookings, birthdays and cake orders, each
// switch with its times or lead hours. Every change is stored at once.
class NotificationSettingsScreen : public QWidget {
  Q_OBJECT
 public:
  NotificationSettingsScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  AppBar* appBar() const { return bar_; }
  SwitchTile* switchTile(const QString& title) const;
  // A time or hours row by its title; its value line is `valueLabel`.
  QPushButton* detailRow(const QString& title) const;
  QString detailValue(const QString& title) const;
  QPushButton* reactivateButton() const { return reactivate_; }

  QCoro::Task<void> selectTime(QString title);
  QCoro::Task<void> editHours(QString title);

 private:
  struct Row;
  void build();
  void refresh();
  const Row* row(const QString& title) const;
  QCoro::Task<void> reactivate();

  ProviderContainer& ref_;
  Navigator& nav_;
  AppBar* bar_;
  QVBoxLayout* list_;
  QList<Row*> rows_;
  QPushButton* reactivate_;
};

}  // namespace tallimor
