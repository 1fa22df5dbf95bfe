// The messaging services the engine relies on, behind one thin interface, so that the launch
// logic, the unread-change handler and reply delivery run the same against SpringBoard (see
// engine/springboard/) and against a fake in the unit tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// A platform object that the engine passes back to the host without looking inside (a
// notification, a chat, an account, a conversation, the SpringBoard controller).
using Handle = void*;

enum class Service { iMessage, SMS };

// What a look-up in the contacts came to.
enum class ContactLookup { Found, NotFound, Unavailable };

class Host {
 public:
  virtual ~Host() = default;

  // --- SpringBoard ---
  // Do Not Disturb, asked afresh each time: false without the state adapter class or instance.
  virtual bool quietModeEnabled() = 0;
  // The filesystem root under which the settings file and the defaults copy live.
  virtual std::string root() = 0;
  // The system log.
  virtual void log(const std::string& line) = 0;
  // Seconds since 1 January 2001 00:00:00 UTC.
  virtual double now() = 0;
  // Subscribes `controller` to "__kIMChatUnreadCountChangedNotification" with `log:`.
  virtual void subscribe(Handle controller) = 0;

  // --- IMCore ---
  // The notification's object: the chat whose unread count changed (nullptr when none).
  virtual Handle chatOf(Handle notification) = 0;
  // The chat's account (nullptr when none).
  virtual Handle accountOf(Handle chat) = 0;
  // The chat's persistent identifier formatted with "%@"; nothing when the chat has none.
  virtual std::optional<std::string> persistentID(Handle chat) = 0;
  // The account's service name formatted with "%@".
  virtual std::string serviceName(Handle account) = 0;
  // The number of the chat's other participants (IMChat's `participants`); nothing when the
  // chat does not answer `participants`.
  virtual std::optional<std::size_t> participantCount(Handle chat) = 0;

  // --- ChatKit ---
  // The shared conversation list's unread count.
  virtual std::int32_t unreadCount() = 0;
  // conversationForExistingChatWithAddresses: with the one address; nullptr when none.
  virtual Handle existingConversation(const std::string& address) = 0;
  // A new recipient entity for the address, then conversationForRecipients:create: YES with
  // it; the entity is released. nullptr when the framework gives no entity or no conversation.
  virtual Handle createConversation(const std::string& address) = 0;
  // copyEntityForAddressString: then _iMessage_canSendToRecipients:withAttachments:
  // alertIfUnable: with that entity, no attachments and NO; the entity is released.
  virtual bool canSendIMessage(Handle conversation, const std::string& address) = 0;
  // newCompositionForText:, newMessageWithComposition:, sendMessage:onService:newComposition:
  // with IMService's iMessageService or smsService and YES; composition and message released.
  virtual void send(Handle conversation, const std::string& text, Service service) = 0;

  // --- AddressBook ---
  // Hands `matches` each phone number and e-mail address of every person in the contacts, read
  // from an address book made for this call alone, until it answers true; everything copied
  // is released before the call returns. Found when `matches` answered true, NotFound when no
  // address did, Unavailable when the contacts cannot be read (the framework or one of its
  // functions is missing, no address book could be made, or access is not granted).
  virtual ContactLookup findContactAddress(
      const std::function<bool(std::string_view)>& matches) = 0;

  // --- The wait before a reply ---
  // Asks SpringBoard's main run loop to call the engine back after `seconds` with the sender
  // address and the wait's start (engine/reply_wait.h); false when the system cannot (no delayed
  // perform, no controller to call back). A host without a run loop cannot.
  virtual bool startWait(const std::string& /*address*/, double /*start*/,
                         std::int32_t /*seconds*/) {
    return false;
  }
  // The conversation's chat (CKConversation's `chat`); nullptr when it has none.
  virtual Handle chatOfConversation(Handle /*conversation*/) { return nullptr; }
  // The conversation's unread count (CKConversation's `unreadCount`); nothing when it does not
  // answer.
  virtual std::optional<std::uint32_t> conversationUnreadCount(Handle /*conversation*/) {
    return std::nullopt;
  }
  // When the owner last sent a message in the chat (IMChat's `lastSentMessage`, its `time`), in
  // seconds since the reference date; nothing when no message was sent or the chat cannot tell.
  virtual std::optional<double> lastSentTime(Handle /*chat*/) { return std::nullopt; }
};

}  // namespace engine
