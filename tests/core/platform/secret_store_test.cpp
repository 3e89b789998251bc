/*
 * Exercises secret storage in a JSON file and in a pair of stores where a primary takes over what
 * a second one holds. A read ends in one of three ways, found, absent or unreadable, and the tests
 * keep the last two apart: taking a damaged file for an empty one would let the next write destroy
 * the secrets still in it. The file tests plant raw bytes under a store or reopen the path with a
 * new one; the pair is tested by looking into each side directly.
 */
#include "core/platform/secret_store.h"

#include "support/app_test.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace tallimor {
namespace {

class SecretStoreTest : public test::AppTest {
 protected:
  QString path() const { return dataPath(QStringLiteral("secrets.json")); }
};

TEST_F(SecretStoreTest, FileReadTellsAbsentFromUnreadable) {
  struct Case {
    const char* name;
    std::optional<QByteArray> content;  // nothing: no file
    SecretStatus expected;
  };
  // A missing file or a sound object without the key is a definite Absent. A file that exists but
  // holds no JSON object, or holds a number such as 1357 where text belongs, is Unreadable; so is
  // one of zero bytes.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, SecretStatus::Absent},
      {"key present", QByteArray(R"({"admin_pin":"1357"})"), SecretStatus::Found},
      {"other keys only", QByteArray(R"({"accountant_pin":"1"})"), SecretStatus::Absent},
      {"empty file", QByteArray(""), SecretStatus::Unreadable},
      {"cut off", QByteArray(R"({"admin_pin":"13)"), SecretStatus::Unreadable},
      {"zero-padded", QByteArray(64, '\0'), SecretStatus::Unreadable},
      {"not an object", QByteArray(R"(["admin_pin"])"), SecretStatus::Unreadable},
      {"value not a text", QByteArray(R"({"admin_pin":1357})"), SecretStatus::Unreadable},
  };
  for (const Case& c : cases) {
    QFile::remove(path());
    // An optional holding an empty array still counts as content, so the "empty file" row does
    // create a file.
    if (c.content) writeBytes(path(), *c.content);
    FileSecretStore store(path());
    const SecretRead r = store.read(QStringLiteral("admin_pin"));
    EXPECT_EQ(r.status, c.expected) << c.name;
    if (c.expected == SecretStatus::Found) EXPECT_EQ(r.value, QStringLiteral("1357")) << c.name;
    if (c.expected == SecretStatus::Unreadable) EXPECT_FALSE(r.error.isEmpty()) << c.name;
  }
}

TEST_F(SecretStoreTest, UnreadableFileIsNeverOverwritten) {
  // Cut off inside the second value, so the whole does not parse although the bytes of admin_pin
  // are still there to lose.
  const QByteArray damaged = QByteArray(R"({"admin_pin":"1357","accountant_pin":"24)");
  writeBytes(path(), damaged);
  FileSecretStore store(path());
  EXPECT_FALSE(store.write(QStringLiteral("pending_permissions"), QStringLiteral("{}")));
  EXPECT_FALSE(store.remove(QStringLiteral("admin_pin")));
  EXPECT_EQ(readBytes(path()), damaged);
}

TEST_F(SecretStoreTest, FileIsOwnerOnlyAndKeepsEveryKey) {
  FileSecretStore store(path());
  ASSERT_TRUE(store.write(QStringLiteral("admin_pin"), QStringLiteral("1357")));
  ASSERT_TRUE(store.write(QStringLiteral("accountant_pin"), QStringLiteral("2468")));
  ASSERT_TRUE(store.remove(QStringLiteral("admin_pin")));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
  // The mask drops the file type bits; 0600 leaves reading and writing to the owner and nothing to
  // group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second store on the same path shows what reached the disk, not what the first object might
  // remember.
  FileSecretStore again(path());
  EXPECT_EQ(again.read(QStringLiteral("admin_pin")).status, SecretStatus::Absent);
  EXPECT_EQ(again.read(QStringLiteral("accountant_pin")).value, QStringLiteral("2468"));
}

class MigratingSecretStoreTest : public SecretStoreTest {
 protected:
  std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
  std::shared_ptr<FileSecretStore> file = std::make_shared<FileSecretStore>(path());
  // Takes both stores, so it must stay declared after them: members are initialised in order of
  // declaration.
  MigratingSecretStore store{keyring, file};
};

TEST_F(MigratingSecretStoreTest, SecretOfTheOtherStoreIsFoundAndMovedOnce) {
  ASSERT_TRUE(file->write(QStringLiteral("admin_pin"), QStringLiteral("1357")));
  const SecretRead r = store.read(QStringLiteral("admin_pin"));
  EXPECT_TRUE(r.found());
  EXPECT_EQ(r.value, QStringLiteral("1357"));
  EXPECT_TRUE(keyring->contains(QStringLiteral("admin_pin")));
  EXPECT_EQ(file->read(QStringLiteral("admin_pin")).status, SecretStatus::Absent);
  EXPECT_EQ(store.read(QStringLiteral("admin_pin")).value, QStringLiteral("1357"));
}

TEST_F(MigratingSecretStoreTest, UnreadableEitherSideIsNotAbsent) {
  writeBytes(path(), "{\"admin_pin\":");
  EXPECT_TRUE(store.read(QStringLiteral("admin_pin")).unreadable());

  QFile::remove(path());
  // The file holds a good value here, yet the answer must be unreadable, since the keyring may
  // hold a newer one.
  keyring->failReads = true;
  ASSERT_TRUE(file->write(QStringLiteral("admin_pin"), QStringLiteral("1357")));
  EXPECT_TRUE(store.read(QStringLiteral("admin_pin")).unreadable());
  // Nothing moved while the primary could not say what it holds.
  EXPECT_TRUE(file->read(QStringLiteral("admin_pin")).found());
}

TEST_F(MigratingSecretStoreTest, WritesAndRemovalsLeaveNoOlderCopyToComeBack) {
  ASSERT_TRUE(file->write(QStringLiteral("admin_pin"), QStringLiteral("old")));
  ASSERT_TRUE(store.write(QStringLiteral("admin_pin"), QStringLiteral("new")));
  EXPECT_EQ(file->read(QStringLiteral("admin_pin")).status, SecretStatus::Absent);

  ASSERT_TRUE(file->write(QStringLiteral("accountant_pin"), QStringLiteral("old")));
  // Both sides now hold the key. Removing only the keyring's "new" would let the next read find
  // "old" in the file and bring it back.
  ASSERT_TRUE(keyring->write(QStringLiteral("accountant_pin"), QStringLiteral("new")));
  ASSERT_TRUE(store.remove(QStringLiteral("accountant_pin")));
  EXPECT_EQ(store.read(QStringLiteral("accountant_pin")).status, SecretStatus::Absent);
}

}  // namespace
}  // namespace tallimor
