/*
 * Gathers typed characters into a buffer and judges them when Enter arrives.
 */
#include "features/shell/services/barcode_wedge.h"

namespace tallimor {

BarcodeWedge::Outcome BarcodeWedge::feed(const Key& key, qint64 nowMs, qint64 lastScanMs) {
  if (!key.press || key.autoRepeat) return {};
  const qint64 gap = nowMs - lastKeyMs_;
  lastKeyMs_ = nowMs;
  if (!key.enter) {
    if (gap > kMaxGapMs) buffer_.clear();
    if (!key.text.isEmpty() && key.text != QLatin1String("\n") && key.text != QLatin1String("\r")) {
      buffer_ += key.text;
    }
    return {};
  }
  const QString code = buffer_.trimmed();
  // Emptied before the verdict, so a short code cannot join the next one: after "12" and Enter
  // nothing is left over.
  buffer_.clear();
  if (code.size() >= kMinCodeLength) return {Verdict::Scan, code};
  if (guarded(nowMs, lastScanMs)) return {Verdict::Swallow, {}};
  return {};
}

}  // namespace tallimor
