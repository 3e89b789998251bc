#include "core/widgets/navigator.h"

#include "core/utils/logging.h"

#include <QLabel>

namespace tallimor {
namespace {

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

void Navigator::setRoot(const ScreenBuilder& builder) {
  while (count() > 0) {
    QWidget* w = widget(count() - 1);
    removeWidget(w);
    w->deleteLater();
  }
  QWidget* screen = buildScreen(*this, builder);
  addWidget(screen);
  setCurrentWidget(screen);
}

void Navigator::push(const ScreenBuilder& builder) {
  QWidget* screen = buildScreen(*this, builder);
  addWidget(screen);
  setCurrentWidget(screen);
}

void Navigator::pop() {
  if (!canPop()) return;
  QWidget* w = currentWidget();
  removeWidget(w);
  w->deleteLater();
  setCurrentIndex(count() - 1);
}

}  // namespace tallimor
