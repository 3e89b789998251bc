#pragma once

#include "core/widgets/navigator.h"
#include "features/task_manager/providers/task_manager_provider.h"

#include "core/widgets/in_window_dialog.h"
#include <QPointer>
#include <QToolButton>
#include <functional>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QGridLayout;

namespace tallimor {

class ProviderContainer;

// The screen each task's `action_type` opens, for the day selected in the
// dialog; an empty builder opens nothing.
using TaskTargets = std::function<ScreenBuilder(const QString& actionType, const QDate& day)>;

// The targets as placeholders named after their screens, until the shell
// puts the real ones in.
TaskTargets placeholderTaskTargets();

// The app bar's task button: a red count of pending tasks ("9+" from 10), a
// green check when all are done, nothing for an empty day.
class TaskManagerButton : public QToolButton {
  Q_OBJECT
 public:
  TaskManagerButton(ProviderContainer& ref, QWidget* parent = nullptr);
  // "" (no badge), "✓", or the count.
  QString badgeText() const { return badge_; }
  QColor badgeColor() const { return badgeColor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The first appearance brings the store to life (and its fetch of the day):
  // a shop with the task manager switched off never asks the back end.
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  ProviderContainer& ref_;
  QPointer<TaskManagerNotifier> store_;
  QString badge_;
  QColor badgeColor_;
};

// One day's checklist: counters, the task table with a status chip per row,
// day navigation, and the way to each task's screen.
class TaskManagerDialog : public InWindowDialog {
  Q_OBJECT
 public:
  TaskManagerDialog(ProviderContainer& ref, Navigator& nav, TaskTargets targets = placeholderTaskTargets(),
                    QWidget* parent = nullptr);

  bool compact() const { return compact_; }
  QString dayLabel() const;
  QPushButton* todayButton() const { return today_; }
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  QToolButton* settingsButton() const { return settings_; }
  QPushButton* refreshButton() const { return refresh_; }
  QProgressBar* progressBar() const { return bar_; }
  QLabel* percentLabel() const { return percent_; }
  // The shown body: "loading", "empty" or "table".
  QString bodyShown() const;
  // The row widgets of the table, in order.
  int rowCount() const { return int(rows_.size()); }
  QLabel* nameOf(int row) const;
  QLabel* countOf(int row) const;
  QToolButton* chipOf(int row) const;
  QToolButton* openButtonOf(int row) const;
  QLabel* metricValue(const QString& caption) const;
  void chooseStatus(int row, const QString& status);
  void openTask(int row);
  void openReminderPrompt();
  void openSettings();

  static QColor chipBackground(const QString& status);
  static QColor chipText(const QString& status);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void rebuildTable();
  void pickDate();

  ProviderContainer& ref_;
  Navigator& nav_;
  TaskTargets targets_;
  QPointer<TaskManagerNotifier> store_;
  bool compact_ = false;
  QLabel* day_;
  QPushButton* dayButton_;
  QPushButton* today_;
  QToolButton* previous_;
  QToolButton* next_;
  QToolButton* settings_;
  QPushButton* refresh_;
  QProgressBar* bar_;
  QLabel* percent_;
  QList<QLabel*> metricCaptions_;
  QList<QLabel*> metricValues_;
  QList<QFrame*> metricCards_;
  QStackedWidget* body_;
  QWidget* table_;
  QGridLayout* grid_;
  struct RowWidgets {
    QLabel* name;
    QLabel* count;
    QToolButton* chip;
    QToolButton* open;
  };
  QList<RowWidgets> rows_;
  QList<DailyTaskItem> shownRows_;
};

// Which tasks the checklist shows and in what order. Edits copies of the
// items; only "Save Settings" hands them on.
class TaskManagerSettingsDialog : public InWindowDialog {
  Q_OBJECT
 public:
  // Answers the back end's words when it did not take the list.
  using SaveAction = std::function<QCoro::Task<std::optional<QString>>(QList<TaskManagerSettingItem>)>;

  TaskManagerSettingsDialog(QList<TaskManagerSettingItem> settings, SaveAction save, QWidget* parent = nullptr);

  const QList<TaskManagerSettingItem>& working() const { return working_; }
  // `newIndex` counts positions before the dragged row is taken out.
  void onReorder(int oldIndex, int newIndex);
  void setEnabledAt(int row, bool enabled);
  bool saving() const { return saving_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  QListWidget* list() const { return list_; }
  // The position numbers and names as shown.
  QStringList shownRows() const;

 private:
  void rebuild();
  void startSave();

  QList<TaskManagerSettingItem> working_;
  SaveAction saveAction_;
  bool saving_ = false;
  QStackedWidget* body_;
  QListWidget* list_;
  QPushButton* cancel_;
  QPushButton* save_;
  QLabel* refusal_;
};

}  // namespace tallimor
