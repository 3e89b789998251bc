#pragma once

#include <QFrame>
#include <functional>

class QLabel;

namespace tallimor {

// The short message at the bottom of the window: green for a success, red for
// a refusal or an invalid entry, orange for a warning. One at a time per
// window: showing one hides the one on screen. A dialog drawn inside the
// window counts as a window of its own for the messages shown from it.
class SnackBar : public QFrame {
  Q_OBJECT
 public:
  enum class Kind { Success, Error, Warning, Info };

  // Shows `text` over the window of `anchor` for `durationMs`; a `width`
  // above 0 fixes its width (a floating note), else it spans the window up
  // to 560 px.
  static SnackBar* show(QWidget* anchor, const QString& text, Kind kind, int durationMs, int width = 0);
  // Shows `text` once the snack bar now on `anchor`'s window is gone (at
  // once when there is none), so that two messages are both read.
  static void showNext(QWidget* anchor, const QString& text, Kind kind, int durationMs);
  // The snack bar on the window of `anchor`, or nullptr.
  static SnackBar* current(QWidget* anchor);
  static void hideCurrent(QWidget* anchor);

  QString text() const;
  Kind kind() const { return kind_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SnackBar(QWidget* window, const QString& text, Kind kind);
  void place();

  QLabel* text_;
  Kind kind_;
  int width_ = 0;
};

// The refusal handler the permission gate takes: a red snack bar for 4 seconds
// over `w`'s window (nothing once `w` is gone).
std::function<void(const QString&)> refusalSnack(QWidget* w);

}  // namespace tallimor
