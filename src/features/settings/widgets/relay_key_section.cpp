/*
 * Lets a person make, type, save and remove the key for cloud printing, with PrintRelay doing the
 * storing and checking. After a successful save or removal reload() reads the stored key again and
 * sets the field, the explanation, the Remove button and the error line from it, so the widget
 * keeps no copy of its own. A failed step returns early with an error and leaves the field as
 * typed.
 */
#include "features/settings/widgets/relay_key_section.h"

#include "core/services/print_relay.h"
#include "core/theme/app_theme.h"
#include "core/widgets/snack_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallimor {

namespace {

constexpr int kSnackMs = 4000;
const QString kWithoutKey = QStringLiteral(
    "Without a key, anyone who knows the shop's phone number can print on this shop's printer. "
    "Make a key here, then type the same key on your other tills and in the back office.");
const QString kWithKey = QStringLiteral(
    "Cloud printing uses this key. The back office prints here only once it uses the same key.");
const QString kBadKey = QStringLiteral("Type the key as 32 or more digits and letters a to f");

}  // namespace

RelayKeySection::RelayKeySection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RelayKeySection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(QStringLiteral("Cloud printing key"), this);
  title->setStyleSheet(QStringLiteral("font-weight: bold;"));
  column->addWidget(title);
  state_ = new QLabel(this);
  state_->setObjectName(QStringLiteral("RelayKeyState"));
  state_->setWordWrap(true);
  column->addWidget(state_);
  auto* row = new QHBoxLayout;
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("RelayKeyField"));
  field_->setPlaceholderText(QStringLiteral("Key from your first till"));
  // Shown only while typed in, like a password: the key is as good as the printer.
  field_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
  make_ = new QPushButton(QStringLiteral("Make a key"), this);
  save_ = new QPushButton(QStringLiteral("Save key"), this);
  remove_ = new QPushButton(QStringLiteral("Remove key"), this);
  row->addWidget(field_, 1);
  for (QPushButton* b : {make_, save_, remove_}) row->addWidget(b);
  column->addLayout(row);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("RelayKeyError"));
  error_->setWordWrap(true);
  error_->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::brandRed.name()));
  error_->hide();
  column->addWidget(error_);

  // Only fills the field: nothing is stored until Save, and a reload() before that puts the stored
  // key back.
  connect(make_, &QPushButton::clicked, this, [this] {
    // Shown in full so it can be copied to the other tills before saving.
    field_->setEchoMode(QLineEdit::Normal);
    field_->setText(PrintRelay::newKey());
    error_->hide();
  });
  connect(save_, &QPushButton::clicked, this, &RelayKeySection::save);
  connect(remove_, &QPushButton::clicked, this, &RelayKeySection::removeKey);
  // textEdited comes from a person's typing and not from setText(), which is why the Make handler
  // hides the error itself.
  connect(field_, &QLineEdit::textEdited, error_, &QLabel::hide);
  // Last, because it sets the field, the labels and the Remove button created above.
  reload();
}

void RelayKeySection::reload() {
  QString error;
  const auto key = PrintRelay::storedKey(&error);
  // Make may have switched the field to plain text, so each reload masks it again.
  field_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
  field_->setText(key.value_or(QString()));
  remove_->setEnabled(key.has_value());
  state_->setText(key ? kWithKey : kWithoutKey);
  // An unreadable key is told from a missing one by the error text alone, not by the empty result.
  if (!error.isEmpty()) showError(PrintRelay::keyUnreadableMessage());
  else error_->hide();
}

void RelayKeySection::save() {
  // What gets saved is the key readKey() returns, not the raw text of the field. No result means
  // the text is not a usable key, and the stored one stays untouched.
  const auto key = PrintRelay::readKey(field_->text());
  if (!key) return showError(kBadKey);
  if (!PrintRelay::saveKey(*key)) return showError(QStringLiteral("The key could not be saved on this device"));
  // Shows what is now stored, masked again, and clears an error left by an earlier try.
  reload();
  SnackBar::show(this, QStringLiteral("Cloud printing key saved"), SnackBar::Kind::Success, kSnackMs);
}

void RelayKeySection::removeKey() {
  // On failure there is no reload, so the field and the Remove button stay as they were for
  // another try.
  if (!PrintRelay::removeKey()) return showError(QStringLiteral("The key could not be removed from this device"));
  reload();
  SnackBar::show(this, QStringLiteral("Cloud printing key removed"), SnackBar::Kind::Success, kSnackMs);
}

void RelayKeySection::showError(const QString& text) {
  error_->setText(text);
  error_->show();
}

}  // namespace tallimor
