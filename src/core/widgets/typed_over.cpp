#include "core/widgets/typed_over.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace tallimor {
namespace {

class TypedOver : public QObject {
 public:
  explicit TypedOver(QLineEdit* field) : QObject(field), field_(field) { field->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::FocusIn:
        // A window coming back to the front returns the focus to where the
        // person left it, caret and all.
        if (static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason) {
          field_->selectAll();
          untouched_ = true;
        }
        break;
      case QEvent::FocusOut:
        untouched_ = false;
        break;
      case QEvent::KeyPress:
        untouched_ = false;
        break;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton || field_->isReadOnly()) break;
        // The press would put the caret where it lands and undo the
        // selection: the first one into the field selects the value instead.
        if (!field_->hasFocus() || untouched_) {
          if (!field_->hasFocus()) field_->setFocus(Qt::MouseFocusReason);
          field_->selectAll();
          untouched_ = false;
          return true;
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  QLineEdit* field_;
  bool untouched_ = false;
};

}  // namespace

void typedOverWhenEntered(QLineEdit* field) { new TypedOver(field); }

}  // namespace tallimor
