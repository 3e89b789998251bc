#include "core/widgets/shown_texts.h"

#include "core/network/back_end_words.h"
#include "core/providers/language_provider.h"
#include "core/state/provider_container.h"
#include "core/state/provider_watch.h"
#include "core/utils/filled_text.h"
#include "core/utils/shown_dates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <array>
#include <optional>
#include <utility>

namespace tallimor {
namespace {

// The texts of one widget that the hook looks up.
enum Slot { kText, kHint, kTip, kTitle, kName, kSlots };

struct Kept {
  QString english;  // what the code last set
  QString shown;    // what the widget shows for it
};

// What the hook changed on one widget: kept aside rather than as properties,
// since the hook reads it on every repaint of every widget.
struct WidgetTexts {
  std::array<std::optional<Kept>, kSlots> kept;
  QString pattern;  // of the text, with its values; empty when it has none
  QStringList args;
  bool asIs = false;
};

QString& currentLanguage() {
  static QString lang = LanguageNotifier::kDefault;
  return lang;
}

bool english() { return currentLanguage() == LanguageNotifier::kDefault; }

// Whether `c` is part of a sign before a text's words ("\u2139 ", "\u26A0 ")
// rather than a word: not a letter or number, or a letter of no script (the
// information sign is a lowercase letter to Unicode, yet no word of any
// language starts with it).
bool isSign(QChar c) {
  if (c.isNumber()) return false;
  return !c.isLetter() || c.script() == QChar::Script_Common;
}

// One text in the shown language: a key of the table as a whole, or an icon
// and a space before one. A text that already reads in that language (a
// screen translated it itself) stays: "Clients" is both the French for
// "Customers" and an English label of its own.
QString lookUp(const QString& text) {
  if (english() || text.isEmpty()) return text;
  if (LanguageTranslations::isTranslation(text, currentLanguage())) return text;
  const QString whole = LanguageTranslations::translate(text, currentLanguage());
  if (whole != text) return whole;
  const qsizetype space = text.indexOf(QLatin1Char(' '));
  if (space <= 0) return text;
  for (const QChar c : QStringView(text).left(space))
    if (!isSign(c)) return text;
  qsizetype start = space;
  while (start < text.size() && text[start] == QLatin1Char(' ')) ++start;
  const QString rest = text.mid(start);
  if (rest.isEmpty() || LanguageTranslations::isTranslation(rest, currentLanguage())) return text;
  const QString translated = LanguageTranslations::translate(rest, currentLanguage());
  return translated == rest ? text : text.left(start) + translated;
}

// `pattern` in the shown language filled with `args`. A value is data and
// stays as given, except the program's own sentence for a failure the back
// end gave no words for: the program wrote it, so it reads in the shown
// language inside a screen's sentence as it does on its own.
QString filledInLanguage(const QString& pattern, QStringList args) {
  for (QString& a : args)
    if (a == serverNotAnswering() || a == requestNotTaken()) a = lookUp(a);
  return filledText(lookUp(pattern), args);
}

class Hook : public QObject {
 public:
  static Hook& instance() {
    static Hook* hook = [] {
      auto* h = new Hook;
      h->setParent(qApp);
      qApp->installEventFilter(h);
      return h;
    }();
    return *hook;
  }

  QHash<const QObject*, WidgetTexts> texts;
  // A menu's entries are actions, not widgets: what it shows is kept per entry.
  QHash<const QObject*, Kept> entries;
  const QObject* leader = nullptr;

  WidgetTexts& entry(QWidget* w) {
    auto it = texts.find(w);
    if (it != texts.end()) return *it;
    connect(w, &QObject::destroyed, this, [this, w] { texts.remove(w); });
    return *texts.insert(w, {});
  }

  void relabel(QWidget* w) {
    if (busy_) return;
    if (auto* m = qobject_cast<QMenu*>(w)) relabelEntries(m);
    auto it = texts.find(w);
    if (it == texts.end() && english()) return;
    if (it != texts.end() && it->asIs) return;
    busy_ = true;
    if (auto* l = qobject_cast<QLabel*>(w))
      relabelSlot(w, kText, l->text(), [l](const QString& t) { l->setText(t); });
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
      relabelSlot(w, kText, b->text(), [b](const QString& t) { b->setText(t); });
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      relabelSlot(w, kText, g->title(), [g](const QString& t) { g->setTitle(t); });
    else if (auto* e = qobject_cast<QLineEdit*>(w))
      relabelSlot(w, kHint, e->placeholderText(), [e](const QString& t) { e->setPlaceholderText(t); });
    else if (auto* te = qobject_cast<QTextEdit*>(w))
      relabelSlot(w, kHint, te->placeholderText(), [te](const QString& t) { te->setPlaceholderText(t); });
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
      relabelSlot(w, kHint, pe->placeholderText(), [pe](const QString& t) { pe->setPlaceholderText(t); });
    relabelSlot(w, kTip, w->toolTip(), [w](const QString& t) { w->setToolTip(t); });
    if (w->isWindow()) relabelSlot(w, kTitle, w->windowTitle(), [w](const QString& t) { w->setWindowTitle(t); });
    // A screen reader speaks the name a field or a glyph button was given.
    relabelSlot(w, kName, w->accessibleName(), [w](const QString& t) { w->setAccessibleName(t); });
    busy_ = false;
  }

