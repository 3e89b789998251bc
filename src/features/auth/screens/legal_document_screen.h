#pragma once

#include <QWidget>

namespace tallimor {

class Navigator;

// A plain reader for one legal text.
class LegalDocumentScreen : public QWidget {
  Q_OBJECT
 public:
  LegalDocumentScreen(const QString& title, const QString& content, Navigator& nav, QWidget* parent = nullptr);

  // The text of a bundled document; empty when it cannot be read.
  static QString load(const QString& resource);
};

}  // namespace tallimor
