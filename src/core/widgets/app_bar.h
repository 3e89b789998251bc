#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tallimor {

class Navigator;

// The bar at the top of a screen: leading widgets, a title (with an optional
// smaller note after it) and actions at the right. `dark` gives the dark form.
class AppBar : public QFrame {
  Q_OBJECT
 public:
  explicit AppBar(QWidget* parent = nullptr);
  static constexpr int kDarkHeight = 55;

  void setDark(bool dark);
  bool isDark() const { return property("dark").toBool(); }
  void setTitle(const QString& title);
  QString title() const;
  // A smaller, lighter text after the title; hidden when empty.
  void setNote(const QString& note);
  QString note() const;
  void addLeading(QWidget* w);
  // The arrow that closes a pushed screen; the caller connects its press.
  QToolButton* addBackButton();
  void addAction(QWidget* w);

  QLabel* titleLabel() const { return title_; }

 private:
  QHBoxLayout* row_;
  QHBoxLayout* leading_;
  QHBoxLayout* actions_;
  QLabel* title_;
  QLabel* note_;
};

}  // namespace tallimor
