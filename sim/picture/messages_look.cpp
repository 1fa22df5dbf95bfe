// A Messages conversation: received messages in grey bubbles on the left, sent ones on the
// right (blue over iMessage, green over SMS), time stamps between the runs of messages, and
// the bar to write in at the bottom.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "base/calendar.h"
#include "sim/picture/canvas.h"

namespace sim::picture {
namespace {

constexpr double kMaxText = 200;  // the widest a bubble's text runs
constexpr double kPadX = 12, kTail = 6, kPadY = 6;
constexpr double kInputHeight = 40;
constexpr double kStampGap = 15 * 60;  // a new time stamp after this many quiet seconds

const TextStyle kBubbleText{{16, false}, rgb(0x000000), Align::left, true, {0, 0, 0, 0}, 1, true};
const TextStyle kStamp{{13, true}, rgb(0x8a93a3), Align::centre, false, rgb(0xffffff, 0.8)};

struct Look {
  Colour top, bottom, stroke;
};
Look lookOf(const Message& m) {
  if (!m.sent) return {rgb(0xf4f4f4), rgb(0xd9d9dd), rgb(0xa9aeb8)};
  if (m.service == "iMessage") return {rgb(0x8cc8ff), rgb(0x2f8cf2), rgb(0x2a6fc0)};
  return {rgb(0xa4ea85), rgb(0x5cc837), rgb(0x3f9a24)};
}

// "19 Dec 2026 09:00", in the phone's local time zone.
std::string stampText(double time) {
  const std::time_t when = static_cast<std::time_t>(std::floor(time)) + base::kReferenceFromEpoch;
  std::tm local{};
  char text[40] = "";
  if (localtime_r(&when, &local)) std::strftime(text, sizeof text, "%d %b %Y %H:%M", &local);
  return text[0] == '0' ? text + 1 : text;
}

struct Placed {
  Rect stamp;  // h == 0: no stamp above this message
  Rect bubble;
  Rect text;  // where the text is set: measured at the width it is drawn in
};

std::vector<Placed> layOut(const Conversation& c, double& height) {
  std::vector<Placed> placed;
  double y = kBarsHeight + 6;
  double lastStamp = -1e300;
  for (const Message& m : c.messages) {
    Placed p;
    if (m.time - lastStamp >= kStampGap) {
      p.stamp = {0, y + 4, kWidth, 18};
      y = p.stamp.bottom() + 4;
      lastStamp = m.time;
    }
    const double width = std::min(textWidth(kBubbleText.font, m.text), kMaxText) + 1;
    const double height = textHeight(kBubbleText, m.text, width);
    const double w = std::max(width - 1 + 2 * kPadX + kTail, 40.0);
    const double h = std::max(height + 2 * kPadY, 30.0);
    p.bubble = {m.sent ? kWidth - 6 - w : 6, y, w, h};
    const double bodyX = m.sent ? p.bubble.x : p.bubble.x + kTail;
    p.text = {bodyX + kPadX, y + (h - height) / 2, width, height};
    y = p.bubble.bottom() + 6;
    placed.push_back(p);
  }
  height = std::max(kDisplayHeight, std::ceil(y + 6 + kInputHeight));
  return placed;
}

// A bubble with its tail at the bottom corner on the sender's side.
void drawBubble(Canvas& canvas, const Message& m, const Placed& p) {
  const Look look = lookOf(m);
  const Rect& b = p.bubble;
  const Rect body{m.sent ? b.x : b.x + kTail, b.y, b.w - kTail, b.h};
  const double tipX = m.sent ? b.right() : b.x;
  const double side = m.sent ? body.right() - 8 : body.x + 8;
  canvas.shape({{side, b.bottom() - 14}, {tipX, b.bottom()}, {side, b.bottom() - 1}}, b, look.top,
               look.bottom);
  canvas.rounded(body, std::min(15.0, body.h / 2), look.top, look.bottom, look.stroke, 0.5);
  canvas.shape({{side, b.bottom() - 12}, {tipX, b.bottom()}, {side, b.bottom() - 1}}, b, look.top,
               look.bottom);
  // The gloss on the upper half.
  canvas.rounded({body.x + 3, body.y + 1.5, body.w - 6, std::min(body.h / 2, 14.0)}, 10,
                 rgb(0xffffff, 0.55), rgb(0xffffff, 0.1));
  canvas.text(p.text, kBubbleText, m.text);
}

void drawInputBar(Canvas& canvas, double height) {
  const Rect bar{0, height - kInputHeight, kWidth, kInputHeight};
  canvas.fillVertical(bar, rgb(0xe6e8ec), rgb(0xb9bec8));
  canvas.line({0, bar.y + 0.25}, {kWidth, bar.y + 0.25}, rgb(0x8e939c), 0.5);
  canvas.rounded({6, bar.y + 7, kWidth - 80, 26}, 13, rgb(0xf2f2f2), rgb(0xffffff), rgb(0x9aa0aa),
                 1);
  const Rect send{kWidth - 66, bar.y + 7, 60, 26};
  canvas.rounded(send, 8, rgb(0xa9b7cf), rgb(0x73849f), rgb(0x5b6b86), 1);
  canvas.text(send, {{15, true}, rgb(0xffffff), Align::centre, false, rgb(0x000000, 0.4), -1},
              "Send");
}

}  // namespace

bool drawConversation(const Conversation& c, const std::string& pngPath, std::string& error) {
  double height = 0;
  const std::vector<Placed> placed = layOut(c, height);
  if (!fitsOnePicture(height, error)) return false;
  Canvas canvas(height);
  std::vector<Box> boxes{box("screen", "-", {0, 0, kWidth, height}, c.title)};
  canvas.fill({0, 0, kWidth, height}, rgb(0xdbe2ed));
  drawStatusBar(canvas, c.clock, boxes);
  drawNavigationBar(canvas, c.title, "Messages", "", "Edit", boxes);
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    const Message& m = c.messages[i];
    const Placed& p = placed[i];
    const std::string place = std::to_string(i);
    if (p.stamp.h > 0) {
      const std::string stamp = stampText(m.time);
      canvas.text(p.stamp, kStamp, stamp);
      boxes.push_back(box("time", place, p.stamp, stamp));
    }
    drawBubble(canvas, m, p);
    boxes.push_back(
        box("bubble", place, p.bubble, std::string(m.sent ? "sent " : "received ") + m.service));
  }
  drawInputBar(canvas, height);
  return canvas.writePng(pngPath, error) && writeBoxes(pngPath, boxes, error);
}

}  // namespace sim::picture
