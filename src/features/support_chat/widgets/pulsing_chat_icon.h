#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace tallimor {

// A chat symbol that turns red and pulses, with a count badge, while the
// support desk has answered and the shop has not looked yet.
class PulsingChatIcon : public QWidget {
  Q_OBJECT
 public:
  PulsingChatIcon(const QString& symbol, const QColor& color, QWidget* parent = nullptr);

  void setUnread(bool unread, int count);
  bool unread() const { return unread_; }
  bool isPulsing() const;
  double scale() const { return scale_; }
  // "9+" from 10 on; empty while nothing is unread.
  QString badgeText() const;
  QColor symbolColor() const;

  QSize sizeHint() const override { return {34, 34}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString symbol_;
  QColor color_;
  bool unread_ = false;
  int count_ = 0;
  double scale_ = 1.0;
  QVariantAnimation* pulse_;
};

}  // namespace tallimor
