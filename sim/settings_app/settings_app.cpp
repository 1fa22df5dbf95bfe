#include "sim/settings_app/settings_app.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "plist/plist.h"
#include "settings/settings.h"
#include "sim/foundation.h"
#include "sim/preferences/preferences.h"
#include "sim/settings_app/screen_picture.h"
#include "sim/uikit/date_picker.h"
#include "sim/uikit/uikit.h"

namespace sim::app {
namespace {

const char kEntriesFolder[] = "Library/PreferenceLoader/Preferences/";
const char kBundlesFolder[] = "Library/PreferenceBundles/";

std::string readAll(const std::string& path, bool& exists) {
  std::string bytes;
  exists = static_cast<bool>(file::readFile(path, bytes));
  return bytes;
}

// The pane entries that PreferenceLoader offers, by file name.
std::vector<std::string> entryFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() > 6 && name.compare(name.size() - 6, 6, ".plist") == 0) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::string* textIn(const plist::Dictionary& dict, const char* key) {
  auto found = dict.find(key);
  return found != dict.end() ? found->second.asString() : nullptr;
}

// The row of the shown table labelled `label`, with its place.
struct Found {
  prefs::Row* row = nullptr;
  long section = -1;
  long index = -1;
};
Found findRow(id screen, const std::string& label) {
  const prefs::Table* table = prefs::shownTable(screen);
  if (!table) return {};
  for (std::size_t s = 0; s < table->sections.size(); ++s) {
    const auto& rows = table->sections[s].rows;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rows[r].label == label) {
        return {const_cast<prefs::Row*>(&rows[r]), static_cast<long>(s), static_cast<long>(r)};
      }
    }
  }
  return {};
}

std::string titleOf(id screen) {
  return objc::toString(objc::send<id>(screen, "title"));
}

// `type` or `set` given more than a label and a text: the label is the longest run of the first
// words that names a row of the screen, the text the words after it.
bool labelAndText(id screen, const std::string& form, const std::vector<std::string>& words,
                  std::string& error) {
  std::string label, found;
  std::size_t last = 0;
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    label += (i > 1 ? " " : "") + words[i];
    if (findRow(screen, label).row) {
      found = label;
      last = i;
    }
  }
  if (last == 0) {
    error = "usage: " + form + " (a label or a text with blanks goes in double quotes)";
    return false;
  }
  std::vector<std::string> written{words[0], found};
  written.insert(written.end(), words.begin() + static_cast<long>(last) + 1, words.end());
  error = usageQuoting(form, written, 2, written.size() - 1);
  return false;
}

std::string rowLine(const prefs::Row& row) {
  std::string kind = row.kind;
  kind.resize(std::max<std::size_t>(kind.size() + 1, 8), ' ');
  std::string line = "  " + kind + row.label;
  if (row.kind == "switch" || row.kind == "value" || row.kind == "slider" ||
      row.kind == "segment" || (row.kind == "static" && !row.value.empty())) {
    line += ": " + row.value;
  } else if (row.kind == "text") {
    line += ": \"" + row.value + "\"";
    if (row.focused) line += " (editing)";
  } else if (row.kind == "list") {
    line += ": " + row.value + " >";
  } else if (row.kind == "link") {
    line += (row.value.empty() ? "" : ": " + row.value) + " >";
  } else if (row.kind == "item" && row.chosen) {
    line += " (chosen)";
  }
  if (!row.valueColor.empty()) line += " (" + row.valueColor + ")";
  return line;
}

// A picture's file name from a title: lower case, a dash for each run of other characters.
std::string fileNameOf(const std::string& title) {
  std::string name;
  for (char c : title) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!name.empty() && name.back() != '-') {
      name += '-';
    }
  }
  // A title of any length makes a name that every file system takes.
  constexpr std::size_t kLongest = 60;
  if (name.size() > kLongest) name.resize(kLongest);
  while (!name.empty() && name.back() == '-') name.pop_back();
  return name.empty() ? "screen" : name;
}

std::string jsonOrNull(const std::string& text) {
  return text.empty() ? "null" : jsonString(text);
}

