#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

namespace tallimor {

// Pictures that reach a receipt come from uploads and the network: their size
// is capped before anything is decoded, and decoding never allocates more than
// the limit, so a hostile file costs a refusal, not the till's memory.
inline constexpr qint64 kMaxReceiptImageBytes = 5 * 1024 * 1024;
inline constexpr int kReceiptImageAllocationLimitMb = 128;

// Image bytes of a stored image text (plain Base64 or a data address), or
// nothing when it is empty, too long or not Base64.
std::optional<QByteArray> safeBase64Decode(const QString& text);

// Decodes image bytes with their stored orientation applied; nothing when the
// bytes are too many, not an image, or would decode beyond the limit.
std::optional<QImage> decodeReceiptImage(const QByteArray& bytes);

// The picture as thermal dots: resized to `targetWidth` by nearest neighbour,
// grey, then Floyd–Steinberg dithered to pure black and white (transparent
// counts as white). When the dithering cannot be done the picture comes back
// only resized. Throws std::invalid_argument when it cannot even be resized
// (no pixels, or a target that leaves no row).
QImage processReceiptImage(const QImage& image, int targetWidth);

// The nearest-neighbour resize alone.
QImage resizeNearest(const QImage& image, int targetWidth);

}  // namespace tallimor
