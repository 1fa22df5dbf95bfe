// The keyboard, slid up over the bottom of the display while a text row is being edited: three
// rows of letter keys, shift and delete beside the last, and the row of "123", space and return,
// on the keyboard's grey-blue ground.
#include "sim/picture/canvas.h"

namespace sim::picture {
namespace {

constexpr double kKeyWidth = 26, kKeyHeight = 39, kGap = 6, kPitch = 54, kTop = 10;

const Colour kKeyTop = rgb(0xfcfcfd), kKeyBottom = rgb(0xd6d7dc), kKeyEdge = rgb(0x6b6f78);
const Colour kSpecialTop = rgb(0xa8aebb), kSpecialBottom = rgb(0x8a909d);

// A letter key, a word key on the light keys' face (space), or a grey key of the keyboard's own.
enum class Key { letter, word, special };

void key(Canvas& canvas, const Rect& r, const std::string& label, Key kind) {
  // Each key stands on a darker edge, 1 point below it.
  canvas.rounded({r.x, r.y + 1, r.w, r.h}, 5, kKeyEdge, kKeyEdge);
  const bool grey = kind == Key::special;
  canvas.rounded(r, 5, grey ? kSpecialTop : kKeyTop, grey ? kSpecialBottom : kKeyBottom);
  const Font font{kind == Key::letter ? 22.0 : 15.0, kind == Key::letter};
  const Colour colour = grey ? rgb(0xffffff) : kind == Key::word ? rgb(0x4b4f57) : rgb(0x000000);
  canvas.text(r, {font, colour, Align::centre}, label);
}

// A row of letter keys centred on the keyboard, at `y`.
void letters(Canvas& canvas, const std::string& row, double y) {
  const double n = static_cast<double>(row.size());
  const double x = (kWidth - (n * kKeyWidth + (n - 1) * kGap)) / 2;
  for (std::size_t i = 0; i < row.size(); ++i) {
    key(canvas, {x + static_cast<double>(i) * (kKeyWidth + kGap), y, kKeyWidth, kKeyHeight},
        std::string(1, row[i]), Key::letter);
  }
}

}  // namespace

void drawKeyboard(Canvas& canvas, std::vector<Box>& boxes) {
  const Rect frame{0, kDisplayHeight - kKeyboardHeight, kWidth, kKeyboardHeight};
  canvas.fillVertical(frame, rgb(0x8e95a2), rgb(0x5f6571));
  canvas.line({0, frame.y + 0.25}, {kWidth, frame.y + 0.25}, rgb(0x3f434b), 0.5);
  const double y = frame.y + kTop;
  letters(canvas, "QWERTYUIOP", y);
  letters(canvas, "ASDFGHJKL", y + kPitch);
  letters(canvas, "ZXCVBNM", y + 2 * kPitch);
  constexpr double side = 42;  // shift and delete
  key(canvas, {3, y + 2 * kPitch, side, kKeyHeight}, "shift", Key::special);
  key(canvas, {kWidth - 3 - side, y + 2 * kPitch, side, kKeyHeight}, "del", Key::special);
  const double bottom = y + 3 * kPitch;
  key(canvas, {3, bottom, 78, kKeyHeight}, "123", Key::special);
  key(canvas, {87, bottom, 146, kKeyHeight}, "space", Key::word);
  key(canvas, {kWidth - 3 - 78, bottom, 78, kKeyHeight}, "return", Key::special);
  boxes.push_back(box("keyboard", "-", frame));
}

}  // namespace sim::picture
