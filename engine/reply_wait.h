// The wait before a reply: when a message would be answered and `replyWait` is set, the reply
// waits on SpringBoard's main run loop, and when the wait ends the engine looks again. The owner
// who has read the conversation or answered it meanwhile gets no automatic reply; otherwise the
// rules are applied again and the reply goes out. Waits live in memory only: SpringBoard
// restarting drops them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/host.h"
#include "settings/settings.h"

namespace engine {

namespace line {
inline constexpr const char* waiting = "OB2: WAITING %d SECONDS BEFORE REPLYING";
inline constexpr const char* alreadyWaiting = "OB2: ALREADY WAITING TO REPLY TO THIS SENDER";
inline constexpr const char* cannotWait = "OB2: CANNOT WAIT ON THIS SYSTEM, REPLYING AT ONCE";
inline constexpr const char* readInTime = "OB2: READ IN TIME, NO REPLY";
inline constexpr const char* conversationGone = "OB2: CONVERSATION GONE, NO REPLY";
}  // namespace line

// At the point where a reply to `address` would go out: true when it is held back, because a
// wait for that sender is running already (the message is covered by it) or one starts now for
// `seconds`; false when the reply goes out now (no wait set, or the system cannot wait).
bool holdReply(Host& host, const std::string& address, std::int32_t seconds);

// The run loop's call when the wait for `address`, started at `start`, ends. The sender's wait is
// over; then a conversation that is gone, read (its unread count 0) or answered by the owner
// since `start` gets no reply, and any other is handed to replyIfStillDue.
void endWait(Host& host, settings::Store& store, const std::string& address, double start);

}  // namespace engine
