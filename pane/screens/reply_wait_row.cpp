// The values and titles sources of the root screen's "Wait Before Replying" row, a link-list
// row whose chooser is the framework's own: the choices are read afresh from the settings file
// at each call.
#include "objc/bridge.h"
#include "pane/reply_wait.h"
#include "pane/screens/screen.h"

namespace pane::screen {

namespace {

std::vector<ReplyWaitChoice> choices() {
  settings::Store store = deviceStore();
  return replyWaitChoices(settings::lookup(store.loadForReading(), settings::key::replyWait));
}

}  // namespace

id replyWaitValues(id, SEL, id) noexcept {
  return objc::guardedOr<id>(nullptr, [] {
    std::vector<id> numbers;
    for (const ReplyWaitChoice& c : choices()) numbers.push_back(objc::numberWithInt(c.seconds));
    return objc::array(numbers);
  });
}

id replyWaitTitles(id, SEL, id) noexcept {
  return objc::guardedOr<id>(nullptr, [] {
    std::vector<std::string> titles;
    for (ReplyWaitChoice& c : choices()) titles.push_back(std::move(c.title));
    return stringArray(titles);
  });
}

}  // namespace pane::screen
