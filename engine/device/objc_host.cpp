#include "engine/device/objc_host.h"

#include "engine/engine.h"
#include "objc/bridge.h"

// Foundation's C functions, found in the host process at load time.
extern "C" id NSOpenStepRootDirectory(void);
extern "C" void NSLog(id format, ...);

namespace engine::device {

namespace {

id object(Handle handle) {
  return static_cast<id>(handle);
}

Handle handle(id object) {
  return static_cast<Handle>(object);
}

id conversationList() {
  return objc::send(objc::cls("CKConversationList"), "sharedConversationList");
}

// A fresh NSString of its own for each text handed to the messaging frameworks.
id freshString(const std::string& text) {
  return objc::string(text);
}

}  // namespace

bool ObjcHost::quietModeEnabled() {
  id adapter = objc::send(objc::cls("SBBulletinSystemStateAdapter"), "sharedInstanceIfExists");
  return objc::send<BOOL>(adapter, "quietModeEnabled") != NO;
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
  return objc::send<double>(objc::cls("NSDate"), "timeIntervalSinceReferenceDate");
}

void ObjcHost::subscribe(Handle controller) {
  id center = objc::send(objc::cls("NSNotificationCenter"), "defaultCenter");
  objc::send<void>(center, "addObserver:selector:name:object:", object(controller),
                   objc::sel("log:"), objc::string(kUnreadCountChanged), id{nullptr});
}

Handle ObjcHost::chatOf(Handle notification) {
  return handle(objc::send(object(notification), "object"));
}

Handle ObjcHost::accountOf(Handle chat) {
  return handle(objc::send(object(chat), "account"));
}

std::optional<std::string> ObjcHost::persistentID(Handle chat) {
  id identifier = objc::send(object(chat), "persistentID");
  if (!identifier) return std::nullopt;
  return objc::describe(identifier);
}

std::string ObjcHost::serviceName(Handle account) {
  return objc::describe(objc::send(object(account), "serviceName"));
}

std::optional<std::size_t> ObjcHost::participantCount(Handle chat) {
  if (!objc::responds(object(chat), objc::sel("participants"))) return std::nullopt;
  id participants = objc::send(object(chat), "participants");
  if (!objc::isKindOf(participants, "NSArray")) return 0;
  return objc::send<unsigned long>(participants, "count");
}

std::int32_t ObjcHost::unreadCount() {
  return objc::send<std::int32_t>(conversationList(), "unreadCount");
}

Handle ObjcHost::existingConversation(const std::string& address) {
  return handle(objc::send(conversationList(), "conversationForExistingChatWithAddresses:",
                           objc::array({freshString(address)})));
}

Handle ObjcHost::createConversation(const std::string& address) {
  objc::Owned entity = objc::Owned::adopt(
      objc::send(objc::cls("CKIMEntity"), "copyEntityForAddressString:", freshString(address)));
  if (!entity) return nullptr;
  return handle(objc::send(conversationList(), "conversationForRecipients:create:",
                           objc::array({entity.get()}), BOOL{YES}));
}

bool ObjcHost::canSendIMessage(Handle conversation, const std::string& address) {
  objc::Owned entity = objc::Owned::adopt(
      objc::send(object(conversation), "copyEntityForAddressString:", freshString(address)));
  return objc::send<BOOL>(object(conversation),
                          "_iMessage_canSendToRecipients:withAttachments:alertIfUnable:",
                          entity.get(), id{nullptr}, BOOL{NO}) != NO;
}

void ObjcHost::send(Handle conversation, const std::string& text, Service service) {
  objc::Owned composition = objc::Owned::adopt(
      objc::send(objc::cls("CKMessageComposition"), "newCompositionForText:", freshString(text)));
  if (!composition) return;
  objc::Owned message = objc::Owned::adopt(
      objc::send(object(conversation), "newMessageWithComposition:", composition.get()));
  if (!message) return;
  id serviceObject = objc::send(objc::cls("IMService"),
                                service == Service::iMessage ? "iMessageService" : "smsService");
  objc::send<void>(object(conversation), "sendMessage:onService:newComposition:", message.get(),
                   serviceObject, BOOL{YES});
}

}  // namespace engine::device