std::string alertJson(id alert) {
  if (!alert) return "null";
  const uikit::AlertContent content = uikit::alertContent(alert);
  std::string json = "{\"title\":" + jsonString(content.title) +
                     ",\"message\":" + jsonString(content.message) + ",\"buttons\":[";
  for (std::size_t i = 0; i < content.buttons.size(); ++i) {
    json += (i ? "," : "") + jsonString(content.buttons[i]);
  }
  return json + "]}";
}

}  // namespace

SettingsApp::SettingsApp(Output& out, std::string root) : out_(out), root_(std::move(root)) {}

SettingsApp::~SettingsApp() {
  objc::Owned pool = objc::Owned::adopt(
      objc::send<id>(objc::send<id>(objc::cls("NSAutoreleasePool"), "alloc"), "init"));
  navigation_.reset();
  uikit::teardown();
}

id SettingsApp::top() const {
  return objc::send<id>(navigation_.get(), "topViewController");
}

bool SettingsApp::handle(const std::vector<std::string>& words, std::string& error) {
  // Each command runs as one turn of the app's run loop, inside an autorelease pool.
  objc::Owned pool = objc::Owned::adopt(
      objc::send<id>(objc::send<id>(objc::cls("NSAutoreleasePool"), "alloc"), "init"));
  // Looking at the screen, turning its picker or the clock leave the row tapped selected.
  static const char* const keepSelection[] = {"show",  "picture",  "pick",
                                              "clock", "settings", "live"};
  if (std::find(std::begin(keepSelection), std::end(keepSelection), words[0]) ==
      std::end(keepSelection)) {
    tapped_ = TappedRow();
  }
  const bool ok = run(words, error);
  if (id screen = top()) syncFocus(screen);
  return ok && drawNewScreen(error);
}

bool SettingsApp::run(const std::vector<std::string>& words, std::string& error) {
  const std::string& command = words[0];
  const std::size_t args = words.size() - 1;
  auto usage = [&](const char* form) {
    error = std::string("usage: ") + form;
    return false;
  };
  // Words from `first` to `last` that were meant as one, written without quotes.
  auto quoting = [&](const char* form, std::size_t first, std::size_t last) {
    error = usageQuoting(form, words, first, last);
    return false;
  };
  if (command == "settings") {
    if (args != 0) return usage("settings");
    printSettings();
    return true;
  }
  if (command == "live") {
    if (args != 0) return usage("live");
    printLive();
    return true;
  }
  if (command == "open") return open(words, error);
  if (command == "clock") {
    double seconds = 0;
    if (args != 1 || !parseSeconds(words[1], seconds)) {
      return usage("clock SECONDS (since 1 January 2001 00:00:00 UTC)");
    }
    fixClock(seconds);
    return true;
  }
  static const char* const paneCommands[] = {"show",   "tap",   "tapat", "type", "set",
                                             "return", "press", "back",  "pick", "picture"};
  if (std::find(std::begin(paneCommands), std::end(paneCommands), command) ==
      std::end(paneCommands)) {
    error = "unknown command " + command;
    return false;
  }
  id screen = top();
  if (!screen) {
    error = "no pane is open (open it first)";
    return false;
  }
  if (command == "show") {
    if (args != 0) return usage("show");
    show(screen);
    return true;
  }
  if (command == "picture") {
    if (args > 1) return quoting("picture FILE.png", 1, args);
    if (args != 1) return usage("picture FILE.png");
    return picture(words[1], error);
  }
  // An alert takes every touch until one of its buttons is tapped.
  if (id alert = uikit::visibleAlert()) return tapAlert(alert, words, error);
  if (command == "tap") {
    if (args > 1) return quoting("tap LABEL", 1, args);
    if (args != 1) return usage("tap LABEL");
    const Found found = findRow(screen, words[1]);
    if (!found.row) {
      error = "no row labelled \"" + words[1] + "\" on " + titleOf(screen);
      return false;
    }
    return tapAt(screen, found.section, found.index, error);
  }
  if (command == "tapat") {
    if (args != 2) return usage("tapat SECTION ROW");
    long numbers[2];
    for (int i = 0; i < 2; ++i) {
      const std::string& w = words[1 + i];
      if (w.empty() || w.size() > 9 || !std::all_of(w.begin(), w.end(), ::isdigit)) {
        error = "tapat needs two row numbers counted from 0, not \"" + w + "\"";
        return false;
      }
      numbers[i] = std::stol(w);
    }
    return tapAt(screen, numbers[0], numbers[1], error);
  }
  if (command == "type") {
    if (args > 2) return labelAndText(screen, "type LABEL TEXT", words, error);
    if (args != 2) return usage("type LABEL TEXT");
    return type(screen, words[1], words[2], error);
  }
  if (command == "set") {
    if (args > 2) return labelAndText(screen, "set LABEL VALUE", words, error);
    if (args != 2) return usage("set LABEL VALUE");
    return set(screen, words[1], words[2], error);
  }
  if (command == "pick") {
    if (args > 1) return quoting("pick \"YYYY-MM-DD HH:MM\"", 1, args);
    if (args != 1) return usage("pick \"YYYY-MM-DD HH:MM\"");
    return pick(screen, words[1], error);
  }
  if (command == "return") {
    if (args != 0) return usage("return");
    return returnKey(screen, error);
  }
  if (command == "press") {
    if (args > 1) return quoting("press TITLE", 1, args);
    if (args != 1) return usage("press TITLE");
    return press(screen, words[1], error);
  }
  if (args != 0) return usage("back");
  return back(error);
}

