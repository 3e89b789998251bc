#pragma once

#include <QLabel>

namespace tallimor {

// A label that shows its text as written: names typed by people may hold "<"
// or "&", which rich text would swallow.
inline QLabel* plainLabel(const QString& text, const QString& style = {}) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  if (!style.isEmpty()) l->setStyleSheet(style);
  return l;
}

// The same, breaking long texts over several lines.
inline QLabel* wrappedLabel(const QString& text, const QString& style = {}) {
  QLabel* l = plainLabel(text, style);
  l->setWordWrap(true);
  return l;
}

}  // namespace tallimor
