/*
 * Builds the card and the scrolling page that settings forms are made of, with the card's title,
 * rows and dividers sharing one vertical layout so that they stand in the order they were added.
 */
#include "features/settings/widgets/settings_section.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tallimor {

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : Card(parent) {
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(16, 14, 16, 14);
  rows_->setSpacing(8);
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("SettingsSectionTitle"));
  title_->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px; color: #212121;"));
  rows_->addWidget(title_);
}

void SettingsSection::addRow(QWidget* row) { rows_->addWidget(row); }

void SettingsSection::addDivider() {
  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setStyleSheet(QStringLiteral("color: #EEEEEE;"));
  rows_->addWidget(line);
}

QString SettingsSection::title() const { return title_->text(); }
void SettingsSection::setTitle(const QString& title) { title_->setText(title); }

QWidget* scrollingColumn(QWidget* parent, QVBoxLayout*& content) {
  auto* scroll = new QScrollArea(parent);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("SettingsBody"));
  // The id selector keeps the grey to this widget; a bare rule would also reach the sections
  // inside it.
  body->setStyleSheet(QStringLiteral("QWidget#SettingsBody { background: #F5F5F5; }"));
  content = new QVBoxLayout(body);
  content->setContentsMargins(16, 16, 16, 24);
  content->setSpacing(14);
  // Set only once the layout is in place, as Qt asks; from here the scroll area owns the body.
  scroll->setWidget(body);
  return scroll;
}

}  // namespace tallimor