  void setLanguage(const QString& lang) {
    if (lang == currentLanguage()) return;
    currentLanguage() = lang;
    shown_dates::setLanguage(lang);
    for (QWidget* w : QApplication::allWidgets()) {
      relabel(w);
      // Painted captions and item views ask for their texts as they paint.
      if (w->isVisible()) w->update();
    }
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    switch (e->type()) {
      case QEvent::Polish:
      case QEvent::Show:
      case QEvent::Paint:
      case QEvent::ToolTipChange:
      case QEvent::WindowTitleChange:
        if (o->isWidgetType()) relabel(static_cast<QWidget*>(o));
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // Like a widget's text: an entry the code set anew is English from then on.
  void relabelEntries(QMenu* m) {
    for (QAction* a : m->actions()) {
      if (a->isSeparator()) continue;
      const QString now = a->text();
      auto it = entries.find(a);
      const bool untouched = it != entries.end() && it->shown == now;
      if (!untouched && english()) {
        if (it != entries.end()) entries.erase(it);
        continue;
      }
      const QString source = untouched ? it->english : now;
      const QString target = lookUp(source);
      if (target == source) {
        if (it != entries.end()) entries.erase(it);
      } else if (it != entries.end()) {
        *it = Kept{source, target};
      } else {
        connect(a, &QObject::destroyed, this, [this, a] { entries.remove(a); });
        entries.insert(a, Kept{source, target});
      }
      if (target != now) a->setText(target);
    }
  }

  template <typename Set>
  void relabelSlot(QWidget* w, Slot slot, const QString& now, Set set) {
    auto it = texts.find(w);
    std::optional<Kept>* kept = it == texts.end() ? nullptr : &it->kept[slot];
    const bool untouched = kept && *kept && (*kept)->shown == now;
    if (!untouched && kept) {
      // The code set a new text: it is the English one from now on.
      kept->reset();
      if (slot == kText) {
        it->pattern.clear();
        it->args.clear();
      }
    }
    if (!untouched && english()) return;
    const QString source = untouched ? (*kept)->english : now;
    const bool patterned = slot == kText && it != texts.end() && !it->pattern.isEmpty();
    const QString target = patterned ? filledInLanguage(it->pattern, it->args) : lookUp(source);
    if (target != source || patterned)
      entry(w).kept[slot] = Kept{source, target};
    else if (kept)
      kept->reset();
    if (target != now) set(target);
  }

  bool busy_ = false;
};

}  // namespace

namespace shown_texts {

void follow(ProviderContainer& ref, QObject* owner) {
  Hook& hook = Hook::instance();
  hook.leader = owner;
  watch(ref, languageProvider, owner, [&ref, owner] {
    if (Hook::instance().leader == owner) Hook::instance().setLanguage(ref.read(languageProvider).state());
  });
  hook.setLanguage(ref.read(languageProvider).state());
  QObject::connect(owner, &QObject::destroyed, &hook, [owner] {
    Hook& h = Hook::instance();
    if (h.leader != owner) return;
    h.leader = nullptr;
    h.setLanguage(LanguageNotifier::kDefault);
  });
}

QString language() { return currentLanguage(); }

QLocale locale() { return shown_dates::locale(); }

bool timesIn24Hours(bool shopChoosesIt) { return shown_dates::timesIn24Hours(shopChoosesIt); }

void relabel(QWidget* widget) { Hook::instance().relabel(widget); }

}  // namespace shown_texts

QString shownText(const QString& english) { return lookUp(english); }

QString shownText(const QString& pattern, const QStringList& args) { return filledInLanguage(pattern, args); }

void setShownText(QWidget* widget, const QString& pattern, const QStringList& args) {
  Hook& hook = Hook::instance();
  WidgetTexts& t = hook.entry(widget);
  t.pattern = pattern;
  t.args = args;
  const QString english = filledText(pattern, args);
  const QString shown = filledInLanguage(pattern, args);
  t.kept[kText] = Kept{english, shown};
  if (auto* l = qobject_cast<QLabel*>(widget)) l->setText(shown);
  else if (auto* b = qobject_cast<QAbstractButton*>(widget)) b->setText(shown);
}

void showAsIs(QWidget* widget) {
  Hook& hook = Hook::instance();
  WidgetTexts& t = hook.entry(widget);
  t.asIs = true;
  // A text the hook changed before goes back to what the code set.
  const std::optional<Kept> kept = std::exchange(t.kept[kText], std::nullopt);
  if (!kept) return;
  if (auto* l = qobject_cast<QLabel*>(widget); l && l->text() == kept->shown) l->setText(kept->english);
  else if (auto* b = qobject_cast<QAbstractButton*>(widget); b && b->text() == kept->shown) b->setText(kept->english);
}

}  // namespace tallimor
