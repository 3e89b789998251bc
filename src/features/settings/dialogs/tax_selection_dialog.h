#pragma once

#include "core/widgets/app_dialog.h"
#include "features/settings/models/tax_options.h"

#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tallimor {

// Chooses the business settings' tax text: one of six named taxes at a typed
// rate or at each item's own rate, or no tax. A choice emits `chosen` and
// closes the dialog; Cancel or Escape closes it without one.
class TaxSelectionDialog : public AppDialog {
  Q_OBJECT
 public:
  TaxSelectionDialog(QWidget* parent, const QString& currentTaxText);

  struct Block {
    QString name;
    QComboBox* mode = nullptr;
    QLabel* enterLabel = nullptr;
    QLineEdit* rate = nullptr;
    QLabel* customNote = nullptr;
    QPushButton* button = nullptr;
  };
  const Block* block(const QString& name) const;
  QPushButton* disableButton() const { return disable_; }
  const QList<TaxOption>& options() const { return options_; }

 signals:
  void chosen(const QString& taxText);

 private:
  QWidget* buildBlock(int index, QWidget* parent);
  void refresh();
  void choose(const QString& text);

  QString current_;
  QList<TaxOption> options_;
  QList<Block> blocks_;
  QPushButton* disable_ = nullptr;
};

}  // namespace tallimor
