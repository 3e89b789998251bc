#pragma once

class QObject;
class QWidget;

namespace tallimor {

// Enter presses the button that has the keyboard focus, on every screen. Qt
// gives Enter to a focused button only inside a dialog; a till run by keys
// needs it on full screens too (Space stays as it was). A ring drawn around
// the focused button or list shows where it lands. Both live as long as
// `owner`.
void installEnterPressesFocusedButton(QObject* owner);

// Each time `screen` is shown, `target` takes the keyboard focus: where a
// person's first key on that screen is meant to go.
void focusWhenShown(QWidget* screen, QWidget* target);

}  // namespace tallimor
