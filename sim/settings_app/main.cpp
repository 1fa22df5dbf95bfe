// ombrix2-settings: the Settings app with the Preferences framework, driven by a script.
#include <iostream>

#include "sim/foundation.h"
#include "sim/script.h"
#include "sim/settings_app/preferences.h"
#include "sim/settings_app/settings_app.h"
#include "sim/settings_app/uikit.h"

int main(int argc, char** argv) {
  sim::Options options;
  if (!sim::parseOptions(argc, argv, "ombrix2-settings", options)) return 2;
  const std::string root = options.root.empty() ? sim::defaultRoot(argv[0]) : options.root;

  sim::registerFoundation();
  sim::setRoot(root);
  sim::uikit::registerUIKit();
  sim::prefs::registerPreferences();

  sim::Output out(std::cout, options.json);
  sim::setLogSink([&out](const std::string& line) { out.log(line); });
  int status = 0;
  {
    sim::app::SettingsApp app(out, root);
    status = sim::runCommands(options, "settings> ", [&app](const auto& words, std::string& error) {
      return app.handle(words, error);
    });
  }
  sim::setLogSink(nullptr);
  return status;
}
