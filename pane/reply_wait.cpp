#include "pane/reply_wait.h"

#include <algorithm>
#include <limits>

#include "settings/settings.h"

namespace pane {

namespace {

const ReplyWaitChoice kStandard[] = {
    {0, "At Once"},     {30, "30 Seconds"}, {60, "1 Minute"},
    {120, "2 Minutes"}, {300, "5 Minutes"}, {600, "10 Minutes"},
};

}  // namespace

std::string replyWaitTitle(std::int32_t seconds) {
  for (const ReplyWaitChoice& c : kStandard) {
    if (c.seconds == seconds || (c.seconds == 0 && seconds < 0)) return c.title;
  }
  const std::int32_t minutes = seconds / 60, rest = seconds % 60;
  std::string out;
  if (minutes > 0) out = settings::decimalText(minutes) + " min";
  if (rest > 0) out += (out.empty() ? "" : " ") + settings::decimalText(rest) + " s";
  return out;
}

std::vector<ReplyWaitChoice> replyWaitChoices(const plist::Value* stored) {
  std::vector<ReplyWaitChoice> out(std::begin(kStandard), std::end(kStandard));
  const plist::Integer* number = stored ? stored->asInteger() : nullptr;
  if (!number || number->isUnsigned || number->bits < std::numeric_limits<std::int32_t>::min() ||
      number->bits > std::numeric_limits<std::int32_t>::max()) {
    return out;
  }
  const auto seconds = static_cast<std::int32_t>(number->bits);
  const bool standard = std::any_of(out.begin(), out.end(),
                                    [&](const ReplyWaitChoice& c) { return c.seconds == seconds; });
  if (!standard) out.push_back({seconds, replyWaitTitle(settings::replyWaitSeconds(stored))});
  return out;
}

}  // namespace pane
