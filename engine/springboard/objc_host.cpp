#include "engine/springboard/objc_host.h"

#include "engine/springboard/contacts.h"

#include "engine/engine.h"
#include "objc/bridge.h"
#include "objc/frameworks.h"
#include "objc/platform.h"

namespace engine::springboard {

namespace {

namespace classes = objc::classes;
namespace msg = objc::msg;

id object(Handle handle) {
  return static_cast<id>(handle);
}

Handle handle(id object) {
  return static_cast<Handle>(object);
}

id conversationList() {
  return objc::send(classes::CKConversationList, msg::sharedConversationList);
}

// A fresh NSString of its own for each text handed to the messaging frameworks.
id freshString(const std::string& text) {
  return objc::string(text);
}

}  // namespace

bool ObjcHost::quietModeEnabled() {
  id adapter = objc::send(classes::SBBulletinSystemStateAdapter, msg::sharedInstanceIfExists);
  return objc::send<BOOL>(adapter, msg::quietModeEnabled) != NO;
}

std::string ObjcHost::root() {
  return objc::toString(NSOpenStepRootDirectory());
}

void ObjcHost::log(const std::string& line) {
  id format = objc::string("%@");
  id text = objc::string(line);
  if (format && text) NSLog(format, text);
}

double ObjcHost::now() {
  return objc::now();
}

void ObjcHost::subscribe(Handle controller) {
  id center = objc::send(classes::NSNotificationCenter, msg::defaultCenter);
  objc::send<void>(center, msg::addObserver_selector_name_object_, object(controller),
                   msg::log_.get(), objc::string(kUnreadCountChanged), id{nullptr});
}

Handle ObjcHost::chatOf(Handle notification) {
  return handle(objc::send(object(notification), msg::object));
}

Handle ObjcHost::accountOf(Handle chat) {
  return handle(objc::send(object(chat), msg::account));
}

std::optional<std::string> ObjcHost::persistentID(Handle chat) {
  id identifier = objc::send(object(chat), msg::persistentID);
  if (!identifier) return std::nullopt;
  return objc::describe(identifier);
}

std::string ObjcHost::serviceName(Handle account) {
  return objc::describe(objc::send(object(account), msg::serviceName));
}

std::optional<std::size_t> ObjcHost::participantCount(Handle chat) {
  if (!objc::responds(object(chat), msg::participants)) return std::nullopt;
  id participants = objc::send(object(chat), msg::participants);
  if (!objc::isKindOf(participants, classes::NSArray)) return 0;
  return objc::send<unsigned long>(participants, msg::count);
}

std::int32_t ObjcHost::unreadCount() {
  return objc::send<std::int32_t>(conversationList(), msg::unreadCount);
}

Handle ObjcHost::existingConversation(const std::string& address) {
  return handle(objc::send(conversationList(), msg::conversationForExistingChatWithAddresses_,
                           objc::array({freshString(address)})));
}

Handle ObjcHost::createConversation(const std::string& address) {
  objc::Owned entity = objc::Owned::adopt(
      objc::send(classes::CKIMEntity, msg::copyEntityForAddressString_, freshString(address)));
  if (!entity) return nullptr;
  return handle(objc::send(conversationList(), msg::conversationForRecipients_create_,
                           objc::array({entity.get()}), BOOL{YES}));
}

bool ObjcHost::canSendIMessage(Handle conversation, const std::string& address) {
  objc::Owned entity = objc::Owned::adopt(
      objc::send(object(conversation), msg::copyEntityForAddressString_, freshString(address)));
  return objc::send<BOOL>(object(conversation),
                          msg::_iMessage_canSendToRecipients_withAttachments_alertIfUnable_,
                          entity.get(), id{nullptr}, BOOL{NO}) != NO;
}

void ObjcHost::send(Handle conversation, const std::string& text, Service service) {
  objc::Owned composition = objc::Owned::adopt(
      objc::send(classes::CKMessageComposition, msg::newCompositionForText_, freshString(text)));
  if (!composition) return;
  objc::Owned message = objc::Owned::adopt(
      objc::send(object(conversation), msg::newMessageWithComposition_, composition.get()));
  if (!message) return;
  id serviceObject = objc::send(
      classes::IMService, service == Service::iMessage ? msg::iMessageService : msg::smsService);
  objc::send<void>(object(conversation), msg::sendMessage_onService_newComposition_, message.get(),
                   serviceObject, BOOL{YES});
}

ContactLookup ObjcHost::findContactAddress(const std::function<bool(std::string_view)>& matches) {
  return springboard::findContactAddress(root(), matches);
}

bool ObjcHost::startWait(const std::string& address, double start, std::int32_t seconds) {
  id controller = object(controller_);
  if (!objc::responds(controller, msg::performSelector_withObject_afterDelay_) ||
      !objc::responds(controller, msg::ob2ReplyWaitEnded_)) {
    return false;
  }
  // What the call holds: the sender address and the start, nothing of the settings.
  id text = freshString(address);
  id date = objc::dateAt(start);
  if (!text || !date) return false;
  id wait = objc::array({text, date});
  if (objc::send<unsigned long>(wait, msg::count) != 2) return false;
  objc::send<void>(controller, msg::performSelector_withObject_afterDelay_,
                   msg::ob2ReplyWaitEnded_.get(), wait, static_cast<double>(seconds));
  return true;
}

Handle ObjcHost::chatOfConversation(Handle conversation) {
  if (!objc::responds(object(conversation), msg::chat)) return nullptr;
  return handle(objc::send(object(conversation), msg::chat));
}

std::optional<std::uint32_t> ObjcHost::conversationUnreadCount(Handle conversation) {
  if (!objc::responds(object(conversation), msg::unreadCount)) return std::nullopt;
  return objc::send<std::uint32_t>(object(conversation), msg::unreadCount);
}

std::optional<double> ObjcHost::lastSentTime(Handle chat) {
  if (!objc::responds(object(chat), msg::lastSentMessage)) return std::nullopt;
  id message = objc::send(object(chat), msg::lastSentMessage);
  id time = objc::responds(message, msg::time) ? objc::send(message, msg::time) : id{nullptr};
  if (!objc::isKindOf(time, classes::NSDate)) return std::nullopt;
  return objc::secondsOf(time);
}

}  // namespace engine::springboard
