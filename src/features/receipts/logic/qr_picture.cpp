#include "features/receipts/logic/qr_picture.h"

#include <cmath>

namespace tallimor {
namespace {

constexpr int kQuietModules = 4;

class Dots {
 public:
  explicit Dots(const QImage& picture) : image_(picture.convertToFormat(QImage::Format_ARGB32)) {}
  int width() const { return image_.width(); }
  int height() const { return image_.height(); }
  // Transparent reads as the paper behind it.
  bool dark(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return false;
    const QRgb p = image_.pixel(x, y);
    return qAlpha(p) >= 128 && qGray(p) < 128;
  }
  bool darkAt(double x, double y) const { return dark(int(std::floor(x)), int(std::floor(y))); }

 private:
  QImage image_;
};

// A finder pattern (7 x 7: a dark ring, a light ring, a dark 3 x 3 centre)
// with its top-left corner at (x, y).
bool finderAt(const Dots& d, double x, double y, double module) {
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 7; ++c) {
      const bool ring = r == 0 || r == 6 || c == 0 || c == 6;
      const bool centre = r >= 2 && r <= 4 && c >= 2 && c <= 4;
      if (d.darkAt(x + (c + 0.5) * module, y + (r + 0.5) * module) != (ring || centre)) return false;
    }
  return true;
}

}  // namespace

std::optional<QrModules> qrModulesIn(const QImage& picture) {
  if (picture.isNull()) return std::nullopt;
  const Dots d(picture);
  // The first row with anything dark holds the top edges of the two upper
  // finder patterns: its first dark run is seven squares long, and its last
  // dark dot ends the code.
  int top = -1;
  int left = -1;
  for (int y = 0; y < d.height() && top < 0; ++y)
    for (int x = 0; x < d.width(); ++x)
      if (d.dark(x, y)) {
        top = y;
        left = x;
        break;
      }
  if (top < 0) return std::nullopt;
  int run = 0;
  while (d.dark(left + run, top)) ++run;
  int right = d.width() - 1;
  while (right > left && !d.dark(right, top)) --right;
  const double roughModule = run / 7.0;
  if (roughModule < 2) return std::nullopt;
  // Sizes run 21, 25, ... 177 squares.
  const double across = (right - left + 1) / roughModule;
  const int version = int(std::lround((across - 21) / 4));
  if (version < 0 || version > 39) return std::nullopt;
  const int size = 21 + 4 * version;
  const double module = (right - left + 1) / double(size);
  if (std::abs(module - roughModule) > 0.25 * module) return std::nullopt;
  if (!finderAt(d, left, top, module) || !finderAt(d, left + (size - 7) * module, top, module) ||
      !finderAt(d, left, top + (size - 7) * module, module))
    return std::nullopt;
  QrModules out;
  out.size = size;
  out.dark.reserve(size * size);
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) out.dark.append(d.darkAt(left + (c + 0.5) * module, top + (r + 0.5) * module));
  return out;
}

QImage qrAtDots(const QrModules& code, int dotsPerModule) {
  const int side = (code.size + 2 * kQuietModules) * dotsPerModule;
  QImage out(side, side, QImage::Format_RGB32);
  out.fill(Qt::white);
  for (int r = 0; r < code.size; ++r)
    for (int c = 0; c < code.size; ++c) {
      if (!code.dark[r * code.size + c]) continue;
      for (int y = 0; y < dotsPerModule; ++y)
        for (int x = 0; x < dotsPerModule; ++x)
          out.setPixel((c + kQuietModules) * dotsPerModule + x, (r + kQuietModules) * dotsPerModule + y, qRgb(0, 0, 0));
    }
  return out;
}

}  // namespace tallimor
