// A Settings screen: the grouped table on its pinstripe background, white rounded groups of
// cells, grey embossed headers and footers, and the alert view over it when one is up.
#include <algorithm>
#include <cmath>

#include "sim/picture/canvas.h"

namespace sim::picture {
namespace {

// Draws a Settings screen in two passes: layOut measures each group with its header and footer and
// settles the picture's height, then drawScreen makes a canvas of that height and paints from back
// to front. The drawing steps append to one shared vector of boxes, so the order of the boxes
// follows the order of painting. drawGroup passes each cell to the function its kind has in
// kLooks, with a Spot that says where the cell goes. Both passes must agree on fonts, widths and
// row height, since nothing is measured again when the groups are painted.
constexpr double kRowHeight = 44;
constexpr double kGroupX = 10, kGroupWidth = kWidth - 20;
constexpr double kTextX = 19, kTextWidth = kWidth - 38;  // headers and footers
constexpr double kInset = 10;                            // text inside a cell

const Colour kBlack = rgb(0x000000);
const Colour kDetail = rgb(0x385487);
const Colour kPlaceholder = rgb(0xb3b3b3);
const Colour kGroupText = rgb(0x4c566c);
const Colour kEmboss = rgb(0xffffff, 0.9);
const Colour kSwitchOnTop = rgb(0x0a5cc9), kSwitchOnBottom = rgb(0x3c8ff0);
const Colour kSwitchOffTop = rgb(0xd8d8d8), kSwitchOffBottom = rgb(0xfcfcfc);
const Colour kWhite = rgb(0xffffff);
const Colour kSelectedTop = rgb(0x058cf5), kSelectedBottom = rgb(0x015fe6);
const Colour kDestructive = rgb(0xd71a1a);

// The colours a screen may give a value by name, as the phone's UIColor names them.
Colour namedColour(const std::string& name, Colour usual) {
  // Only "red" is known; another name, or the empty one, gives the usual colour.
  if (name == "red") return rgb(0xff0000);
  return usual;
}

const TextStyle kLabel{{17, true}, kBlack};
// layOut measures with these two styles and drawGroup paints with them, so a change of font moves
// everything below the text too.
const TextStyle kHeader{{17, true}, kGroupText, Align::left, true, kEmboss};
const TextStyle kFooter{{15, false}, kGroupText, Align::centre, true, kEmboss};

std::string placeOf(std::size_t group, std::size_t row) {
  return std::to_string(group) + "." + std::to_string(row);
}

// --- The parts of cells -----------------------------------------------------------------------

void label(Canvas& canvas, const Rect& cell, double width, const std::string& text,
           Colour colour = kBlack) {
  TextStyle style = kLabel;
  style.colour = colour;
  // Callers get the width by subtraction, so it is held at zero or more here.
  canvas.text({cell.x + kInset, cell.y, std::max(width, 0.0), cell.h}, style, text);
}

// The chevron of a row that leads to another screen; answers where it begins.
double chevron(Canvas& canvas, const Rect& cell, Colour colour) {
  const double x = cell.right() - 18, cy = cell.y + cell.h / 2;
  canvas.polyline({{x, cy - 5}, {x + 5, cy}, {x, cy + 5}}, colour, 3);
  // The text must end 8 points before the chevron. For a cell ending at 310 the chevron begins at
  // 292 and the answer is 284.
  return x - 8;
}

void drawSwitch(Canvas& canvas, const Rect& s, bool on) {
  const double radius = s.h / 2;
  canvas.rounded(s, radius, on ? kSwitchOnTop : kSwitchOffTop,
                 on ? kSwitchOnBottom : kSwitchOffBottom, rgb(on ? 0x1c4f9c : 0xa8a8a8), 1);
  // The knob sits at the right end when on and at the left when off, and the word takes the rest.
  // In a 79 by 27 switch the word has 79 - 27 - 4 = 48 points: from 4 to 52 when on, from 27 to 75
  // when off.
  const double knobX = on ? s.right() - radius : s.x + radius;
  const Rect words{on ? s.x + 4 : s.x + s.h, s.y, s.w - s.h - 4, s.h};
  canvas.text(words, {{16, true}, on ? rgb(0xffffff) : rgb(0x7a7a7a), Align::centre},
              on ? "ON" : "OFF");
  canvas.circle({knobX, s.y + radius}, radius - 0.5, rgb(0xfbfbfb), rgb(0xcfcfcf), rgb(0x9a9a9a));
}

// --- The looks of the cell kinds ----------------------------------------------------------------

// Where a cell goes: its rectangle, its place ("0.2"), and where the text fields of its group
// begin (they line up after the group's widest label).
struct Spot {
  Rect r;
  std::string place;
  double fieldX = 0;
  bool selected = false;
};
// A text's colour in the cell: white on the selection's blue.
Colour ink(const Spot& at, Colour usual) {
  // Selection wins over whatever colour the cell would have, including red for a destructive
  // button or a colour the screen named.
  return at.selected ? kWhite : usual;
}
using CellDraw = void (*)(Canvas&, const Cell&, const Spot&, std::vector<Box>&);

// A label with a detail text in the detail colour (or the one the screen gave it),
// right-aligned up to `end`.
void labelAndDetail(Canvas& canvas, const Cell& cell, const Spot& at, double end,
                    std::vector<Box>& boxes) {
  const Rect& r = at.r;
  const double room = end - (r.x + kInset);
  // A label beside a detail takes at most 60% of the room, so a long label cannot push the detail
  // out. In a link row from 10 to 310, `end` is 284 and the room 264: the label stops at 158.4
  // points and the detail keeps at least 264 - 158.4 - 8 = 97.6. Without a detail the label may
  // use all the room.
  const double labelWidth =
      cell.value.empty() ? room : std::min(textWidth(kLabel.font, cell.label), room * 0.6);
  label(canvas, r, labelWidth, cell.label, ink(at, kBlack));
  // An empty value leaves no "detail" box, so its absence in the boxes means that the row has no
  // detail.
  if (cell.value.empty()) return;
  const Rect detail{r.x + kInset + labelWidth + 8, r.y, end - (r.x + kInset + labelWidth + 8), r.h};
  canvas.text(detail, {{17, false}, ink(at, namedColour(cell.valueColour, kDetail)), Align::right},
              cell.value);
  boxes.push_back(box("detail", at.place, detail, cell.value));
}

void drawLink(Canvas& canvas, const Cell& cell, const Spot& at, std::vector<Box>& boxes) {
  const Rect& r = at.r;
  const double end = chevron(canvas, r, ink(at, rgb(0x7f7f7f)));
  // Adding back the 8 points that chevron() took off makes the box start at the chevron itself and
  // run to the cell's edge.
  boxes.push_back(box("chevron", at.place, {end + 8, r.y, r.right() - end - 8, r.h}));
  labelAndDetail(canvas, cell, at, end, boxes);
}

void drawValue(Canvas& canvas, const Cell& cell, const Spot& at, std::vector<Box>& boxes) {
  labelAndDetail(canvas, cell, at, at.r.right() - kInset, boxes);
}

void drawToggle(Canvas& canvas, const Cell& cell, const Spot& at, std::vector<Box>& boxes) {
  const Rect& r = at.r;
  const Rect s{r.right() - kInset - 79, r.y + (r.h - 27) / 2, 79, 27};
  // Only the exact value "on" counts; anything else, the empty string included, is drawn and
  // reported as off.
  const bool on = cell.value == "on";
  drawSwitch(canvas, s, on);
  boxes.push_back(box("switch", at.place, s, on ? "on" : "off"));
  label(canvas, r, s.x - 8 - (r.x + kInset), cell.label, ink(at, kBlack));
}

void drawText(Canvas& canvas, const Cell& cell, const Spot& at, std::vector<Box>& boxes) {
  const Rect& r = at.r;
  // The label ends 12 points before the fields begin, which leaves it the width of the group's
  // widest text label, up to the cap set in drawGroup.
  label(canvas, r, at.fieldX - 12 - (r.x + kInset), cell.label, ink(at, kBlack));
  const Rect f{at.fieldX, r.y, r.right() - kInset - at.fieldX, r.h};
  // With both value and placeholder empty this is false, and the field is drawn and reported
  // empty. The hint keeps its grey even in a selected row, because only the value's colour goes
  // through ink().
  const bool hint = cell.value.empty() && !cell.placeholder.empty();
  const Font font{17, false};
  canvas.text(f, {font, hint ? kPlaceholder : ink(at, kDetail)},
              hint ? cell.placeholder : cell.value);
  if (cell.editing) {
    // The caret after the text (at the start while the placeholder shows).
    const double x = f.x + (hint ? 0 : std::min(textWidth(font, cell.value), f.w - 2)) + 1;
    canvas.fill({x, r.y + 11, 2, r.h - 22}, ink(at, rgb(0x426dc9)));
  }
  boxes.push_back(box("field", at.place, f, hint ? cell.placeholder : cell.value));
}

void drawItem(Canvas& canvas, const Cell& cell, const Spot& at, std::vector<Box>& boxes) {
  const Rect& r = at.r;
  // The 30 points for the checkmark are kept free whether or not the item is chosen, so a long
  // label is cut at the same place when the choice moves.
  label(canvas, r, r.w - 2 * kInset - 30, cell.label, ink(at, cell.chosen ? kDetail : kBlack));
  if (!cell.chosen) return;
  const double x = r.right() - 28, cy = r.y + r.h / 2;
  canvas.polyline({{x, cy + 1}, {x + 5, cy + 6}, {x + 14, cy - 7}}, ink(at, kDetail), 3);
  boxes.push_back(box("check", at.place, {x - 3, cy - 10, 20, 20}));
}

// Adds no box of its own: the "row" box from drawGroup already carries the button's label and
// covers the whole cell.
void drawButton(Canvas& canvas, const Cell& cell, const Spot& at, std::vector<Box>&) {
  const Rect& r = at.r;
  TextStyle style = kLabel;
  style.colour = ink(at, cell.destructive ? kDestructive : kDetail);
  style.align = Align::centre;
  canvas.text({r.x + kInset, r.y, r.w - 2 * kInset, r.h}, style, cell.label);
}

// `name` goes into the text of the "row" box, so renaming one changes the written boxes though not
// the picture.
struct CellLook {
  CellKind kind;
  const char* name;
  CellDraw draw;
};
// Kinds may share a drawing function: link and list look alike, as do value and plain, and only
// the name in the boxes tells them apart.
const CellLook kLooks[] = {
    {CellKind::link, "link", drawLink},       {CellKind::list, "list", drawLink},
    {CellKind::value, "value", drawValue},    {CellKind::toggle, "toggle", drawToggle},
    {CellKind::text, "text", drawText},       {CellKind::item, "item", drawItem},
    {CellKind::button, "button", drawButton}, {CellKind::plain, "plain", drawValue},
};
const CellLook& lookOf(CellKind kind) {
  for (const CellLook& look : kLooks) {
    if (look.kind == kind) return look;
  }
  // A kind without an entry is drawn as the last one, so plain has to stay at the end of the
  // table.
  return kLooks[std::size(kLooks) - 1];
}

// --- The table ------------------------------------------------------------------------------

struct Placed {
  // A header or footer rectangle stays all zero when its text is empty; drawGroup tests the same
  // text before using it.
  Rect header, group, footer;
};

// Where each group, its header and footer go; `height` becomes the screen's height.
std::vector<Placed> layOut(const Screen& screen, double& height) {
  std::vector<Placed> placed;
  double y = kBarsHeight;
  for (const Group& g : screen.groups) {
    Placed p;
    // Worked through for one group of two rows without header or footer: y goes from 64 to 74, the
    // group runs from 74 to 162, and y ends at 168. The height asked for is then 178, which the
    // minimum below raises to 480.
    y += 10;
    if (!g.header.empty()) {
      p.header = {kTextX, y + 4, kTextWidth, textHeight(kHeader, g.header, kTextWidth)};
      y = p.header.bottom() + 6;
    }
    // A group without cells has height 0; its header and footer still take their place.
    p.group = {kGroupX, y, kGroupWidth, kRowHeight * static_cast<double>(g.cells.size())};
    y = p.group.bottom();
    if (!g.footer.empty()) {
      p.footer = {kTextX, y + 8, kTextWidth, textHeight(kFooter, g.footer, kTextWidth)};
      y = p.footer.bottom() + 4;
    }
    y += 6;
    placed.push_back(p);
  }
  // At least the display's height, because the keyboard, the picker and the alert are placed
  // against the display and not the picture. Rounding up to whole points also gives whole pixels
  // at 2x.
  height = std::max(kDisplayHeight, std::ceil(y + 10));
  return placed;
}

void drawBackground(Canvas& canvas, double height) {
  canvas.fill({0, 0, kWidth, height}, rgb(0xc5ccd4));
  // Stripes 4 points wide every 7 points leave 3 points of the darker ground between them.
  for (double x = 0; x < kWidth; x += 7) canvas.fill({x, 0, 4, height}, rgb(0xcbd2d8));
}

// The selection's blue across a row, rounded where the group's corners are.
void drawSelection(Canvas& canvas, const Rect& r, bool first, bool last) {
  const Rect inner{r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1};
  if (!first && !last) {
    canvas.fillVertical(inner, kSelectedTop, kSelectedBottom);
    return;
  }
  // Rounds all four corners first, then paints square halves over those that should not be round.
  // The last of three rows gets its upper half squared and keeps its round bottom; a lone row is
  // both first and last and keeps all four.
  canvas.rounded(inner, 10, kSelectedTop, kSelectedBottom);
  // The corners that are no group's corners are square.
  const Colour middle{(kSelectedTop.r + kSelectedBottom.r) / 2,
                      (kSelectedTop.g + kSelectedBottom.g) / 2,
                      (kSelectedTop.b + kSelectedBottom.b) / 2};
  const double half = inner.h / 2;
  // Each half runs to or from the middle colour, so the two gradients join without a step at half
  // height.
  if (!first) canvas.fillVertical({inner.x, inner.y, inner.w, half}, kSelectedTop, middle);
  if (!last) canvas.fillVertical({inner.x, inner.y + half, inner.w, half}, middle, kSelectedBottom);
}

void drawGroup(Canvas& canvas, const Group& g, const Placed& p, std::size_t index,
               std::vector<Box>& boxes) {
  const std::string number = std::to_string(index);
  if (!g.header.empty()) {
    canvas.text(p.header, kHeader, g.header);
    boxes.push_back(box("header", number, p.header, g.header));
  }
  Spot at;
  at.fieldX = p.group.x + kInset + 12;
  double widest = 0;
  for (const Cell& cell : g.cells) {
    if (cell.kind == CellKind::text) widest = std::max(widest, textWidth(kLabel.font, cell.label));
  }
  // Fields start after the widest label of the text cells alone, capped at 130 points so that a
  // long label leaves space to type. The start lies between 32 and 162 on the canvas, and is the
  // same for the whole group so that the fields line up.
  at.fieldX += std::min(widest, 130.0);
  if (!g.cells.empty()) {
    canvas.rounded(p.group, 10, rgb(0xffffff), rgb(0xffffff), rgb(0xa6a6a6), 1);
    boxes.push_back(box("group", number, p.group));
    for (std::size_t i = 0; i < g.cells.size(); ++i) {
      at.r = {p.group.x, p.group.y + kRowHeight * static_cast<double>(i), p.group.w, kRowHeight};
      at.place = placeOf(index, i);
      const Rect& r = at.r;
      // Each row but the first draws the line on its own top edge, so the group's outline is not
      // doubled.
      if (i > 0) canvas.line({r.x + 0.5, r.y}, {r.right() - 0.5, r.y}, rgb(0xc8c8c8), 1);
      at.selected = g.cells[i].selected;
      if (at.selected) {
        drawSelection(canvas, r, i == 0, i + 1 == g.cells.size());
        boxes.push_back(box("selected", at.place, r));
      }
      const CellLook& look = lookOf(g.cells[i].kind);
      // Pushed before the cell draws itself, so a row's "detail", "switch" or "check" box follows
      // its "row" box.
      boxes.push_back(box("row", at.place, r, std::string(look.name) + " " + g.cells[i].label));
      look.draw(canvas, g.cells[i], at, boxes);
    }
  }
  if (!g.footer.empty()) {
    canvas.text(p.footer, kFooter, g.footer);
    boxes.push_back(box("footer", number, p.footer, g.footer));
  }
}

// The alert view, centred on the display over a dimmed screen.
void drawAlert(Canvas& canvas, const Alert& alert, double height, std::vector<Box>& boxes) {
  // Dims the whole picture, which may be taller than the display, while the alert itself is
  // centred on the first 480 points.
  canvas.fill({0, 0, kWidth, height}, rgb(0x000000, 0.45));
  constexpr double w = 284, pad = 12, buttonHeight = 43;
  const TextStyle title{{18, true}, rgb(0xffffff), Align::centre, true, rgb(0x000000, 0.6), -1};
  const TextStyle message{{16, false}, rgb(0xffffff), Align::centre, true, rgb(0x000000, 0.6), -1};
  const double titleHeight = textHeight(title, alert.title, w - 2 * pad);
  const double messageHeight =
      alert.message.empty() ? 0 : textHeight(message, alert.message, w - 2 * pad) + 8;
  // Exactly two buttons share one row; any other number is stacked, each taking 43 + 8 = 51 points
  // of the alert's height.
  const bool sideBySide = alert.buttons.size() == 2;
  const double rows = sideBySide ? 1 : static_cast<double>(alert.buttons.size());
  // These terms repeat the offsets used for painting below, so a changed gap must change in both
  // places. With two buttons the height is 91 points plus the title and the message, whose height
  // already includes the 8 points above it.
  const double h = 18 + titleHeight + messageHeight + 14 + rows * (buttonHeight + 8) + 8;
  const Rect a{(kWidth - w) / 2, (kDisplayHeight - h) / 2, w, h};
  canvas.rounded(a, 10, rgb(0x2b4680, 0.97), rgb(0x0b1a47, 0.97), rgb(0xe6e9f0), 2);
  canvas.rounded({a.x + 2, a.y + 2, a.w - 4, 26}, 8, rgb(0xffffff, 0.32), rgb(0xffffff, 0.06));
  boxes.push_back(box("alert", "-", a, alert.title));
  canvas.text({a.x + pad, a.y + 18, w - 2 * pad, titleHeight}, title, alert.title);
  if (!alert.message.empty()) {
    canvas.text({a.x + pad, a.y + 18 + titleHeight + 8, w - 2 * pad, messageHeight}, message,
                alert.message);
  }
  double y = a.y + 18 + titleHeight + messageHeight + 14;
  // Side by side, each button is (284 - 24 - 8) / 2 = 126 wide and they start at 30 and 164;
  // stacked, each is 260 wide.
  const double bw = sideBySide ? (w - 2 * pad - 8) / 2 : w - 2 * pad;
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    const Rect b{a.x + pad + (sideBySide ? static_cast<double>(i) * (bw + 8) : 0), y, bw,
                 buttonHeight};
    canvas.rounded(b, 5, rgb(0x7a8bb0, 0.95), rgb(0x33466f, 0.95), rgb(0x18244a), 1);
    canvas.text(b, {{18, true}, rgb(0xffffff), Align::centre, false, rgb(0x000000, 0.6), -1},
                alert.buttons[i]);
    boxes.push_back(box("alert-button", std::to_string(i), b, alert.buttons[i]));
    // Only stacked buttons move down; a pair stays on the same y.
    if (!sideBySide) y += buttonHeight + 8;
  }
}

}  // namespace

