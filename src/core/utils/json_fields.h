#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>

namespace tallimor::json {

// Reads a fixed set of fields of an object in one walk over its keys. Each
// QJsonObject::value() is a search that compares key texts character by
// character; a record read field by field pays it twenty times, and the
// products cache and every refresh of the order list read thousands of them.
//
// An object keeps its keys sorted, and so does the walk: the key met next is
// nearly always the name after the last one found, so one comparison places
// it. Keys are never hashed: Qt's seeded hash of a text shorter than eight
// characters costs more than the whole comparison on some processors, and
// most field names are that short.
template <std::size_t N>
class FieldWalk {
 public:
  // One name per field, no fewer: a missing one would read as undefined forever.
  template <typename... Names>
    requires(sizeof...(Names) == N)
  explicit FieldWalk(Names... names) {
    std::size_t at = 0;
    ((fields_[at] = Field{QLatin1StringView(names), at}, ++at), ...);
    std::sort(fields_.begin(), fields_.end(), [](const Field& a, const Field& b) { return a.name < b.name; });
  }

  // Where each name sits in one object, or in an unchanged copy of it: its
  // values are then read in place, with no QJsonValue of their own built,
  // copied and freed per field, and a reader that needs the same object's
  // fields twice walks its keys once.
  class Found {
   public:
    Found() { at_.fill(-1); }
    // Present, even when it holds null.
    bool has(std::size_t slot) const { return at_[slot] >= 0; }
    // Only where has(slot).
    QJsonValueConstRef in(const QJsonObject& object, std::size_t slot) const {
      return object.constBegin()[at_[slot]];
    }
    // Undefined where the key is missing, as QJsonObject::value() answers.
    QJsonValue value(const QJsonObject& object, std::size_t slot) const {
      return has(slot) ? QJsonValue(in(object, slot)) : QJsonValue(QJsonValue::Undefined);
    }

   private:
    friend class FieldWalk;
    std::array<int, N> at_;
  };

  Found find(const QJsonObject& object) const {
    Found found;
    std::size_t next = 0;
    int position = 0;
    for (auto it = object.constBegin(), end = object.constEnd(); it != end; ++it, ++position) {
      const std::size_t slot = slotOf(it.key(), next);
      if (slot != N) found.at_[slot] = position;
    }
    return found;
  }

  // The object's value under each name, in the order the names were given;
  // undefined where the key is missing, as QJsonObject::value() answers.
  std::array<QJsonValue, N> read(const QJsonObject& object) const {
    const Found found = find(object);
    std::array<QJsonValue, N> out;
    for (std::size_t slot = 0; slot < N; ++slot) out[slot] = found.value(object, slot);
    return out;
  }

  // Where the value of `key` goes (N for a name not asked for). `next` is
  // where the walk stands: start at 0 for each object and pass it back.
  template <typename Key>
  std::size_t slotOf(const Key& key, std::size_t& next) const {
    const std::size_t at = next < N && key == fields_[next].name ? next : indexOf(key);
    if (at == N) return N;
    next = at + 1;
    return fields_[at].slot;
  }

 private:
  struct Field {
    QLatin1StringView name;
    std::size_t slot = 0;
  };

  template <typename Key>
  std::size_t indexOf(const Key& key) const {
    for (std::size_t i = 0; i < N; ++i)
      if (key == fields_[i].name) return i;
    return N;
  }

  std::array<Field, N> fields_{};
};

}  // namespace tallimor::json
