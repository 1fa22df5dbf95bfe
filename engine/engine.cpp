#include "engine/engine.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace engine {

namespace {

constexpr std::string_view kIMessage = "iMessage";
constexpr std::string_view kSMS = "SMS";

// One change cycle that stores the count text under `unreadCount`.
void storeCount(settings::Store& store, const std::string& countText) {
  store.change(
      [&](plist::Dictionary& dict) { dict[settings::key::unreadCount] = plist::Value(countText); });
}

// The address less its first character (a whole UTF-8 sequence); nothing for an empty address.
std::optional<std::string> shortAddress(const std::string& address) {
  if (address.empty()) return std::nullopt;
  std::size_t next = 1;
  while (next < address.size() && (static_cast<unsigned char>(address[next]) & 0xC0) == 0x80) {
    ++next;
  }
  return address.substr(next);
}

bool whitelisted(const plist::Dictionary* whitelist, const std::string& address) {
  if (!whitelist) return false;
  auto holds = [&](const std::string& wanted) {
    for (const auto& entry : *whitelist) {
      const std::string* value = entry.second.asString();
      if (value && *value == wanted) return true;
    }
    return false;
  };
  if (holds(address)) return true;
  const std::optional<std::string> shortened = shortAddress(address);
  return shortened && holds(*shortened);
}

bool onlyBlanks(std::string_view text) {
  return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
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
  storeCount(store, countText);
  host.subscribe(controller);
}

void handleUnreadChange(Host& host, settings::Store& store, Handle notification) {
  host.log(std::string(line::quietMode) + (host.quietModeEnabled() ? "1" : "0"));

  const Handle chat = host.chatOf(notification);
  const Handle account = chat ? host.accountOf(chat) : nullptr;
  const std::int32_t count = host.unreadCount();
  const std::string countText = settings::decimalText(count);

  const settings::Loaded first = store.loadForReading();
  const bool enabled = settings::truthValue(first, settings::key::enabled);
  const bool dndOverride = settings::truthValue(first, settings::key::dndOverride);
  const bool sigEnabled = settings::truthValue(first, settings::key::sigEnabled);
  const bool skipShortCodes = settings::truthValue(first, settings::key::skipShortCodes);
  const bool skipGroupChats = settings::truthValue(first, settings::key::skipGroupChats);

  // The gate: the main switch, or the Do Not Disturb rule with a fresh look at quiet mode.
  // A closed gate writes nothing.
  if (!enabled && (!dndOverride || !host.quietModeEnabled())) return;

  // Only a rise of the unread count is a new message.
  if (count <= settings::wholeNumber(first, settings::key::unreadCount)) {
    storeCount(store, countText);
    return;
  }

  // A chat without an address cannot be answered.
  const std::optional<std::string> address = chat ? host.persistentID(chat) : std::nullopt;
  if (!address) {
    storeCount(store, countText);
    return;
  }

  // The guards: a group chat, or a sender that is not a person, gets no reply; nothing is
  // recorded for it.
  if (skipGroupChats && host.participantCount(chat).value_or(0) > 1) {
    host.log(line::groupChat);
    storeCount(store, countText);
    return;
  }
  if (skipShortCodes && !isPersonalAddress(*address)) {
    host.log(line::notPersonal);
    storeCount(store, countText);
    return;
  }

  const std::string serviceName = host.serviceName(account);

  const double firstClock = host.now();
  const settings::Loaded second = store.loadForReading();
  settings::Loaded forChange = store.loadForChange();
  plist::Dictionary recentNumbers;
  if (const plist::Dictionary* recent = settings::table(forChange, settings::key::recentNumbers)) {
    recentNumbers = *recent;
  }
  forChange.reset();
  const plist::Value* entry = settings::lookup(&recentNumbers, *address);
  const std::int32_t lastReply = settings::wholeNumber(entry);
  const std::int32_t delay = settings::wholeNumber(second, settings::key::delayValue);
  const double secondClock = host.now();

  const std::int32_t replySecond = settings::cutToInt32(firstClock);
  const std::int32_t checkSecond = settings::cutToInt32(secondClock);

  const std::string* currentReply = settings::text(second, settings::key::currentReply);
  std::string replyText = currentReply ? *currentReply : std::string();
  if (sigEnabled) {
    const std::string* signature = settings::text(second, settings::key::signature);
    replyText += ' ';
    if (signature) replyText += *signature;
  }

  if (whitelisted(settings::table(second, settings::key::whitelist), *address)) {
    host.log(line::whitelisted);
    storeCount(store, countText);
    return;
  }

  // The rate limit, in whole seconds; the sum is formed in 64 bits so that no delay overflows.
  if (lastReply == replySecond) {
    host.log(line::datesEqual);
    storeCount(store, countText);
    return;
  }
  const bool waitedOut = lastReply != 0 && std::int64_t{lastReply} + delay < checkSecond;
  if (!waitedOut && entry) {
    storeCount(store, countText);
    return;
  }

  // Without a current reply, or with a reply text of blanks only, there is nothing to send, and
  // nothing is recorded. An empty current reply with a signature sends the signature.
  if (currentReply && !onlyBlanks(replyText)) {
    host.log(line::canSend);
    deliver(
        host, store,
        Reply{*address, serviceName, std::move(replyText), std::move(recentNumbers), replySecond});
  }
  storeCount(store, countText);
}

void deliver(Host& host, settings::Store& store, Reply reply) {
  const bool iMessage = reply.serviceName == kIMessage;
  const bool sms = reply.serviceName == kSMS;

  Handle conversation = host.existingConversation(reply.address);
  if (!conversation) {
    host.log(line::noConversation);
    if (iMessage || sms) conversation = host.createConversation(reply.address);
  }
  if (conversation) {
    const bool reachable = host.canSendIMessage(conversation, reply.address);
    if (reachable && iMessage) {
      host.send(conversation, reply.text, Service::iMessage);
    } else if (sms) {
      host.send(conversation, reply.text, Service::SMS);
    }
  }

  reply.recentNumbers[reply.address] = plist::Value(settings::decimalText(reply.replySecond));
  store.change([&](plist::Dictionary& dict) {
    dict[settings::key::recentNumbers] = plist::Value(reply.recentNumbers);
  });
}

}  // namespace engine
