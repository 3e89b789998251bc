#include "core/utils/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tallimor {
namespace {

// What Qt's own writer makes of the text as a JSON string.
QByteArray qtQuoted(const QString& text) {
  const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return list.mid(1, list.size() - 2);
}

// Stored preferences and queued bills were written by Qt's writer and are
// compared as text (a queue this till wrote is recognised by its text), so the
// quick writer must give the same bytes, and read back the same text.
TEST(JsonTextTest, AQuotedTextIsWhatQtsWriterMakesOfIt) {
  QString allControls;
  for (char16_t u = 0; u < 0x20; ++u) allControls.append(QChar(u));
  const QString cases[] = {
      QString(),
      QStringLiteral("Masala Dosa"),
      QStringLiteral("say \"hi\" \\ back/slash"),
      allControls,
      QStringLiteral("Tea\tMasala\r\nnext\u007f"),
      QStringLiteral("₹ 1,200 · café · नमस्ते"),
      QStringLiteral("cake 🎂 and 👍🏽"),
      QString(QChar(0xd83c)) + QStringLiteral("a lone high half"),
      QStringLiteral("a lone low half ") + QChar(0xdc00),
      QStringLiteral("ends on a high half ") + QChar(0xd83d),
      QString(QChar(0xdc00)) + QChar(0xd83c),  // halves in the wrong order
      QString(QChar(0xffff)) + QChar(0x0800) + QChar(0x07ff) + QChar(0x0080),
      QStringLiteral("[{\"id\":1,\"items_json\":\"[{\\\"name\\\":\\\"x\\\"}]\"}]"),
  };
  for (const QString& text : cases) {
    SCOPED_TRACE(text.toStdString());
    const QByteArray quoted = jsonQuoted(text);
    EXPECT_EQ(quoted, qtQuoted(text));
    const QJsonArray back = QJsonDocument::fromJson("[" + quoted + "]").array();
    ASSERT_EQ(back.size(), 1);
    if (!text.contains(QChar(0xd83c)) && !text.contains(QChar(0xdc00)) && !text.contains(QChar(0xd83d)))
      EXPECT_EQ(back.at(0).toString(), text);
  }
  // Every unit up to 0x1ff and a few beyond, among plain characters, at
  // every place of two runs of eight and a tail.
  QList<char16_t> units;
  for (char16_t u = 0; u < 0x200; ++u) units << u;
  units << 0x0800 << 0x7fff << 0x8000 << 0xd83c << 0xdc00 << 0xfffe;
  for (const char16_t u : units) {
    for (int at = 0; at < 19; ++at) {
      QString text = QStringLiteral("abcdefghijklmnopqrs");
      text[at] = QChar(u);
      ASSERT_EQ(jsonQuoted(text), qtQuoted(text)) << "unit " << int(u) << " at " << at;
    }
  }
}

TEST(JsonTextTest, AppendingKeepsWhatWasThere) {
  QByteArray out("{\"k\":");
  appendJsonString(out, QStringLiteral("v\"1"));
  out += '}';
  EXPECT_EQ(out, QByteArray("{\"k\":\"v\\\"1\"}"));
  EXPECT_EQ(QJsonDocument::fromJson(out).object().value("k").toString(), QStringLiteral("v\"1"));
}

// What the parser makes of it: a list of at least one element, or not.
bool qtReadsANonEmptyList(const QString& text) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  return err.error == QJsonParseError::NoError && doc.isArray() && !doc.array().isEmpty();
}

// A bill's text is put in front of a queue found to be a list without
// parsing it; a queue the check takes and the parser refuses would make the
// whole queue unreadable after the next bill.
TEST(JsonTextTest, TheListCheckTakesOnlyWhatTheParserReads) {
  struct Case {
    const char16_t* text;
    bool taken;
  };
  const Case cases[] = {
      {u"[{\"id\":1,\"name\":\"Cake\",\"price\":-12.5,\"paid\":true,\"note\":null,\"items\":[]}]", true},
      {u" \n[ {\"a\" : [1, [2, {}]], \"b\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u20AC\"} ,0 ]\t", true},
      {u"[\"मावा केक 🎂\",-0,0.25,false]", true},
      {u"[]", false},
      {u"  [ ]", false},
      {u"{}", false},
      {u"", false},
      {u"[1]x", false},
      {u"[1],[2]", false},
      {u"[1,]", false},
      {u"[,1]", false},
      {u"[{\"a\":1,}]", false},
      {u"[{\"a\"1}]", false},
      {u"[{1:1}]", false},
      {u"[\"open]", false},
      {u"[\"tab\there\"]", false},
      {u"[\"\\x\"]", false},
      {u"[\"\\u12G4\"]", false},
      {u"[\"\\u12\"]", false},
      {u"[01]", false},
      {u"[1.]", false},
      {u"[-]", false},
      {u"[.5]", false},
      {u"[tru]", false},
      {u"[True]", false},
      {u"[nulls]", false},
      {u"[{\"a\":[1}]", false},
      {u"[1]]", false},
      // The parser reads these; the check leaves them to it.
      {u"[1e5]", false},
      {u"[\"\\ud83c\\udf82\"]", false},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(isNonEmptyJsonList(text), c.taken) << text.toStdString();
    if (c.taken) EXPECT_TRUE(qtReadsANonEmptyList(text)) << text.toStdString();
  }
  QString deep = QString(300, QLatin1Char('[')) + QString(300, QLatin1Char(']'));
  EXPECT_FALSE(isNonEmptyJsonList(deep));
  deep = QString(200, QLatin1Char('[')) + QString(200, QLatin1Char(']'));
  EXPECT_TRUE(isNonEmptyJsonList(deep));
}

