#include "core/widgets/snack_bar.h"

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
  for (auto* s : anchor->window()->findChildren<SnackBar*>(Qt::FindDirectChildrenOnly)) {
    if (!s->property("closing").toBool()) return s;
  }
  return nullptr;
}

void SnackBar::hideCurrent(QWidget* anchor) {
  while (SnackBar* s = current(anchor)) {
    s->setProperty("closing", true);
    s->hide();
    s->deleteLater();
  }
}

SnackBar* SnackBar::show(QWidget* anchor, const QString& text, Kind kind, int durationMs, int width) {
  if (!anchor) return nullptr;
  hideCurrent(anchor);
  auto* bar = new SnackBar(anchor->window(), text, kind);
  bar->width_ = width;
  bar->place();
  bar->QFrame::show();
  bar->raise();
  QPointer<SnackBar> guard(bar);
  QTimer::singleShot(durationMs, bar, [guard] {
    if (!guard) return;
    guard->setProperty("closing", true);
    guard->hide();
    guard->deleteLater();
  });
  return bar;
}

void SnackBar::showNext(QWidget* anchor, const QString& text, Kind kind, int durationMs) {
  SnackBar* now = current(anchor);
  if (!now) {
    show(anchor, text, kind, durationMs);
    return;
  }
  QPointer<QWidget> window(anchor->window());
  connect(now, &QObject::destroyed, window, [window, text, kind, durationMs] {
    if (window) show(window, text, kind, durationMs);
  });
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
