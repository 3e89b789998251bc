#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace tallimor {

// Reading a stored or received table or space whose values have the wrong
// kind fails the whole read: a half-read layout would be saved back over the
// good one.
struct TableRecordError {
  QString message;
};

// A dining table. Every field is text, seats included, because that is how
// the layout travels and is stored.
struct TableModel {
  QString id;
  QString tableNo;
  QString size;
  QString shape = QStringLiteral("Rectangle");
  QString spaceId;
  QString label;

  QVariantMap toMap() const;
  QString toJson() const;
  // Throws TableRecordError when a present value is not a text.
  static TableModel fromMap(const QVariantMap& map);
  // Throws TableRecordError also when `json` is not an object.
  static TableModel fromJson(const QString& json);
  TableModel copyWith(const QString& newSpaceId) const;

  // The name a cashier knows the table by.
  QString shortName() const { return tableNo.isEmpty() ? label : tableNo; }

  bool operator==(const TableModel&) const = default;
};

// A room or floor that groups tables.
struct SpaceModel {
  QString id;
  QString title;
  QString uniqueId;
  bool restrictItems = false;

  QVariantMap toMap() const;
  QString toJson() const;
  // Throws TableRecordError when a present value is of another kind (0/1 is
  // not a boolean).
  static SpaceModel fromMap(const QVariantMap& map);
  static SpaceModel fromJson(const QString& json);
  SpaceModel copyWith(const QString& newId) const;

  // Stands in for a space that a table names but the layout lacks.
  static SpaceModel standIn();

  bool operator==(const SpaceModel&) const = default;
};

struct TableManagementState {
  QList<SpaceModel> spaces;
  QList<TableModel> tables;
  bool isLoading = false;
  // The tables this till stored could not be read (nor the back end's in
  // their place): no tables is then not an empty floor. Tables set anew
  // clear it.
  bool unreadable = false;

  TableManagementState copyWith(std::optional<QList<SpaceModel>> newSpaces,
                                std::optional<QList<TableModel>> newTables = std::nullopt,
                                std::optional<bool> loading = std::nullopt) const;

  bool operator==(const TableManagementState&) const = default;
};

// The first space the table names, or the stand-in.
SpaceModel spaceOf(const TableModel& table, const QList<SpaceModel>& spaces);

}  // namespace tallimor
