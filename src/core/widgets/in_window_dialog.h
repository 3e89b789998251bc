#pragma once

#include <QDialog>
#include <QPainterPath>
#include <QPointer>

namespace tallimor {

// A dialog drawn inside its parent's window, framed, over a layer that dims
// the screen beneath; a separate window would need a compositor for its
// rounded corners and a window manager for its frame, its place and its
// close, and the till may run with neither.
//
// The dialog moves into the layer when it is first shown over a window on
// show (it stays a window of its own otherwise). While it is up the layer
// takes every click meant for the screen beneath, Tab goes round the dialog
// only, and keys that a screen beneath would take as shortcuts stay in the
// dialog. The focus goes back where it was once the dialog closes.
class InWindowDialog : public QDialog {
  Q_OBJECT
 public:
  explicit InWindowDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
  ~InWindowDialog() override;

  void setVisible(bool visible) override;
  // True while the dialog is drawn inside a window rather than as one.
  bool isInWindow() const { return layer_ != nullptr; }

  // An in-window dialog is up over `w`'s window: the screen beneath must not
  // act on keys (a modal window would have taken them).
  static bool openOver(const QWidget* w);

 protected:
  // Where the dialog sits in the layer's `area`: centred by default.
  virtual QRect placement(const QRect& area) const;
  // A card keeps its top while it grows; a sheet keeps to the bottom edge.
  virtual bool keepsTopWhenGrowing() const { return true; }
  // Draws the card the dialog's content sits on (a window gets it from the
  // window manager and the palette).
  virtual void paintFrame(QPainter& p);
  // The outline of the card: nothing of the dialog shows outside it.
  virtual QPainterPath cardShape() const;
  void resizeEvent(QResizeEvent* e) override;
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  friend class DialogLayer;
  void mount();
  // `grown`: the content changed size, not the window.
  void place(bool grown = false);
  void takeFocus();

  QPointer<QWidget> layer_;
  // Cut at the start of the destructor: the fields destroyed after it move
  // the focus, and the watch must not reach a dialog that is half gone.
  QMetaObject::Connection focusWatch_;
  QPointer<QWidget> focusBefore_;
  QPointer<QWidget> wanted_;
  bool sizedByOwner_ = false;
};

}  // namespace tallimor