bool SettingsApp::open(const std::vector<std::string>& words, std::string& error) {
  if (navigation_) {
    error = "the pane is open already";
    return false;
  }
  std::set<std::string> without;
  std::vector<std::string> wanted{"open"};  // and the words of the label asked for, if any
  const char* const form = "open [--without CLASS]... [LABEL]";
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] != "--without") {
      wanted.push_back(words[i]);
    } else if (i + 1 < words.size()) {
      without.insert(words[++i]);
    } else {
      error = std::string("usage: ") + form;
      return false;
    }
  }
  if (wanted.size() > 2) {
    error = usageQuoting(form, wanted, 1, wanted.size() - 1);
    return false;
  }
  wanted.erase(wanted.begin());
  if (!startFrameworks(without, error)) return false;
  const std::string folder = root_ + kEntriesFolder;
  const std::vector<std::string> files = entryFiles(folder);
  if (files.empty()) {
    error = "no preference pane entry in " + folder;
    return false;
  }
  const plist::Dictionary* entry = nullptr;
  plist::ParseResult parsed;
  for (const std::string& file : files) {
    bool exists = false;
    parsed = plist::parse(readAll(folder + file, exists));
    if (!parsed) {
      error = "cannot read the pane entry " + folder + file + ": " + parsed.error;
      return false;
    }
    const plist::Dictionary* root = parsed.value.asDictionary();
    auto found = root ? root->find("entry") : plist::Dictionary::const_iterator();
    entry = root && found != root->end() ? found->second.asDictionary() : nullptr;
    if (!entry) {
      error = "the pane entry " + folder + file + " has no entry dictionary";
      return false;
    }
    const std::string* entryLabel = textIn(*entry, "label");
    if (wanted.empty() || (entryLabel && *entryLabel == wanted[0])) break;
    entry = nullptr;
  }
  if (!entry) {
    error = "no preference pane labelled \"" + wanted[0] + "\"";
    return false;
  }
  const std::string* bundleName = textIn(*entry, "bundle");
  if (!bundleName || bundleName->empty() || bundleName->find('/') != std::string::npos) {
    error = "the pane entry names no bundle";
    return false;
  }
  const std::string* label = textIn(*entry, "label");
  const std::string bundlePath = root_ + kBundlesFolder + *bundleName + ".bundle";

  id bundle = objc::send<id>(objc::cls("NSBundle"), "bundleWithPath:", objc::string(bundlePath));
  if (!bundle) {
    error = "no bundle at " + bundlePath;
    return false;
  }
  if (!objc::send<BOOL>(bundle, "load")) {
    error = "cannot load the bundle " + bundlePath;
    return false;
  }
  Class principal = objc::send<Class>(bundle, "principalClass");
  if (!principal) {
    error = "the bundle " + bundlePath + " has no principal class";
    return false;
  }
  objc::Owned screen =
      objc::Owned::adopt(objc::send<id>(objc::send<id>(principal, "alloc"), "init"));
  if (!objc::isKindOf(screen.get(), "PSListController")) {
    error =
        std::string("the principal class ") + class_getName(principal) + " is no list controller";
    return false;
  }
  prefs::setBundlePath(screen.get(), bundlePath);
  // The Settings app's own row for the pane becomes the pane's specifier.
  id row = objc::send<id>(objc::cls("PSSpecifier"),
                          "preferenceSpecifierNamed:target:set:get:detail:cell:edit:",
                          objc::string(label ? *label : *bundleName), static_cast<id>(nullptr),
                          static_cast<SEL>(nullptr), static_cast<SEL>(nullptr), principal,
                          static_cast<int>(prefs::kLinkCell), static_cast<Class>(Nil));
  objc::send<void>(screen.get(), "setSpecifier:", row);
  navigation_ = objc::Owned::adopt(
      objc::send<id>(objc::send<id>(objc::cls("UINavigationController"), "alloc"), "init"));
  objc::send<void>(navigation_.get(), "pushViewController:animated:", screen.get(),
                   static_cast<BOOL>(YES));
  return true;
}

