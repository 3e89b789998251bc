#include "core/widgets/keyboard_rules.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace tallimor {

namespace {

class EnterPressesButton : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    // The application sees the event once per widget it passes on its way
    // out; only the focused button itself takes it.
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || button != QApplication::focusWidget() || !button->isEnabled() || !button->isVisible()) return false;
    // A chip already chosen stays chosen: its Enter skips the chip (which
    // would unchoose it) and goes on to what holds it (a checkout completes).
    if (button->isCheckable() && button->isChecked()) {
      key->ignore();
      return true;
    }
    if (!key->isAutoRepeat()) button->click();
    return true;
  }
};

class FocusOnShow : public QObject {
 public:
  FocusOnShow(QWidget* screen, QWidget* target) : QObject(screen), target_(target) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // After the show has settled: a screen shown by a navigator is laid out
    // and made current in the same turn.
    if (event->type() == QEvent::Show && target_)
      QTimer::singleShot(0, target_.data(), [t = target_] {
        if (t && t->isVisible() && t->isEnabled()) t->setFocus(Qt::OtherFocusReason);
      });
    return false;
  }

 private:
  QPointer<QWidget> target_;
};

}  // namespace

void installEnterPressesFocusedButton(QObject* owner) {
  qApp->installEventFilter(new EnterPressesButton(owner));
  // The ring shows where Enter lands. Screens style their buttons their own
  // way (a red chip, a white pill), so it is drawn around them, not by them.
  auto ring = std::make_shared<QPointer<QFocusFrame>>();
  QObject::connect(qApp, &QApplication::focusChanged, owner, [ring](QWidget*, QWidget* now) {
    const bool ringed = now && (qobject_cast<QAbstractButton*>(now) || qobject_cast<QAbstractItemView*>(now));
    if (!ringed) {
      if (*ring) (*ring)->setWidget(nullptr);
      return;
    }
    if (!*ring) {
      *ring = new QFocusFrame(now);
      (*ring)->setObjectName(QStringLiteral("KeyboardFocusRing"));
      (*ring)->setStyleSheet(QStringLiteral("QFocusFrame { border: 3px solid #1565C0; border-radius: 6px; }"));
    }
    (*ring)->setWidget(now);
  });
}

void focusWhenShown(QWidget* screen, QWidget* target) { screen->installEventFilter(new FocusOnShow(screen, target)); }

}  // namespace tallimor
