#pragma once

#include <QWidget>

class QLabel;

namespace tallimor {

class Navigator;

// Stands where a page of the program is not built yet, naming it, so the
// pages around it work and the gap is plain to see.
class PlaceholderPage : public QWidget {
  Q_OBJECT
 public:
  explicit PlaceholderPage(const QString& title, QWidget* parent = nullptr);
  // The same as a whole screen, with a bar whose back button closes it.
  static QWidget* screen(Navigator& nav, const QString& title);
  void setTitle(const QString& title);
  QString title() const;

 private:
  QLabel* title_;
};

}  // namespace tallimor