bool SettingsApp::startFrameworks(const std::set<std::string>& without, std::string& error) {
  const std::vector<std::string>& optional = uikit::optionalClassNames();
  for (const std::string& name : without) {
    if (std::find(optional.begin(), optional.end(), name) == optional.end()) {
      error = "--without: " + name + " is not a class the Settings app can go without (one of";
      for (const std::string& o : optional) error += " " + o;
      error += ")";
      return false;
    }
  }
  if (frameworksStarted_) {
    if (without.empty()) return true;
    error = "--without: the Settings app's classes were registered by the first open already";
    return false;
  }
  frameworksStarted_ = true;
  leaveUnregistered(without);
  uikit::registerUIKit();
  prefs::registerPreferences();
  return true;
}

void SettingsApp::syncFocus(id screen) {
  const prefs::Table* table = prefs::shownTable(screen);
  if (!table) return;
  id field = uikit::firstResponder();
  if (uikit::fieldScreen(field) != screen) field = nullptr;
  for (const prefs::Section& section : table->sections) {
    for (const prefs::Row& shown : section.rows) {
      auto& row = const_cast<prefs::Row&>(shown);
      row.focused = field && uikit::fieldSpecifier(field) == row.specifier.get();
      if (row.focused) row.value = uikit::fieldText(field);
    }
  }
}

void SettingsApp::show(id screen) {
  const prefs::Table* table = prefs::shownTable(screen);
  id item = objc::send<id>(screen, "navigationItem");
  const std::string left = uikit::barButtonTitle(objc::send<id>(item, "leftBarButtonItem"));
  const std::string right = uikit::barButtonTitle(objc::send<id>(item, "rightBarButtonItem"));
  const std::string title = titleOf(screen);
  if (out_.json()) {
    std::string json = "{\"event\":\"screen\",\"title\":" + jsonString(title) + ",\"sections\":[";
    bool firstSection = true;
    static const std::vector<prefs::Section> none;
    for (const prefs::Section& section : table ? table->sections : none) {
      json += firstSection ? "" : ",";
      firstSection = false;
      json += "{\"header\":" + jsonString(section.header) +
              ",\"footer\":" + jsonString(section.footer) + ",\"rows\":[";
      bool firstRow = true;
      for (const prefs::Row& row : section.rows) {
        json += firstRow ? "" : ",";
        firstRow = false;
        json += "{\"kind\":" + jsonString(row.kind) + ",\"label\":" + jsonString(row.label) +
                ",\"value\":" + jsonString(row.value) +
                ",\"focused\":" + (row.focused ? "true" : "false");
        if (!row.valueColor.empty()) json += ",\"color\":" + jsonString(row.valueColor);
        if (row.kind == "item")
          json += std::string(",\"chosen\":") + (row.chosen ? "true" : "false");
        json += "}";
      }
      json += "]}";
    }
    json += "],\"left\":" + jsonOrNull(left) + ",\"right\":" + jsonOrNull(right) +
            ",\"alert\":" + alertJson(uikit::visibleAlert()) + "}";
    out_.line(json);
    return;
  }
  out_.line("== " + title + " ==");
  if (table) {
    for (const prefs::Section& section : table->sections) {
      out_.line("[" + section.header + "]");
      for (const prefs::Row& row : section.rows) out_.line(rowLine(row));
      if (!section.footer.empty()) out_.line("  (" + section.footer + ")");
    }
  }
  if (!left.empty() || !right.empty()) out_.line("bar: " + left + " | " + right);
  if (id alert = uikit::visibleAlert()) {
    const uikit::AlertContent content = uikit::alertContent(alert);
    out_.line("alert: " + content.title);
    if (!content.message.empty()) out_.line("  " + content.message);
    for (const std::string& button : content.buttons) out_.line("  button  " + button);
  }
  if (id picker = uikit::visibleDatePicker(screen)) {
    const std::optional<double> date = uikit::pickerDate(picker);
    out_.line("picker  " + (date ? uikit::localTimeText(*date) : std::string("(no date)")));
  }
}

