#pragma once

#include <QWidget>

namespace tallimor {

class Navigator;

// A plain reader for one legal text.
class LegalDocumentScreen : public QWidget {
  Q_OBJECT
 public:
  LegalDocumentScreen(const QString& title, const QString& content, Navigator& nav, QWidget* parent = nullptr);

  // The text of a bundled document in the shown language ("terms.fr.txt"
  // beside "terms.txt"), or as bundled when that language has none; empty
  // when it cannot be read.
  static QString load(const QString& resource);
};

}  // namespace tallimor
