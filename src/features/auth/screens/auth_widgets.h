#pragma once

#include <QLabel>
#include <QPushButton>
#include <QString>

class QHBoxLayout;
class QVBoxLayout;

namespace tallimor {
class AppBar;
class Navigator;
class ProviderContainer;
}  // namespace tallimor

namespace tallimor::auth_ui {

// The frame of a form screen: an app bar titled `title` (with a back arrow
// when there is a screen below), then a scrolling page with a centred column
// no wider than a phone. `bar` receives the app bar; the column's layout is
// returned for the form's pieces. `outer` (optional) receives the screen's
// own layout for a foot below the page.
QVBoxLayout* formPage(QWidget* screen, Navigator& nav, const QString& title, AppBar** bar = nullptr,
                      QVBoxLayout** outer = nullptr);

// The program's logo at `height` points, or a store glyph of that size in
// brand red when the image cannot be loaded.
QLabel* logo(int height, QWidget* parent);

// A heading and a grey line under it, centred.
QLabel* heading(const QString& text, int points, QWidget* parent);
QLabel* subline(const QString& text, int points, QWidget* parent);

// A flat brand-red text that acts like a link.
QPushButton* link(const QString& text, QWidget* parent);

// A sentence with links in it ("I agree to the %1 and %2."), in the shown
// language as one text: its words and the links `links` (for %1, %2...)
// stand in the order that language gives them, the links still buttons.
// Each piece of words is shown as it was cut from the translation.
QHBoxLayout* linkedSentence(const QString& pattern, const QList<QPushButton*>& links, QWidget* parent);

// Home, once the demo is on, with a note saying so.
void showDemoHome(ProviderContainer& ref, Navigator& nav);

}  // namespace tallimor::auth_ui
