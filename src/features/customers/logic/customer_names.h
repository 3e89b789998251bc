#pragma once

#include "features/customers/models/customer.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

namespace tallimor {

struct OrderModel;

// The digits of a phone text, in order ("+91 98765-00123" is "919876500123").
QString phoneDigitsOf(QStringView phone);

// Two phone texts are one number when their digits are equal, or when one is
// the other with a country prefix in front. A shorter tail (an extension, a
// typo, the last four digits) never ties two people together.
bool phonesMatch(QStringView a, QStringView b);

// Names a till writes when it knows nobody ("Walk-in Customer", "Dine-in"):
// they name no customer on any screen or paper.
bool isPlaceholderName(QStringView name);

// The customers by number, built once for a list: the first listed customer
// whose number matches a phone by `phonesMatch`.
class CustomerPhoneIndex {
 public:
  explicit CustomerPhoneIndex(const QList<Customer>& customers);
  // The index in the list, or -1.
  qsizetype find(QStringView phone) const;
  // That customer's name, or empty.
  QString nameOf(QStringView phone) const;

 private:
  QList<Customer> customers_;  // shared, not copied
  QHash<QString, qsizetype> exact_;
  // Every number longer than a local one, under each tail of it that is one.
  QHash<QString, qsizetype> tails_;
};

// What a bill's customer is called: the customer its phone matches, else the
// bill's own name unless a placeholder, else "Customer (<phone>)"; empty when
// the bill has neither phone nor name.
QString customerNameFor(const CustomerPhoneIndex& customers, QStringView phone, QStringView billName);

// Who a bill is for on a list of bills: as `customerNameFor` says, with the
// bill's own name as `billCustomerName` reads it; else as the bill shows itself.
QString billCustomerLabel(const CustomerPhoneIndex& customers, const OrderModel& bill);

}  // namespace tallimor
