#include "sim/picture/canvas.h"
#include "base/calendar.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

namespace sim::picture {
namespace {

// A Helvetica-like face; fontconfig falls back to the nearest sans face where it is missing.
const char kFamily[] = "TeX Gyre Heros";

// Text is laid out with unhinted metrics, so that a text takes the same width at every size
// and on every version of the libraries that read the same font file.
void setTextOptions(PangoContext* context) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
}

// A pango layout of `text` set in `style`, `width` points wide (negative: unbounded).
PangoLayout* makeLayout(cairo_t* cr, const TextStyle& style, const std::string& text,
                        double width) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  setTextOptions(pango_layout_get_context(layout));
  pango_layout_context_changed(layout);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, kFamily);
  pango_font_description_set_weight(font,
                                    style.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_absolute_size(font, style.font.size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  if (width >= 0) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    if (style.wrap) {
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
  }
  // A cell's label keeps its alignment whatever the direction of its text, as the phone's
  // labels do; a paragraph of natural direction aligns right-to-left text on the right.
  pango_layout_set_auto_dir(layout, style.natural);
  pango_layout_set_alignment(layout, style.align == Align::left     ? PANGO_ALIGN_LEFT
                                     : style.align == Align::centre ? PANGO_ALIGN_CENTER
                                                                    : PANGO_ALIGN_RIGHT);
  // Text from a settings file may be any bytes: pango takes only valid UTF-8.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  } else {
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);
  }
  return layout;
}

