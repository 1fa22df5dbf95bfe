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

// Says why a change cycle of the engine wrote nothing; nothing when it saved, and nothing for a
// file that is missing or unreadable, where nothing was decided or changed.
void logUnsaved(Host& host, const settings::SaveResult& result) {
  switch (result.outcome) {
    case settings::SaveResult::Saved:
    case settings::SaveResult::NotLoaded:
      return;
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

// One change cycle that stores the count text under `unreadCount`; a line when it wrote nothing.
void storeCount(Host& host, settings::Store& store, const std::string& countText) {
  logUnsaved(host, store.change([&](plist::Dictionary& dict) {
    dict[settings::key::unreadCount] = plist::Value(countText);
  }));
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

// What an event's file says of the switches and the count stored last.
struct Switches {
  bool enabled = false, dndOverride = false, sigEnabled = false;
  bool skipShortCodes = false, skipGroupChats = false, contactsOnly = false;
  settings::Schedule hours;
  std::int32_t storedCount = 0;
  std::int32_t replyWait = 0;
};

Switches readSwitches(const plist::Dictionary* file) {
  Switches s;
  s.enabled = settings::truthValue(file, settings::key::enabled);
  s.dndOverride = settings::truthValue(file, settings::key::dndOverride);
  s.sigEnabled = settings::truthValue(file, settings::key::sigEnabled);
  s.skipShortCodes = settings::truthValue(file, settings::key::skipShortCodes);
  s.skipGroupChats = settings::truthValue(file, settings::key::skipGroupChats);
  s.contactsOnly = settings::truthValue(file, settings::key::contactsOnly);
  s.hours = settings::schedule(file);
  s.storedCount = settings::wholeNumber(file, settings::key::unreadCount);
  s.replyWait = settings::replyWaitSeconds(file);
  return s;
}

// What the same file says about answering one sender.
struct Plan {
  std::optional<std::string> text;  // nothing without a current reply
  bool whitelisted = false;
  bool recorded = false;  // the sender has an entry in the recent-numbers table
  std::int32_t lastReply = 0;
  std::int32_t delay = 0;
};

Plan readPlan(const plist::Dictionary* file, const settings::Table& recent, bool sigEnabled,
              const std::string& address) {
  Plan plan;
  if (const std::string* reply = settings::text(file, settings::key::currentReply)) {
    plan.text = *reply;
    if (sigEnabled) {
      const std::string* signature = settings::text(file, settings::key::signature);
      *plan.text += ' ';
      if (signature) *plan.text += *signature;
    }
  }
  plan.whitelisted = whitelisted(settings::table(file, settings::key::whitelist), address);
  plan.delay = settings::wholeNumber(file, settings::key::delayValue);
  const std::optional<plist::Value> entry = recent.find(address);
  plan.recorded = entry.has_value();
  plan.lastReply = settings::wholeNumber(entry ? &*entry : nullptr);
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

// The record of a reply: the reply second under the sender address in `recentNumbers` (the
// entry alone, in the table as the event's cycle loaded it).
void record(settings::Table& recent, const Reply& reply) {
  recent.set(reply.address, plist::Value(settings::decimalText(reply.replySecond)));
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

// From the guards to the reply, for a message of `address` on `chat`, on the event's `file`:
// the guards, the contacts test, the whitelist, the rate limit, then the reply, held back for the
// wait when `mayWait`. The reply to record and send, or nothing (a line says why, where a rule
// has one).
std::optional<Reply> answer(Host& host, const settings::Store& store, const plist::Dictionary& file,
                            const settings::Table& recent, Handle chat, const std::string& address,
                            const Switches& on, bool mayWait) {
  if (!passesGuards(host, chat, address, on)) return std::nullopt;
  const std::string serviceName = host.serviceName(host.accountOf(chat));
  const std::int32_t replySecond = settings::cutToInt32(host.now());
  Plan plan = readPlan(&file, recent, on.sigEnabled, address);
  const std::int32_t checkSecond = settings::cutToInt32(host.now());

  if (plan.whitelisted) {
    host.log(line::whitelisted);
    return std::nullopt;
  }
  // The rate limit, in whole seconds; the sum is formed in 64 bits so that no delay overflows.
  if (plan.lastReply == replySecond) {
    host.log(line::datesEqual);
    return std::nullopt;
  }
  const bool waitedOut =
      plan.lastReply != 0 && std::int64_t{plan.lastReply} + plan.delay < checkSecond;
  if (!waitedOut && plan.recorded) return std::nullopt;

  // Without a current reply, or with a reply text of blanks only, there is nothing to send, and
  // nothing is recorded. An empty current reply with a signature sends the signature.
  if (!plan.text || base::onlyWhiteSpace(*plan.text)) return std::nullopt;
  // A file too full to take the record gets no reply; the count alone may still fit.
  Reply reply{address, serviceName, std::move(*plan.text), replySecond};
  if (!store.roomFor(file, settings::key::recentNumbers, reply.address,
                     settings::decimalText(replySecond))) {
    host.log(line::settingsFull);
    return std::nullopt;
  }
  if (mayWait && holdReply(host, address, on.replyWait)) return std::nullopt;
  return reply;
}

// After an event's one change cycle: a line when it wrote nothing, then the reply, only once its
// record saved.
void finish(Host& host, const settings::SaveResult& saved, const std::optional<Reply>& reply) {
  logUnsaved(host, saved);
  if (!reply || !saved) return;
  host.log(line::canSend);
  deliver(host, *reply);
}

}  // namespace

// One change cycle for the whole event: the file is read once, under the writers' lock, the
// decision is made on what it holds, and the record of the reply and the count are saved
// together before the reply goes out. A closed gate stores the count only when it differs from
// the stored one, so that a read after the gate opens is never taken for a new message; every
// call past the gate ends with the count stored. Only a rise of the unread count is a new
// message, and a chat without an address cannot be answered.
void handleUnreadChange(Host& host, settings::Store& store, Handle notification) {
  host.log(std::string(line::quietMode) + (host.quietModeEnabled() ? "1" : "0"));
  const Handle chat = host.chatOf(notification);
  const std::int32_t count = host.unreadCount();
  const std::string countText = settings::decimalText(count);
  std::optional<Reply> reply;
  const settings::SaveResult saved = store.changeIf(
      settings::key::recentNumbers, [&](plist::Dictionary& file, settings::Table& recent) {
        const Switches on = readSwitches(&file);
        const bool isNew = count > on.storedCount;
        const bool open = gateOpen(host, on, isNew);
        if (!open && count == on.storedCount) return false;
        if (open && isNew) {
          const std::optional<std::string> address = chat ? host.persistentID(chat) : std::nullopt;
          if (address) reply = answer(host, store, file, recent, chat, *address, on, true);
        }
        if (reply) record(recent, *reply);
        file[settings::key::unreadCount] = plist::Value(countText);
        return true;
      });
  finish(host, saved, reply);
}

void replyIfStillDue(Host& host, settings::Store& store, Handle chat, const std::string& address) {
  std::optional<Reply> reply;
  const settings::SaveResult saved = store.changeIf(
      settings::key::recentNumbers, [&](plist::Dictionary& file, settings::Table& recent) {
        const Switches on = readSwitches(&file);
        if (gateOpen(host, on, true)) {
          reply = answer(host, store, file, recent, chat, address, on, false);
        }
        if (reply) record(recent, *reply);
        return reply.has_value();
      });
  finish(host, saved, reply);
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
