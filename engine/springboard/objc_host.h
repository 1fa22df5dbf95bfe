// Host over the Objective-C runtime: every platform call by class and selector name, through
// the bridge, so that a missing class or method gives nil, 0 or NO instead of a crash.
#pragma once

#include "engine/host.h"

namespace engine::springboard {

class ObjcHost final : public Host {
 public:
  // `controller`: SpringBoard's SBUIController, which the run loop calls back when a wait ends
  // (none: the host cannot wait).
  explicit ObjcHost(Handle controller = nullptr) : controller_(controller) {}

  bool quietModeEnabled() override;
  std::string root() override;
  void log(const std::string& line) override;
  double now() override;
  void subscribe(Handle controller) override;

  Handle chatOf(Handle notification) override;
  Handle accountOf(Handle chat) override;
  std::optional<std::string> persistentID(Handle chat) override;
  std::string serviceName(Handle account) override;
  std::optional<std::size_t> participantCount(Handle chat) override;

  std::int32_t unreadCount() override;
  Handle existingConversation(const std::string& address) override;
  Handle createConversation(const std::string& address) override;
  bool canSendIMessage(Handle conversation, const std::string& address) override;
  void send(Handle conversation, const std::string& text, Service service) override;

  ContactLookup findContactAddress(const std::function<bool(std::string_view)>& matches) override;

  bool startWait(const std::string& address, double start, std::int32_t seconds) override;
  Handle chatOfConversation(Handle conversation) override;
  std::optional<std::uint32_t> conversationUnreadCount(Handle conversation) override;
  std::optional<double> lastSentTime(Handle chat) override;

 private:
  Handle controller_;
};

}  // namespace engine::springboard
