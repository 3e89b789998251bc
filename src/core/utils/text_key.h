#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

namespace tallimor {

// A text as the key of a QHash or QSet, hashed without the table's seed.
// Qt's seeded hash reads a text shorter than eight characters through a path
// that costs some 160 ns a key on the processors we measure on, about thirty
// times the unseeded hash; ids, bill numbers and field names are that short,
// and a refresh of the order list hashes thousands of them. Only for tables
// of data the till already holds, built and dropped within one call.
struct TextKey {
  QString text;
  TextKey() = default;
  TextKey(const QString& t) : text(t) {}  // NOLINT: a text is used where its key is wanted
  bool operator==(const TextKey&) const = default;
};

inline size_t qHash(const TextKey& key, size_t = 0) noexcept { return qHash(QStringView(key.text), 0); }

}  // namespace tallimor
