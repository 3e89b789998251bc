// One rule names a bill's customer on every screen and paper: by phone, with
// or without a country prefix, never by a tail of a number; placeholders name
// nobody.
#include "features/customers/logic/customer_names.h"

#include <gtest/gtest.h>

namespace tallimor {
namespace {

TEST(CustomerNames, PhonesMatchOnlyTheSameNumber) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"9876500123", "9876500123", true},
      {"+91 98765-00123", "9876500123", true},
      {"919876500123", "9876500123", true},
      {"09876500123", "9876500123", true},
      {"123", "9876500123", false},
      {"0123", "9876500123", false},
      {"876500123", "9876500123", false},  // nine digits: a tail, not a number
      {"919876500123", "929876500123", false},
      {"", "", false},
      {"-", "-", false},
      {"0123", "0123", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(phonesMatch(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same) << c.a << " ~ " << c.b;
    EXPECT_EQ(phonesMatch(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), c.same) << c.b << " ~ " << c.a;
  }
}

TEST(CustomerNames, ABillIsNamedByItsNumberElseItsOwnNameElseItsPhone) {
  QList<Customer> list;
  for (const auto& [name, number] : {std::pair{"Walk-in Customer", "9000000000"}, std::pair{"Ends", "0123"},
                                     std::pair{"Meera", "+91 98765 00123"}, std::pair{"Later Meera", "9876500123"}}) {
    Customer c;
    c.fullName = QString::fromUtf8(name);
    c.mobileNumber = QString::fromUtf8(number);
    list << c;
  }
  const CustomerPhoneIndex index(list);
  struct Case {
    const char* phone;
    const char* billName;
    const char* named;
  };
  const Case cases[] = {
      {"9876500123", "Asha", "Meera"},
      {"919876500123", "", "Meera"},
      {"123", "", "Customer (123)"},
      {"0123", "", "Ends"},
      {"123", "Ravi", "Ravi"},
      {"555", "Walk-in Customer", "Customer (555)"},
      {"", "Dine-in", ""},
      {"", "walk-in", ""},
      {"9000000000", "Asha", "Asha"},  // a stored placeholder names nobody either
  };
  for (const Case& c : cases)
    EXPECT_EQ(customerNameFor(index, QString::fromLatin1(c.phone), QString::fromLatin1(c.billName)),
              QString::fromLatin1(c.named))
        << c.phone << " / " << c.billName;
}

}  // namespace
}  // namespace tallimor
