#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <functional>

namespace tallimor {

class Navigator;
using ScreenBuilder = std::function<QWidget*(Navigator&)>;

// A stack of screens: the first is the root, later ones are pushed on top and
// closed again. Every screen is built through buildScreen, so one that throws
// while being built shows the error card in its place.
class Navigator : public QStackedWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget* parent = nullptr);
  ~Navigator() override;

  void setRoot(const ScreenBuilder& builder);
  void push(const ScreenBuilder& builder);
  // Closes the top screen and shows `builder`'s in its place (no way back).
  // On the root alone it makes the new screen the root.
  void replace(const ScreenBuilder& builder);
  // Pushes a screen and completes with the value it is closed with
  // (`pop(value)`); a screen closed any other way (replaced, the stack reset,
  // the navigator gone) completes with an invalid QVariant. Dialogs are never
  // pushed: they are modal and answer on their own.
  QCoro::Task<QVariant> pushForResult(ScreenBuilder builder);
  bool canPop() const { return count() > 1; }
  void pop(const QVariant& result = {});
  // Closes every screen above the root.
  void popToRoot();
  QWidget* top() const { return currentWidget(); }

  // What "Go Back" does on the root, where there is nothing to close.
  void setRootResetter(std::function<void()> reset) { rootResetter_ = std::move(reset); }
  void resetRoot() {
    if (rootResetter_) rootResetter_();
  }

 private:
  void discard(QWidget* w, const QVariant& result);

  std::function<void()> rootResetter_;
  // Screens pushed for a result, and the object their waiter listens to.
  QHash<QWidget*, QPointer<QObject>> waiters_;
};

// Lets `screen` appear over `ms` milliseconds (it is usable at once).
void fadeIn(QWidget* screen, int ms);

// Builds a screen, catching what its construction throws.
QWidget* buildScreen(Navigator& nav, const ScreenBuilder& builder);

// The builder used in place of a screen that failed; start-up installs the
// error view here.
using ErrorViewBuilder = std::function<QWidget*(Navigator&, const QString& error)>;
void setErrorViewBuilder(ErrorViewBuilder builder);

}  // namespace tallimor