// Every damage to a real queue: one character dropped, doubled or replaced by
// one that matters to JSON. Whatever the check takes, the parser reads.
TEST(JsonTextTest, NoDamagedQueueIsTakenThatTheParserRefuses) {
  QJsonArray queue;
  for (int n = 0; n < 3; ++n)
    queue.append(QJsonObject{{"id", 1734000000000.0 + n},
                             {"customer_name", QStringLiteral("Ra\"vi \\ कुमार")},
                             {"total_amount", 1274.4},
                             {"items_json", QStringLiteral("[{\"name\":\"Cake\",\"qty\":2}]")},
                             {"paid", n == 1},
                             {"note", QJsonValue::Null}});
  const QString text = QString::fromUtf8(QJsonDocument(queue).toJson(QJsonDocument::Compact));
  ASSERT_TRUE(isNonEmptyJsonList(text));
  const QString swaps = QStringLiteral("[]{}\",:\\ 0-.etu\x01");
  int taken = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QStringList damaged{QString(text).remove(i, 1), QString(text).insert(i, text.at(i))};
    for (const QChar c : swaps) damaged << QString(text).replace(i, 1, c);
    for (const QString& d : damaged) {
      if (!isNonEmptyJsonList(d)) continue;
      ++taken;
      ASSERT_TRUE(qtReadsANonEmptyList(d)) << "at " << i << ": " << d.toStdString();
    }
  }
  EXPECT_GT(taken, 0);
}

// A bill's lines go in a second time as the string of their own JSON text.
TEST(JsonTextTest, AJsonTextPutInAsAStringIsWhatQtsWriterMakesOfIt) {
  const QJsonObject line{{"name", QStringLiteral("मावा \"केक\" 🎂\t\\ ") + QChar(0xd83c)},
                         {"note", QStringLiteral("a/b \u007f \u2028")},
                         {"price", 24999.5}};
  const QByteArray texts[] = {
      QByteArray(),
      QByteArray("[]"),
      QJsonDocument(QJsonArray{line, line}).toJson(QJsonDocument::Compact),
      compactJsonBytes(QJsonObject{{"items_json", QString::fromUtf8(compactJsonBytes(line))}}),
      QByteArray("not a JSON text: a raw\ttab and a \x01"),
  };
  for (const QByteArray& text : texts) {
    QByteArray out("x");
    appendJsonTextAsString(out, text);
    EXPECT_EQ(out, "x" + qtQuoted(QString::fromUtf8(text))) << text.toStdString();
  }
  // Each byte that needs care at every place of two runs of sixteen and a tail.
  for (const QByteArray& odd : {QByteArray("\""), QByteArray("\\"), QByteArray("\t"), QByteArray("\x01"),
                                QByteArray("\x7f"), QByteArray("\xc3\xa9"), QByteArray("\xe0\xa4\xae")}) {
    for (int at = 0; at < 35; ++at) {
      QByteArray text(35, 'a');
      text.replace(at, 1, odd);
      QByteArray out;
      appendJsonTextAsString(out, text);
      ASSERT_EQ(out, qtQuoted(QString::fromUtf8(text))) << text.toStdString() << " at " << at;
    }
  }
}

// Bills are encoded with the quick writer and compared, stored and read back
// as Qt writes them: the bytes must be the same for every kind of value.
TEST(JsonTextTest, AValueIsWrittenAsTheJsonDocumentWritesIt) {
  const double inf = std::numeric_limits<double>::infinity();
  QJsonArray numbers{0, -0.0, 1, -1, 1.5, 12.0, 0.1 + 0.2, 1e21, 1e-7, 9007199254740992.0, 9007199254740994.0,
                     1734000000000.0, 1500000.0, -2.5e-300, std::nan(""), inf, -inf};
  numbers.append(qint64(1734000000000));
  numbers.append(std::numeric_limits<qint64>::max());
  numbers.append(std::numeric_limits<qint64>::min());
  numbers.append(QJsonValue(int(-7)));
  QJsonObject line{{"name", QStringLiteral("मावा \"केक\" 🎂\t\\")}, {"price", 24999.5}, {"quantity", 2},
                   {"note", QJsonValue::Null}, {"isTaxInclusive", false}, {"paid", true}};
  const QJsonObject cases[] = {
      QJsonObject(),
      QJsonObject{{"numbers", numbers}},
      QJsonObject{{"id", 1734000000123.0},
                  {"order_number", QStringLiteral("ZT-EST201")},
                  {"items", QJsonArray{line, line, QJsonObject(), QJsonArray()}},
                  {"items_json", QString::fromUtf8(QJsonDocument(QJsonArray{line}).toJson(QJsonDocument::Compact))},
                  {"customer_id", QJsonValue::Null},
                  {QStringLiteral("ключ \"quoted\"\n"), QJsonArray{QJsonArray{QJsonArray{}}, QJsonObject{{"", ""}}}}},
  };
  for (const QJsonObject& o : cases) {
    const QByteArray qt = QJsonDocument(o).toJson(QJsonDocument::Compact);
    EXPECT_EQ(compactJsonBytes(o), qt);
    QByteArray inList("[");
    appendJsonValue(inList, QJsonValue(o));
    EXPECT_EQ(inList + ']', QJsonDocument(QJsonArray{o}).toJson(QJsonDocument::Compact));
  }
}

}  // namespace
}  // namespace tallimor
