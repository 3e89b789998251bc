#pragma once

#include <QCoro/QCoroTask>
#include "core/widgets/in_window_dialog.h"
#include <QVariant>

class QLabel;
class QVBoxLayout;

namespace tallimor {

// A modal panel that rises from the bottom edge of a window, with rounded top
// corners, for choices and forms that belong to the screen underneath (the
// checkout, a quantity, a picker). It is shown with present(), never exec():
// the caller hears the outcome through `answered` or `co_await result()`.
// Escape, or the sheet going away, answers an invalid QVariant. The sheet
// deletes itself once it has answered.
class AppBottomSheet : public InWindowDialog {
  Q_OBJECT
 public:
  explicit AppBottomSheet(QWidget* parent, const QString& title = {});
  ~AppBottomSheet() override;

  // The sheet's content, under the title; replaces an earlier body.
  void setBody(QWidget* body);
  QWidget* body() const { return body_; }
  QString title() const;

  // Shows the sheet over the bottom of the parent's window, as tall as its
  // content needs up to 90 % of the window.
  void present();
  // Closes the sheet with `value` (an invalid value reads as dismissed).
  void finish(const QVariant& value);
  // The value the sheet closes with (at once when it has already answered).
  QCoro::Task<QVariant> result();
  bool hasAnswered() const { return answered_; }

  // The sheet open over `anchor`'s window, or nullptr.
  static AppBottomSheet* current(QWidget* anchor);

 signals:
  void answered(const QVariant& value);

 protected:
  void done(int code) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  QRect placement(const QRect& area) const override;
  bool keepsTopWhenGrowing() const override { return false; }
  // The panel draws the sheet's card itself.
  void paintFrame(QPainter&) override {}
  QPainterPath cardShape() const override;

 private:
  void answer(const QVariant& value);
  void place();

  QVBoxLayout* column_;
  QLabel* title_;
  QWidget* body_ = nullptr;
  QVariant value_;
  bool answered_ = false;
};

}  // namespace tallimor
