#pragma once

#include <QPushButton>

namespace tallimor {

// The shared button: primary (brand red), secondary (grey) or flat text.
// While busy it is disabled and says so, so a second press cannot start the
// same work twice.
class AppButton : public QPushButton {
  Q_OBJECT
 public:
  enum class Variant { Primary, Secondary, Text };

  explicit AppButton(const QString& text, Variant variant = Variant::Primary, QWidget* parent = nullptr);

  void setBusy(bool busy);
  bool isBusy() const { return busy_; }

 private:
  QString label_;
  bool busy_ = false;
};

}  // namespace tallimor
