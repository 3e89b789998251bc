#pragma once

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace tallimor {

// Makes `owner` one page that scrolls as a whole (no frame, the page as wide
// as the view) and gives the page's column to fill. The page carries
// `objectName`, so the owner's style sheet can reach it.
inline QVBoxLayout* addScrollPage(QWidget* owner, const QString& objectName, const QString& styleSheet) {
  auto* outer = new QVBoxLayout(owner);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(owner);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget(scroll);
  page->setObjectName(objectName);
  page->setStyleSheet(styleSheet);
  scroll->setWidget(page);
  outer->addWidget(scroll);
  return new QVBoxLayout(page);
}

}  // namespace tallimor
