#pragma once

#include <QFont>
#include <QLabel>

namespace tallimor {

// `font` made smaller, but not below a floor that still reads, so that
// `text` fits `room` pixels; what still does not fit is for the caller to
// cut. The rule of FittedLabel, for texts drawn without a label.
QFont fontFitting(const QFont& font, const QString& text, int room);

// A one-line label in a row that must not widen: a text longer than its room
// (a longer language, a narrow window) is drawn a little smaller so it is read
// whole; only a text that still does not fit at the smallest size ends in an
// ellipsis. The whole text stays the tooltip.
class FittedLabel : public QLabel {
 public:
  explicit FittedLabel(const QString& text, QWidget* parent = nullptr);

  // Whether the text shows whole at the size it is drawn now.
  bool fitsWhole() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont fittedFont() const;
};

}  // namespace tallimor
