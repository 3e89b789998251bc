#pragma once

#include "features/customers/models/customer.h"
#include "features/pos/models/cart_item.h"
#include "features/products/models/category.h"

#include <QList>
#include <QString>
#include <optional>

namespace tallimor {

// Up to five customers whose name or number holds what is typed, in list order.
QList<Customer> nameSuggestions(const QList<Customer>& customers, const QString& typedName);
QList<Customer> phoneSuggestions(const QList<Customer>& customers, const QString& typedPhone);

// The customer a full 10-digit phone names, for filling an empty name field.
std::optional<Customer> customerForPhone(const QList<Customer>& customers, const QString& typedPhone,
                                         const QString& typedName);

struct CustomerStatusLine {
  enum class Tone { Existing, Clash, New };
  QString text;
  Tone tone = Tone::New;
  bool operator==(const CustomerStatusLine&) const = default;
};
// What the bill will do with the typed customer; none when there is nothing to say.
std::optional<CustomerStatusLine> customerStatusLine(const QList<Customer>& customers, const QString& phone,
                                                     const QString& name);

// The advance the cart's categories ask for. A line's category text finds its
// category in the singular or the plural ("Cake" finds "Cakes"). Unrounded.
double requiredAdvance(const QList<CartItem>& lines, const QList<Category>& categories);

// A hall booking's advance: 5000 → "5000", 2500.5 → "2500.50".
QString bookingAdvanceText(double advance);
// The shortest text that still shows a fraction: 500 → "500.0", 12.25 → "12.25".
// A reopened bill's advance and the advance tag are written so.
QString shortestDecimalText(double value);

}  // namespace tallimor
