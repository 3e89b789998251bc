#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace tallimor {

// A framed strip across a screen that tells about a state lasting more than
// a moment (a linked booking, a camera that is missing), with small actions
// at its right.
class Banner : public QFrame {
  Q_OBJECT
 public:
  enum class Tone { Info, Purple, Warning, Error };

  explicit Banner(Tone tone, const QString& text = {}, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const;
  // A small round action; its objectName is `name`.
  QToolButton* addAction(const QString& glyph, const QString& tip, const QString& name);

 private:
  QLabel* text_;
  QHBoxLayout* row_;
};

}  // namespace tallimor
