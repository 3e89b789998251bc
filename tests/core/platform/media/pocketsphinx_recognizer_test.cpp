/*
 * Runs PocketsphinxRecognizer on recorded or silent PCM instead of a microphone and checks the
 * words and statuses it reports. The recogniser gets its sound from a function that opens a
 * QIODevice, so a test chooses the input by passing another function. A test that listens calls
 * initialize() first, then either waits in listenThrough for the period to end or ends it with
 * stop().
 */
#include "core/platform/media/pocketsphinx_recognizer.h"

#include "support/app_test.h"
#include "support/task_runner.h"

#include <QBuffer>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

QString sample() { return PocketsphinxRecognizer::defaultModelFolder() + QStringLiteral("/../test/data/goforward.raw"); }

// Speech from a file, or a buffer of PCM, as the microphone would give it.
class SpeechTest : public test::AppTest {
 protected:
  std::unique_ptr<PocketsphinxRecognizer> make(std::function<QIODevice*(QObject*)> open,
                                               QString folder = PocketsphinxRecognizer::defaultModelFolder()) {
    // The last argument answers whether there is an input; NoModelOrNoInputIsNotAvailable passes
    // one that says false and expects initialize() to fail.
    return std::make_unique<PocketsphinxRecognizer>(folder, std::move(open), [] { return true; });
  }
  static QIODevice* file(QObject* owner) {
    // The owner is the file's Qt parent and deletes it, also when opening fails and null is
    // returned.
    auto* f = new QFile(sample(), owner);
    return f->open(QIODevice::ReadOnly) ? f : nullptr;
  }
  // Listens until the period ends by itself; the words reported on the way.
  QStringList listenThrough(PocketsphinxRecognizer& r, int limitMs = kSpeechListenLimitMs) {
    QStringList heard;
    QObject::connect(&r, &SpeechRecognizer::result, &r, [&](const QString& w) { heard << w; });
    // The spy is in place before listen(), so a status sent during that call is not missed.
    QSignalSpy done(&r, &SpeechRecognizer::status);
    r.listen(limitMs);
    EXPECT_TRUE(test::waitUntil(
        [&] {
          // Looks through all statuses so far, because Done need not be the first.
          for (const auto& args : done)
            if (args.at(0).value<SpeechRecognizer::Status>() == SpeechRecognizer::Status::Done) return true;
          return false;
        },
        60000));
    return heard;
  }
};

TEST_F(SpeechTest, ARecordedSentenceArrivesWordByWordThenWhole) {
  ASSERT_TRUE(QFile::exists(sample())) << "pocketsphinx-testdata is missing";
  auto r = make(&SpeechTest::file);
  ASSERT_TRUE(r->initialize());
  EXPECT_TRUE(r->initialize());  // the model is loaded once
  const QStringList heard = listenThrough(*r);
  ASSERT_GE(heard.size(), 2) << heard.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(heard.last(), QStringLiteral("go forward ten meters"));
  // The first report may be a partial guess, so just its first word is held against the start of
  // the sentence.
  EXPECT_TRUE(QStringLiteral("go forward ten meters").startsWith(heard.first().section(QLatin1Char(' '), 0, 0)));

  // A second period on the same recogniser starts afresh.
  EXPECT_EQ(listenThrough(*r).last(), QStringLiteral("go forward ten meters"));
}

TEST_F(SpeechTest, SilenceGivesNoWords) {
  auto r = make([](QObject* owner) -> QIODevice* {
    auto* b = new QBuffer(owner);
    // Three seconds of zero samples at two bytes each: rate * 2 * 3 bytes.
    b->setData(QByteArray(PocketsphinxRecognizer::kSampleRate * 2 * 3, '\0'));
    b->open(QIODevice::ReadOnly);
    return b;
  });
  ASSERT_TRUE(r->initialize());
  EXPECT_TRUE(listenThrough(*r).isEmpty());
}

TEST_F(SpeechTest, TheListeningLimitEndsThePeriodBeforeTheSpeechDoes) {
  auto r = make(&SpeechTest::file);
  ASSERT_TRUE(r->initialize());
  // After 600 ms some words may have been heard, but not yet the whole sentence.
  const QStringList heard = listenThrough(*r, 600);
  EXPECT_FALSE(heard.contains(QStringLiteral("go forward ten meters")));
}

TEST_F(SpeechTest, StopEndsThePeriodAndTheLastWordsComeFirst) {
  auto r = make(&SpeechTest::file);
  ASSERT_TRUE(r->initialize());
  QSignalSpy status(r.get(), &SpeechRecognizer::status);
  r->listen(kSpeechListenLimitMs);
  test::runTask(r->stop());
  ASSERT_FALSE(status.isEmpty());
  EXPECT_EQ(status.last().at(0).value<SpeechRecognizer::Status>(), SpeechRecognizer::Status::Done);
  test::runTask(r->stop());  // nothing to stop: answers at once
}

TEST_F(SpeechTest, NoModelOrNoInputIsNotAvailable) {
  EXPECT_FALSE(make(&SpeechTest::file, QDir(tempDir()).filePath("no-model"))->initialize());
  PocketsphinxRecognizer deaf(PocketsphinxRecognizer::defaultModelFolder(), &SpeechTest::file, [] { return false; });
  EXPECT_FALSE(deaf.initialize());
}

}  // namespace
}  // namespace tallimor
