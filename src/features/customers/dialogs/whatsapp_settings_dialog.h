/*
 * Declares a dialog that edits two templates with previews and returns both texts through a
 * callback on saving.
 */
#pragma once

#include "core/widgets/in_window_dialog.h"
#include <functional>

class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace tallimor {

// Edits the greeting and the due reminder templates, with a live preview of each.
class WhatsAppSettingsDialog : public InWindowDialog {
  Q_OBJECT
 public:
  using SaveAction = std::function<void(const QString& greeting, const QString& due)>;
  WhatsAppSettingsDialog(const QString& greeting, const QString& due, SaveAction onSave, QWidget* parent = nullptr);

  QPlainTextEdit* greetingEditor() const { return bday_; }
  QPlainTextEdit* dueEditor() const { return due_; }
  QTabWidget* tabs() const { return tabs_; }
  QString greetingPreview() const;
  QString duePreview() const;

  // Stands in for the customer's name in both previews.
  static inline const QString kSampleName = QStringLiteral("Priya Sharma");

 private:
  void refresh();

  // May be empty; saving then only closes the dialog.
  SaveAction onSave_;
  // The constructor creates these widgets, and their Qt parents own and delete them.
  QTabWidget* tabs_;
  QPlainTextEdit* bday_;
  QPlainTextEdit* due_;
  QLabel* bdayPreview_;
  QLabel* duePreview_;
};

}  // namespace tallimor
