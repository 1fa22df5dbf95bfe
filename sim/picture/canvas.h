// The drawing surface under the looks: shapes, gradients and text (cairo and pango), in points
// on a 2x pixel grid. Only this unit and its .cpp know cairo and pango.
#pragma once

#include <string>
#include <vector>

#include "sim/picture/picture.h"

namespace sim::picture {

constexpr double kScale = 2;  // pixels per point
constexpr double kWidth = 320;
constexpr double kDisplayHeight = 480;

struct Colour {
  double r = 0, g = 0, b = 0, a = 1;
};
// 0xRRGGBB, with an optional opacity.
constexpr Colour rgb(unsigned hex, double a = 1) {
  return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0, a};
}

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
};

struct Point {
  double x = 0, y = 0;
};

struct Font {
  double size = 17;
  bool bold = false;
};

enum class Align { left, centre, right };

// How a text is set: one line cut with an ellipsis, or wrapped on words.
struct TextStyle {
  Font font;
  Colour colour;
  Align align = Align::left;
  bool wrap = false;
  Colour shadow{0, 0, 0, 0};  // drawn 1 point below (the embossed look); transparent: none
  double shadowDy = 1;
  // Whether the paragraph takes its direction from its text (right-to-left text then aligns on
  // the right, as in a message); otherwise the alignment holds for every text, as in a cell.
  bool natural = false;
};

// The height a text takes in `width` points (wrapped when the style wraps).
double textHeight(const TextStyle& style, const std::string& text, double width);
// The width of a text on one line.
double textWidth(const Font& font, const std::string& text);

// Whether a picture `height` points tall can be made; false with `error` set when it is taller
// than an image can be (32767 pixels).
bool fitsOnePicture(double height, std::string& error);

class Canvas {
 public:
  // A canvas of `height` points, 320 points wide.
  explicit Canvas(double height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void fill(const Rect& r, Colour c);
  void fillVertical(const Rect& r, Colour top, Colour bottom);
  // A rounded rectangle filled with a vertical gradient, and stroked when `stroke` is visible.
  void rounded(const Rect& r, double radius, Colour top, Colour bottom,
               Colour stroke = {0, 0, 0, 0}, double strokeWidth = 1);
  void line(Point a, Point b, Colour c, double width);
  void polyline(const std::vector<Point>& points, Colour c, double width);
  // A closed shape filled with a vertical gradient over `band` (its top and bottom).
  void shape(const std::vector<Point>& points, Rect band, Colour top, Colour bottom);
  void circle(Point centre, double radius, Colour top, Colour bottom, Colour stroke);
  // An arc of a circle from angle `from` to `to` (radians, clockwise from the x axis), stroked.
  void arc(Point centre, double radius, double from, double to, Colour c, double width);
  // A text inside `box`, vertically centred when it is one line.
  void text(const Rect& box, const TextStyle& style, const std::string& text);

  // Writes the PNG; false with `error` set when it cannot.
  bool writePng(const std::string& path, std::string& error);

 private:
  struct Impl;
  Impl* impl_;
};

// Writes `boxes` beside `pngPath` after the canvas was written.
bool writeBoxes(const std::string& pngPath, const std::vector<Box>& boxes, std::string& error);
// A box in pixels from a rectangle in points.
Box box(std::string kind, std::string place, const Rect& r, std::string text = {});

// The parts both looks share: the status bar and the navigation bar with its buttons.
void drawStatusBar(Canvas& canvas, double clock, std::vector<Box>& boxes);
void drawNavigationBar(Canvas& canvas, const std::string& title, const std::string& back,
                       const std::string& left, const std::string& right, std::vector<Box>& boxes);
constexpr double kBarsHeight = 64;  // status bar and navigation bar

// The views that slide up over the bottom of the display (whatever the picture's height): the
// date picker and the keyboard.
constexpr double kPickerHeight = 216;
constexpr double kKeyboardHeight = 216;
void drawDatePicker(Canvas& canvas, const DatePicker& picker, std::vector<Box>& boxes);
void drawKeyboard(Canvas& canvas, std::vector<Box>& boxes);

}  // namespace sim::picture
