#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <stdexcept>

namespace tallimor {

struct Staff;

struct PayslipLine {
  QString name;
  double amount = 0;
  bool operator==(const PayslipLine&) const = default;
};

struct PayslipResult {
  double grossPay = 0;
  double netPay = 0;
  double employerCost = 0;
  double totalDeductions = 0;
  QList<PayslipLine> earnings;
  QList<PayslipLine> deductions;
  QList<PayslipLine> employerContributions;
};

// A rule set that is not of the expected shape.
class PayrollRuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns a salary structure, a month's attendance amounts and adjustments and a
// country's rule set into a pay slip. Pure: no storage, no rounding.
class PayrollEngine {
 public:
  // Used when the staff member's country has no rule set of its own.
  static QJsonObject sampleRules();

  // The five amounts are worked out by the caller from the month's attendance
  // and adjustments. Throws PayrollRuleError on a malformed rule set.
  static PayslipResult generatePayslip(const QJsonObject& rules, const Staff& staff, double leaveDeduction,
                                       double manualAdditions, double manualDeductions, double overtimePay,
                                       double undertimeDeduction);
};

}  // namespace tallimor
