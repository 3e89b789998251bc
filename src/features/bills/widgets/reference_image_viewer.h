#pragma once

#include "core/widgets/in_window_dialog.h"
#include <QImage>

class QGraphicsView;

namespace tallimor {

// A line's reference picture in a pan-and-zoom view.
class ReferenceImageViewer : public InWindowDialog {
  Q_OBJECT
 public:
  ReferenceImageViewer(const QImage& image, QWidget* parent = nullptr);
  QGraphicsView* view() const { return view_; }
  // Scales the current view (0.8 out, 1.2 in).
  void zoom(double factor);

 private:
  QGraphicsView* view_ = nullptr;
};

void showReferenceImage(QWidget* parent, const QImage& image);

}  // namespace tallimor