// Answers yes without touching its argument, so a caller finds no reason in it.
bool available(std::string&) {
  return true;
}

bool drawScreen(const Screen& screen, const std::string& pngPath, std::string& error) {
  double height = 0;
  const std::vector<Placed> placed = layOut(screen, height);
  // Checked before the canvas is made, so a screen that is too tall fails without writing a file.
  if (!fitsOnePicture(height, error)) return false;
  Canvas canvas(height);
  std::vector<Box> boxes{box("screen", "-", {0, 0, kWidth, height}, screen.title)};
  drawBackground(canvas, height);
  drawStatusBar(canvas, screen.clock, boxes);
  drawNavigationBar(canvas, screen.title, screen.back, screen.left, screen.right, boxes);
  for (std::size_t i = 0; i < screen.groups.size(); ++i) {
    // layOut adds one entry per group in order, which is what lets the same index serve both
    // lists.
    drawGroup(canvas, screen.groups[i], placed[i], i, boxes);
  }
  // The keyboard and the picker fill the same bottom 216 points, so the picker covers the keyboard
  // if both are set, though both leave their boxes. The alert comes last because it dims all that
  // is under it.
  if (screen.keyboard) drawKeyboard(canvas, boxes);
  if (!screen.pickers.empty()) drawDatePicker(canvas, screen.pickers.front(), boxes);
  if (!screen.alerts.empty()) drawAlert(canvas, screen.alerts.front(), height, boxes);
  // The boxes are written only after the PNG succeeded. If they fail, the result is false although
  // the PNG has already been written.
  return canvas.writePng(pngPath, error) && writeBoxes(pngPath, boxes, error);
}

}  // namespace sim::picture
