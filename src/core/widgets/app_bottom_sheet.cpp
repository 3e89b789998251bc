#include "core/widgets/app_bottom_sheet.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tallimor {
namespace {

// Carries the answer to the awaiting coroutine. QCoro resumes through a
// queued call on the object it listens to; the sheet deletes itself as it
// answers, which would drop that call, so the coroutine listens here.
class AnswerRelay : public QObject {
  Q_OBJECT
 signals:
  void done(const QVariant& value);
};

}  // namespace

AppBottomSheet::AppBottomSheet(QWidget* parent, const QString& title)
    : InWindowDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("AppBottomSheetWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);
  setWindowTitle(title);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("AppBottomSheet"));
  panel->setAttribute(Qt::WA_StyledBackground);
  outer->addWidget(panel);
  column_ = new QVBoxLayout(panel);
  column_->setContentsMargins(20, 10, 20, 20);
  column_->setSpacing(12);
  auto* handle = new QFrame(panel);
  handle->setObjectName(QStringLiteral("AppBottomSheetHandle"));
  handle->setFixedSize(40, 4);
  column_->addWidget(handle, 0, Qt::AlignHCenter);
  title_ = new QLabel(title, panel);
  title_->setObjectName(QStringLiteral("AppBottomSheetTitle"));
  title_->setTextFormat(Qt::PlainText);
  title_->setVisible(!title.isEmpty());
  column_->addWidget(title_);
  if (parent) parent->window()->installEventFilter(this);
}

AppBottomSheet::~AppBottomSheet() {
  // Whoever awaits the sheet must hear from it even when it is torn down
  // with its window.
  answer(QVariant());
}

QString AppBottomSheet::title() const { return title_->text(); }

void AppBottomSheet::setBody(QWidget* body) {
  if (body_) body_->deleteLater();
  body_ = body;
  column_->addWidget(body, 1);
}

void AppBottomSheet::present() {
  place();
  open();
  raise();
  activateWindow();
}

void AppBottomSheet::finish(const QVariant& value) {
  value_ = value;
  done(value.isValid() ? QDialog::Accepted : QDialog::Rejected);
}

void AppBottomSheet::done(int code) {
  // Escape and close() arrive here without a value: they dismiss.
  if (code == QDialog::Rejected && !answered_) value_ = QVariant();
  const QVariant v = value_;
  QDialog::done(code);
  answer(v);
}

void AppBottomSheet::answer(const QVariant& value) {
  if (answered_) return;
  answered_ = true;
  value_ = value;
  emit answered(value);
}

QCoro::Task<QVariant> AppBottomSheet::result() {
  if (answered_) co_return value_;
  auto* relay = new AnswerRelay;
  connect(this, &AppBottomSheet::answered, relay, &AnswerRelay::done);
  const QVariant v = co_await qCoro(relay, &AnswerRelay::done);
  relay->deleteLater();
  co_return v;
}

AppBottomSheet* AppBottomSheet::current(QWidget* anchor) {
  if (!anchor) return nullptr;
  const auto sheets = anchor->window()->findChildren<AppBottomSheet*>();
  for (auto* s : sheets) {
    if (s->isVisible() && !s->answered_) return s;
  }
  return nullptr;
}

QRect AppBottomSheet::placement(const QRect& area) const {
  const int width = qMin(area.width(), 760);
  const int height = qMin(qMax(sizeHint().height(), 120), area.height() * 9 / 10);
  return {area.x() + (area.width() - width) / 2, area.bottom() + 1 - height, width, height};
}

// Rounded on top as the panel, square where it meets the window's bottom edge.
QPainterPath AppBottomSheet::cardShape() const {
  QPainterPath round;
  round.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 20, 20);
  QPainterPath box;
  box.addRect(QRectF(rect()));
  return round.intersected(box);
}

void AppBottomSheet::place() {
  // Inside a window the layer places the sheet.
  if (isInWindow()) return;
  QWidget* p = parentWidget();
  if (!p) {
    adjustSize();
    return;
  }
  const QWidget* w = p->window();
  setGeometry(placement(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())));
}

bool AppBottomSheet::eventFilter(QObject* watched, QEvent* event) {
  if (isVisible() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) place();
  return InWindowDialog::eventFilter(watched, event);
}

}  // namespace tallimor

#include "app_bottom_sheet.moc"
