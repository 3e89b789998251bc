// The pay slip from salary components, the month's attendance money,
// adjustments and a country's rules.
#include "features/staff/payroll/payroll_engine.h"

#include "features/staff/models/staff.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

// Checks the pay slip calculation by feeding it rule sets, a staff record and the month's amounts,
// then comparing whole slips. Small helpers parse JSON rules, build the staff record and flatten
// slip lines into one string, so names, amounts and order are checked together. One test covers a
// fully loaded month, a table covers how bases and components are chosen, and the last expects
// wrongly typed rules to throw. The tests share no state, so they can run in any order.
QJsonObject rules(const char* json) { return QJsonDocument::fromJson(json).object(); }

// The default "{}" means no components, in which case a non-zero salary becomes the single Basic
// line.
Staff staffWith(double salary, const char* components = "{}") {
  Staff s;
  s.salaryAmount = salary;
  s.salaryComponentsJson = QString::fromUtf8(components);
  return s;
}

QString lines(const QList<PayslipLine>& ls) {
  QStringList out;
  // Twelve significant digits in 'g' format drop trailing zeros, so 1800.0 prints as 1800 while
  // 528.125 keeps its fraction.
  for (const PayslipLine& l : ls) out << l.name + "=" + QString::number(l.amount, 'g', 12);
  return out.join(", ");
}

TEST(PayrollEngine, SampleRulesOnAMonthWithEveryAmount) {
  // The five amounts are, in order, leave, additions, manual deductions, overtime and undertime.
  const PayslipResult r =
      PayrollEngine::generatePayslip(PayrollEngine::sampleRules(), staffWith(15000), 1500, 1000, 200, 250, 125);
  EXPECT_EQ(r.grossPay, 16250);
  EXPECT_EQ(lines(r.earnings), "Basic=15000, Manual Additions=1000, Overtime=250");
  // EPF is 12 % of Basic alone: 15000 * 0.12 = 1800, untouched by the additions and overtime.
  EXPECT_EQ(lines(r.deductions), "EPF=1800, Leaves / Absent=1500, Undertime=125, Manual Deductions=200");
  EXPECT_EQ(r.totalDeductions, 3625);
  EXPECT_EQ(r.netPay, 12625);
  // ESI is taken on gross pay, 16250 * 0.0325 = 528.125. It adds to the employer's cost and leaves
  // net pay alone.
  EXPECT_EQ(lines(r.employerContributions), "ESI=528.125");
  EXPECT_EQ(r.employerCost, 16778.125);
}

TEST(PayrollEngine, ComponentsRulesAndBases) {
  struct Case {
    const char* what;
    const char* rules;  // nullptr: the sample rules
    double salary;
    const char* components;
    double additions;
    const char* earnings;
    const char* deductions;
    double net, employerCost;
  };
  // In the pre-tax case the taxable base is 11000 - 1000 = 10000, so Tax is 1000. Net is 11000 -
  // 1000 = 10000: the pre-tax amount itself is neither listed nor taken off.
  const Case cases[] = {
      {"salary alone", nullptr, 15000, "{}", 0, "Basic=15000", "EPF=1800", 13200, 15487.5},
      {"a non-Basic component leaves EPF at 0 and ignores the salary", nullptr, 99999, R"({"HRA":5000})", 0,
       "HRA=5000", "EPF=0", 5000, 5162.5},
      {"components keep their written order and stop at a non-number", nullptr, 0,
       R"({"Basic":10000,"Zeta":2000,"Bonus":"x","Alpha":7})", 0, "Basic=10000, Zeta=2000", "EPF=1200",
       10800, 12000 + 390},
      {"unreadable components fall back to Basic", nullptr, 8000, "{not json", 0, "Basic=8000", "EPF=960",
       7040, 8260},
      {"no salary and no components", nullptr, 0, "{}", 500, "Manual Additions=500", "EPF=0", 500, 516.25},
      {"a pre-tax rule lowers only the taxable base", R"({"pre_tax_deductions":[{"name":"P","type":"fixed","amount":1000}],
        "employee_deductions":[{"name":"Tax","type":"percentage","rate":0.1,"applies_to":"Taxable Base"}]})",
       11000, "{}", 0, "Basic=11000", "Tax=1000", 10000, 11000},
      {"the taxable base does not exist for pre-tax rules", R"({"pre_tax_deductions":[{"name":"P","type":"percentage",
        "rate":0.5,"applies_to":"Taxable Base"}],"employee_deductions":[{"name":"T","type":"percentage","rate":1,
        "applies_to":"Taxable Base"}]})", 1000, "{}", 0, "Basic=1000", "T=1000", 0, 1000},
      {"type is case-sensitive; rate is a fraction, not a percent",
       R"({"employee_deductions":[{"name":"A","type":"Percentage","rate":0.5},{"name":"B","type":"percentage","rate":12}],
        "employer_contributions":null})", 100, "{}", 0, "Basic=100", "A=0, B=1200", -1100, 100},
      {"missing applies_to means gross pay; a missing amount is 0",
       R"({"employee_deductions":[{"name":"G","type":"percentage","rate":0.5},{"name":"F","type":"fixed"}]})", 100,
       "{}", 100, "Basic=100, Manual Additions=100", "G=100, F=0", 100, 200},
      {"a component named Gross Pay is overwritten among the bases", R"({"employee_deductions":[{"name":"G",
        "type":"percentage","rate":1,"applies_to":"Gross Pay"}]})", 0, R"({"Gross Pay":100,"Basic":50})", 0,
       "Gross Pay=100, Basic=50", "G=150", 0, 150},
  };
  for (const Case& c : cases) {
    const QJsonObject rs = c.rules ? rules(c.rules) : PayrollEngine::sampleRules();
    // A typo in a case's JSON would parse to an empty object and quietly test a slip without
    // rules, so it stops here.
    ASSERT_TRUE(!c.rules || !rs.isEmpty()) << c.what;
    const PayslipResult r = PayrollEngine::generatePayslip(rs, staffWith(c.salary, c.components), 0, c.additions, 0, 0, 0);
    EXPECT_EQ(lines(r.earnings), c.earnings) << c.what;
    // A rule that yields 0 keeps its line, as in EPF=0, while zero attendance and manual amounts
    // leave none.
    EXPECT_EQ(lines(r.deductions), c.deductions) << c.what;
    EXPECT_DOUBLE_EQ(r.netPay, c.net) << c.what;
    EXPECT_DOUBLE_EQ(r.employerCost, c.employerCost) << c.what;
  }
}

// A missing amount counts as 0, but a value of the wrong JSON type, such as the string "100", must
// throw.
TEST(PayrollEngine, AMalformedRuleSetFailsInsteadOfPayingWrongly) {
  for (const char* bad : {R"({"employee_deductions":{"name":"x"}})", R"({"employee_deductions":[1]})",
                          R"({"employer_contributions":[{"type":"percentage","applies_to":3}]})",
                          R"({"pre_tax_deductions":[{"type":"percentage","rate":"0.1"}]})",
                          R"({"employee_deductions":[{"type":"fixed","amount":"100"}]})"}) {
    EXPECT_THROW(PayrollEngine::generatePayslip(rules(bad), staffWith(1000), 0, 0, 0, 0, 0), PayrollRuleError)
        << bad;
  }
}

}  // namespace
}  // namespace tallimor
