#pragma once

#include <QString>

namespace tallimor {

// How the picker's tile grid is cut: columns and tile width over height.
struct GridShape {
  int columns = 2;
  double ratio = 0.72;
  bool operator==(const GridShape&) const = default;
};

// From the tile area's size and the grid layout setting ("Auto", "4 Columns",
// "4:6"); a setting that does not read falls back to one tile per 140 pixels.
GridShape gridShape(double width, double height, const QString& layout);

}  // namespace tallimor
