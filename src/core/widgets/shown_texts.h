#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace tallimor {

class ProviderContainer;

// Every fixed text a widget shows, in the interface language.
//
// Screens write their labels in English. One hook on the application looks up
// what each widget shows (label and button texts, check boxes, group titles,
// field hints, tooltips, window titles, accessible names) in the language
// table when the widget is polished, shown, or repainted with a new text, and
// all widgets again when the language changes. Only a text that is a key of
// the table as a whole changes (an icon and a space before it are kept):
// product and customer names, amounts and anything typed stay as they are. The widget remembers the
// English text it was given, so a change back to English restores it.
//
// English is the table's own language: in English the hook only puts back
// texts it changed before, so nothing a screen sets is altered.
namespace shown_texts {

// Follows `ref`'s interface language for as long as `owner` lives (the last
// one attached leads); afterwards widgets show English again.
void follow(ProviderContainer& ref, QObject* owner);

// The language widgets are shown in: "English" unless a follower says other.
QString language();

// How the shown language writes month and day names and times: French for
// the French table, English otherwise (the table's own language).
QLocale locale();

// Whether a time of day reads on a 24-hour clock: when the shop chose it,
// and always in a language whose own way it is (French writes "16:05", never
// "4:05 PM"; its readers do not read AM and PM).
bool timesIn24Hours(bool shopChoosesIt);

// Looks `widget`'s texts up again now (the hook does this on its own; code
// that reads a text back before the next repaint calls it).
void relabel(QWidget* widget);

}  // namespace shown_texts

// `english` in the language widgets are shown in: for texts made in code
// (messages, painted captions). Not a key: unchanged.
QString shownText(const QString& english);

// `pattern` in the shown language with its %1, %2... filled with `args`, for
// a text made of words and values ("Total Bills: %1").
QString shownText(const QString& pattern, const QStringList& args);

// Shows `pattern` filled with `args` on a label or button, and keeps both on
// it, so a change of language translates the words and fills them again.
void setShownText(QWidget* widget, const QString& pattern, const QStringList& args);

// `widget` shows data (a name, a product, a note) that is never looked up,
// even when it reads like one of the table's labels.
void showAsIs(QWidget* widget);

}  // namespace tallimor
