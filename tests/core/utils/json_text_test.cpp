#include "core/utils/json_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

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
}

TEST(JsonTextTest, AppendingKeepsWhatWasThere) {
  QByteArray out("{\"k\":");
  appendJsonString(out, QStringLiteral("v\"1"));
  out += '}';
  EXPECT_EQ(out, QByteArray("{\"k\":\"v\\\"1\"}"));
  EXPECT_EQ(QJsonDocument::fromJson(out).object().value("k").toString(), QStringLiteral("v\"1"));
}

}  // namespace
}  // namespace tallimor