bool SettingsApp::tapAlert(id alert, const std::vector<std::string>& words, std::string& error) {
  const uikit::AlertContent content = uikit::alertContent(alert);
  std::string buttons;
  for (const std::string& b : content.buttons) buttons += (buttons.empty() ? "" : ", ") + b;
  if (words[0] == "tap" && words.size() == 2) {
    if (uikit::tapAlertButton(alert, words[1])) return true;
    error = "the alert \"" + content.title + "\" has no button " + words[1] +
            " (its buttons: " + buttons + ")";
    return false;
  }
  error = "the alert \"" + content.title + "\" is showing: tap one of its buttons first (" +
          buttons + ")";
  return false;
}

bool SettingsApp::pick(id screen, const std::string& when, std::string& error) {
  id picker = uikit::visibleDatePicker(screen);
  if (!picker) {
    error = "no date picker shows on " + titleOf(screen);
    return false;
  }
  const std::optional<double> seconds = uikit::parseLocalTime(when);
  if (!seconds) {
    error = "a date and time is written \"YYYY-MM-DD HH:MM\" (local time), not \"" + when + "\"";
    return false;
  }
  uikit::turnPicker(picker, *seconds);
  return true;
}

bool SettingsApp::tapAt(id screen, long section, long row, std::string& error) {
  const prefs::Table* table = prefs::shownTable(screen);
  if (!table || section < 0 || section >= static_cast<long>(table->sections.size()) || row < 0 ||
      row >= static_cast<long>(table->sections[static_cast<std::size_t>(section)].rows.size())) {
    error = "no row at section " + std::to_string(section) + " row " + std::to_string(row) +
            " on " + titleOf(screen);
    return false;
  }
  const prefs::Row& tapped =
      table->sections[static_cast<std::size_t>(section)].rows[static_cast<std::size_t>(row)];
  // The row stays selected while what its tap brought shows (a picker, the row beneath it); a
  // switch or static text takes no selection, and a chooser's item or a button gives it up at
  // once, when its action is done.
  TappedRow selected;
  if (tapped.kind == "value" || tapped.kind == "link" || tapped.kind == "list" ||
      tapped.kind == "text") {
    selected = {screen, section, row, tapped.label};
  }
  id path = objc::send<id>(objc::cls("NSIndexPath"), "indexPathForRow:inSection:", row, section);
  objc::send<void>(screen, "tableView:didSelectRowAtIndexPath:", static_cast<id>(nullptr), path);
  // A row that led to another screen is no longer in view.
  if (top() == screen) tapped_ = std::move(selected);
  return true;
}

bool SettingsApp::type(id screen, const std::string& label, const std::string& text,
                       std::string& error) {
  const Found found = findRow(screen, label);
  if (!found.row || !prefs::isTextCell(found.row->cellType)) {
    error = "no text row labelled \"" + label + "\" on " + titleOf(screen);
    return false;
  }
  id specifier = found.row->specifier.get();
  id field = uikit::firstResponder();
  if (uikit::fieldScreen(field) == screen && uikit::fieldSpecifier(field) == specifier) {
    uikit::setFieldText(field, text);
  } else {
    uikit::focus(screen, specifier, text);
  }
  return true;
}

