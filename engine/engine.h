// The reply engine's logic, written against Host and a settings::Store: the launch work, the
// unread-change handler and reply delivery. The SpringBoard layer (engine/springboard/) supplies
// the autorelease pool, the call of SpringBoard's own finishLaunching and the Host over the
// runtime.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/host.h"
#include "plist/value.h"
#include "settings/settings.h"

namespace engine {

// The notification that the launch work subscribes the controller to.
inline constexpr const char* kUnreadCountChanged = "__kIMChatUnreadCountChangedNotification";

// Log lines.
namespace line {
inline constexpr const char* quietMode = "IS DO NOT DISTURB ON? ";  // followed by 0 or 1
inline constexpr const char* whitelisted = "OB2: WhiteListed Number has Messaged, Exit";
inline constexpr const char* datesEqual = "MESSAGE DATES ARE EQUAL";
inline constexpr const char* canSend = "OB2: TIMESTAMP PASSED, CAN SEND MESSAGE";
inline constexpr const char* noConversation = "CONVERSATION WAS NIL MOVING ON TO CKIMENTITY STUFF";
inline constexpr const char* notPersonal = "OB2: NOT A PERSONAL ADDRESS, NO REPLY";
inline constexpr const char* groupChat = "OB2: GROUP CHAT, NO REPLY";
inline constexpr const char* settingsFull = "OB2: SETTINGS FILE FULL, NO REPLY";
inline constexpr const char* notInContacts = "OB2: NOT IN CONTACTS, NO REPLY";
inline constexpr const char* contactsUnavailable = "OB2: CONTACTS UNAVAILABLE, NO REPLY";
inline constexpr const char* outsideSchedule = "OB2: OUTSIDE THE SCHEDULE, NO REPLY";
// A change cycle that wrote nothing (an answered message's: then no reply goes out).
inline constexpr const char* lockTimedOut = "OB2: SETTINGS LOCK TIMED OUT";
inline constexpr const char* lockNotRegular = "OB2: SETTINGS LOCK IS NOT A REGULAR FILE";
inline constexpr const char* notSaved = "OB2: SETTINGS NOT SAVED: ";  // followed by the reason
}  // namespace line

// The launch work, before SpringBoard's own finishLaunching: seeds the settings file from the
// defaults copy when it is missing, stores the unread count under `unreadCount` and subscribes
// `controller` to the unread-count notification.
void launch(Host& host, settings::Store& store, const std::string& defaultsFile, Handle controller);

// The unread-change handler (`log:`), one change cycle that reads the file once: gate (with the
// reply schedule), new-message test, the guards, the contacts test, whitelist test, rate limit,
// then the record of the reply with the unread count saved together, and delivery only once
// that saved. Every call that passes the gate ends with the unread count stored; a closed gate
// stores it when it differs.
void handleUnreadChange(Host& host, settings::Store& store, Handle notification);

// The rules again for a sender whose wait has ended (engine/reply_wait.h): the gate, the
// guards, the contacts test, the whitelist and the rate limit, in one change cycle; then
// the reply goes out at once and is recorded, or the rule that stops it logs its line. The
// unread count is not stored: no notification came.
void replyIfStillDue(Host& host, settings::Store& store, Handle chat, const std::string& address);

// Whether an address is a person's: an e-mail address (text, "@", text) or a phone number (an
// optional leading "+", then at least seven ASCII digits and nothing else). Short codes such
// as "72975", sender names such as "PayPal" and the empty address are not.
bool isPersonalAddress(std::string_view address);

// What the handler hands to delivery.
struct Reply {
  std::string address;      // the sender address, the key of the recent-numbers table
  std::string serviceName;  // acted on only when exactly "iMessage" or "SMS"
  std::string text;
  std::int32_t replySecond = 0;
};

// Reply delivery: finds or creates the conversation and sends over the chat's service. The
// handler has recorded the reply second beforehand, whether or not a message goes out.
void deliver(Host& host, const Reply& reply);

}  // namespace engine
