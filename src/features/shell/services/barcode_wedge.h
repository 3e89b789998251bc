#pragma once

#include <QString>

namespace tallimor {

// Tells a barcode scanner that types like a keyboard from a person typing:
// a scanner's characters come less than 150 ms apart and end with Enter.
// It sees every key press before the focused control and decides, for each,
// whether it was the end of a scan, an Enter to swallow, or a key to pass on.
// Times are monotonic milliseconds (Clock::monotonicMs).
class BarcodeWedge {
 public:
  static constexpr qint64 kMaxGapMs = 150;       // a longer gap starts a new buffer
  static constexpr qint64 kEnterGuardMs = 800;   // an Enter this soon after a scan does nothing
  static constexpr int kMinCodeLength = 3;       // "more than 2 characters"

  struct Key {
    bool press = true;        // false: a release
    bool autoRepeat = false;
    bool enter = false;       // the main Enter or the keypad's
    QString text;             // the character the key produces, if any
  };
  enum class Verdict { PassOn, Scan, Swallow };
  struct Outcome {
    Verdict verdict = Verdict::PassOn;
    QString code;  // trimmed, for Scan
  };

  explicit BarcodeWedge(qint64 createdAtMs) : lastKeyMs_(createdAtMs) {}

  // `lastScanMs` is the shared time of the last scan (the counter writes it
  // too). On Scan the caller sets it to `nowMs` and handles the code.
  Outcome feed(const Key& key, qint64 nowMs, qint64 lastScanMs);
  // Forgets the buffer: keys that did not reach the capture must not join
  // the next ones.
  void reset() { buffer_.clear(); }
  const QString& buffer() const { return buffer_; }

  // The rule every Enter handler shares.
  static bool guarded(qint64 nowMs, qint64 lastScanMs) { return nowMs - lastScanMs < kEnterGuardMs; }

 private:
  QString buffer_;
  qint64 lastKeyMs_;
};

}  // namespace tallimor
