#include "core/widgets/navigator.h"

#include "core/utils/logging.h"

#include <QCoro/QCoroSignal>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

namespace tallimor {
namespace {

// Carries one screen's result to the coroutine waiting for it.
class ResultWaiter : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void done(const QVariant& result);
};

ErrorViewBuilder& errorBuilder() {
  static ErrorViewBuilder b;
  return b;
}

}  // namespace

void setErrorViewBuilder(ErrorViewBuilder builder) { errorBuilder() = std::move(builder); }

QWidget* buildScreen(Navigator& nav, const ScreenBuilder& builder) {
  QString error;
  try {
    return builder(nav);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("unknown error");
  }
  if (errorBuilder()) return errorBuilder()(nav, error);
  return new QLabel(error);
}

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {}

Navigator::~Navigator() {
  const auto pending = waiters_;
  waiters_.clear();
  for (const auto& w : pending) {
    if (auto* waiter = qobject_cast<ResultWaiter*>(w.data())) emit waiter->done(QVariant());
  }
}

// Takes a screen off the stack and hands its result to whoever waits for it.
void Navigator::discard(QWidget* w, const QVariant& result) {
  removeWidget(w);
  w->deleteLater();
  const QPointer<QObject> waiter = waiters_.take(w);
  if (auto* rw = qobject_cast<ResultWaiter*>(waiter.data())) emit rw->done(result);
}

void Navigator::setRoot(const ScreenBuilder& builder) {
  while (count() > 0) discard(widget(count() - 1), QVariant());
  QWidget* screen = buildScreen(*this, builder);
  addWidget(screen);
  setCurrentWidget(screen);
}

void Navigator::push(const ScreenBuilder& builder) {
  QWidget* screen = buildScreen(*this, builder);
  addWidget(screen);
  setCurrentWidget(screen);
}

void Navigator::replace(const ScreenBuilder& builder) {
  QWidget* old = currentWidget();
  QWidget* screen = buildScreen(*this, builder);
  addWidget(screen);
  setCurrentWidget(screen);
  if (old) discard(old, QVariant());
}

QCoro::Task<QVariant> Navigator::pushForResult(ScreenBuilder builder) {
  QWidget* screen = buildScreen(*this, builder);
  // Not a child: it must outlive the navigator long enough to deliver.
  auto* waiter = new ResultWaiter;
  waiters_.insert(screen, waiter);
  addWidget(screen);
  setCurrentWidget(screen);
  const QVariant result = co_await qCoro(waiter, &ResultWaiter::done);
  // Its wake-up is queued on the waiter itself: deleted any earlier (a drain of
  // deferred deletes runs before queued calls), the wake-up would go with it
  // and this frame would wait for ever.
  waiter->deleteLater();
  co_return result;
}

void Navigator::pop(const QVariant& result) {
  if (!canPop()) return;
  discard(currentWidget(), result);
  setCurrentIndex(count() - 1);
}

void Navigator::popToRoot() {
  while (canPop()) discard(widget(count() - 1), QVariant());
  setCurrentIndex(count() - 1);
}

void fadeIn(QWidget* screen, int ms) {
  if (!screen) return;
  auto* effect = new QGraphicsOpacityEffect(screen);
  effect->setOpacity(0);
  screen->setGraphicsEffect(effect);
  auto* animation = new QPropertyAnimation(effect, "opacity", screen);
  animation->setDuration(ms);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  // A finished fade leaves no effect behind: it would cost every later paint.
  QObject::connect(animation, &QPropertyAnimation::finished, screen, [screen] { screen->setGraphicsEffect(nullptr); });
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace tallimor

#include "navigator.moc"
