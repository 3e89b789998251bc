#pragma once

#include "core/widgets/app_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace tallimor {

class AppButton;
class PasswordField;
class SnackBar;
struct PinCheck;

// "Too many wrong PINs. Try again in N s.", counting down and then hidden.
class PinLockoutLine : public QLabel {
  Q_OBJECT
 public:
  explicit PinLockoutLine(QWidget* parent = nullptr);
  void start(qint64 seconds);
  // The room of the line at its longest, shown or not.
  int heightForWidth(int width) const override;

 private:
  void showRemaining();
  QTimer tick_;
  qint64 remaining_ = 0;
};

// Shows the outcome of a PIN check that did not accept: `wrongText` in a red
// snack bar over `anchor`'s window for a wrong entry, the lock-out line while
// locked out, the check's message when the PIN could not be read. True when
// the check accepted.
bool showPinOutcome(const PinCheck& check, const QString& wrongText, QWidget* anchor, PinLockoutLine* line);

// The one dialog in which a PIN or password is typed: a hidden field with an
// optional eye button, Cancel and a confirm button that Enter in the field
// presses too, and the lock-out line. The dialog compares nothing itself: the
// caller checks each submitted entry and hands the outcome to `apply`.
class PinDialog : public AppDialog {
  Q_OBJECT
 public:
  struct Options {
    QString title;
    QString text;
    QString label;  // above the field; none when empty
    QString hint;
    QString confirmText = QStringLiteral("Confirm");
    bool eyeButton = true;
    bool numeric = false;
  };

  PinDialog(QWidget* parent, const Options& options);

  PasswordField* field() const { return field_; }
  QString entry() const;
  AppButton* confirmButton() const { return confirm_; }
  AppButton* cancelButton() const { return cancel_; }
  PinLockoutLine* lockoutLine() const { return lockout_; }

  // Accepted closes the dialog as accepted and answers true; any other
  // outcome is shown (showPinOutcome, over the caller's window) and the
  // dialog stays open.
  bool apply(const PinCheck& check, const QString& wrongText);

 signals:
  // The confirm button was pressed, or Enter in the field.
  void submitted(const QString& entry);

 private:
  PasswordField* field_;
  AppButton* cancel_;
  AppButton* confirm_;
  PinLockoutLine* lockout_;
  // The "wrong PIN" note now on screen: typing again takes it away.
  QPointer<SnackBar> wrongNote_;
};

}  // namespace tallimor
