/*
 * Loads a PNG and the list of layout boxes beside it into memory, then answers questions about
 * both without touching the files again. The constructor does all the reading and sets ok_ last,
 * so a failure at either step leaves ok() false and a reason in error(). Lookups by kind, place or
 * label give a box, and its rectangle then goes to at() or count() to examine the pixels there.
 * The colour tests compare channels with each other or with fixed limits.
 */
#include "tests/sim/picture/picture_facts.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>

#include "tests/support/support.h"

namespace testing_support {

bool isBlue(Pixel p) {
  return p.b > p.r + 80 && p.b > p.g + 30;
}
bool isGreen(Pixel p) {
  return p.g > p.r + 40 && p.g > p.b + 40;
}
bool isGrey(Pixel p) {
  return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 24;
}
bool isDark(Pixel p) {
  // The average channel must be below 110. A pixel outside the picture, -1 in each channel, passes
  // too, so a rectangle should stay inside when dark pixels are counted.
  return p.r + p.g + p.b < 3 * 110;
}
bool isRed(Pixel p) {
  return p.r > 150 && p.r > p.g + 90 && p.r > p.b + 90;
}
bool isWhite(Pixel p) {
  return p.r > 225 && p.g > 225 && p.b > 225;
}
bool isWarm(Pixel p) {
  // Green is not looked at, so yellow such as (255, 200, 50) passes as well as red.
  return p.r > 150 && p.r > p.b + 80;
}

DrawnPicture::DrawnPicture(const std::string& pngPath) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(pngPath.c_str());
  // Cairo returns a surface object even when reading fails, so the status tells the outcome and
  // the surface is destroyed on this path too.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    error_ = "cannot read " + pngPath;
    cairo_surface_destroy(image);
    return;
  }
  cairo_surface_flush(image);
  width_ = cairo_image_surface_get_width(image);
  height_ = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  pixels_.reserve(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    // The stride is in bytes and may exceed four times the width, so each row is found by it.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width_; ++x) {
      const std::uint32_t v = row[x];
      // Red, green and blue sit in bits 16-23, 8-15 and 0-7: 0xff336699 gives 51, 102, 153. Alpha
      // is dropped.
      pixels_.push_back({static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff),
                         static_cast<int>(v & 0xff)});
    }
  }
  cairo_surface_destroy(image);
  if (!sim::picture::parseBoxes(readFile(sim::picture::boxesPath(pngPath)), boxes_) ||
      boxes_.empty()) {
    error_ = "no layout boxes beside " + pngPath;
    return;
  }
  ok_ = true;
}

Pixel DrawnPicture::at(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {-1, -1, -1};
  return pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                 static_cast<std::size_t>(x)];
}

Pixel DrawnPicture::at(const sim::picture::Box& box, double fx, double fy) const {
  // Fractions are cut to whole pixels: 0.5 of a width of 101 is column 50, and 1.0 falls just past
  // the box.
  return at(box.x + static_cast<int>(fx * box.w), box.y + static_cast<int>(fy * box.h));
}

int DrawnPicture::count(int x, int y, int w, int h, const std::function<bool(Pixel)>& test) const {
  int n = 0;
  for (int j = y; j < y + h; ++j) {
    for (int i = x; i < x + w; ++i) n += test(at(i, j)) ? 1 : 0;
  }
  return n;
}

const sim::picture::Box* DrawnPicture::find(const std::string& kind,
                                            const std::string& place) const {
  for (const auto& b : boxes_) {
    // The pointer leads into boxes_, so it is good only while this DrawnPicture lives.
    if (b.kind == kind && b.place == place) return &b;
  }
  return nullptr;
}

const sim::picture::Box* DrawnPicture::row(const std::string& label) const {
  for (const auto& b : boxes_) {
    const auto space = b.text.find(' ');
    // Only the first space splits look from label: "toggle Skip Group Chats" has the label "Skip
    // Group Chats".
    if (b.kind == "row" && space != std::string::npos && b.text.substr(space + 1) == label) {
      return &b;
    }
  }
  return nullptr;
}

std::vector<sim::picture::Box> DrawnPicture::all(const std::string& kind) const {
  std::vector<sim::picture::Box> found;
  for (const auto& b : boxes_) {
    if (b.kind == kind) found.push_back(b);
  }
  return found;
}

}  // namespace testing_support
