#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QAbstractButton;
class QBoxLayout;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace tallimor {

class AppBar;
class Navigator;

// The pieces most pushed screens are made of, so each screen only adds what
// is its own.

// A screen's edge-to-edge column with its bar on top: the title and a back
// arrow that runs `back`.
struct ScreenFrame {
  QVBoxLayout* column;
  AppBar* bar;
};
ScreenFrame screenFrame(QWidget* screen, const QString& title, std::function<void()> back);
// The same for a screen pushed on `nav`: a bar 55 high whose arrow pops it.
ScreenFrame pushedScreenFrame(QWidget* screen, Navigator& nav, const QString& title);

// A stack whose first page is a centred busy ring; the caller adds the pages
// after it and turns to them once loaded.
QStackedWidget* loadingStack(QWidget* parent, int ringSize = 32);

// A frameless scroll area added to `into`; returns the page inside it that the
// content goes on.
QWidget* addScrollPage(QBoxLayout* into, QWidget* parent, int stretch = 1);

// Makes `owner` one page that scrolls as a whole and gives the page's column to
// fill. The page carries `objectName`, so the owner's style sheet can reach it.
QVBoxLayout* addScrollPage(QWidget* owner, const QString& objectName, const QString& styleSheet);

// An icon button says what it does, to the pointer as a tip and to a screen
// reader as its name: its glyph says it to neither.
void nameIconButton(QAbstractButton* button, const QString& what);

// A button whose words change with its state ("%" / "Rate") keeps the width
// of the widest of `texts`, so pressing it moves nothing beside it.
void keepWidthFor(QAbstractButton* button, const QStringList& texts);

// Gives a search field a clear button a finger can hit, at its right end and
// there only while something is typed: Qt's own is 22x18. A field that already
// lays widgets inside itself (a magnifier) gets the button after them.
void addClearButton(QLineEdit* field);

}  // namespace tallimor
