#pragma once

#include <QWidget>

class QLabel;

namespace tallimor {

// A dimmed cover over a whole window with a busy bar and a line of text,
// taking every press while long work runs. It never blocks the event loop:
// the work goes on and closes it with finish().
class ModalProgress : public QWidget {
  Q_OBJECT
 public:
  // Covers `anchor`'s window at once.
  static ModalProgress* start(QWidget* anchor, const QString& text);
  void finish();
  QString text() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ModalProgress(QWidget* window, const QString& text);
  QLabel* text_;
};

}  // namespace tallimor
