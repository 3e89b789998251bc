#pragma once

#include "features/counter/models/cart_item.h"

#include <QImage>
#include <QList>
#include <QString>

namespace tallimor {

// One row of the kitchen ticket as the card draws it.
struct KotRow {
  enum class Kind {
    Text,    // `left`, bold when `bold`
    Rule,    // `left` is the rule's full length of one character, cut to the card's width
    Amount,  // `left` and, on the right, `right`
    Image,   // a reference picture, centred
    Thanks,  // centred, a little smaller
  };
  Kind kind = Kind::Text;
  QString left;
  QString right;
  bool bold = false;
  QImage image;

  bool operator==(const KotRow&) const = default;
};

struct KotCardInput {
  QString dateLine;
  QString orderNumber;
  QList<CartItem> items;  // the bill's own order: the kitchen works down the bill as taken
  QString pickupLine;
  double total = 0;  // as the screen was opened: an instant discount is no news for the kitchen
  QString referenceDisplay;
  bool showDecimal = false;
};

inline constexpr int kKotImageHeight = 220;

// The ticket's rows, top to bottom. A reference picture that does not decode
// gives no row at all.
QList<KotRow> kotCardRows(const KotCardInput& in);

// The item's name as the kitchen reads it: cleaned, without an offer mark such as "(10% OFF)".
QString kotItemName(const QString& name);

}  // namespace tallimor
