#pragma once

#include <QSqlDatabase>

// The tables of dolvane.db and the steps that bring a file written by an older
// build up to the current version. Both run inside the opening's exclusive
// transaction; a failure throws DatabaseError and the opening rolls back.
namespace tallimor::schema {

inline constexpr int kVersion = 29;

// Creates every table of the current version (tables already present are kept).
void createDB(const QSqlDatabase& db);

// Runs every step whose threshold is above `oldVersion`. Adding a column that
// already exists, or to a table that is missing, is skipped without failing.
void upgradeDB(const QSqlDatabase& db, int oldVersion);

// Indexes the record operations rely on for speed (attendance is looked up by
// staff member and day on every upsert). Idempotent.
void ensureIndexes(const QSqlDatabase& db);
bool indexesPresent(const QSqlDatabase& db);

}  // namespace tallimor::schema
