/*
 * Steps through the bytes of a JSON list with a single cursor, p_. Call nextObject first, then
 * nextMember until it answers Done, or wholeObject to jump past the rest; only then is the cursor
 * ready for nextObject again. Texts come back in Raw as views into the input, which must outlive
 * them, and value() makes Qt objects from them, so members nobody asked for cost no QString. Fault
 * means the bytes do not read as a list of objects, NotPlain that this object needs the full
 * parser.
 */
#include "core/utils/json_list_reader.h"

#include <cstring>
#include <utility>

namespace tallimor::json {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool startsWith(const char* p, const char* end, const char* word) {
  const std::size_t n = std::strlen(word);
  return std::size_t(end - p) >= n && std::memcmp(p, word, n) == 0;
}

}  // namespace

void ObjectListScanner::skipSpace() {
  while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
}

// Expects the cursor just past the last object's closing brace. Anything but blanks after the
// closing bracket is a fault, and so is a comma with no object after it.
ObjectListScanner::Step ObjectListScanner::nextObject() {
  skipSpace();
  if (!opened_) {
    if (p_ == end_ || *p_ != '[') return Step::Fault;
    ++p_;
    opened_ = true;
    skipSpace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      skipSpace();
      return p_ == end_ ? Step::End : Step::Fault;
    }
  } else {
    if (p_ == end_) return Step::Fault;
    if (*p_ == ']') {
      ++p_;
      skipSpace();
      return p_ == end_ ? Step::End : Step::Fault;
    }
    if (*p_ != ',') return Step::Fault;
    ++p_;
    skipSpace();
  }
  if (p_ == end_ || *p_ != '{') return Step::Fault;
  objectBegin_ = p_++;
  objectClosed_ = false;
  firstMember_ = true;
  return Step::Object;
}

ObjectListScanner::Member ObjectListScanner::nextMember(QLatin1StringView& key, Raw& value) {
  skipSpace();
  if (p_ == end_) return Member::Fault;
  if (*p_ == '}') {
    ++p_;
    objectClosed_ = true;
    return Member::Done;
  }
  // Only the first member comes without a comma. After a comma a quote must follow, so {"a":1,} is
  // a fault.
  if (!std::exchange(firstMember_, false)) {
    if (*p_ != ',') return Member::Fault;
    ++p_;
    skipSpace();
  }
  if (p_ == end_ || *p_ != '"') return Member::Fault;
  const char* name = ++p_;
  for (; p_ < end_ && *p_ != '"'; ++p_) {
    const auto c = static_cast<unsigned char>(*p_);
    // UTF-8 bytes beyond ASCII would read wrongly through the Latin-1 view, and an escape would
    // need decoding first.
    if (c < 0x20 || c >= 0x7f || c == '\\') return Member::NotPlain;
  }
  if (p_ == end_) return Member::Fault;
  key = QLatin1StringView(name, p_ - name);
  ++p_;
  skipSpace();
  if (p_ == end_ || *p_ != ':') return Member::Fault;
  ++p_;
  skipSpace();
  Member fault = Member::Fault;
  return readValue(value, fault) ? Member::Plain : fault;
}

// Leaves the cursor just past the value on success. On false, fault tells two cases apart: Fault
// when the bytes run out before a value or inside a text, NotPlain when the full parser must look.
bool ObjectListScanner::readValue(Raw& value, Member& fault) {
  fault = Member::Fault;
  if (p_ == end_) return false;
  const char c = *p_;
  if (c == '"') {
    const char* text = ++p_;
    bool ascii = true;
    for (; p_ < end_ && *p_ != '"'; ++p_) {
      const auto b = static_cast<unsigned char>(*p_);
      if (b == '\\' || b < 0x20) {
        fault = Member::NotPlain;
        return false;
      }
      if (b >= 0x80) ascii = false;
    }
    if (p_ == end_) return false;
    value.kind = Raw::Text;
    value.bytes = QByteArrayView(text, p_ - text);
    ++p_;
    if (!ascii && !value.bytes.isValidUtf8()) {
      fault = Member::NotPlain;
      return false;
    }
    return true;
  }
  if (c == '-' || isDigit(c)) {
    // The strict JSON form; anything looser is QJsonDocument's to judge.
    fault = Member::NotPlain;
    const char* number = p_;
    if (*p_ == '-') ++p_;
    // A leading 0 ends the whole part, so 012 reads as 0 and the next nextMember meets a 1 where a
    // comma or brace belongs, which is a fault.
    if (p_ < end_ && *p_ == '0') {
      ++p_;
    } else if (p_ < end_ && isDigit(*p_)) {
      while (p_ < end_ && isDigit(*p_)) ++p_;
    } else {
      return false;
    }
    bool whole = true;
    if (p_ < end_ && *p_ == '.') {
      whole = false;
      if (++p_ == end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    const QByteArrayView text(number, p_ - number);
    bool ok = false;
    // As QJsonDocument keeps them: a whole number that fits as an integer,
    // anything else as a double.
    if (whole) {
      value.whole = text.toLongLong(&ok);
      if (ok) {
        value.kind = Raw::Whole;
        return true;
      }
    }
    // A whole number too big for 64 bits lands here as well: 9223372036854775808 becomes a real.
    value.real = text.toDouble(&ok);
    if (!ok) return false;
    value.kind = Raw::Real;
    return true;
  }
  // Only the word itself is compared, so in truex the x is left for the next nextMember, which
  // answers Fault.
  for (const auto& [word, kind] : {std::pair{"true", Raw::True}, {"false", Raw::False}, {"null", Raw::Null}}) {
    if (!startsWith(p_, end_, word)) continue;
    p_ += std::strlen(word);
    value.kind = kind;
    return true;
  }
  fault = Member::NotPlain;
  return false;
}

ScalarValue ObjectListScanner::value(const Raw& raw) {
  switch (raw.kind) {
    case Raw::Text:
      return {QJsonValue(), QString::fromUtf8(raw.bytes), true};
    case Raw::Whole:
      return {QJsonValue(raw.whole), {}, false};
    case Raw::Real:
      return {QJsonValue(raw.real), {}, false};
    case Raw::True:
      return {QJsonValue(true), {}, false};
    case Raw::False:
      return {QJsonValue(false), {}, false};
    case Raw::Null:
      break;
  }
  return {QJsonValue(QJsonValue::Null), {}, false};
}

// Also moves the cursor past the object, however much of it nextMember had read. An open object is
// scanned again from its first brace because the cursor may stand inside a text, where a quote
// could not be told from an opening one.
std::optional<QByteArrayView> ObjectListScanner::wholeObject() {
  if (!objectBegin_) return std::nullopt;
  if (objectClosed_) return QByteArrayView(objectBegin_, p_ - objectBegin_);
  // Past the brace's match, minding texts (whose escapes may hide a quote).
  const char* at = objectBegin_;
  int depth = 0;
  while (at < end_) {
    const char c = *at++;
    if (c == '"') {
      while (at < end_ && *at != '"') at += *at == '\\' ? 2 : 1;
      if (at >= end_) return std::nullopt;
      ++at;
    } else if (c == '{' || c == '[') {
      // Braces and brackets share one count, which finds the end without checking that the kinds
      // pair up: {"a":[1]} goes 1, 2, 1, 0.
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) {
        p_ = at;
        objectClosed_ = true;
        return QByteArrayView(objectBegin_, at - objectBegin_);
      }
    }
  }
  return std::nullopt;
}

}  // namespace tallimor::json
