#pragma once

#include "core/widgets/card.h"

class QLabel;
class QVBoxLayout;

namespace tallimor {

// A white card with a bold title above its rows; the settings forms stack them.
class SettingsSection : public Card {
  Q_OBJECT
 public:
  explicit SettingsSection(const QString& title, QWidget* parent = nullptr);

  void addRow(QWidget* row);
  // A thin line between two rows.
  void addDivider();
  QString title() const;
  void setTitle(const QString& title);

 private:
  QLabel* title_;
  QVBoxLayout* rows_;
};

// The scrolling column a settings form lives in: `content` gets the sections.
QWidget* scrollingColumn(QWidget* parent, QVBoxLayout*& content);

}  // namespace tallimor