bool SettingsApp::set(id screen, const std::string& label, const std::string& value,
                      std::string& error) {
  const Found found = findRow(screen, label);
  if (!found.row) {
    error = "no row labelled \"" + label + "\" on " + titleOf(screen);
    return false;
  }
  objc::Owned specifier = objc::Owned::retainObject(found.row->specifier.get());
  if (found.row->cellType == prefs::kSwitchCell) {
    if (value != "on" && value != "off") {
      error = "a switch is set on or off, not \"" + value + "\"";
      return false;
    }
    found.row->value = value;
    objc::send<void>(screen, "setPreferenceValue:specifier:", objc::numberWithBool(value == "on"),
                     specifier.get());
    return true;
  }
  if (prefs::isTextCell(found.row->cellType)) {
    if (!type(screen, label, value, error)) return false;
    objc::send<BOOL>(uikit::firstResponder(), "resignFirstResponder");
    return true;
  }
  error = "the " + found.row->kind + " row \"" + label +
          "\" takes no value (set works on switches and text rows)";
  return false;
}

bool SettingsApp::returnKey(id screen, std::string& error) {
  id field = uikit::firstResponder();
  if (!field || uikit::fieldScreen(field) != screen) {
    error = "no row of " + titleOf(screen) + " is being edited";
    return false;
  }
  objc::send<void>(screen, "_returnKeyPressed:", field);
  return true;
}

bool SettingsApp::press(id screen, const std::string& title, std::string& error) {
  id item = objc::send<id>(screen, "navigationItem");
  for (const char* side : {"leftBarButtonItem", "rightBarButtonItem"}) {
    id button = objc::send<id>(item, side);
    if (button && uikit::barButtonTitle(button) == title) {
      if (!uikit::pressBarButton(button)) {
        error = "the bar button " + title + " has no action its target answers";
        return false;
      }
      return true;
    }
  }
  error = "no bar button " + title + " on " + titleOf(screen);
  return false;
}

bool SettingsApp::back(std::string& error) {
  id screens = objc::send<id>(navigation_.get(), "viewControllers");
  if (objc::send<unsigned long>(screens, "count") < 2) {
    error = "nothing to go back to: " + titleOf(top()) + " is the pane's first screen";
    return false;
  }
  objc::send<id>(navigation_.get(), "popViewControllerAnimated:", static_cast<BOOL>(YES));
  return true;
}

bool SettingsApp::picture(const std::string& path, std::string& error) {
  if (!picture::drawScreen(screenPicture(navigation_.get(), tapped_), path, error)) {
    return false;
  }
  out_.line(out_.json() ? "{\"event\":\"picture\",\"file\":" + jsonString(path) + "}"
                        : "picture " + path);
  return true;
}

bool SettingsApp::drawNewScreen(std::string& error) {
  id screen = top();
  if (picturesFolder_.empty() || !screen) return true;
  const unsigned long depth =
      objc::send<unsigned long>(objc::send<id>(navigation_.get(), "viewControllers"), "count");
  id alert = uikit::visibleAlert();
  const bool sameScreen = screen == drawnScreen_ && depth == drawnDepth_;
  if (sameScreen && alert == drawnAlert_) return true;
  drawnScreen_ = screen;
  drawnDepth_ = depth;
  drawnAlert_ = alert;
  // An alert that went away uncovers the screen that was drawn before it came.
  if (sameScreen && !alert) return true;
  ++picturesDrawn_;
  const std::string number = (picturesDrawn_ < 10 ? "0" : "") + std::to_string(picturesDrawn_);
  std::string folder = picturesFolder_;
  if (folder.back() != '/') folder += '/';
  const std::string title = alert ? uikit::alertContent(alert).title : titleOf(screen);
  return picture(folder + number + "-" + fileNameOf(title) + ".png", error);
}

void SettingsApp::printSettings() {
  out_.settingsFile(settings::settingsPath(root_));
}

// The screens and the other objects of the Settings app's stand-ins, by class.
void SettingsApp::printLive() {
  static const char* const kinds[] = {"UIViewController", "UINavigationController",
                                      "UINavigationItem", "UIBarButtonItem",
                                      "UITextField",      "NSIndexPath",
                                      "UIAlertView",      "PSSpecifier",
                                      "UIView",           "UITableViewCell",
                                      "UILabel"};
  std::vector<std::pair<std::string, long>> counts;
  for (const auto& [name, count] : sim::liveInstances()) {
    Class cls = objc::cls(name.c_str());
    bool listed = false;
    for (Class c = cls; c && !listed; c = class_getSuperclass(c)) {
      for (const char* kind : kinds) listed = listed || std::string(class_getName(c)) == kind;
    }
    if (listed) counts.emplace_back(name, count);
  }
  out_.live(counts);
}

}  // namespace sim::app
