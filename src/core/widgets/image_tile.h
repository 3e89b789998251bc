#pragma once

#include <QFrame>

class QLabel;
class QStackedLayout;

namespace tallimor {

// A square tile with a rounded frame that shows one picture (or a prompt)
// and, when asked, a small round badge with a cross in its top-right corner.
// A press anywhere on it is one tap.
class ImageTile : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kSide = 120;
  explicit ImageTile(QWidget* parent = nullptr);

  // Takes ownership of `content`, which replaces the one shown.
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  void setBadgeVisible(bool visible);
  bool isBadgeVisible() const;

 signals:
  void tapped();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* content_ = nullptr;
  QLabel* badge_;
};

}  // namespace tallimor
