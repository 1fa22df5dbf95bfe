#include "engine/reply_wait.h"

#include <atomic>
#include <set>

#include "engine/engine.h"

namespace engine {

namespace {

// The senders whose wait is running. The handler runs on the posting thread and the run loop's
// call on the main thread, so the set has a lock of its own, held only to look or change.
class Waiting {
 public:
  // Adds `address`; false when it is there already.
  bool add(const std::string& address) {
    const Hold hold(lock_);
    return senders_.insert(address).second;
  }
  void remove(const std::string& address) {
    const Hold hold(lock_);
    senders_.erase(address);
  }

 private:
  struct Hold {
    explicit Hold(std::atomic_flag& flag) : flag_(flag) {
      while (flag_.test_and_set(std::memory_order_acquire)) {
      }
    }
    ~Hold() { flag_.clear(std::memory_order_release); }
    std::atomic_flag& flag_;
  };
  std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
  std::set<std::string> senders_;
};

Waiting& waiting() {
  static Waiting* set = new Waiting;  // never destroyed: a wait may end as the process ends
  return *set;
}

std::string waitingLine(std::int32_t seconds) {
  const std::string format = line::waiting;
  const std::size_t at = format.find("%d");
  return format.substr(0, at) + settings::decimalText(seconds) + format.substr(at + 2);
}

}  // namespace

bool holdReply(Host& host, const std::string& address, std::int32_t seconds) {
  if (!waiting().add(address)) {
    host.log(line::alreadyWaiting);
    return true;
  }
  if (seconds > 0 && host.startWait(address, host.now(), seconds)) {
    host.log(waitingLine(seconds));
    return true;
  }
  waiting().remove(address);
  if (seconds > 0) host.log(line::cannotWait);
  return false;
}

void endWait(Host& host, settings::Store& store, const std::string& address, double start) {
  waiting().remove(address);
  const Handle conversation = host.existingConversation(address);
  const Handle chat = conversation ? host.chatOfConversation(conversation) : nullptr;
  if (!chat) {
    host.log(line::conversationGone);
    return;
  }
  const std::optional<double> lastSent = host.lastSentTime(chat);
  if (host.conversationUnreadCount(conversation) == 0u || (lastSent && *lastSent >= start)) {
    host.log(line::readInTime);
    return;
  }
  replyIfStillDue(host, store, chat, address);
}

}  // namespace engine
