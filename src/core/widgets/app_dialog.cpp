#include "core/widgets/app_dialog.h"

#include "core/widgets/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tallimor {

AppDialog::AppDialog(QWidget* parent, const QString& title, const QString& text) : QDialog(parent) {
  setObjectName(QStringLiteral("AppDialog"));
  setWindowTitle(title);
  setModal(true);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(24, 20, 24, 16);
  column_->setSpacing(12);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("AppDialogTitle"));
  // Titles and texts quote names people typed: never markup.
  heading->setTextFormat(Qt::PlainText);
  column_->addWidget(heading);
  text_ = new QLabel(text, this);
  text_->setObjectName(QStringLiteral("AppDialogText"));
  text_->setTextFormat(Qt::PlainText);
  text_->setWordWrap(true);
  text_->setVisible(!text.isEmpty());
  column_->addWidget(text_);
  buttons_ = new QHBoxLayout;
  buttons_->addStretch();
  column_->addLayout(buttons_);
}

AppButton* AppDialog::addButton(const QString& text, int result, bool primary) {
  auto* b = new AppButton(text, primary ? AppButton::Variant::Primary : AppButton::Variant::Text, this);
  b->setDefault(primary);
  b->setAutoDefault(primary);
  connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
  buttons_->addWidget(b);
  return b;
}

void AppDialog::setBody(QWidget* w) { column_->insertWidget(column_->indexOf(text_) + 1, w); }

QString AppDialog::text() const { return text_->text(); }

}  // namespace tallimor
