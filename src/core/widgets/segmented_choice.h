#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QHBoxLayout;
class QPushButton;

namespace tallimor {

// A row of equal boxes of which one is the current choice. The current value
// is matched without regard to letter case, so a stored "80MM" still
// highlights "80mm"; a tap on any box, the highlighted one too, reports that
// box's value.
class SegmentedChoice : public QFrame {
  Q_OBJECT
 public:
  struct Option {
    QString label;
    QString value;  // empty: the label
    QString glyph;  // shown above the label; empty for none
  };

  explicit SegmentedChoice(const QList<Option>& options, QWidget* parent = nullptr);

  void setCurrent(const QString& value);
  // The label of the highlighted box; empty when no box matches.
  QString highlighted() const;
  QPushButton* box(const QString& label) const;
  QStringList labels() const;

 signals:
  void chosen(const QString& value);

 private:
  QList<Option> options_;
  QList<QPushButton*> boxes_;
};

}  // namespace tallimor
