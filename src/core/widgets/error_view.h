#pragma once

#include <QWidget>

namespace tallimor {

class Navigator;

// Shown in place of a screen that threw while being built: a white card on a
// light grey page with "Unable to display view" and a red "Go Back".
class ErrorView : public QWidget {
  Q_OBJECT
 public:
  ErrorView(Navigator& nav, const QString& error, const QString& trace = {}, QWidget* parent = nullptr);

  // Writes the framed report to the log, then builds the view.
  static QWidget* create(Navigator& nav, const QString& error);
};

}  // namespace tallimor
