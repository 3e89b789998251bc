/*
 * Works out a pay slip from a staff member's salary components, the caller's amounts and a JSON
 * rule set. Components are read in their written order and summed into the gross, then stored by
 * name as bases that percentage rules can refer to. Rules run in three groups, pre-tax, employee
 * and employer, and the pre-tax group must come first because it fixes a base the later ones may
 * use. A malformed rule throws, so no partial slip is returned.
 */
#include "features/staff/payroll/payroll_engine.h"

#include "features/staff/models/staff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPair>
#include <QStringList>

namespace tallimor {
namespace {

// Named amounts in insertion order; a later write of a name replaces its value
// in place.
class BaseAmounts {
 public:
  void set(const QString& name, double value) {
    for (auto& e : entries_) {
      if (e.first == name) {
        e.second = value;
        return;
      }
    }
    entries_.append({name, value});
  }
  // An unknown name gives 0, so a percentage rule on a component this member lacks yields 0
  // instead of failing.
  double get(const QString& name) const {
    for (const auto& e : entries_)
      if (e.first == name) return e.second;
    return 0.0;
  }

 private:
  QList<QPair<QString, double>> entries_;
};

// The keys of a valid JSON object text in the order written (Qt's object
// sorts them, but the order of the salary components is the slip's order).
QStringList keysInWrittenOrder(const QByteArray& text) {
  // Relies on the caller having parsed the text successfully: the walk steps over colons and
  // commas without checking them.
  QStringList keys;
  int i = 0;
  const int n = text.size();
  auto skipSpace = [&] {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  };
  auto skipString = [&] {  // at the opening quote
    // A backslash skips two characters below, so an escaped quote doesn't end the string.
    ++i;
    while (i < n && text[i] != '"') i += (text[i] == '\\') ? 2 : 1;
    ++i;
  };
  skipSpace();
  if (i >= n || text[i] != '{') return keys;
  ++i;
  while (true) {
    skipSpace();
    if (i >= n || text[i] != '"') return keys;
    const int keyStart = i;
    skipString();
    // Wrapped in an array so that Qt decodes the escapes; the name then equals the key in the
    // parsed object, which is looked up by it.
    const QJsonDocument key = QJsonDocument::fromJson("[" + text.mid(keyStart, i - keyStart) + "]");
    const QString name = key.array().at(0).toString();
    // A repeated key is listed once, at its first place; twice would add its amount twice to the
    // pay.
    if (!keys.contains(name)) keys << name;
    skipSpace();
    ++i;  // ':'
    int depth = 0;
    while (i < n) {  // the value, up to the ',' or '}' that ends it
      const char c = text[i];
      if (c == '"') {
        // Strings are skipped whole, so a comma or bracket inside one can't end the value early.
        skipString();
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        // A closing bracket at depth 0 belongs to the outer object, so the last value has ended.
        if (depth == 0) return keys;
        --depth;
      }
      if (c == ',' && depth == 0) break;
      ++i;
    }
    ++i;  // ','
  }
}

QList<PayslipLine> components(const Staff& staff) {
  QList<PayslipLine> out;
  const QByteArray raw = staff.salaryComponentsJson.toUtf8();
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(raw, &err);
  if (err.error == QJsonParseError::NoError && doc.isObject()) {
    const QJsonObject obj = doc.object();
    for (const QString& key : keysInWrittenOrder(raw)) {
      const QJsonValue v = obj.value(key);
      if (!v.isDouble()) break;  // this entry and the ones after it are dropped
      out.append({key, v.toDouble()});
    }
  }
  // Reached with nothing when the text is invalid, is "{}" or starts with a value that isn't a
  // number. The salary then stands as one "Basic" line, which rules on "Basic" can still find; a
  // salary of 0 leaves the list empty.
  if (out.isEmpty() && staff.salaryAmount > 0) out.append({QStringLiteral("Basic"), staff.salaryAmount});
  return out;
}

// A missing group means no rules of that kind; any other type than a list throws.
QJsonArray ruleList(const QJsonObject& rules, const char* key) {
  const QJsonValue v = rules.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) throw PayrollRuleError(std::string(key) + " is not a list");
  return v.toArray();
}

double number(const QJsonObject& rule, const char* key) {
  const QJsonValue v = rule.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return 0.0;
  if (!v.isDouble()) throw PayrollRuleError(std::string("rule ") + key + " is not a number");
  return v.toDouble();
}

double evaluateRule(const QJsonValue& element, const BaseAmounts& base) {
  if (!element.isObject()) throw PayrollRuleError("rule is not an object");
  const QJsonObject rule = element.toObject();
  const QJsonValue applies = rule.value(QLatin1String("applies_to"));
  // A rule that names no base works on the gross.
  QString baseName = QStringLiteral("Gross Pay");
  if (!applies.isUndefined() && !applies.isNull()) {
    if (!applies.isString()) throw PayrollRuleError("rule applies_to is not text");
    baseName = applies.toString();
  }
  const QString type = rule.value(QLatin1String("type")).toString();
  // The rate is a fraction, not a percent figure: 0.12 on a Basic of 20000 gives 2400.
  if (type == QLatin1String("percentage")) return base.get(baseName) * number(rule, "rate");
  if (type == QLatin1String("fixed")) return number(rule, "amount");
  // Any other type, or none, counts as 0, yet generatePayslip still lists it among the deductions
  // or contributions.
  return 0.0;
}

// Called after evaluateRule has rejected elements that aren't objects; a missing name gives an
// empty label.
QString ruleName(const QJsonValue& element) { return element.toObject().value(QLatin1String("name")).toString(); }

}  // namespace

