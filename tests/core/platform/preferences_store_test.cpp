/*
 * Checks the preferences store against its JSON file: what is written must be found by a second
 * store opened on the same path, and a write that fails must change neither memory nor disk. Tests
 * mostly write through prefs(), then compare the file's bytes or a freshly opened store with what
 * the first one holds. A damaged file makes open() throw, while instance() gives an empty store
 * that refuses writes. Failed writes are provoked by putting a folder where the lock file belongs.
 */
#include "core/platform/preferences_store.h"

#include "core/platform/app_paths.h"
#include "support/app_test.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

namespace tallimor {
namespace {

// Tests of the file itself: it starts absent, as on a new computer.
class PreferencesStoreTest : public test::AppTest {
 protected:
  // The base class sets up first; then the shared store is let go and the file deleted, so the
  // test's first use of the store meets no file.
  void SetUp() override {
    AppTest::SetUp();
    PreferencesStore::setInstance(nullptr);
    QFile::remove(AppPaths::preferencesFilePath());
  }
};

TEST_F(PreferencesStoreTest, TypedValuesSurviveReopening) {
  auto& p = prefs();
  ASSERT_TRUE(p.setBool(QStringLiteral("rs_showLogo"), true));
  ASSERT_TRUE(p.setInt(QStringLiteral("count"), 7));
  ASSERT_TRUE(p.setDouble(QStringLiteral("rate"), 2.5));
  ASSERT_TRUE(p.setString(QStringLiteral("shop_token"), QStringLiteral("t")));
  ASSERT_TRUE(p.setStringList(QStringLiteral("modes"), {QStringLiteral("Cash"), QStringLiteral("UPI")}));
  // Set above and removed here, so the reopened store must show that removals reach the file too.
  ASSERT_TRUE(p.remove(QStringLiteral("count")));

  // A second store has just the file to go by, so these checks cannot be met from the first one's
  // memory.
  auto again = PreferencesStore::open(AppPaths::preferencesFilePath());
  EXPECT_EQ(again->getBool(QStringLiteral("rs_showLogo")), std::optional<bool>(true));
  EXPECT_FALSE(again->contains(QStringLiteral("count")));
  EXPECT_EQ(again->getDouble(QStringLiteral("rate")), std::optional<double>(2.5));
  EXPECT_EQ(again->getString(QStringLiteral("shop_token")), std::optional<QString>(QStringLiteral("t")));
  EXPECT_EQ(again->getStringList(QStringLiteral("modes"))->join(','), QStringLiteral("Cash,UPI"));
}

TEST_F(PreferencesStoreTest, NumbersReadByValueAndOtherTypesReadAsAbsent) {
  // 12.0 is a whole number and reads as 12. 12.5 is not rounded, the text "12" is not converted,
  // and 1 does not count as true. The last check below shows the default, 5, given for a missing
  // key.
  writeBytes(AppPaths::preferencesFilePath(), R"({"whole": 12.0, "half": 12.5, "text": "12", "flag": 1})");
  auto p = PreferencesStore::open(AppPaths::preferencesFilePath());
  EXPECT_EQ(p->getInt(QStringLiteral("whole")), std::optional<int>(12));
  EXPECT_EQ(p->getInt(QStringLiteral("half")), std::nullopt);
  EXPECT_EQ(p->getInt(QStringLiteral("text")), std::nullopt);
  EXPECT_EQ(p->getBool(QStringLiteral("flag")), std::nullopt);
  EXPECT_EQ(p->getInt(QStringLiteral("missing"), 5), 5);
}

TEST_F(PreferencesStoreTest, OpeningRefusesWhatIsNotAJsonObject) {
  // The three NUL bytes need their length given: without it the array would end at the first NUL
  // and repeat the empty case.
  for (const QByteArray& bad : {QByteArray(""), QByteArray("[]"), QByteArray("{\"a\":"), QByteArray("\0\0\0", 3)}) {
    writeBytes(AppPaths::preferencesFilePath(), bad);
    EXPECT_THROW(PreferencesStore::open(AppPaths::preferencesFilePath()), PreferencesError) << bad.toHex().constData();
  }
}

TEST_F(PreferencesStoreTest, InterruptedWriteLeavesTheTargetWhole) {
  // A write cut short by a power cut leaves only the temporary file behind.
  ASSERT_TRUE(prefs().setString(QStringLiteral("pending_orders"), QStringLiteral("[1,2,3]")));
  const QString path = AppPaths::preferencesFilePath();
  const QByteArray before = readBytes(path);
  // The length of 22 ends the text just after the comma in [1, so the temporary file is JSON
  // broken off inside a string.
  writeBytes(path + QStringLiteral(".tmp"), QByteArray("{\"pending_orders\":\"[1,2", 22));

  auto reopened = PreferencesStore::open(path);
  // Opening must neither take over the temporary file nor rewrite the real one.
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(reopened->getString(QStringLiteral("pending_orders")), std::optional<QString>(QStringLiteral("[1,2,3]")));

  // The next write does not trip on the stale temporary file.
  ASSERT_TRUE(reopened->setString(QStringLiteral("pending_orders"), QStringLiteral("[]")));
  EXPECT_TRUE(QJsonDocument::fromJson(readBytes(path)).isObject());
}

TEST_F(PreferencesStoreTest, ReaderOfAnUnreadableFileGetsAStoreThatNeverOverwritesIt) {
  const QByteArray damaged = R"({"shop_token":"t","pending_orders":"[{\"order_number\":)";
  writeBytes(AppPaths::preferencesFilePath(), damaged);
  // open() throws on such a file, but instance() still has to hand its callers a store. This one
  // holds no keys, and its setters return false without keeping the value in memory, so the
  // damaged bytes stay available for rescue.
  auto p = PreferencesStore::instance();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->keys().isEmpty());
  EXPECT_FALSE(p->writable());
  EXPECT_FALSE(p->setBool(QStringLiteral("is_first_launch"), false));
  EXPECT_FALSE(p->setMany({{QStringLiteral("a"), 1}}));
  EXPECT_FALSE(p->contains(QStringLiteral("is_first_launch")));
  EXPECT_EQ(readBytes(AppPaths::preferencesFilePath()), damaged);
}

TEST_F(PreferencesStoreTest, ReadOnlyStoreReadsButNeverWrites) {
  ASSERT_TRUE(prefs().setString(QStringLiteral("shop_token"), QStringLiteral("t")));
  const QByteArray before = readBytes(AppPaths::preferencesFilePath());
  auto p = PreferencesStore::openReadOnly(AppPaths::preferencesFilePath());
  EXPECT_EQ(p->getString(QStringLiteral("shop_token")), std::optional<QString>(QStringLiteral("t")));
  EXPECT_FALSE(p->setString(QStringLiteral("shop_token"), QStringLiteral("other")));
  EXPECT_FALSE(p->remove(QStringLiteral("shop_token")));
  // A refused write must not leave the new value in memory either, or the store would disagree
  // with its file.
  EXPECT_EQ(p->getString(QStringLiteral("shop_token")), std::optional<QString>(QStringLiteral("t")));
  EXPECT_EQ(readBytes(AppPaths::preferencesFilePath()), before);
}

TEST_F(PreferencesStoreTest, BatchSetsAndRemovesInOneWriteOrNotAtAll) {
  auto& p = prefs();
  ASSERT_TRUE(p.setMany({{QStringLiteral("rs_header"), QStringLiteral("old")},
                         {QStringLiteral("rs_footer"), QStringLiteral("bye")},
                         {QStringLiteral("stale"), true}}));
  QStringList announced;
  QObject::connect(&p, &PreferencesStore::changed, [&](const QString& k) { announced << k; });

  // The write cannot happen: nothing changes, in memory or on disk.
  const QString lockPath = dataPath(QStringLiteral(".tallimor_prefs.json.lock"));
  // A folder at the lock file's path makes the write fail. Any lock file left there has to go
  // first, as mkpath cannot make a folder where a file stands, and the folder is removed again
  // below so that the next batch can be written.
  QFile::remove(lockPath);
  ASSERT_TRUE(QDir().mkpath(lockPath));
  const QByteArray before = readBytes(AppPaths::preferencesFilePath());
  EXPECT_FALSE(p.setMany({{QStringLiteral("rs_header"), QStringLiteral("new")}}, {QStringLiteral("stale")}));
  EXPECT_FALSE(p.lastError().isEmpty());
  EXPECT_EQ(p.getString(QStringLiteral("rs_header")), std::optional<QString>(QStringLiteral("old")));
  EXPECT_TRUE(p.contains(QStringLiteral("stale")));
  EXPECT_EQ(readBytes(AppPaths::preferencesFilePath()), before);
  EXPECT_TRUE(announced.isEmpty());
  ASSERT_TRUE(QDir().rmdir(lockPath));

  // A key both set and removed is removed; unchanged values are not announced.
  ASSERT_TRUE(p.setMany({{QStringLiteral("rs_header"), QStringLiteral("new")},
                         {QStringLiteral("rs_footer"), QStringLiteral("bye")},
                         {QStringLiteral("both"), 1}},
                        {QStringLiteral("stale"), QStringLiteral("both"), QStringLiteral("never_there")}));
  // Sorted because the order of the announcements is not part of what is checked.
  announced.sort();
  // Two names remain of five: rs_footer keeps its value, "both" was absent before and after the
  // batch, and never_there had nothing to remove.
  EXPECT_EQ(announced, QStringList({QStringLiteral("rs_header"), QStringLiteral("stale")}));
  auto again = PreferencesStore::open(AppPaths::preferencesFilePath());
  EXPECT_EQ(again->getString(QStringLiteral("rs_header")), std::optional<QString>(QStringLiteral("new")));
  EXPECT_EQ(again->getString(QStringLiteral("rs_footer")), std::optional<QString>(QStringLiteral("bye")));
  EXPECT_FALSE(again->contains(QStringLiteral("stale")));
  EXPECT_FALSE(again->contains(QStringLiteral("both")));
}

TEST_F(PreferencesStoreTest, EveryReadSeesTheLastWriteThatReachedTheDisk) {
  auto& p = prefs();
  const QString key = QStringLiteral("pending_orders");
  // Large, and with what the file must escape.
  const QString big = QString(300000, QLatin1Char('x')) + QStringLiteral("\"\\\n\t é ₹ 🎂");
  const QString lockPath = dataPath(QStringLiteral(".tallimor_prefs.json.lock"));
  ASSERT_TRUE(p.setString(QStringLiteral("shop_token"), QStringLiteral("t")));
  // One write and what must follow it: written is the result the write should return, after is the
  // text getString should then give, with nullopt for a key that is gone or holds another type.
  struct Step {
    const char* what;
    std::function<bool()> write;
    bool written;
    std::optional<QString> after;
  };
  // The steps share one store and run in this order, so a later expectation can rest on an earlier
  // step: the refused write must leave big + big, the text from the batch before it.
  const Step steps[] = {
      {"a large text", [&] { return p.setString(key, big); }, true, big},
      {"a small one over it", [&] { return p.setString(key, QStringLiteral("[]")); }, true, QStringLiteral("[]")},
      {"a batch", [&] { return p.setMany({{key, big + big}}); }, true, big + big},
      {"a write the disk refuses",
       [&] {
         QFile::remove(lockPath);
         const bool made = QDir().mkpath(lockPath);
         const bool ok = p.setString(key, QStringLiteral("lost"));
         // rmdir stands first in the chain so that it runs whatever the write returned; a folder
         // left behind would make the later steps fail as well.
         return QDir().rmdir(lockPath) && made && ok;
       },
       false, big + big},
      {"a text beside other values, the text given twice",
       [&] {
         // The key is given as the number 1 and again as a text. The text must win, so big with
         // "!" added is expected, and count is stored beside it.
         return p.setMany({{key, 1}, {QStringLiteral("count"), 4}}, QHash<QString, QString>{{key, big + QStringLiteral("!")}});
       },
       true, big + QStringLiteral("!")},
      {"another type", [&] { return p.setInt(key, 3); }, true, std::nullopt},
      {"text again", [&] { return p.setString(key, QStringLiteral("[1]")); }, true, QStringLiteral("[1]")},
      {"removed", [&] { return p.remove(key); }, true, std::nullopt},
      {"set and removed in one batch", [&] { return p.setMany({{key, big}}, {key}); }, true, std::nullopt},
      {"back", [&] { return p.setString(key, big); }, true, big},
      {"everything cleared", [&] { return p.clear(); }, true, std::nullopt},
  };
  for (const Step& step : steps) {
    (void)p.getString(key);  // a read kept from before must not outlive the write
    // Runs after the read above, so an answer remembered from that read would show up as a wrong
    // value in the next check.
    EXPECT_EQ(step.write(), step.written) << step.what;
    EXPECT_EQ(p.getString(key), step.after) << step.what;
    const QByteArray bytes = readBytes(AppPaths::preferencesFilePath());
    EXPECT_TRUE(QJsonDocument::fromJson(bytes).isObject()) << step.what;
    // The live store and one read afresh from disk must agree on the text, the whole JSON, the
    // keys and the raw value, after a refused write as well.
    auto again = PreferencesStore::open(AppPaths::preferencesFilePath());
    EXPECT_EQ(again->getString(key), step.after) << step.what;
    EXPECT_EQ(again->toJson(), p.toJson()) << step.what;
    EXPECT_EQ(again->keys(), p.keys()) << step.what;
    EXPECT_EQ(p.value(key), again->toJson().value(key)) << step.what;
  }
  EXPECT_TRUE(p.keys().isEmpty());
}

// A text written over the one before it may reuse that one's bytes (a bill
// put in front of the queue); the file must still be what Qt's writer makes
// of the new text, whatever sits where the two meet.
TEST_F(PreferencesStoreTest, AFileWrittenOverTheTextBeforeIsWhatTheWriterMakes) {
  auto& p = prefs();
  const QString key = QStringLiteral("pending_orders");
  // Holds quotes and backslashes, which have to be escaped in the file, and characters that take
  // three and four bytes in UTF-8, so positions in the text and in the file differ.
  const QString queue = QStringLiteral("[{\"n\":\"ZT-1 \\\"₹\\\" 🎂\"},{\"n\":\"two\\\\\"}]");
  // The two UTF-16 halves of 🎂, kept apart so that a case can place the point where old and new
  // text meet between them.
  const QChar high(0xd83c), low(0xdf82);
  struct Case {
    const char* what;
    QString before;
    QString after;
  };
  // Most of the new texts are a new head followed by the old text without its first character:
  // "[]" becomes "[{},]", where just the "]" is shared. In the case with the second half first,
  // low stands alone before and follows high afterwards, so the pair must be written as one
  // character and the bytes for low alone no longer fit.
  const Case cases[] = {
      {"a bill put in front", queue, QStringLiteral("[{\"n\":\"new\\tone\"},") + queue.mid(1)},
      {"the first character replaced alone", queue, QStringLiteral("{") + queue.mid(1)},
      {"a quote first before", QStringLiteral("\"") + queue, QStringLiteral("x") + queue},
      {"a second half first in the rest", QStringLiteral("a") + low + QStringLiteral("bc"), QStringLiteral("z") + high + low + QStringLiteral("bc")},
      {"a lone first half where they meet", QStringLiteral("[abc"), QStringLiteral("x") + high + QStringLiteral("abc")},
      {"a control character in the new head", queue, QStringLiteral("[\u0001\n,") + queue.mid(1)},
      {"shorter", queue, queue.mid(2)},
      {"the rest changed", queue, QStringLiteral("[") + queue.mid(1).replace(QStringLiteral("two"), QStringLiteral("tw0"))},
      {"two characters before", QStringLiteral("[]"), QStringLiteral("[{},]")},
  };
  for (const Case& c : cases) {
    // Written first so that the second write has a known text to go over.
    ASSERT_TRUE(p.setString(key, c.before)) << c.what;
    ASSERT_TRUE(p.setString(key, c.after)) << c.what;
    // The expected object has this one key, which holds because the file starts absent and the
    // test sets no other. Bytes are compared, not parsed values, so a different but equivalent
    // escape fails too.
    EXPECT_EQ(readBytes(AppPaths::preferencesFilePath()),
              QJsonDocument(QJsonObject{{key, c.after}}).toJson(QJsonDocument::Compact))
        << c.what;
    EXPECT_EQ(PreferencesStore::open(AppPaths::preferencesFilePath())->getString(key), std::optional<QString>(c.after))
        << c.what;
  }
}

}  // namespace
}  // namespace tallimor
