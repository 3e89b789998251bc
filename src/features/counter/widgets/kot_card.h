#pragma once

#include "core/widgets/card.h"
#include "features/receipts/logic/kot_card_model.h"

#include <QList>

class QVBoxLayout;

namespace tallimor {

// The kitchen ticket under the on-screen receipt, in a monospaced hand so it
// reads as the kitchen's printout will.
class KotCard : public Card {
  Q_OBJECT
 public:
  explicit KotCard(QWidget* parent = nullptr);

  // Redraws only when the rows differ from those shown.
  void setRows(const QList<KotRow>& rows);
  const QList<KotRow>& rows() const { return rows_; }

 private:
  void addRow(const KotRow& row);

  QList<KotRow> rows_;
  QVBoxLayout* column_ = nullptr;
};

}  // namespace tallimor
