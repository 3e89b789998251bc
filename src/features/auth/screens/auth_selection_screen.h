#pragma once

#include <QWidget>

namespace tallimor {

class Navigator;
class ProviderContainer;

// The entrance for a user who is not signed in: sign in, create a shop, or
// try the demo on sample data.
class AuthSelectionScreen : public QWidget {
  Q_OBJECT
 public:
  AuthSelectionScreen(ProviderContainer& ref, Navigator& nav, QWidget* parent = nullptr);
};

}  // namespace tallimor
