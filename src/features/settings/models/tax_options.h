#pragma once

#include <QList>
#include <QString>

namespace tallimor {

// How a named tax is charged: at a rate typed here, or at each item's own
// rate from the catalogue.
enum class TaxMode { Enter, Custom };

struct TaxOption {
  QString name;
  TaxMode mode = TaxMode::Enter;
  QString rate;  // as typed; kept while the mode is Custom

  bool operator==(const TaxOption&) const = default;
};

inline const QString kNoTaxText = QStringLiteral("-");

// The six named taxes with their starting modes and rates, in display order.
QList<TaxOption> initialTaxOptions();
// The starting options with the one the stored text names set from it. Text
// of any other shape keeps the starting options.
QList<TaxOption> taxOptionsFor(const QString& taxText);
// What choosing the option stores: "GST (18%)" or "GST (Customized)".
QString taxOptionText(const TaxOption& option);
// Whether the stored text is this option's, exactly (after trimming).
bool isTaxOptionActive(const TaxOption& option, const QString& taxText);
bool isNoTaxActive(const QString& taxText);

}  // namespace tallimor
