#pragma once

#include <QWidget>

class QBoxLayout;
class QButtonGroup;
class QRadioButton;

namespace tallimor {

// A group of radio buttons, each standing for a text value, side by side or
// one under the other. A value that matches none of them shows none chosen
// and is kept until the person picks one.
class RadioRow : public QWidget {
  Q_OBJECT
 public:
  explicit RadioRow(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

  QRadioButton* addOption(const QString& label, const QString& value);
  void setValue(const QString& value);
  QString value() const { return value_; }
  QRadioButton* option(const QString& value) const;

 signals:
  // The person picked `value`.
  void chosen(const QString& value);

 private:
  QBoxLayout* row_;
  QButtonGroup* group_;
  QList<QPair<QRadioButton*, QString>> options_;
  QString value_;
};

}  // namespace tallimor
