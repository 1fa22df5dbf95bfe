// Reading a drawn picture back: its pixels and the layout boxes written beside it, so that a
// test asks what is drawn at the place the layout reports instead of guessing coordinates.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim/picture/picture.h"

namespace testing_support {

struct Pixel {
  int r = 0, g = 0, b = 0;
};
// Colour tests for pixels.
bool isBlue(Pixel p);   // a saturated blue (a switch that is on, an iMessage bubble)
bool isGreen(Pixel p);  // an SMS bubble
bool isGrey(Pixel p);   // no hue: white, greys, black
bool isDark(Pixel p);   // text: dark on a light ground
bool isRed(Pixel p);    // a destructive button's title, a value the screen coloured red
bool isWhite(Pixel p);  // text on the selection's blue, the status bar's marks
// A colour of its own (a colour emoji), away from the greys and the blues of the bubbles.
bool isWarm(Pixel p);

class DrawnPicture {
 public:
  // Loads FILE.png and FILE.boxes; ok() tells whether both could be read.
  explicit DrawnPicture(const std::string& pngPath);
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  int width() const { return width_; }
  int height() const { return height_; }

  Pixel at(int x, int y) const;
  // The pixel at a fraction of a box's width and height (0.5, 0.5: its centre).
  Pixel at(const sim::picture::Box& box, double fx, double fy) const;
  // How many pixels of the rectangle pass `test`.
  int count(int x, int y, int w, int h, const std::function<bool(Pixel)>& test) const;

  const std::vector<sim::picture::Box>& boxes() const { return boxes_; }
  // The first box of `kind` at `place`; nullptr when there is none.
  const sim::picture::Box* find(const std::string& kind, const std::string& place) const;
  // The row whose text is "<look> <label>", e.g. ("toggle", "Enabled").
  const sim::picture::Box* row(const std::string& label) const;
  std::vector<sim::picture::Box> all(const std::string& kind) const;

 private:
  bool ok_ = false;
  std::string error_;
  int width_ = 0, height_ = 0;
  std::vector<Pixel> pixels_;
  std::vector<sim::picture::Box> boxes_;
};

}  // namespace testing_support
