#include "engine/engine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "base/text.h"
#include "engine/audience.h"
#include "engine/reply_wait.h"

namespace engine {

namespace {

constexpr std::string_view kIMessage = "iMessage";
constexpr std::string_view kSMS = "SMS";

// Says why a change cycle of the engine wrote nothing; nothing when it saved.
void logUnsaved(Host& host, const settings::SaveResult& result) {
  switch (result.outcome) {
    case settings::SaveResult::Saved:
      return;
    case settings::SaveResult::NotLoaded:
      return host.log(line::settingsUnreadable);
    case settings::SaveResult::TooLarge:
      return host.log(line::settingsFull);
    case settings::SaveResult::LockTimedOut:
      return host.log(line::lockTimedOut);
    case settings::SaveResult::LockNotRegular:
      return host.log(line::lockNotRegular);
    case settings::SaveResult::Failed:
      break;
  }
  host.log(std::string(line::notSaved) + std::strerror(result.error));
}

// One change cycle that stores the count text under `unreadCount`; a line when it wrote nothing,
// but for a file that is missing or unreadable (which no reply can come from either).
void storeCount(Host& host, settings::Store& store, const std::string& countText) {
  const settings::SaveResult result = store.change(
      [&](plist::Dictionary& dict) { dict[settings::key::unreadCount] = plist::Value(countText); });
  if (result.outcome != settings::SaveResult::NotLoaded) logUnsaved(host, result);
}

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool isPersonalAddress(std::string_view address) {
  const std::size_t at = address.find('@');
  if (at != std::string_view::npos) return at > 0 && at + 1 < address.size();
  std::string_view digits = address;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  return digits.size() >= 7 && std::all_of(digits.begin(), digits.end(), isAsciiDigit);
}

void launch(Host& host, settings::Store& store, const std::string& defaultsFile,
            Handle controller) {
  settings::seed(defaultsFile, store.path());
  const std::string countText = settings::decimalText(host.unreadCount());
  storeCount(host, store, countText);
  host.subscribe(controller);
}

namespace {

// What the first load of an event says: the switches and the count stored last.
struct Switches {
  bool loaded = false;  // the file holds a settings dictionary
  bool enabled = false, dndOverride = false, sigEnabled = false;
  bool skipShortCodes = false, skipGroupChats = false, contactsOnly = false;
  settings::Schedule hours;
  std::int32_t storedCount = 0;
  std::int32_t replyWait = 0;
};

Switches readSwitches(settings::Store& store) {
  const settings::Loaded first = store.loadForReading();
  Switches s;
  s.loaded = static_cast<bool>(first);
  s.enabled = settings::truthValue(first, settings::key::enabled);
  s.dndOverride = settings::truthValue(first, settings::key::dndOverride);
  s.sigEnabled = settings::truthValue(first, settings::key::sigEnabled);
  s.skipShortCodes = settings::truthValue(first, settings::key::skipShortCodes);
  s.skipGroupChats = settings::truthValue(first, settings::key::skipGroupChats);
  s.contactsOnly = settings::truthValue(first, settings::key::contactsOnly);
  s.hours = settings::schedule(first);
  s.storedCount = settings::wholeNumber(first, settings::key::unreadCount);
  s.replyWait = settings::replyWaitSeconds(first);
  return s;
}

// What the later loads of an event say about answering one sender.
struct Plan {
  std::optional<std::string> text;  // nothing without a current reply
  bool whitelisted = false;
  bool recorded = false;  // the sender has an entry in the recent-numbers table
  std::int32_t lastReply = 0;
  std::int32_t delay = 0;
};

Plan readPlan(settings::Store& store, bool sigEnabled, const std::string& address) {
  Plan plan;
  const settings::Loaded second = store.loadForReading();
  if (const std::string* reply = settings::text(second, settings::key::currentReply)) {
    plan.text = *reply;
    if (sigEnabled) {
      const std::string* signature = settings::text(second, settings::key::signature);
      *plan.text += ' ';
      if (signature) *plan.text += *signature;
    }
  }
  plan.whitelisted = whitelisted(settings::table(second, settings::key::whitelist), address);
  plan.delay = settings::wholeNumber(second, settings::key::delayValue);
  const settings::Loaded recent = store.loadForReading();
  const plist::Value* entry =
      settings::lookup(settings::table(recent, settings::key::recentNumbers), address);
  plan.recorded = entry != nullptr;
  plan.lastReply = settings::wholeNumber(entry);
  return plan;
}

// The gate: the main switch within the reply schedule (one clock reading, taken only when
// there is a bound), or the Do Not Disturb rule with a fresh look at quiet mode. One closed by
// the schedule logs a new message.
bool gateOpen(Host& host, const Switches& on, bool newMessage) {
  const bool outsideHours = on.enabled && on.hours.bounded() && !on.hours.holds(host.now());
  if ((!on.enabled || outsideHours) && (!on.dndOverride || !host.quietModeEnabled())) {
    if (outsideHours && newMessage) host.log(line::outsideSchedule);
    return false;
  }
  return true;
}

// The one change cycle of an answered message, made before the reply goes out: the reply
// second under the sender address in `recentNumbers` (the entry alone, in the table as it is
// now, so that what other writers put there or took out of it meanwhile stays as they left it)
// and, for a message that came with a notification, the count.
settings::SaveResult recordReply(settings::Store& store, const Reply& reply,
                                 const std::string* countText) {
  return store.change([&](plist::Dictionary& dict) {
    plist::Value& slot = dict[settings::key::recentNumbers];
    if (!slot.isDictionary()) slot = plist::Value(plist::Dictionary{});
    (*slot.asDictionary())[reply.address] = plist::Value(settings::decimalText(reply.replySecond));
    if (countText) dict[settings::key::unreadCount] = plist::Value(*countText);
  });
}

// The guards and the contacts test, each with its line when it refuses: a group chat, a sender
// that is not a person, or (with Only Reply to Contacts) a sender that matches no address in
// the contacts or contacts that cannot be read at all, get no reply, and nothing is recorded.
bool passesGuards(Host& host, Handle chat, const std::string& address, const Switches& on) {
  if (on.skipGroupChats && host.participantCount(chat).value_or(0) > 1) {
    host.log(line::groupChat);
    return false;
  }
  if (on.skipShortCodes && !isPersonalAddress(address)) {
    host.log(line::notPersonal);
    return false;
  }
  if (on.contactsOnly) {
    const ContactMatcher matcher(address);
    const ContactLookup found = host.findContactAddress(matcher);
    if (found != ContactLookup::Found) {
      host.log(found == ContactLookup::NotFound ? line::notInContacts : line::contactsUnavailable);
      return false;
    }
  }
  return true;
}

// From the guards to the reply, for a message of `address` on `chat`: the guards, the contacts
// test, the whitelist, the rate limit, then the reply, held back for the wait when `mayWait`.
// An answered message is recorded (with `countText`, when given) in one change cycle before the
// reply goes out, and goes out only when that cycle saved. True when that cycle was made, saved
// or not (a line says why when not); false: the count is still to be stored.
bool answer(Host& host, settings::Store& store, Handle chat, const std::string& address,
            const Switches& on, const std::string* countText, bool mayWait) {
  if (!passesGuards(host, chat, address, on)) return false;
  const std::string serviceName = host.serviceName(host.accountOf(chat));
  const std::int32_t replySecond = settings::cutToInt32(host.now());
  Plan plan = readPlan(store, on.sigEnabled, address);
  const std::int32_t checkSecond = settings::cutToInt32(host.now());

  if (plan.whitelisted) {
    host.log(line::whitelisted);
    return false;
  }
  // The rate limit, in whole seconds; the sum is formed in 64 bits so that no delay overflows.
  if (plan.lastReply == replySecond) {
    host.log(line::datesEqual);
    return false;
  }
  const bool waitedOut =
      plan.lastReply != 0 && std::int64_t{plan.lastReply} + plan.delay < checkSecond;
  if (!waitedOut && plan.recorded) return false;

  // Without a current reply, or with a reply text of blanks only, there is nothing to send, and
  // nothing is recorded. An empty current reply with a signature sends the signature.
  if (!plan.text || base::onlyWhiteSpace(*plan.text)) return false;
  // A file too full to take the record gets no reply; the count alone may still fit.
  const Reply reply{address, serviceName, std::move(*plan.text), replySecond};
  if (!store.roomFor(settings::key::recentNumbers, reply.address,
                     settings::decimalText(replySecond))) {
    host.log(line::settingsFull);
    return false;
  }
  if (mayWait && holdReply(host, address, on.replyWait)) return false;
  const settings::SaveResult recorded = recordReply(store, reply, countText);
  logUnsaved(host, recorded);
  if (!recorded) return true;
  host.log(line::canSend);
  deliver(host, reply);
  return true;
}

// Everything past the gate: the new-message test, then the rest. True when the count went with
// a record (saved or not); false: the count is still to be stored.
bool answerIfNew(Host& host, settings::Store& store, Handle chat, const std::string& countText,
                 std::int32_t count, const Switches& on) {
  // Only a rise of the unread count is a new message; a chat without an address cannot be
  // answered.
  if (count <= on.storedCount) return false;
  const std::optional<std::string> address = chat ? host.persistentID(chat) : std::nullopt;
  if (!address) return false;
  return answer(host, store, chat, *address, on, &countText, true);
}

}  // namespace

void handleUnreadChange(Host& host, settings::Store& store, Handle notification) {
  host.log(std::string(line::quietMode) + (host.quietModeEnabled() ? "1" : "0"));
  const Handle chat = host.chatOf(notification);
  const std::int32_t count = host.unreadCount();
  const std::string countText = settings::decimalText(count);
  const Switches on = readSwitches(store);
  // A closed gate stores the count only when it differs from the stored one, so that a read
  // after the gate opens is never taken for a new message; every call past the gate ends with
  // the count stored.
  if (!gateOpen(host, on, count > on.storedCount)) {
    if (on.loaded && count != on.storedCount) storeCount(host, store, countText);
    return;
  }
  if (!answerIfNew(host, store, chat, countText, count, on)) storeCount(host, store, countText);
}

void replyIfStillDue(Host& host, settings::Store& store, Handle chat, const std::string& address) {
  const Switches on = readSwitches(store);
  if (gateOpen(host, on, true)) answer(host, store, chat, address, on, nullptr, false);
}

void deliver(Host& host, const Reply& reply) {
  const bool iMessage = reply.serviceName == kIMessage;
  const bool sms = reply.serviceName == kSMS;

  Handle conversation = host.existingConversation(reply.address);
  if (!conversation) {
    host.log(line::noConversation);
    if (iMessage || sms) conversation = host.createConversation(reply.address);
  }
  if (!conversation) return;
  const bool reachable = host.canSendIMessage(conversation, reply.address);
  if (reachable && iMessage) {
    host.send(conversation, reply.text, Service::iMessage);
  } else if (sms) {
    host.send(conversation, reply.text, Service::SMS);
  }
}

}  // namespace engine
