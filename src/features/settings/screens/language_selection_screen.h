#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

namespace tallimor {

class AppBar;
class AppButton;
class Navigator;
class ProviderContainer;

// The 21 interface languages as a grid; a tap switches the language at once.
// First-run mode continues to where the account stands; settings mode closes.
class LanguageSelectionScreen : public QWidget {
  Q_OBJECT
 public:
  LanguageSelectionScreen(ProviderContainer& ref, Navigator& nav, bool isFirstRun, QWidget* parent = nullptr);

  AppBar* appBar() const { return bar_; }
  AppButton* mainButton() const { return button_; }
  const QList<QPushButton*>& tiles() const { return tiles_; }
  // The selected tile's index, -1 when none.
  int selectedIndex() const;

 private:
  void refresh();
  void onButton();

  ProviderContainer& ref_;
  Navigator& nav_;
  bool isFirstRun_;
  AppBar* bar_;
  AppButton* button_;
  QList<QPushButton*> tiles_;
};

}  // namespace tallimor