QJsonObject PayrollEngine::sampleRules() {
  return {{QStringLiteral("employee_deductions"),
           QJsonArray{QJsonObject{{"name", "EPF"}, {"type", "percentage"}, {"rate", 0.12},
                                  {"applies_to", "Basic"}}}},
          {QStringLiteral("employer_contributions"),
           QJsonArray{QJsonObject{{"name", "ESI"}, {"type", "percentage"}, {"rate", 0.0325},
                                  {"applies_to", "Gross Pay"}}}},
          {QStringLiteral("pre_tax_deductions"), QJsonArray{}}};
}

PayslipResult PayrollEngine::generatePayslip(const QJsonObject& rules, const Staff& staff, double leaveDeduction,
                                             double manualAdditions, double manualDeductions, double overtimePay,
                                             double undertimeDeduction) {
  const QList<PayslipLine> comps = components(staff);
  double baseEarnings = 0.0;
  for (const PayslipLine& c : comps) baseEarnings += c.amount;
  PayslipResult r;
  // Leave and undertime don't lower the gross; they are taken off later as deductions, so rules on
  // "Gross Pay" see the amount before them.
  r.grossPay = baseEarnings + manualAdditions + overtimePay;

  BaseAmounts base;
  for (const PayslipLine& c : comps) base.set(c.name, c.amount);
  // Set after the components, so a component that happens to be called "Gross Pay" or "Base
  // Earnings" is overwritten by the real total.
  base.set(QStringLiteral("Gross Pay"), r.grossPay);
  base.set(QStringLiteral("Base Earnings"), baseEarnings);

  r.earnings = comps;
  if (manualAdditions > 0) r.earnings.append({QStringLiteral("Manual Additions"), manualAdditions});
  if (overtimePay > 0) r.earnings.append({QStringLiteral("Overtime"), overtimePay});

  double preTax = 0.0;
  for (const QJsonValue& rule : ruleList(rules, "pre_tax_deductions")) preTax += evaluateRule(rule, base);
  // Known only once the pre-tax rules have run, so such a rule can't use it itself. A gross of
  // 30000 with 1500 pre-tax gives 28500.
  base.set(QStringLiteral("Taxable Base"), r.grossPay - preTax);

  double employeeTotal = 0.0;
  for (const QJsonValue& rule : ruleList(rules, "employee_deductions")) {
    const double amount = evaluateRule(rule, base);
    r.deductions.append({ruleName(rule), amount});
    employeeTotal += amount;
  }
  // An amount of 0 gets no line on the slip, whereas rule results are listed even at 0.
  if (leaveDeduction > 0) r.deductions.append({QStringLiteral("Leaves / Absent"), leaveDeduction});
  if (undertimeDeduction > 0) r.deductions.append({QStringLiteral("Undertime"), undertimeDeduction});
  if (manualDeductions > 0) r.deductions.append({QStringLiteral("Manual Deductions"), manualDeductions});
  // With 2400 from rules and 1000 for leave the total is 3400, and a gross of 30000 leaves 26600
  // net.
  r.totalDeductions = employeeTotal + leaveDeduction + undertimeDeduction + manualDeductions;
  r.netPay = r.grossPay - r.totalDeductions;

  double employer = 0.0;
  for (const QJsonValue& rule : ruleList(rules, "employer_contributions")) {
    const double amount = evaluateRule(rule, base);
    r.employerContributions.append({ruleName(rule), amount});
    employer += amount;
  }
  // Contributions come on top of the gross and leave the net untouched: 3.25% of 30000 is 975, so
  // the cost is 30975.
  r.employerCost = r.grossPay + employer;
  return r;
}

}  // namespace tallimor
