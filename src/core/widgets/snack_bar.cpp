#include "core/widgets/snack_bar.h"

#include "core/widgets/in_window_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace tallimor {
namespace {

const char* kindName(SnackBar::Kind k) {
  switch (k) {
    case SnackBar::Kind::Success: return "success";
    case SnackBar::Kind::Error: return "error";
    case SnackBar::Kind::Warning: return "warning";
    case SnackBar::Kind::Info: break;
  }
  return "info";
}

QString glyph(SnackBar::Kind k) {
  switch (k) {
    case SnackBar::Kind::Success: return QStringLiteral("\u2714");
    case SnackBar::Kind::Error: return QStringLiteral("\u26A0");
    case SnackBar::Kind::Warning: return QStringLiteral("\u26A0");
    case SnackBar::Kind::Info: break;
  }
  return {};
}

// What a message is shown over: the window of `anchor`, or the dialog drawn
// inside it that `anchor` belongs to. Such a dialog keeps its messages as a
// dialog window did: they show on it and go with it, and a message of the
// screen beneath does not replace them.
QWidget* surfaceOf(QWidget* anchor) {
  for (QWidget* w = anchor; w && !w->isWindow(); w = w->parentWidget()) {
    if (auto* d = qobject_cast<InWindowDialog*>(w); d && d->isInWindow()) return d;
  }
  return anchor->window();
}

// Takes a snack bar off the window; a message queued behind it follows.
void dismiss(SnackBar* bar) {
  bar->setProperty("closing", true);
  bar->hide();
  bar->deleteLater();
  const QVariant next = bar->property("nextText");
  if (!next.isValid()) return;
  QPointer<QWidget> window(bar->parentWidget());
  const auto kind = static_cast<SnackBar::Kind>(bar->property("nextKind").toInt());
  const int ms = bar->property("nextMs").toInt();
  // On the window's next turn, and not at all once the window is gone.
  QTimer::singleShot(0, window, [window, text = next.toString(), kind, ms] {
    if (window) SnackBar::show(window, text, kind, ms);
  });
}

}  // namespace

SnackBar::SnackBar(QWidget* window, const QString& text, Kind kind) : QFrame(window), kind_(kind) {
  setObjectName(QStringLiteral("SnackBar"));
  setProperty("kind", QString::fromLatin1(kindName(kind)));
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 10, 16, 10);
  const QString g = glyph(kind);
  if (!g.isEmpty()) {
    auto* icon = new QLabel(g, this);
    icon->setObjectName(QStringLiteral("SnackBarIcon"));
    row->addWidget(icon);
  }
  // Messages quote what people and scanners typed: never markup.
  text_ = new QLabel(text, this);
  text_->setTextFormat(Qt::PlainText);
  text_->setObjectName(QStringLiteral("SnackBarText"));
  text_->setWordWrap(true);
  row->addWidget(text_, 1);
  window->installEventFilter(this);
}

QString SnackBar::text() const { return text_->text(); }

SnackBar* SnackBar::current(QWidget* anchor) {
  if (!anchor) return nullptr;
  for (auto* s : surfaceOf(anchor)->findChildren<SnackBar*>(Qt::FindDirectChildrenOnly)) {
    if (!s->property("closing").toBool()) return s;
  }
  return nullptr;
}

void SnackBar::hideCurrent(QWidget* anchor) {
  while (SnackBar* s = current(anchor)) dismiss(s);
}

SnackBar* SnackBar::show(QWidget* anchor, const QString& text, Kind kind, int durationMs, int width) {
  if (!anchor) return nullptr;
  // A newer message supersedes one queued behind the message on show.
  if (SnackBar* now = current(anchor)) now->setProperty("nextText", QVariant());
  hideCurrent(anchor);
  auto* bar = new SnackBar(surfaceOf(anchor), text, kind);
  bar->width_ = width;
  bar->place();
  bar->QFrame::show();
  bar->raise();
  QPointer<SnackBar> guard(bar);
  QTimer::singleShot(durationMs, bar, [guard] {
    if (guard) dismiss(guard);
  });
  return bar;
}

void SnackBar::showNext(QWidget* anchor, const QString& text, Kind kind, int durationMs) {
  SnackBar* now = current(anchor);
  if (!now) {
    show(anchor, text, kind, durationMs);
    return;
  }
  now->setProperty("nextText", text);
  now->setProperty("nextKind", static_cast<int>(kind));
  now->setProperty("nextMs", durationMs);
}

void SnackBar::place() {
  QWidget* w = parentWidget();
  const int width = width_ > 0 ? width_ : qMin(560, w->width() - 32);
  setFixedWidth(width_ > 0 ? width : qMax(200, width));
  adjustSize();
  move((w->width() - this->width()) / 2, w->height() - height() - 24);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QFrame::eventFilter(watched, event);
}

std::function<void(const QString&)> refusalSnack(QWidget* w) {
  QPointer<QWidget> guard(w);
  return [guard](const QString& message) {
    if (guard) SnackBar::show(guard, message, SnackBar::Kind::Error, 4000);
  };
}

}  // namespace tallimor
