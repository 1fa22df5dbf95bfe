// Pictures of the simulated phone's screens: a Settings pane screen and a Messages conversation,
// drawn in the phone's own look at 2x (320 points wide, 640 pixels), written as PNG files.
//
// Beside each FILE.png the drawing writes FILE.boxes: one line per laid-out element,
// `KIND PLACE X Y W H [TEXT]` in pixels, so that tests can read facts back from the pixels at
// the places the layout reports, and a stale committed picture is found by its boxes alone.
#pragma once

#include <string>
#include <vector>

namespace sim::picture {

// --- A Settings screen ----------------------------------------------------------------------

// What a table cell shows; each kind has its own look (a new kind is one more entry in the
// table of looks).
enum class CellKind { link, list, value, toggle, text, item, button, plain };

struct Cell {
  CellKind kind = CellKind::plain;
  std::string label;
  std::string value;         // the detail text, a switch's "on"/"off", a text field's text
  std::string placeholder;   // a text field's grey hint while empty
  bool editing = false;      // a text field holding the keyboard
  bool chosen = false;       // an item that carries the checkmark
  bool selected = false;     // the row being edited or just tapped: white on the selection's blue
  bool destructive = false;  // a button whose action cannot be undone (Delete, Forget): red
  std::string valueColour;   // the colour the screen gave the value by name ("red"); "" usual
};

struct Group {
  std::string header;
  std::string footer;
  std::vector<Cell> cells;
};

struct Alert {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
};

// A date-and-time picker, slid up over the bottom of the display.
struct DatePicker {
  bool hasDate = false;
  double date = 0;  // seconds since 2001-01-01 UTC, shown in the local time zone
};

struct Screen {
  std::string title;
  std::string back;   // the back button's title ("" for none)
  std::string left;   // a left bar button, shown in place of the back button
  std::string right;  // a right bar button
  std::vector<Group> groups;
  std::vector<DatePicker> pickers;  // the date picker showing, when one does (one is drawn)
  bool keyboard = false;            // the keyboard is up over the bottom of the display
  std::vector<Alert> alerts;        // the alert view on top, when one is up (one is drawn)
  double clock = 0;                 // seconds since 2001-01-01 UTC, for the status bar
};

// --- A Messages conversation ----------------------------------------------------------------

struct Message {
  bool sent = false;
  std::string service;  // "iMessage", "SMS", ...
  std::string text;
  double time = 0;  // seconds since 2001-01-01 UTC
};

struct Conversation {
  std::string title;  // the other side's address
  std::vector<Message> messages;
  double clock = 0;
};

// --- Drawing --------------------------------------------------------------------------------

// Whether this build can draw (it was built with cairo and pango); when not, `why` says so in
// one line.
bool available(std::string& why);

// Draws to `pngPath` and writes its boxes beside it. False with a one-line `error` when the
// pictures are unavailable or a file cannot be written.
bool drawScreen(const Screen& screen, const std::string& pngPath, std::string& error);
bool drawConversation(const Conversation& conversation, const std::string& pngPath,
                      std::string& error);

// FILE.png -> FILE.boxes (any other name gets ".boxes" added).
std::string boxesPath(const std::string& pngPath);

// A laid-out element: what it is, where in its screen ("0.2": group 0, row 2), its place in
// pixels, and the text it shows or its state ("on", "sent SMS").
struct Box {
  std::string kind;
  std::string place;
  int x = 0, y = 0, w = 0, h = 0;
  std::string text;
};
std::string formatBoxes(const std::vector<Box>& boxes);
// Reads what formatBoxes wrote; false on a malformed line.
bool parseBoxes(const std::string& text, std::vector<Box>& boxes);

}  // namespace sim::picture
