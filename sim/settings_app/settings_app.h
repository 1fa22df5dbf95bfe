// The Settings app: opens a preference pane from its PreferenceLoader entry and drives it the
// way the owner's taps and typing do; the commands of ombrix2-settings.
#pragma once

#include <objc/runtime.h>

#include <set>
#include <string>
#include <vector>

#include "objc/bridge.h"
#include "sim/script.h"
#include "sim/settings_app/screen_picture.h"

namespace sim::app {

class SettingsApp {
 public:
  // `root` is the simulated device's folder, ending in "/".
  SettingsApp(Output& out, std::string root);
  ~SettingsApp();
  SettingsApp(const SettingsApp&) = delete;
  SettingsApp& operator=(const SettingsApp&) = delete;

  // Carries out one command; false with `error` set when it cannot be carried out.
  bool handle(const std::vector<std::string>& words, std::string& error);

  // From now on every screen that comes into view is drawn into `folder`, numbered in order.
  void drawScreensInto(std::string folder) { picturesFolder_ = std::move(folder); }

 private:
  bool run(const std::vector<std::string>& words, std::string& error);
  bool open(const std::vector<std::string>& words, std::string& error);
  void show(id screen);
  bool tapAt(id screen, long section, long row, std::string& error);
  bool type(id screen, const std::string& label, const std::string& text, std::string& error);
  bool set(id screen, const std::string& label, const std::string& value, std::string& error);
  bool returnKey(id screen, std::string& error);
  bool press(id screen, const std::string& title, std::string& error);
  bool back(std::string& error);
  // While an alert shows, a command other than show is a touch on the alert: `tap TITLE` taps
  // its button, anything else is refused.
  bool tapAlert(id alert, const std::vector<std::string>& words, std::string& error);
  // Registers the UIKit and Preferences classes at the first open, without the classes named.
  bool startFrameworks(const std::set<std::string>& without, std::string& error);
  // The date picker showing on the screen turns to a local time, "YYYY-MM-DD HH:MM".
  bool pick(id screen, const std::string& when, std::string& error);
  bool picture(const std::string& path, std::string& error);
  // Draws the screen on top when a command brought another one, or an alert, into view
  // (--pictures).
  bool drawNewScreen(std::string& error);
  void printSettings();
  void printLive();

  // The screen on top, nil when no pane is open.
  id top() const;
  // Marks the row holding the keyboard in the table shown for `screen`.
  void syncFocus(id screen);

  Output& out_;
  std::string root_;
  objc::Owned navigation_;
  bool frameworksStarted_ = false;
  std::string picturesFolder_;
  int picturesDrawn_ = 0;
  id drawnScreen_ = nullptr;  // the top screen when the last picture was drawn, and its depth
  unsigned long drawnDepth_ = 0;
  id drawnAlert_ = nullptr;  // and the alert over it
  // The row last tapped on the screen on top, drawn selected until the next command that
  // touches the screen or moves to another.
  TappedRow tapped_;
};

}  // namespace sim::app
