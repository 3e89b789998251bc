#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace tallimor {

// A staff member as the back end and the local table `staff` hold it. The id
// is text here and a whole number everywhere else (see idNumber).
struct Staff {
  QString id;
  QString name;
  QString email;
  QString role;
  QString phone;
  bool hasAccess = false;
  bool hasAttendance = true;
  QString salaryType = QStringLiteral("Monthly");
  double salaryAmount = 0;
  double shiftHours = 0;
  QString joiningDate;  // "yyyy-MM-dd" or empty
  bool allowSelfAttendance = false;
  QString permissions = QStringLiteral("{}");
  QString countryCode = QStringLiteral("IN");
  QString salaryComponentsJson = QStringLiteral("{}");
  QString payrollCalendarSetting = QStringLiteral("customized");

  // Reads a back-end object or a local row alike. Throws std::runtime_error
  // when a text field holds something other than text.
  static Staff fromJson(const QJsonObject& json);
  static Staff fromMap(const QVariantMap& row);
  // The sixteen columns of the local table.
  QVariantMap toMap() const;

  // The whole number the id spells; 0 when it spells none.
  qint64 idNumber() const;

  // The body of POST /api/staff: flags as JSON booleans. No password: an empty
  // one would set an empty password; the form adds one only when typed.
  QJsonObject requestBody() const;
  // The same keys as queued offline in `pending_staff`, flags as 1/0.
  QJsonObject queueItem() const;

  bool operator==(const Staff&) const = default;
};

}  // namespace tallimor
