#pragma once

#include <QLabel>

namespace tallimor {

// The grey, centred line a list shows when it has nothing to show.
class EmptyState : public QLabel {
  Q_OBJECT
 public:
  explicit EmptyState(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {
    setObjectName(QStringLiteral("EmptyState"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
  }
};

}  // namespace tallimor
