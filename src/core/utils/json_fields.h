#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <array>
#include <cstddef>

namespace tallimor::json {

// Reads a fixed set of fields of an object in one walk over its keys. Each
// QJsonObject::value() is a search that compares key texts character by
// character; a record read field by field pays it twenty times, and the
// products cache and every refresh of the order list read thousands of them.
template <std::size_t N>
class FieldWalk {
 public:
  // One name per field, no fewer: a missing one would read as undefined forever.
  template <typename... Names>
    requires(sizeof...(Names) == N)
  explicit FieldWalk(Names... names) {
    slot_.reserve(qsizetype(N));
    int at = 0;
    ((slot_.insert(QString(QLatin1StringView(names)), at++)), ...);
  }

  // The object's value under each name, in the order the names were given;
  // undefined where the key is missing, as QJsonObject::value() answers.
  std::array<QJsonValue, N> read(const QJsonObject& object) const {
    std::array<QJsonValue, N> out;
    out.fill(QJsonValue(QJsonValue::Undefined));
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
      const auto at = slot_.constFind(it.key());
      if (at != slot_.cend()) out[std::size_t(*at)] = it.value();
    }
    return out;
  }

 private:
  QHash<QString, int> slot_;
};

}  // namespace tallimor::json
