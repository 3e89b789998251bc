#pragma once

#include <QFrame>

class QLabel;
class QToolButton;

namespace tallimor {

class Navigator;
class ProviderContainer;

// The party-hall banner over the cart: the booking linked to the bill, or
// else the hall text of a billed order taken back for editing, each with
// Edit and Cancel. It takes no room while there is neither, or while the
// layout has party halls switched off.
class PartyHallBanner : public QFrame {
  Q_OBJECT
 public:
  PartyHallBanner(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);

  enum class Mode { None, Linked, Edited };
  Mode mode() const { return mode_; }
  QStringList texts() const;
  QToolButton* editButton() const { return edit_; }
  QToolButton* cancelButton() const { return cancel_; }

  // Opens the booking form for the hall and booking a billed hall text names.
  void handleEditPartyHall(const QString& text);

 private:
  void refresh();
  void editLinked();
  void cancel();

  ProviderContainer& ref_;
  Navigator& nav_;
  Mode mode_ = Mode::None;
  QLabel* title_;
  QLabel* detail_;
  QLabel* advance_;
  QToolButton* edit_;
  QToolButton* cancel_;
};

}  // namespace tallimor
