#include "features/support_chat/widgets/pulsing_chat_icon.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tallimor {
namespace {

const QColor kAlert(0xE5, 0x39, 0x35);
constexpr int kBadge = 16;

}  // namespace

PulsingChatIcon::PulsingChatIcon(const QString& symbol, const QColor& color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color), pulse_(new QVariantAnimation(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
  // Out to 1.2 in 600 ms and back in 600 ms, for as long as something is unread.
  pulse_->setDuration(1200);
  pulse_->setKeyValueAt(0.0, 1.0);
  pulse_->setKeyValueAt(0.5, 1.2);
  pulse_->setKeyValueAt(1.0, 1.0);
  pulse_->setEasingCurve(QEasingCurve::InOutSine);
  pulse_->setLoopCount(-1);
  connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    scale_ = unread_ ? v.toDouble() : 1.0;
    update();
  });
}

void PulsingChatIcon::setUnread(bool unread, int count) {
  count_ = count;
  if (unread != unread_) {
    unread_ = unread;
    if (unread_) {
      pulse_->start();
    } else {
      pulse_->stop();
      scale_ = 1.0;
    }
  }
  setToolTip(unread_ ? QStringLiteral("%1 unread").arg(count_) : QString());
  update();
}

bool PulsingChatIcon::isPulsing() const { return pulse_->state() == QAbstractAnimation::Running; }

QString PulsingChatIcon::badgeText() const {
  if (!unread_) return {};
  return count_ < 10 ? QString::number(count_) : QStringLiteral("9+");
}

QColor PulsingChatIcon::symbolColor() const { return unread_ ? kAlert : color_; }

void PulsingChatIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = font();
  f.setPixelSize(qRound(18 * (unread_ ? scale_ : 1.0)));
  p.setFont(f);
  p.setPen(symbolColor());
  p.drawText(rect(), Qt::AlignCenter, symbol_);
  if (!unread_) return;
  const QString text = badgeText();
  QFont small = font();
  small.setPixelSize(9);
  small.setBold(true);
  const int w = qMax(kBadge, QFontMetrics(small).horizontalAdvance(text) + 6);
  const QRectF badge(width() - w, 0, w, kBadge);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(kAlert);
  p.drawRoundedRect(badge.adjusted(0.75, 0.75, -0.75, -0.75), kBadge / 2.0, kBadge / 2.0);
  p.setFont(small);
  p.setPen(Qt::white);
  p.drawText(badge, Qt::AlignCenter, text);
}

}  // namespace tallimor