// A context for measuring, made once for the process and kept to its end. It has the canvas's
// scale, so that a text measured here is laid out exactly as the canvas lays it out to draw it
// (a colour emoji's bitmap glyph takes another width at another scale).
cairo_t* measuringContext() {
  static cairo_t* cr = [] {
    cairo_t* made = cairo_create(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    cairo_scale(made, kScale, kScale);
    return made;
  }();
  return cr;
}

void source(cairo_t* cr, Colour c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void gradientSource(cairo_t* cr, double top, double bottom, Colour a, Colour b) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, top, 0, bottom);
  cairo_pattern_add_color_stop_rgba(p, 0, a.r, a.g, a.b, a.a);
  cairo_pattern_add_color_stop_rgba(p, 1, b.r, b.g, b.b, b.a);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void roundedPath(cairo_t* cr, const Rect& r, double radius) {
  const double k = std::min(radius, std::min(r.w, r.h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.right() - k, r.y + k, k, -M_PI / 2, 0);
  cairo_arc(cr, r.right() - k, r.bottom() - k, k, 0, M_PI / 2);
  cairo_arc(cr, r.x + k, r.bottom() - k, k, M_PI / 2, M_PI);
  cairo_arc(cr, r.x + k, r.y + k, k, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

double textHeight(const TextStyle& style, const std::string& text, double width) {
  PangoLayout* layout = makeLayout(measuringContext(), style, text, width);
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  g_object_unref(layout);
  return static_cast<double>(h) / PANGO_SCALE;
}

double textWidth(const Font& font, const std::string& text) {
  TextStyle style;
  style.font = font;
  PangoLayout* layout = makeLayout(measuringContext(), style, text, -1);
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  g_object_unref(layout);
  return static_cast<double>(w) / PANGO_SCALE;
}

bool fitsOnePicture(double height, std::string& error) {
  constexpr double kLimit = 32767;  // the tallest image cairo makes, in pixels
  if (height * kScale <= kLimit) return true;
  error = "the screen is too tall for one picture: " +
          std::to_string(static_cast<long>(std::ceil(height * kScale))) + " pixels, at most 32767";
  return false;
}

struct Canvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
};

Canvas::Canvas(double height) : impl_(new Impl) {
  impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth * kScale),
                                              static_cast<int>(std::ceil(height * kScale)));
  impl_->cr = cairo_create(impl_->surface);
  cairo_scale(impl_->cr, kScale, kScale);
}

Canvas::~Canvas() {
  cairo_destroy(impl_->cr);
  cairo_surface_destroy(impl_->surface);
  delete impl_;
}

void Canvas::fill(const Rect& r, Colour c) {
  source(impl_->cr, c);
  cairo_rectangle(impl_->cr, r.x, r.y, r.w, r.h);
  cairo_fill(impl_->cr);
}

void Canvas::fillVertical(const Rect& r, Colour top, Colour bottom) {
  gradientSource(impl_->cr, r.y, r.bottom(), top, bottom);
  cairo_rectangle(impl_->cr, r.x, r.y, r.w, r.h);
  cairo_fill(impl_->cr);
}

void Canvas::rounded(const Rect& r, double radius, Colour top, Colour bottom, Colour stroke,
                     double strokeWidth) {
  cairo_t* cr = impl_->cr;
  roundedPath(cr, r, radius);
  gradientSource(cr, r.y, r.bottom(), top, bottom);
  if (stroke.a > 0) {
    cairo_fill_preserve(cr);
    source(cr, stroke);
    cairo_set_line_width(cr, strokeWidth);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
}

void Canvas::line(Point a, Point b, Colour c, double width) {
  polyline({a, b}, c, width);
}

void Canvas::polyline(const std::vector<Point>& points, Colour c, double width) {
  cairo_t* cr = impl_->cr;
  if (points.empty()) return;
  cairo_move_to(cr, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
  source(cr, c);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

void Canvas::shape(const std::vector<Point>& points, Rect band, Colour top, Colour bottom) {
  cairo_t* cr = impl_->cr;
  if (points.empty()) return;
  cairo_move_to(cr, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
  cairo_close_path(cr);
  gradientSource(cr, band.y, band.bottom(), top, bottom);
  cairo_fill(cr);
}

void Canvas::circle(Point centre, double radius, Colour top, Colour bottom, Colour stroke) {
  cairo_t* cr = impl_->cr;
  cairo_new_sub_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * M_PI);
  gradientSource(cr, centre.y - radius, centre.y + radius, top, bottom);
  cairo_fill_preserve(cr);
  source(cr, stroke);
  cairo_set_line_width(cr, 0.5);
  cairo_stroke(cr);
}

void Canvas::arc(Point centre, double radius, double from, double to, Colour c, double width) {
  cairo_t* cr = impl_->cr;
  cairo_new_sub_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, from, to);
  source(cr, c);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

void Canvas::text(const Rect& box, const TextStyle& style, const std::string& text) {
  cairo_t* cr = impl_->cr;
  PangoLayout* layout = makeLayout(cr, style, text, box.w);
  int w = 0, h = 0;
  pango_layout_get_size(layout, &w, &h);
  const double height = static_cast<double>(h) / PANGO_SCALE;
  const double y = style.wrap ? box.y : box.y + (box.h - height) / 2;
  if (style.shadow.a > 0) {
    // The shadow takes the text's shape in its own colour: a colour emoji, drawn in its own
    // colours whatever the source, gives only its outline.
    cairo_push_group(cr);
    cairo_move_to(cr, box.x, y + style.shadowDy);
    pango_cairo_show_layout(cr, layout);
    cairo_pattern_t* shape = cairo_pop_group(cr);
    source(cr, style.shadow);
    cairo_mask(cr, shape);
    cairo_pattern_destroy(shape);
  }
  source(cr, style.colour);
  cairo_move_to(cr, box.x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
}

bool Canvas::writePng(const std::string& path, std::string& error) {
  cairo_surface_flush(impl_->surface);
  errno = 0;
  const cairo_status_t status = cairo_surface_write_to_png(impl_->surface, path.c_str());
  if (status == CAIRO_STATUS_SUCCESS) return true;
  error = "cannot write the picture " + path + ": " +
          (errno ? std::strerror(errno) : cairo_status_to_string(status));
  return false;
}

void drawStatusBar(Canvas& canvas, double clock, std::vector<Box>& boxes) {
  const Rect bar{0, 0, kWidth, 20};
  canvas.fillVertical(bar, rgb(0x3a3a3a), rgb(0x050505));
  // The time in the phone's local time zone; clock counts from 2001-01-01 00:00:00 UTC.
  const std::time_t when = static_cast<std::time_t>(std::floor(clock)) + base::kReferenceFromEpoch;
  std::tm local{};
  char time[16] = "";
  if (localtime_r(&when, &local)) std::strftime(time, sizeof time, "%H:%M", &local);
  const Colour white = rgb(0xffffff);
  const TextStyle clockStyle{{12, true}, white, Align::centre};
  canvas.text(bar, clockStyle, time);
  // The signal: five bars rising to the right, all lit.
  const Rect signal{6, 4, 19, 12};
  for (int i = 0; i < 5; ++i) {
    const double h = 4 + 2 * i;
    canvas.fill({signal.x + 4 * i, signal.bottom() - h, 3, h}, white);
  }
  boxes.push_back(box("signal", "-", signal));
  TextStyle carrier = clockStyle;
  carrier.align = Align::left;
  const double carrierX = signal.right() + 4;
  canvas.text({carrierX, 0, 100, 20}, carrier, "Carrier");
  // Wi-Fi: a fan of three arcs over a dot, opening upwards.
  const double wifiX = carrierX + textWidth(carrier.font, "Carrier") + 5;
  const Point tip{wifiX + 7, 15};
  canvas.circle(tip, 1.3, white, white, white);
  for (int i = 1; i <= 3; ++i) {
    canvas.arc(tip, 3.6 * i, -M_PI * 3 / 4, -M_PI / 4, white, 1.8);
  }
  boxes.push_back(box("wifi", "-", {wifiX, 3, 14, 13}));
  // The battery: a full outline with its cap, filled.
  const Rect battery{kWidth - 30, 6, 22, 9};
  canvas.rounded(battery, 1.5, rgb(0xffffff, 0), rgb(0xffffff, 0), rgb(0xffffff), 1);
  canvas.fill({battery.x + 2, battery.y + 2, battery.w - 4, battery.h - 4}, rgb(0xffffff));
  canvas.fill({battery.right() + 0.5, battery.y + 2.5, 1.5, 4}, rgb(0xffffff));
  boxes.push_back(box("statusbar", "-", bar));
}

namespace {

const Colour kBarTop = rgb(0xb0bccd), kBarBottom = rgb(0x6d84a2);
const Colour kButtonTop = rgb(0x8a9db7), kButtonBottom = rgb(0x4a6288);

// A bar button: bordered, or with the left-pointing tip of a back button.
Rect barButton(Canvas& canvas, const std::string& title, double x, bool right, bool back) {
  const Font font{12, true};
  const double w = std::min(std::max(textWidth(font, title) + (back ? 20 : 16), 50.0), 120.0);
  const Rect r{right ? x - w : x, 27, w, 30};
  if (back) {
    const double tip = 10;
    canvas.shape({{r.x, r.y + r.h / 2},
                  {r.x + tip, r.y},
                  {r.right() - 4, r.y},
                  {r.right(), r.y + 4},
                  {r.right(), r.bottom() - 4},
                  {r.right() - 4, r.bottom()},
                  {r.x + tip, r.bottom()}},
                 r, kButtonTop, kButtonBottom);
  } else {
    canvas.rounded(r, 5, kButtonTop, kButtonBottom, rgb(0x3b5275), 1);
  }
  const TextStyle style{font, rgb(0xffffff), Align::centre, false, rgb(0x000000, 0.45), -1};
  const double inset = back ? 12 : 6;
  canvas.text({r.x + inset, r.y, r.w - inset - 6, r.h}, style, title);
  return r;
}

}  // namespace

void drawNavigationBar(Canvas& canvas, const std::string& title, const std::string& back,
                       const std::string& left, const std::string& right, std::vector<Box>& boxes) {
  const Rect bar{0, 20, kWidth, 44};
  canvas.fillVertical(bar, kBarTop, kBarBottom);
  canvas.line({0, 20.25}, {kWidth, 20.25}, rgb(0xd0d8e2), 0.5);
  canvas.line({0, 63.75}, {kWidth, 63.75}, rgb(0x2d3642), 0.5);
  double leftEdge = 5, rightEdge = kWidth - 5;
  if (!left.empty() || !back.empty()) {
    const bool isBack = left.empty();
    const Rect r = barButton(canvas, isBack ? back : left, 5, false, isBack);
    boxes.push_back(box(isBack ? "back" : "left", "-", r, isBack ? back : left));
    leftEdge = r.right();
  }
  if (!right.empty()) {
    const Rect r = barButton(canvas, right, kWidth - 5, true, false);
    boxes.push_back(box("right", "-", r, right));
    rightEdge = r.x;
  }
  // The title is centred on the bar, clear of both buttons.
  const double half = std::min(kWidth / 2 - leftEdge, rightEdge - kWidth / 2) - 6;
  const Rect titleBox{kWidth / 2 - half, 20, 2 * half, 44};
  const TextStyle style{{20, true}, rgb(0xffffff), Align::centre, false, rgb(0x000000, 0.5), -1};
  canvas.text(titleBox, style, title);
  boxes.push_back(box("navbar", "-", bar, title));
}

Box box(std::string kind, std::string place, const Rect& r, std::string text) {
  Box b;
  b.kind = std::move(kind);
  b.place = std::move(place);
  b.x = static_cast<int>(std::lround(r.x * kScale));
  b.y = static_cast<int>(std::lround(r.y * kScale));
  b.w = static_cast<int>(std::lround(r.right() * kScale)) - b.x;
  b.h = static_cast<int>(std::lround(r.bottom() * kScale)) - b.y;
  b.text = std::move(text);
  return b;
}

}  // namespace sim::picture
