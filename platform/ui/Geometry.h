#pragma once

#include <string>

namespace vorlane::platform {

struct CGPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

// Width first, then height.
struct CGSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
  CGPoint origin;
  CGSize size;
  friend bool operator==(const CGRect&, const CGRect&) = default;

  double minX() const { return origin.x; }
  double midX() const { return origin.x + size.width / 2; }
  double maxX() const { return origin.x + size.width; }
  double minY() const { return origin.y; }
  double midY() const { return origin.y + size.height / 2; }
  double maxY() const { return origin.y + size.height; }
};

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// The rectangle shrunk by the insets on each side (grown where an inset is negative).
inline CGRect insetRect(const CGRect& rect, const EdgeInsets& insets) {
  return {{rect.origin.x + insets.left, rect.origin.y + insets.top},
          {rect.size.width - (insets.left + insets.right),
           rect.size.height - (insets.top + insets.bottom)}};
}

// A double as the platform prints one: always with a fractional part ("320.0").
std::string describeNumber(double value);

// Textual forms for logs and the demo: "(10.0, 20.0)", "(320.0, 50.0)",
// "(10.0, 20.0, 320.0, 50.0)", "(top: 47.0, left: 0.0, bottom: 34.0, right: 0.0)".
std::string describe(const CGPoint& point);
std::string describe(const CGSize& size);
std::string describe(const CGRect& rect);
std::string describe(const EdgeInsets& insets);

}  // namespace vorlane::platform
