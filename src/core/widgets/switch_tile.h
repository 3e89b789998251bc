#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;

namespace tallimor {

// A row with a title, an optional subtitle and an on/off switch at the right.
// A press anywhere on the row flips the switch.
class SwitchTile : public QFrame {
  Q_OBJECT
 public:
  explicit SwitchTile(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

  bool isChecked() const;
  // Sets the switch without emitting toggled (a screen showing a stored value).
  void setChecked(bool on);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  QString title() const;
  QCheckBox* switchBox() const { return switch_; }

 signals:
  void toggled(bool on);

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QLabel* title_;
  QLabel* subtitle_;
  QCheckBox* switch_;
};

}  // namespace tallimor
