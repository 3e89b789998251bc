/*
 * Builds a Customer from a UTF-8 name and number, leaving the other fields at their defaults.
 */
#pragma once

#include "features/customers/models/customer.h"

namespace tallimor::test {

inline Customer customer(const char* name, const char* phone) {
  Customer c;
  c.fullName = QString::fromUtf8(name);
  c.mobileNumber = QString::fromUtf8(phone);
  return c;
}

}  // namespace tallimor::test
