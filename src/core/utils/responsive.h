#pragma once

namespace tallimor {

// Window classes by logical width: desktop from 1100, tablet from 650 to
// below 1100, phone below 650. Screens pass their window's width.
struct Responsive {
  static constexpr int kDesktopFrom = 1100;
  static constexpr int kTabletFrom = 650;
  static bool isDesktop(int width) { return width >= kDesktopFrom; }
  static bool isTablet(int width) { return width >= kTabletFrom && width < kDesktopFrom; }
  static bool isPhone(int width) { return width < kTabletFrom; }
};

}  // namespace tallimor
