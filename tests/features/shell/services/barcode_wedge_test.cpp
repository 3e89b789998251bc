/*
 * Feeds timed key events to BarcodeWedge, which tells a scanner's fast burst from a person's
 * typing. Each case is a stream of steps; run() plays it against a made-up clock and collects the
 * scanned codes and the verdict of the last Enter. The time of the last scan lives outside the
 * wedge: the caller updates it on a Scan verdict and hands it back with the next key, and that is
 * how an Enter soon after a scan gets swallowed.
 */
#include "features/shell/services/barcode_wedge.h"

#include "features/counter/providers/scan_providers.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace tallimor {
namespace {

using Verdict = BarcodeWedge::Verdict;

// One synthetic key event: the time since the previous one, and what it is.
struct Step {
  qint64 afterMs;
  // Release and Repeat are events the wedge has to ignore; run() turns them into the press and
  // autoRepeat flags.
  enum { Char, Enter, Release, Repeat } kind;
  QString text;
};

Step ch(qint64 after, const char* t) { return {after, Step::Char, QString::fromUtf8(t)}; }
Step enter(qint64 after) { return {after, Step::Enter, {}}; }
Step release(qint64 after, const char* t) { return {after, Step::Release, QString::fromUtf8(t)}; }
Step repeat(qint64 after, const char* t) { return {after, Step::Repeat, QString::fromUtf8(t)}; }
// Characters `gap` ms apart, the first `first` ms after what came before.
QList<Step> typed(const char* text, qint64 gap, qint64 first) {
  QList<Step> out;
  const QString s = QString::fromUtf8(text);
  // The first character takes its own delay, so two bursts can be joined with a chosen pause
  // between them.
  for (int i = 0; i < s.size(); ++i) out << Step{i == 0 ? first : gap, Step::Char, s.mid(i, 1)};
  return out;
}

struct Case {
  const char* what;
  QList<Step> steps;
  // Negative means that nothing was scanned yet; 0 puts the scan at the very start of the stream.
  qint64 lastScanAgoMs;  // how long before the stream the last scan was
  // The verdict of the last Enter, and the codes scanned along the way.
  Verdict lastEnter;
  QStringList scans;
};

// Runs a stream the way the home screen does: a scan sets the shared time.
std::pair<Verdict, QStringList> run(const Case& c) {
  qint64 now = 10'000;
  qint64 lastScan = c.lastScanAgoMs < 0 ? kNeverScanned : now - c.lastScanAgoMs;
  BarcodeWedge wedge(now);
  Verdict last = Verdict::PassOn;
  QStringList scans;
  for (const Step& s : c.steps) {
    // Releases and repeats move the clock too, so time spent on them counts towards the gap
    // between two presses.
    now += s.afterMs;
    BarcodeWedge::Key k;
    k.press = s.kind != Step::Release;
    k.autoRepeat = s.kind == Step::Repeat;
    k.enter = s.kind == Step::Enter;
    k.text = s.text;
    const auto out = wedge.feed(k, now, lastScan);
    if (out.verdict == Verdict::Scan) {
      lastScan = now;
      scans << out.code;
    }
    if (k.enter && k.press) last = out.verdict;
  }
  return {last, scans};
}

TEST(BarcodeWedge, KeyStreams) {
  const QStringList none;
  // Three characters after trimming are the least that scans, and a gap above 150 ms drops what
  // came before. In the release case C comes 1000 + 100 = 1100 ms after B was pressed, so only "C"
  // is left and Enter passes on. In "two scans in a row" the second Enter comes 300 + 10 + 10 + 10
  // = 330 ms after the first scan, inside the 800 ms guard, yet a full buffer still scans.
  const Case cases[] = {
      {"3 chars 20 ms apart, Enter: a scan", typed("123", 20, 500) << enter(20), -1, Verdict::Scan, {"123"}},
      {"200 ms apart: a person, Enter goes on", typed("123", 200, 500) << enter(200), -1, Verdict::PassOn, none},
      {"gap of 150 keeps the buffer", typed("1234", 150, 500) << enter(10), -1, Verdict::Scan, {"1234"}},
      {"gap of 151 starts afresh", typed("12", 20, 500) << typed("3", 0, 151) << enter(10), -1, Verdict::PassOn, none},
      {"2 chars are too short", typed("12", 20, 500) << enter(20), -1, Verdict::PassOn, none},
      {"\" ab \" trims to 2", typed(" ab ", 20, 500) << enter(20), -1, Verdict::PassOn, none},
      {"slow prefix then a burst: the burst", typed("xy", 400, 500) << typed("4006381", 15, 400) << enter(15), -1,
       Verdict::Scan, {"4006381"}},
      {"releases and auto-repeats change nothing",
       QList<Step>{ch(500, "A"), release(5, "A"), ch(10, "B"), repeat(5, "B"), repeat(5, "B"), release(5, "B"),
                   ch(10, "C"), enter(10)},
       -1, Verdict::Scan, {"ABC"}},
      {"a release is not a key press: the gap runs from the last press",
       QList<Step>{ch(500, "A"), ch(20, "B"), release(1000, "B"), ch(100, "C"), enter(10)}, -1, Verdict::PassOn, none},
      {"control texts are dropped", QList<Step>{ch(500, "1"), ch(10, "\r"), ch(10, "\n"), ch(10, "2"), ch(10, "3"), enter(10)},
       -1, Verdict::Scan, {"123"}},
      {"Enter 500 ms after a scan is swallowed", QList<Step>{enter(500)}, 0, Verdict::Swallow, none},
      {"Enter 799 ms after a scan is swallowed", QList<Step>{enter(799)}, 0, Verdict::Swallow, none},
      {"Enter 800 ms after a scan acts", QList<Step>{enter(800)}, 0, Verdict::PassOn, none},
      {"the Enter right after a scan is swallowed", typed("5901234", 10, 500) << enter(10) << enter(300), -1,
       Verdict::Swallow, {"5901234"}},
      {"two scans in a row", typed("111", 10, 500) << enter(10) << typed("222", 10, 300) << enter(10), -1, Verdict::Scan,
       {"111", "222"}},
      {"the buffer empties at every Enter", typed("12", 10, 500) << enter(10) << ch(10, "3") << enter(10), -1,
       Verdict::PassOn, none},
  };
  for (const Case& c : cases) {
    const auto [verdict, scans] = run(c);
    EXPECT_EQ(verdict, c.lastEnter) << c.what;
    EXPECT_EQ(scans, c.scans) << c.what;
  }
}

TEST(BarcodeWedge, GuardIsAStrictLessThan) {
  // 1799 - 1000 = 799 is still guarded, while 800 is not. The never-scanned value must not guard
  // even at time 0.
  EXPECT_TRUE(BarcodeWedge::guarded(1799, 1000));
  EXPECT_FALSE(BarcodeWedge::guarded(1800, 1000));
  EXPECT_FALSE(BarcodeWedge::guarded(0, kNeverScanned));
}

}  // namespace
}  // namespace tallimor
