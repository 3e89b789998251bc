#pragma once

#include <QWidget>

namespace tallimor {

class Navigator;
class ProviderContainer;

// The entrance for a user who is not signed in: sign in, or create a shop.
class AuthSelectionScreen : public QWidget {
  Q_OBJECT
 public:
  AuthSelectionScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);
};

}  // namespace tallimor
