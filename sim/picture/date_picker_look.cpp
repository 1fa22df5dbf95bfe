// The date-and-time picker: three wheels (day, hour, minute) in a dark frame, shaded as
// cylinders, with the selection bar across the middle row, over the bottom of the display as the
// phone slides it up.
#include <cmath>
#include <cstdio>
#include <ctime>

#include "base/calendar.h"
#include "sim/picture/canvas.h"

namespace sim::picture {
namespace {

constexpr double kRow = 40;  // one value on a wheel

// What a wheel shows `offset` rows away from the chosen value, in the local time zone.
std::string wheelText(int column, double date, int offset) {
  const std::time_t when = static_cast<std::time_t>(std::floor(date)) + base::kReferenceFromEpoch;
  std::tm t{};
  if (!localtime_r(&when, &t)) return "";
  char text[32] = "";
  if (column == 0) {
    t.tm_mday += offset;
    t.tm_isdst = -1;
    std::mktime(&t);
    std::strftime(text, sizeof text, "%a %e %b", &t);
  } else if (column == 1) {
    std::snprintf(text, sizeof text, "%02d", (t.tm_hour + offset + 24) % 24);
  } else {
    std::snprintf(text, sizeof text, "%02d", (t.tm_min + offset + 60) % 60);
  }
  return text;
}

}  // namespace

void drawDatePicker(Canvas& canvas, const DatePicker& picker, std::vector<Box>& boxes) {
  const Rect frame{0, kDisplayHeight - kPickerHeight, kWidth, kPickerHeight};
  canvas.fillVertical(frame, rgb(0x3b3f4c), rgb(0x15171d));
  const Rect wheels{12, frame.y + 10, kWidth - 24, kPickerHeight - 20};
  const double middle = wheels.y + wheels.h / 2;
  const struct {
    double x, w;
    Align align;
  } columns[] = {{wheels.x, 150, Align::right},
                 {wheels.x + 154, 62, Align::right},
                 {wheels.x + 220, wheels.w - 220, Align::left}};
  for (int c = 0; c < 3; ++c) {
    const Rect wheel{columns[c].x, wheels.y, columns[c].w, wheels.h};
    canvas.fill(wheel, rgb(0xffffff));
    if (!picker.hasDate) continue;
    for (int offset = -2; offset <= 2; ++offset) {
      const Rect row{wheel.x + 10, middle - kRow / 2 + offset * kRow, wheel.w - 20, kRow};
      canvas.text(row, {{22, true}, rgb(0x000000), columns[c].align},
                  wheelText(c, picker.date, offset));
    }
  }
  // The wheels turn away at the top and bottom, into the frame's shadow.
  const double shade = wheels.h * 0.4;
  canvas.fillVertical({wheels.x, wheels.y, wheels.w, shade}, rgb(0x000000, 0.7), rgb(0x000000, 0));
  canvas.fillVertical({wheels.x, wheels.bottom() - shade, wheels.w, shade}, rgb(0x000000, 0),
                      rgb(0x000000, 0.7));
  const Rect bar{wheels.x - 4, middle - kRow / 2, wheels.w + 8, kRow};
  canvas.rounded(bar, 3, rgb(0xc9d1e6, 0.35), rgb(0x7d8fc0, 0.35), rgb(0x5c6a93), 1);
  const std::string shown = picker.hasDate ? wheelText(0, picker.date, 0) + " " +
                                                 wheelText(1, picker.date, 0) + ":" +
                                                 wheelText(2, picker.date, 0)
                                           : std::string();
  boxes.push_back(box("picker", "-", frame, shown));
  boxes.push_back(box("picker-selection", "-", bar));
}

}  // namespace sim::picture
