#include "core/widgets/radio_row.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QRadioButton>

namespace tallimor {

RadioRow::RadioRow(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RadioRow"));
  row_ = new QBoxLayout(orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(orientation == Qt::Horizontal ? 24 : 4);
  if (orientation == Qt::Horizontal) row_->addStretch();
  group_ = new QButtonGroup(this);
}

QRadioButton* RadioRow::addOption(const QString& label, const QString& value) {
  auto* b = new QRadioButton(label, this);
  b->setCursor(Qt::PointingHandCursor);
  b->setMinimumHeight(40);  // a target a finger hits, not only its small circle
  group_->addButton(b);
  // Before the stretch of a horizontal row, so the options stay together at the left.
  const bool stretched = row_->direction() == QBoxLayout::LeftToRight;
  row_->insertWidget(stretched ? row_->count() - 1 : row_->count(), b);
  options_.append({b, value});
  b->setChecked(value == value_);
  connect(b, &QRadioButton::clicked, this, [this, value] {
    value_ = value;
    emit chosen(value);
  });
  return b;
}

void RadioRow::setValue(const QString& value) {
  value_ = value;
  // An exclusive group always keeps one button on; none may be on here.
  group_->setExclusive(false);
  for (const auto& [button, v] : options_) button->setChecked(v == value);
  group_->setExclusive(true);
}

QRadioButton* RadioRow::option(const QString& value) const {
  for (const auto& [button, v] : options_)
    if (v == value) return button;
  return nullptr;
}

}  // namespace tallimor
