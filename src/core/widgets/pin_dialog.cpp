/*
 * Asks for a PIN and shows how its check went. `PinDialog` emits each entry through `submitted`,
 * and the caller answers with `apply`. An accepted check closes the dialog; the others go through
 * `showPinOutcome` to a snack bar or to the countdown of `PinLockoutLine`. That countdown is
 * display only: whether an entry counts is for the caller's check to say.
 */
#include "core/widgets/pin_dialog.h"

#include "core/providers/permissions_provider.h"
#include "core/widgets/app_button.h"
#include "core/widgets/form_field.h"
#include "core/widgets/shown_texts.h"
#include "core/widgets/snack_bar.h"

#include <QLineEdit>
#include <algorithm>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallimor {

PinLockoutLine::PinLockoutLine(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("PinLockout"));
  setStyleSheet(QStringLiteral("color: #C62828;"));
  setWordWrap(true);
  // The line comes while the dialog is open, under the field being typed
  // into: its room is kept from the start (see heightForWidth).
  keepLineRoom(this);
  hide();
  tick_.setInterval(1000);
  // Counts ticks rather than reading a clock.
  connect(&tick_, &QTimer::timeout, this, [this] {
    --remaining_;
    showRemaining();
  });
}

namespace {
QString lockedOut() { return QStringLiteral("Too many wrong PINs. Try again in %1 s."); }
}

int PinLockoutLine::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  const int room = width - m.left() - m.right() - 2 * margin();
  // The text now set is the lower bound, so a longer one still gets its height.
  int tallest = QLabel::heightForWidth(width);
  // The longest wait the check names, in each language the line may read.
  for (const QString& text : {lockedOut().arg(999), shownText(lockedOut(), {QStringLiteral("999")})}) {
    // The height of 100000 is in effect no limit, so only the width wraps the text; a width below
    // 1 is raised to 1.
    const QRect r = fontMetrics().boundingRect(QRect(0, 0, std::max(room, 1), 100000), Qt::TextWordWrap, text);
    tallest = std::max(tallest, r.height() + m.top() + m.bottom() + 2 * margin());
  }
  return tallest;
}

void PinLockoutLine::start(qint64 seconds) {
  remaining_ = seconds;
  // Started before `showRemaining`, which stops it again when `seconds` is 0 or less. A second
  // call replaces the count and begins a full second: 30 shows at once, then 29, and at 0 the line
  // hides.
  tick_.start();
  showRemaining();
}

void PinLockoutLine::showRemaining() {
  if (remaining_ <= 0) {
    tick_.stop();
    hide();
    return;
  }
  setText(lockedOut().arg(remaining_));
  show();
}

bool showPinOutcome(const PinCheck& check, const QString& wrongText, QWidget* anchor, PinLockoutLine* line) {
  switch (check.outcome) {
    case PinOutcome::Accepted: return true;
    case PinOutcome::Rejected: SnackBar::show(anchor, wrongText, SnackBar::Kind::Error, 4000); break;
    case PinOutcome::LockedOut: line->start(check.retryAfterSeconds); break;
    case PinOutcome::Unavailable: SnackBar::show(anchor, check.message, SnackBar::Kind::Error, 4000); break;
  }
  // Reached by the outcomes that did not accept, once they are shown.
  return false;
}

PinDialog::PinDialog(QWidget* parent, const Options& options) : AppDialog(parent, options.title, options.text) {
  setObjectName(QStringLiteral("PinDialog"));
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(6);
  field_ = new PasswordField(options.label, options.hint, body);
  // Found by object name and used unchecked, so `PasswordField` must keep a label of this name.
  field_->findChild<QLabel*>(QStringLiteral("FormFieldLabel"))->setVisible(!options.label.isEmpty());
  field_->eyeButton()->setVisible(options.eyeButton);
  // These are hints to input methods, such as an on-screen keyboard; they do not themselves refuse
  // letters.
  field_->lineEdit()->setInputMethodHints(options.numeric ? Qt::ImhDigitsOnly | Qt::ImhSensitiveData
                                                          : Qt::ImhSensitiveData);
  column->addWidget(field_);
  lockout_ = new PinLockoutLine(body);
  column->addWidget(lockout_);
  setBody(body);
  setMinimumWidth(380);

  cancel_ = addButton(QStringLiteral("Cancel"), QDialog::Rejected);
  // The confirm button is the dialog's default, so Enter in the field presses it.
  confirm_ = addCheckedButton(options.confirmText, true);
  connect(confirm_, &QPushButton::clicked, this, [this] { emit submitted(entry()); });
  // `textEdited` comes from the person's typing, not from `setText`, so filling the field from
  // code leaves the note up.
  connect(field_->lineEdit(), &QLineEdit::textEdited, this, [this] {
    // Hidden only while it is still the current note, so typing does not take away a message that
    // replaced it.
    if (wrongNote_ && SnackBar::current(wrongNote_) == wrongNote_) SnackBar::hideCurrent(wrongNote_);
    wrongNote_ = nullptr;
  });
  field_->lineEdit()->setFocus();
}

QString PinDialog::entry() const { return field_->text(); }

bool PinDialog::apply(const PinCheck& check, const QString& wrongText) {
  // The note is shown and looked up again through this same anchor.
  QWidget* anchor = parentWidget() ? parentWidget() : this;
  if (!showPinOutcome(check, wrongText, anchor, lockout_)) {
    // Only a wrong entry's note is remembered; the message for an unavailable check is not removed
    // by typing.
    if (check.outcome == PinOutcome::Rejected) wrongNote_ = SnackBar::current(anchor);
    return false;
  }
  accept();
  return true;
}

}  // namespace tallimor
