#pragma once

#include <QWidget>

namespace tallimor {

// Holds a screen's content and a side drawer that slides over it from the
// left, with a dimmed scrim behind it; a press on the scrim or Escape closes
// it.
class DrawerHost : public QWidget {
  Q_OBJECT
 public:
  explicit DrawerHost(QWidget* parent = nullptr);

  void setContent(QWidget* content);
  void setDrawer(QWidget* drawer, int width = 304);
  QWidget* drawer() const { return drawer_; }
  bool isDrawerOpen() const;

 public slots:
  void openDrawer();
  void closeDrawer();

 signals:
  void drawerOpenChanged(bool open);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutChildren();

  QWidget* content_ = nullptr;
  QWidget* drawer_ = nullptr;
  QWidget* scrim_;
  int drawerWidth_ = 304;
};

}  // namespace tallimor
