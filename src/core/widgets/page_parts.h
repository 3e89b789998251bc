#pragma once

#include <QString>
#include <functional>

class QBoxLayout;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace tallimor {

class AppBar;

// The pieces most pushed screens are made of, so each screen only adds what
// is its own.

// A screen's edge-to-edge column with its bar on top: the title and a back
// arrow that runs `back`.
struct ScreenFrame {
  QVBoxLayout* column;
  AppBar* bar;
};
ScreenFrame screenFrame(QWidget* screen, const QString& title, std::function<void()> back);

// A stack whose first page is a centred busy ring; the caller adds the pages
// after it and turns to them once loaded.
QStackedWidget* loadingStack(QWidget* parent, int ringSize = 32);

// A frameless scroll area added to `into`; returns the page inside it that the
// content goes on.
QWidget* addScrollPage(QBoxLayout* into, QWidget* parent, int stretch = 1);

}  // namespace tallimor
