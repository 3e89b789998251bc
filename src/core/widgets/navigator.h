#pragma once

#include <QStackedWidget>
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

  void setRoot(const ScreenBuilder& builder);
  void push(const ScreenBuilder& builder);
  bool canPop() const { return count() > 1; }
  void pop();
  QWidget* top() const { return currentWidget(); }

  // What "Go Back" does on the root, where there is nothing to close.
  void setRootResetter(std::function<void()> reset) { rootResetter_ = std::move(reset); }
  void resetRoot() {
    if (rootResetter_) rootResetter_();
  }

 private:
  std::function<void()> rootResetter_;
};

// Builds a screen, catching what its construction throws.
QWidget* buildScreen(Navigator& nav, const ScreenBuilder& builder);

// The builder used in place of a screen that failed; start-up installs the
// error view here.
using ErrorViewBuilder = std::function<QWidget*(Navigator&, const QString& error)>;
void setErrorViewBuilder(ErrorViewBuilder builder);

}  // namespace tallimor
