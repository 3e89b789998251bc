#pragma once

#include <QLineEdit>

namespace tallimor {

// The small quantity box of a cart line: digits only, up to four. A positive
// quantity applies as it is typed; an empty box goes back to the quantity on
// leaving, and 0 removes the line when committed (Enter or leaving).
class InlineQuantityEditor : public QLineEdit {
  Q_OBJECT
 public:
  explicit InlineQuantityEditor(qint64 quantity, QWidget* parent = nullptr);

  // The line's quantity changed elsewhere: shown unless the person is typing.
  void setQuantity(qint64 quantity);
  qint64 quantity() const { return quantity_; }

 signals:
  void quantityChanged(qint64 quantity);
  void removeRequested();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void commit();

  qint64 quantity_;
  // The line is already on its way out: leaving the box must not ask twice.
  bool removing_ = false;
};

}  // namespace tallimor
