#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/providers/permissions_provider.h"

class QAbstractButton;
class QStackedWidget;

namespace tallimor {

class AppDialog;
class Navigator;
class ProviderContainer;
class RefusalLine;

// What a screen guarded by the shop admin password says in its two gate
// dialogs.
struct AdminGateTexts {
  QString pinTitle;
  QString pinText;
  QString pinLabel;
  QString pinHint;
  QString setupTitle;
  QString setupText;
  QString setupHint;
  QString confirmHint;
  QString setupButton;
  QString emptyMessage;     // a blank first entry
  QString mismatchMessage;  // two different entries
  QString savedMessage;
};

// The shop admin password's own wording; a screen sets what it guards in
// pinTitle, pinText and setupText.
AdminGateTexts shopAdminGateTexts(QString pinTitle, QString pinText, QString setupText);

// Opens a screen guarded by the shop admin password: once the stored rules
// are read, asks for the password (blanks around it ignored), or has one set
// when the shop has none. Calls `unlocked` when the screen may show itself;
// Cancel (or a wrong password) calls `refused`, which by default closes the
// screen. Nothing happens once `screen` is gone.
QCoro::Task<void> runAdminGate(QWidget* screen, ProviderContainer& ref, Navigator& nav, AdminGateTexts texts,
                               std::function<void()> unlocked, std::function<void()> refused = {});

// Says how a permissions change a person waited for ended: taken, `done` in
// green; kept here and queued, that "<what>" will be sent; not kept here, the
// error. Refused for good, `line` says so in the back end's words and stays
// until the next edit; false then, and the form keeps what was typed.
bool reportPermissionsSave(const PermissionsSave& result, const QString& what, const QString& done, Navigator* nav,
                           RefusalLine* line);

// Sends a change typed in `dialog` while it stays open, its `save` button
// waiting: taken or queued, the dialog closes (accepted) with the report
// above; refused for good, it stays open with what was typed and the back
// end's words on `line`.
QCoro::Task<void> savePermissionsFromDialog(AppDialog* dialog, QAbstractButton* save, RefusalLine* line,
                                            ProviderContainer& ref, PermissionsState::Changes changes, QString what,
                                            QString done, Navigator* nav);

// A screen behind the shop admin password: a spinner on an empty page until
// the gate lets it show its own page.
class AdminGuardedScreen : public QWidget {
  Q_OBJECT
 public:
  bool isUnlocked() const { return unlocked_; }

 protected:
  AdminGuardedScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent);
  // Adds the page shown once unlocked and starts the gate after the first frame.
  void guard(QWidget* page, AdminGateTexts texts);

  ProviderContainer& ref_;
  Navigator& nav_;

 private:
  QStackedWidget* pages_;
  bool unlocked_ = false;
};

}  // namespace tallimor
