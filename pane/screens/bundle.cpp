// The settings bundle's load-time initializer: registers the eight screen classes over the
// Preferences framework classes that the Settings app has in place when it loads the bundle.
#include "objc/bridge.h"
#include "pane/screens/screen.h"

namespace {

__attribute__((constructor)) void registerScreens() {
  using namespace pane::screen;
  objc::guarded(registerListController);
  objc::guarded(registerCurrentReplyController);
  objc::guarded(registerRepliesController);
  objc::guarded(registerAddAddressController);
  objc::guarded(registerPresetsController);
  objc::guarded(registerWhitelistController);
  objc::guarded(registerRecentRepliesController);
  objc::guarded(registerScheduleController);
}

}  // namespace
