#pragma once

#include "core/utils/json_fields.h"
#include "core/utils/json_read.h"

#include <QByteArrayView>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QString>
#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <utility>

namespace tallimor::json {

// A member's value as read from the bytes. A text stays a QString: a
// QJsonValue would copy it into a container of its own and out again. Any
// other value is a QJsonValue, which numbers, booleans and null make for free.
struct ScalarValue {
  QJsonValue json{QJsonValue::Undefined};
  QString text;
  bool isText = false;
};

inline std::optional<qint64> readWhole(const ScalarValue& v) {
  return v.isText ? readWholeText(v.text) : readWhole(v.json);
}
inline std::optional<double> readReal(const ScalarValue& v) { return v.isText ? readRealText(v.text) : readReal(v.json); }
inline std::optional<QString> readText(const ScalarValue& v) {
  return v.isText ? std::optional<QString>(v.text) : readText(v.json);
}
inline std::optional<bool> readFlag(const ScalarValue& v) {
  return v.isText ? std::optional<bool>(readFlagText(v.text)) : readFlag(v.json);
}
inline qint64 readWhole(const ScalarValue& v, qint64 fallback) { return readWhole(v).value_or(fallback); }
inline double readReal(const ScalarValue& v, double fallback) { return readReal(v).value_or(fallback); }
inline QString readText(const ScalarValue& v, const QString& fallback) { return readText(v).value_or(fallback); }
inline bool readFlag(const ScalarValue& v, bool fallback) { return readFlag(v).value_or(fallback); }

// Walks a JSON list of objects straight from its UTF-8 bytes. Parsing a large
// list into a QJsonDocument builds a tree that is read once and thrown away,
// and every key read from it is a new QString; a products cache of twenty
// thousand records spent most of its start there.
//
// It reads only what it can vouch for reading as QJsonDocument would:
// members whose names are plain ASCII and whose values are numbers, texts
// without escapes, booleans or null. An object holding anything else (an
// escape, a nested list or object) is handed over whole as its bytes, for
// QJsonDocument to read. Anything that does not read as a list of objects is
// a fault: the caller reads the whole text the usual way, which decides.
class ObjectListScanner {
 public:
  explicit ObjectListScanner(QByteArrayView utf8) : p_(utf8.data()), end_(utf8.data() + utf8.size()) {}

  enum class Step { Object, End, Fault };
  // Moves to the next object of the list.
  Step nextObject();

  struct Raw {
    enum Kind { Text, Whole, Real, True, False, Null } kind = Null;
    QByteArrayView bytes;  // a text's bytes between its quotes
    qint64 whole = 0;
    double real = 0;
  };
  enum class Member { Plain, Done, NotPlain, Fault };
  // The next member of the object; Done after its closing brace.
  Member nextMember(QLatin1StringView& key, Raw& value);
  // The value as QJsonDocument would hold it.
  static ScalarValue value(const Raw& raw);
  // The current object's bytes, brace to brace, skipping what is left of it;
  // nothing when they do not close.
  std::optional<QByteArrayView> wholeObject();

 private:
  void skipSpace();
  bool readValue(Raw& value, Member& fault);

  const char* p_;
  const char* end_;
  const char* objectBegin_ = nullptr;
  bool objectClosed_ = false;
  bool opened_ = false;
  bool firstMember_ = true;
};

// Reads every object of the list: `plain(values, bytes)` for one read here,
// with the values of `walk`'s names (undefined where missing), and
// `other(bytes)` for one left to QJsonDocument. Either answers false to stop.
// False when the bytes are not a list of objects or a callback stopped.
template <std::size_t N, typename Plain, typename Other>
bool readObjectList(QByteArrayView utf8, const FieldWalk<N>& walk, Plain&& plain, Other&& other) {
  ObjectListScanner scanner(utf8);
  std::array<ScalarValue, N> values;
  std::array<ObjectListScanner::Raw, N> raws;
  for (;;) {
    const ObjectListScanner::Step step = scanner.nextObject();
    if (step == ObjectListScanner::Step::End) return true;
    if (step == ObjectListScanner::Step::Fault) return false;
    std::bitset<N> seen;
    std::size_t next = 0;
    QLatin1StringView key;
    ObjectListScanner::Raw raw;
    ObjectListScanner::Member member;
    while ((member = scanner.nextMember(key, raw)) == ObjectListScanner::Member::Plain) {
      const std::size_t slot = walk.slotOf(key, next);
      if (slot == N) continue;
      // A name given twice: QJsonDocument decides which value counts.
      if (seen[slot]) {
        member = ObjectListScanner::Member::NotPlain;
        break;
      }
      seen.set(slot);
      raws[slot] = raw;
    }
    if (member == ObjectListScanner::Member::Fault) return false;
    if (member == ObjectListScanner::Member::NotPlain) {
      const auto bytes = scanner.wholeObject();
      if (!bytes || !other(*bytes)) return false;
      continue;
    }
    for (std::size_t i = 0; i < N; ++i)
      values[i] = seen[i] ? ObjectListScanner::value(raws[i]) : ScalarValue{};
    if (!plain(std::as_const(values), *scanner.wholeObject())) return false;
  }
}

}  // namespace tallimor::json
