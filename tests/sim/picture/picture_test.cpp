// Pictures of the pane's screens and of conversations, checked by what their pixels show at
// the places their layout boxes report.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/sim/picture/picture_facts.h"
#include "tests/support/support.h"

namespace {

using sim::picture::Box;
using testing_support::DrawnPicture;
using testing_support::Pixel;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::TempRoot;

// Runs the Settings app on the same root that phone() uses, so what one stores the other reads in
// a later run. The `extra` options go after --root.
RunResult settingsApp(const TempRoot& root, const std::string& script,
                      std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"--root", root.path()};
  args.insert(args.end(), extra.begin(), extra.end());
  return testing_support::run("ombrix2-settings", args, script);
}

RunResult phone(const TempRoot& root, const std::string& script) {
  return testing_support::run("ombrix2-phone", {"--root", root.path()}, script);
}

// A phone whose first boot seeded the settings file from the defaults copy.
struct SeededRoot {
  TempRoot root;
  TempDir out;
  SeededRoot() { EXPECT_EQ(phone(root, "boot\n").status, 0); }
  // Runs a Settings-app script that ends by drawing the screen on top to NAME.png.
  DrawnPicture draw(const std::string& script, const std::string& name = "screen") {
    // Each call starts the app afresh and plays the whole script, but the root stays: settings
    // stored by an earlier draw are still there. Two draws in one test need different names, or
    // the second overwrites the first one's files.
    const std::string png = out.path() + name + ".png";
    const RunResult r = settingsApp(root, script + "picture " + png + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    return DrawnPicture(png);
  }
};

// Counts over the whole box. The count can be compared with b.w * b.h to ask for a share of the
// area.
int count(const DrawnPicture& p, const Box& b, bool (*test)(Pixel)) {
  return p.count(b.x, b.y, b.w, b.h, test);
}

TEST(SettingsPicture, EachSwitchIsDrawnInTheStateItReads) {
  SeededRoot phone;
  const DrawnPicture p = phone.draw("open\nset Enabled on\nset \"Skip Group Chats\" off\n");
  ASSERT_TRUE(p.ok()) << p.error();
  // The script sets the first and third switch; the other two show what the seeded settings hold.
  // Both groups have one switch on and one off.
  const struct {
    const char* label;
    bool on;
  } cases[] = {{"Enabled", true},
               {"Reply During Do Not Disturb", false},
               {"Skip Group Chats", false},
               {"Skip Short Codes and Sender Names", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Box* row = p.row(c.label);
    ASSERT_NE(row, nullptr);
    // A row and the switch in it carry the same place, which is how the one leads to the other.
    const Box* toggle = p.find("switch", row->place);
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text, c.on ? "on" : "off");
    // The left end of a switch is the on colour when on and the knob when off.
    EXPECT_EQ(testing_support::isBlue(p.at(*toggle, 0.15, 0.5)), c.on);
    // The single point above could hit by luck, so the area is checked as well: over a third of it
    // blue when on, not one blue pixel when off.
    const int blue = count(p, *toggle, testing_support::isBlue);
    if (c.on) {
      EXPECT_GT(blue, toggle->w * toggle->h / 3);
    } else {
      EXPECT_EQ(blue, 0);
    }
  }
}

TEST(SettingsPicture, TheCheckmarkIsInTheCurrentPresetsRowAlone) {
  SeededRoot phone;
  const DrawnPicture p = phone.draw("open\ntap \"Current Reply\"\ntap Driving\n");
  ASSERT_TRUE(p.ok()) << p.error();
  const std::vector<Box> rows = p.all("row");
  // With fewer rows the loop could pass without having looked at enough rows that must have no
  // check.
  ASSERT_GE(rows.size(), 3u);
  for (const Box& row : rows) {
    SCOPED_TRACE(row.text);
    const bool current = row.text == "item Driving";
    // The checkmark's end of the row: the check's colour only where the check is.
    const Box end{"", "", row.x + row.w - 80, row.y, 80, row.h, ""};
    // Pixels and layout are held to the same answer: more than 40 dark pixels in the last 80
    // columns, and a check box at the row's place, for Driving and for no other row.
    EXPECT_EQ(count(p, end, testing_support::isDark) > 40, current);
    EXPECT_EQ(p.find("check", row.place) != nullptr, current);
  }
}

TEST(SettingsPicture, HeadersAndFootersLieAboveAndBelowTheirGroups) {
  SeededRoot phone;
  const DrawnPicture p = phone.draw("open\n");
  ASSERT_TRUE(p.ok()) << p.error();
  // With no footer on the screen the loop below would have nothing to compare and would pass.
  ASSERT_FALSE(p.all("footer").empty());
  for (const char* kind : {"header", "footer"}) {
    for (const Box& text : p.all(kind)) {
      SCOPED_TRACE(std::string(kind) + " " + text.place);
      // A header or footer has the place of the group it belongs to.
      const Box* group = p.find("group", text.place);
      ASSERT_NE(group, nullptr);
      if (kind == std::string("header")) {
        // y grows downwards, so a header's bottom edge may touch the group's top but not pass it.
        EXPECT_LE(text.y + text.h, group->y);
      } else {
        EXPECT_GE(text.y, group->y + group->h);
      }
      EXPECT_GT(count(p, text, testing_support::isDark), 50) << "no text drawn in the box";
    }
  }
}

TEST(SettingsPicture, ThePictureGrowsWithTheRowsAndShowsThemAll) {
  SeededRoot phone;
  std::string script = "open\ntap Whitelist\n";
  // Appends to `script`, which keeps growing. The numbers start at 1000 to stay four digits long:
  // entry 0 is +15550101000 and entry 13 is +15550101013.
  auto addEntries = [&script](int from, int to) {
    for (int i = from; i < to; ++i) {
      script += "tap \"Add Address\"\ntype Name Friend" + std::to_string(i) +
                "\ntype Address +1555010" + std::to_string(1000 + i) + "\npress Save\n";
    }
  };
  const DrawnPicture one = phone.draw(script, "one");
  addEntries(0, 10);
  const DrawnPicture ten = phone.draw(script, "ten");
  addEntries(10, 14);
  // The script holds all fourteen entries by now, so the first ten are typed again with addresses
  // already stored. They must not add rows: the count below expects 14 more than the empty list,
  // not 24.
  const DrawnPicture fourteen = phone.draw(script, "fourteen");
  ASSERT_TRUE(one.ok() && ten.ok() && fourteen.ok());
  // Up to the display's height the picture is the display; past it, every row makes it taller.
  EXPECT_EQ(one.height(), 960);
  // Needed for the exact difference below: only when both pictures are past the display's height
  // does each further row add its full height.
  EXPECT_GT(ten.height(), 960);
  // Copied, because all() returns a temporary vector.
  const Box row = fourteen.all("row").back();
  // From ten entries to fourteen is four rows.
  EXPECT_EQ(fourteen.height() - ten.height(), 4 * row.h);
  EXPECT_EQ(fourteen.width(), 640);
  // Boxes of which a screen has one, such as the screen itself, stand at place "-".
  EXPECT_EQ(fourteen.find("screen", "-")->h, fourteen.height());
  EXPECT_EQ(fourteen.all("row").size(), one.all("row").size() + 14);
  EXPECT_NE(fourteen.row("Friend13"), nullptr);
  // No box may reach below the picture's bottom edge, or its content would be cut off.
  for (const Box& b : fourteen.boxes()) EXPECT_LE(b.y + b.h, fourteen.height()) << b.text;
}

TEST(SettingsPicture, ALongPresetNameIsCutBeforeTheRowsEnd) {
  SeededRoot phone;
  const std::string name = "A preset whose name runs on far past the edge of the screen";
  const DrawnPicture p =
      phone.draw("open\ntap \"Manage Presets\"\ntap \"Add Reply\"\ntype Name \"" + name +
                 "\"\ntype Reply Away\npress Save\nback\n" + "tap \"Current Reply\"\n");
  ASSERT_TRUE(p.ok()) << p.error();
  const Box* row = p.row(name);
  // `late` covers the row from 60 to 80 percent of its width, columns 360 to 480 in a row of 600,
  // so a name cut much too early fails as well.
  ASSERT_NE(row, nullptr);
  // Text runs to the cut, then the ellipsis, and nothing reaches the check's place.
  const Box late{"", "", row->x + row->w * 3 / 5, row->y, row->w / 5, row->h, ""};
  const Box end{"", "", row->x + row->w - 70, row->y, 70, row->h, ""};
  EXPECT_GT(count(p, late, testing_support::isDark), 40);
  // The new preset was saved but not tapped in this list, so its row has no check and the last 70
  // columns must hold no dark pixel at all.
  EXPECT_EQ(count(p, end, testing_support::isDark), 0);
}

TEST(SettingsPicture, PicturesOptionDrawsEveryScreenThatComesIntoView) {
  SeededRoot phone;
  // A preset's editor is titled with its name, which may be of any length.
  const std::string longName(300, 'n');
  // One picture is numbered for each screen that comes into view: 01 the pane, 02 Current Reply,
  // 03 the pane again, 04 Manage Presets, 05 the editor, 06 the list after Save, 07 the editor of
  // the long name.
  const RunResult r =
      settingsApp(phone.root,
                  "open\ntap \"Current Reply\"\nshow\nback\ntap \"Manage Presets\"\n"
                  "tap \"Add Reply\"\ntype Name " +
                      longName + "\ntype Reply x\npress Save\ntap " + longName + "\n",
                  {"--pictures", phone.out.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  // The title of 300 letters is longer than the 255 bytes that common file systems allow for a
  // name, so the file name keeps only 60 of them.
  const std::vector<std::string> names = {"01-ombrix2", "02-current-reply", "03-ombrix2",
                                          "07-" + std::string(60, 'n')};
  for (const std::string& name : names) {
    EXPECT_TRUE(DrawnPicture(phone.out.path() + name + ".png").ok()) << name;
  }
  // "show" leaves the same screen in view and must not use up a number. If it did, the pane after
  // "back" would be picture 04 and not 03.
  EXPECT_FALSE(testing_support::fileExists(phone.out.path() + "04-ombrix2.png"));
  EXPECT_NE(DrawnPicture(phone.out.path() + "02-current-reply.png").find("check", "0.0"), nullptr);
}

TEST(SettingsPicture, AnAlertIsDrawnOverTheDimmedScreenWithItsButtons) {
  // Without a settings file (and no defaults copy to seed it from), Forget All cannot be stored
  // and says so.
  TempRoot root;
  ASSERT_EQ(std::remove(root.defaultsPath().c_str()), 0);
  TempDir out;
  const RunResult r = settingsApp(root,
                                  "open\ntap \"Recent Replies\"\ntap \"Forget All\"\n"
                                  "tap OK\n",
                                  {"--pictures", out.path()});
  // A save that fails is told to the user in the alert; the script itself still succeeds.
  ASSERT_EQ(r.status, 0) << r.err;
  const DrawnPicture plain(out.path() + "02-recent-replies.png");
  const DrawnPicture alert(out.path() + "03-could-not-save.png");
  ASSERT_TRUE(plain.ok() && alert.ok()) << r.out;
  // Closing the alert uncovers a screen that was in view before, and that makes no new picture.
  EXPECT_FALSE(testing_support::fileExists(out.path() + "04-recent-replies.png"));
  const Box* view = alert.find("alert", "-");
  const Box* button = alert.find("alert-button", "0");
  ASSERT_TRUE(view && button);
  EXPECT_EQ(view->text, "Could Not Save");
  EXPECT_EQ(button->text, "OK");
  // The picture taken before the alert is the control: the same screen without it.
  EXPECT_EQ(plain.find("alert", "-"), nullptr);
  EXPECT_NEAR(view->x + view->w / 2, alert.width() / 2, 2);
  // The button has to lie wholly inside the alert on all four sides.
  EXPECT_TRUE(button->x >= view->x && button->x + button->w <= view->x + view->w &&
              button->y >= view->y && button->y + button->h <= view->y + view->h);
  // Outside the alert the screen is the same, only darker; inside it, the alert's dark blue.
  const Pixel before = plain.at(20, alert.height() - 20), after = alert.at(20, alert.height() - 20);
  // The sum of the channels must fall by more than a quarter: from 600 to below 450.
  EXPECT_LT(after.r + after.g + after.b, (before.r + before.g + before.b) * 3 / 4);
  // This blue is too dark for isBlue, which may ask for more than it has, so only a lead of 30
  // over red is required.
  const Pixel inside = alert.at(view->x + 12, view->y + view->h / 2);
  EXPECT_GT(inside.b, inside.r + 30) << "the alert is not its dark blue";
}

// The blue of the selection across most of the row's left part, where no text is.
bool drawnSelected(const DrawnPicture& p, const Box& row) {
  const Box left{"", "", row.x + 4, row.y + 4, 14, row.h - 8, ""};
  // Nine tenths, in whole numbers: a row 88 pixels tall gives a strip of 14 by 80, or 1120 pixels,
  // of which more than 1008 must be blue.
  return count(p, left, testing_support::isBlue) > left.w * left.h * 9 / 10;
}

TEST(SettingsPicture, TheDatePickerSlidesUpOverTheDisplaysBottomBelowTheRowTapped) {
  SeededRoot phone;
  // The clock is fixed so that the dates on the screen do not depend on the day the test runs.
  const std::string schedule =
      "clock 819277200\nopen\ntap Schedule\nset \"Start Automatically\" on\n";
  // The control picture: the same screen before Starts is tapped, with neither picker nor
  // selection.
  const DrawnPicture before = phone.draw(schedule, "before");
  const DrawnPicture p = phone.draw(schedule + "tap Starts\npick \"2026-12-20 18:00\"\n");
  ASSERT_TRUE(before.ok() && p.ok());
  EXPECT_EQ(before.find("picker", "-"), nullptr);
  EXPECT_EQ(before.find("selected", "0.1"), nullptr);
  const Box* picker = p.find("picker", "-");
  const Box* bar = p.find("picker-selection", "-");
  ASSERT_TRUE(picker && bar);
  EXPECT_EQ(picker->text, "Sun 20 Dec 18:00");
  // The picture stays the display, the picker over its bottom 216 points.
  EXPECT_EQ(p.height(), 960);
  // The display has two pixels to a point, so 216 points are 432 pixels and the picker starts at
  // 528.
  EXPECT_EQ(picker->y, 960 - 432);
  EXPECT_EQ(picker->y + picker->h, 960);
  const Box* starts = p.row("Starts");
  ASSERT_NE(starts, nullptr);
  // The row being edited must stay visible above the picker.
  EXPECT_LE(starts->y + starts->h, picker->y);
  EXPECT_NE(p.find("selected", starts->place), nullptr);
  EXPECT_TRUE(drawnSelected(p, *starts));
  // Shows that the blue comes from the tap and is not the row's usual look.
  EXPECT_FALSE(drawnSelected(before, *before.row("Starts")));
  EXPECT_TRUE(testing_support::isDark(p.at(*picker, 0.01, 0.02)));
  // The chosen time stands in the selection bar.
  EXPECT_GT(count(p, *bar, testing_support::isDark), 200);
}

TEST(SettingsPicture, TheKeyboardIsUpWhileARowIsEditedAndThatRowIsSelected) {
  SeededRoot phone;
  const std::string editor = "open\ntap \"Manage Presets\"\ntap \"Add Reply\"\n";
  // "type" leaves the row in editing, with the keyboard up; "set" gives the same text but ends
  // with the row no longer edited. The two pictures differ in that alone.
  const DrawnPicture editing = phone.draw(editor + "type Name Away\n", "editing");
  const DrawnPicture done = phone.draw(editor + "set Name Away\n", "done");
  ASSERT_TRUE(editing.ok() && done.ok());
  const Box* keyboard = editing.find("keyboard", "-");
  ASSERT_NE(keyboard, nullptr);
  // The keyboard takes the same bottom 432 pixels as the date picker.
  EXPECT_EQ(keyboard->y, 960 - 432);
  EXPECT_EQ(keyboard->y + keyboard->h, 960);
  // Keys: light faces with dark letters on the keyboard's ground.
  EXPECT_GT(count(editing, *keyboard, testing_support::isWhite), keyboard->w * keyboard->h / 5);
  EXPECT_GT(count(editing, *keyboard, testing_support::isDark), 2000);
  EXPECT_EQ(done.find("keyboard", "-"), nullptr);
  const Box* name = editing.row("Name");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(drawnSelected(editing, *name));
  EXPECT_FALSE(drawnSelected(done, *done.row("Name")));
  // The label is white on the blue.
  const Box label{"", "", name->x + 20, name->y, 60, name->h, ""};
  EXPECT_GT(count(editing, label, testing_support::isWhite), 100);
}

TEST(SettingsPicture, ForgetIsRedAndSoIsAnEndBeforeTheStart) {
  SeededRoot phone;
  // The local `phone` hides the function of that name, so the simulator is started through run()
  // here.
  ASSERT_EQ(testing_support::run("ombrix2-phone", {"--root", phone.root.path()},
                                 "clock 819277200\nreceive SMS +15550100001 hi\n")
                .status,
            0);
  // Enabled is switched on between the two messages, so the second sender gets a reply, and with
  // it the row in Recent Replies that is tapped below.
  ASSERT_EQ(settingsApp(phone.root, "open\nset Enabled on\n").status, 0);
  ASSERT_EQ(testing_support::run("ombrix2-phone", {"--root", phone.root.path()},
                                 "clock 819277200\nboot\nreceive SMS +15550100002 hi\n")
                .status,
            0);
  const DrawnPicture recent =
      phone.draw("clock 819277260\nopen\ntap \"Recent Replies\"\ntap +15550100002\n", "recent");
  // The picked end lies before the start. Ends is then tapped again and the screen left and
  // reopened, so that the row is not selected in the picture: a selected row draws its detail in
  // white, which isRed does not count.
  const DrawnPicture schedule = phone.draw(
      "clock 819277200\nopen\ntap Schedule\nset \"Start Automatically\" on\n"
      "set \"End Automatically\" on\ntap Ends\npick \"2026-12-17 08:00\"\ntap Ends\nback\n"
      "tap Schedule\n",
      "schedule");
  ASSERT_TRUE(recent.ok() && schedule.ok());
  for (const char* label : {"Forget", "Forget All"}) {
    SCOPED_TRACE(label);
    const Box* row = recent.row(label);
    ASSERT_NE(row, nullptr);
    // Both buttons must be red: the one for the tapped address and the one for the whole list.
    EXPECT_GT(count(recent, *row, testing_support::isRed), 100);
  }
  // The address whose Forget shows stays selected; its detail is white on the blue.
  const Box* address = recent.row("+15550100002");
  ASSERT_NE(address, nullptr);
  EXPECT_TRUE(drawnSelected(recent, *address));
  const Box* ends = schedule.row("Ends");
  const Box* starts = schedule.row("Starts");
  ASSERT_TRUE(ends && starts);
  EXPECT_GT(count(schedule, *schedule.find("detail", ends->place), testing_support::isRed), 100);
  // Only the end is marked; the start next to it keeps its normal colour.
  EXPECT_EQ(count(schedule, *schedule.find("detail", starts->place), testing_support::isRed), 0);
}

TEST(SettingsPicture, ARightToLeftLabelStandsAtTheRowsLeftAsEveryLabel) {
  SeededRoot phone;
  // Save returns to the list of presets, where the name is the label of a row.
  const DrawnPicture p = phone.draw(
      "open\ntap \"Manage Presets\"\ntap \"Add Reply\"\ntype Name \"שלום לכם\"\n"
      "type Reply Away\npress Save\n");
  ASSERT_TRUE(p.ok()) << p.error();
  const Box* row = p.row("שלום לכם");
  ASSERT_NE(row, nullptr);
  const Box left{"", "", row->x, row->y, row->w / 2, row->h, ""};
  // Stops 50 pixels before the row's end, so a mark standing there is not taken for text. In a row
  // of 600 this is columns 300 to 550.
  const Box right{"", "", row->x + row->w / 2, row->y, row->w / 2 - 50, row->h, ""};
  EXPECT_GT(count(p, left, testing_support::isDark), 100);
  EXPECT_EQ(count(p, right, testing_support::isDark), 0);
}

TEST(SettingsPicture, TheStatusBarShowsTheSignalAndWiFi) {
  SeededRoot phone;
  const DrawnPicture p = phone.draw("open\n");
  ASSERT_TRUE(p.ok()) << p.error();
  for (const char* mark : {"signal", "wifi"}) {
    SCOPED_TRACE(mark);
    const Box* b = p.find(mark, "-");
    ASSERT_NE(b, nullptr);
    // The status bar is 20 points high, 40 pixels here, and the marks must stay inside it.
    EXPECT_LE(b->y + b->h, 40);
    EXPECT_GT(count(p, *b, testing_support::isWhite), b->w * b->h / 6);
  }
  // The signal ends to the left of where the Wi-Fi mark begins, so the two do not overlap.
  EXPECT_LT(p.find("signal", "-")->x + p.find("signal", "-")->w, p.find("wifi", "-")->x);
}

TEST(ConversationPicture, ASentReplyTakesItsServicesColourOnTheRight) {
  // Each service names the colour its sent bubble must have and the other service's colour, which
  // it must not have.
  const struct {
    const char* service;
    bool (*colour)(Pixel);
    bool (*other)(Pixel);
  } cases[] = {{"SMS", testing_support::isGreen, testing_support::isBlue},
               {"iMessage", testing_support::isBlue, testing_support::isGreen}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    SeededRoot seeded;
    ASSERT_EQ(settingsApp(seeded.root, "open\nset Enabled on\n").status, 0);
    const std::string png = seeded.out.path() + "conversation.png";
    // The message is answered within the same script, so the conversation holds two bubbles when
    // it is drawn: 0 received, 1 sent.
    const RunResult r = phone(seeded.root, std::string("contact Anna +15550100001\n") +
                                               "clock 819277200\nboot\nreceive " + c.service +
                                               " +15550100001 \"Lunch at one?\"\n" +
                                               "picture +15550100001 " + png + "\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const DrawnPicture p(png);
    ASSERT_TRUE(p.ok()) << p.error();
    const Box* received = p.find("bubble", "0");
    const Box* sent = p.find("bubble", "1");
    ASSERT_TRUE(received && sent);
    EXPECT_EQ(received->text, std::string("received ") + c.service);
    EXPECT_EQ(sent->text, std::string("sent ") + c.service);
    EXPECT_LT(received->x, 40);
    // In a picture 640 wide the sent bubble starts right of column 160 and ends past column 600.
    EXPECT_GT(sent->x, p.width() / 4);
    EXPECT_GT(sent->x + sent->w, p.width() - 40);
    // A received bubble has no hue, whichever service it came by.
    EXPECT_TRUE(
        testing_support::isGrey(p.at(received->x + 24, received->y + received->h * 7 / 10)));
    const Pixel inside = p.at(sent->x + 12, sent->y + sent->h * 7 / 10);
    EXPECT_TRUE(c.colour(inside));
    EXPECT_FALSE(c.other(inside));
    // The title is the contact's name in place of the address.
    EXPECT_EQ(p.find("navbar", "-")->text, "Anna");
    ASSERT_NE(p.find("time", "0"), nullptr);
    EXPECT_LT(p.find("time", "0")->y, received->y);
  }
}

TEST(ConversationPicture, EmojiAreInColourAndTheirBubblesFitTheirLines) {
  SeededRoot seeded;
  const std::string png = seeded.out.path() + "emoji.png";
  // The third text has no emoji and is the control for the colour count; the last is twelve emoji
  // in a row.
  const char* const texts[] = {"\xF0\x9F\x98\x80",  // one grinning face
                               "Lunch at one? \xF0\x9F\x8D\x95 See you there \xF0\x9F\x98\x80",
                               "Plain words only, long enough to take two lines in the bubble",
                               "\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89"
                               "\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89"
                               "\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89"};
  std::string script = "clock 819277200\n";
  // The script never boots the phone or switches replies on, so no answer comes between the
  // messages and bubble i holds texts[i].
  for (const char* text : texts) script += std::string("receive SMS +1555 \"") + text + "\"\n";
  const RunResult r = phone(seeded.root, script + "picture +1555 " + png + "\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const DrawnPicture p(png);
  ASSERT_TRUE(p.ok()) << p.error();
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(texts[i]);
    const Box* bubble = p.find("bubble", std::to_string(i));
    ASSERT_NE(bubble, nullptr);
    // More than 100 warm pixels must be found in each bubble except number 2, the plain one.
    EXPECT_EQ(count(p, *bubble, testing_support::isWarm) > 100, i != 2);
    // The lowest line of ink lies less than a line (19 points) above the bubble's bottom.
    int lowest = -1;
    // Goes down the bubble one pixel row at a time and keeps the last row that has ink. If there
    // is none, `lowest` stays -1 and the check below fails.
    for (int y = bubble->y; y < bubble->y + bubble->h; ++y) {
      if (p.count(bubble->x + 20, y, bubble->w - 40, 1, [](Pixel px) {
            return testing_support::isDark(px) || testing_support::isWarm(px);
          }) > 0) {
        lowest = y;
      }
    }
    // 19 points are 38 pixels: in a bubble whose bottom is at 500, the lowest ink must lie below
    // 462. A line made too tall by its emoji would leave more empty space than that.
    EXPECT_GT(lowest, bubble->y + bubble->h - 38) << "a line too tall";
  }
}

TEST(Pictures, BadPictureCommandsSayWhatWasWrongInOneLine) {
  SeededRoot seeded;
  // `settings` chooses the program that gets the script; `says` is the part of its message that
  // must appear.
  const struct {
    bool settings;
    std::string script;
    std::string says;
  } cases[] = {
      {true, "picture /tmp/x.png\n", "no pane is open"},
      {true, "open\npicture\n", "usage: picture FILE.png"},
      {true, "open\npicture /nonexistent-folder/x.png\n", "cannot write the picture"},
      {false, "picture +15550100001 " + seeded.out.path() + "x.png\n", "no conversation with"},
      {false, "picture +15550100001\n", "usage: picture ADDRESS FILE.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const RunResult r =
        c.settings ? settingsApp(seeded.root, c.script) : phone(seeded.root, c.script);
    // A command that cannot be carried out ends the program with status 2.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(testing_support::lines(r.err).size(), 1u) << r.err;
  }
}

TEST(Pictures, AScreenTooTallForOnePictureIsRefusedInOneLine) {
  TempRoot root;
  std::string entries = "<key>recentNumbers</key>\n\t<dict>";
  // The addresses run from +15551000000 to +15551000399, all different, since a repeated key would
  // not make another row.
  for (int i = 0; i < 400; ++i) {
    entries += "<key>+1555" + std::to_string(1000000 + i) + "</key><string>819277200</string>";
  }
  std::string settings = testing_support::readFile(root.defaultsPath());
  const std::string empty = "<key>recentNumbers</key>\n\t<dict/>";
  // The search text must match the defaults file to the tab. If its layout changes, this stops the
  // test before replace() is called with npos, which would throw.
  ASSERT_NE(settings.find(empty), std::string::npos);
  // `entries` opens the dictionary without closing it, so the closing tag is added here.
  settings.replace(settings.find(empty), empty.size(), entries + "</dict>");
  ASSERT_TRUE(testing_support::writeFile(root.settingsPath(), settings));
  TempDir out;
  const RunResult r =
      settingsApp(root, "open\ntap \"Recent Replies\"\npicture " + out.path() + "tall.png\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("ombrix2-settings: line 3: the screen is too tall for one picture: ", 0),
            0u)
      << r.err;
  EXPECT_EQ(testing_support::lines(r.err).size(), 1u) << r.err;
  // The refusal must come without leaving a file behind.
  EXPECT_FALSE(testing_support::fileExists(out.path() + "tall.png"));
}

// The committed pictures beside the README: remaking them with the current code lays the same
// screens out to the same boxes.
TEST(Pictures, TheCommittedPicturesAreLaidOutAsTheCodeLaysThemOut) {
  const std::string committed = std::string(OMBRIX2_SOURCE_DIR) + "/docs/pictures/";
  TempDir out;
  // The script draws into a temporary folder with the programs of this build, so the committed
  // pictures are not touched.
  const RunResult r = testing_support::runPath(
      std::string(OMBRIX2_SOURCE_DIR) + "/scripts/pictures.sh",
      {"--bin", OMBRIX2_BIN_DIR, "--device", OMBRIX2_DEVICE_DIR, out.path()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  if (DIR* dir = opendir(committed.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      // Picks the box files and skips everything else in the folder, "." and ".." included. A bare
      // ".boxes" is too short to count.
      if (name.size() > 6 && name.compare(name.size() - 6, 6, ".boxes") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  // Also catches a folder that could not be opened, which leaves the list empty and would let the
  // loop pass.
  ASSERT_FALSE(names.empty()) << "no committed pictures in " << committed;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The script puts some of its pictures in a "setup" folder below the output, so a name not
    // found at the top is looked for there.
    const std::string remade = testing_support::fileExists(out.path() + name)
                                   ? out.path() + name
                                   : out.path() + "setup/" + name;
    ASSERT_TRUE(testing_support::fileExists(remade)) << "scripts/pictures.sh no longer makes it";
    // The box files are compared byte for byte; the pixels of the PNG files are not compared.
    EXPECT_EQ(testing_support::readFile(remade), testing_support::readFile(committed + name))
        << "the picture is stale: run scripts/pictures.sh";
  }
}

}  // namespace
