// SpringBoard, ChatKit and IMCore as stand-in classes over the phone model.
#include <algorithm>
#include <climits>

#include "objc/bridge.h"
#include "objc/encodings.h"
#include "sim/foundation.h"
#include "sim/foundation/internal.h"
#include "sim/phone/phone.h"

namespace sim::phone {
namespace {

using detail::guardedImp;
using detail::payload;
using detail::Payload;

constexpr const char* kUnreadCountChanged = "__kIMChatUnreadCountChangedNotification";

// The one piece of state of most stand-in objects: an address, a text or a name.
struct TextData : Payload {
  explicit TextData(std::string t) : text(std::move(t)) {}
  std::string text;
};

// The class test comes first because the payload is then read as TextData, whatever was really
// stored. IMMessage objects, for one, carry a MessageData instead.
const std::string* textOf(id object, const char* className) {
  if (!objc::isKindOf(object, className)) return nullptr;
  auto* d = payload<TextData>(object);
  return d ? &d->text : nullptr;
}

// A new object of `className` holding `text`, owned by the caller (nil when the class is left
// out).
id newWithText(const char* className, std::string text) {
  return detail::allocate(objc_getClass(className), new TextData(std::move(text)));
}

// --- SpringBoard ---

void sbFinishLaunching(id, SEL) {
  // boot looks at this flag after the launch. A hook that replaces finishLaunching and never calls
  // the previous implementation leaves it unset, which earns a warning.
  phone().markLaunched();
}

id adapterShared(id self, SEL) {
  // The mode is tested on every call, ahead of the static object, so a script can switch to
  // unavailable and back even after the adapter has been made.
  if (phone().quietMode() == QuietMode::unavailable) return nil;
  static id adapter = detail::allocate(reinterpret_cast<Class>(self), nullptr);
  return adapter;
}
BOOL adapterQuietMode(id, SEL) {
  // Unavailable answers NO just as off does; only sharedInstanceIfExists tells the two apart, by
  // returning nil.
  return phone().quietMode() == QuietMode::on ? YES : NO;
}

// --- ChatKit ---

id listShared(id self, SEL) {
  // The list is made on the first call and kept for the life of the process. It has no payload,
  // because its methods answer from the phone.
  static id list = detail::allocate(reinterpret_cast<Class>(self), nullptr);
  return list;
}
int listUnreadCount(id, SEL) {
  return phone().totalUnread();
}
// The one address of a one-element list of texts; false for anything else.
bool singleAddress(id list, const char* elementClass, std::string& address) {
  // The output address is written only on success. Empty lists and lists of two or more fail, so a
  // group of recipients never finds or creates a conversation.
  if (!objc::isKindOf(list, "NSArray")) return false;
  const std::vector<id> items = objc::elements(list);
  if (items.size() != 1) return false;
  // Strings are read through the bridge, since they hold no TextData of this file; any other
  // element class goes through textOf, which checks the class itself.
  if (std::string(elementClass) == "NSString") {
    if (!objc::isKindOf(items[0], "NSString")) return false;
    address = objc::toString(items[0]);
    return true;
  }
  const std::string* text = textOf(items[0], elementClass);
  if (!text) return false;
  address = *text;
  return true;
}
id listExisting(id, SEL, id addresses) {
  std::string address;
  if (!singleAddress(addresses, "NSString", address)) return nil;
  return phone().existingConversation(address);
}
id listForRecipients(id, SEL, id recipients, BOOL create) {
  std::string address;
  if (!singleAddress(recipients, "CKIMEntity", address)) return nil;
  // An existing conversation is returned without a created event. A hidden one counts as missing
  // here, so with create set it goes on to createConversation, which brings it back into view.
  id found = phone().existingConversation(address);
  if (found || !create) return found;
  return phone().createConversation(address);
}

// One function serves both the class method of CKIMEntity and the instance method of
// CKConversation, which works because self is not used. The caller owns the result, as the
// selector's copy prefix promises.
id entityCopyForAddress(id, SEL, id address) {
  if (!objc::isKindOf(address, "NSString")) return nil;
  return newWithText("CKIMEntity", objc::toString(address));
}
id entityAddress(id self, SEL) {
  const std::string* text = textOf(self, "CKIMEntity");
  return text ? objc::string(*text) : nil;
}

BOOL convCanSend(id, SEL, id recipient, id, BOOL) {
  // The recipient itself, not a list holding it.
  const std::string* address = textOf(recipient, "CKIMEntity");
  // Attachments and the alert flag have no influence: the answer is the reach of the address
  // alone, and an address no script has mentioned answers YES.
  return address && phone().iMessageReaches(*address) ? YES : NO;
}
id convNewMessage(id, SEL, id composition) {
  const std::string* text = textOf(composition, "CKMessageComposition");
  if (!text) return nil;
  // The text is copied into the message, so the message does not depend on the composition
  // afterwards.
  return newWithText("CKMessage", *text);
}
void convSend(id self, SEL, id message, id service, BOOL) {
  // The address comes from the conversation, the text from the message and the service name from
  // the service object. All three pointers lead into live objects, and recordSent copies what it
  // keeps.
  const std::string* to = textOf(self, "CKConversation");
  const std::string* text = textOf(message, "CKMessage");
  const std::string* name = textOf(service, "IMService");
  // Without a message or a service object nothing goes out.
  if (to && text && name) phone().recordSent(*name, *to, *text);
}
// What ChatKit tells of a conversation as the owner sees it: its chat and its unread count.
id convChat(id self, SEL) {
  const std::string* address = textOf(self, "CKConversation");
  // A conversation may have no chat: createConversation adds none, so until a message arrives from
  // the address this gives nil and the unread count is 0.
  return address ? phone().chatObject(*address) : nil;
}
int convUnreadCount(id self, SEL) {
  const std::string* address = textOf(self, "CKConversation");
  return address ? phone().unread(*address) : 0;
}
id compositionForText(id, SEL, id text) {
  if (!objc::isKindOf(text, "NSString")) return nil;
  return newWithText("CKMessageComposition", objc::toString(text));
}
id textObject(id self, SEL) {
  // There is no class check here because several classes share this method: it serves as text for
  // compositions and messages and as name for services, all of which hold TextData.
  auto* d = payload<TextData>(self);
  return d ? objc::string(d->text) : nil;
}

// --- IMCore ---

id chatPersistentID(id self, SEL) {
  const std::string* address = textOf(self, "IMChat");
  return address ? objc::string(*address) : nil;
}

// The other participants' addresses (IMCore gives handles; the engine only counts them).
id chatParticipants(id self, SEL) {
  // The result is an array even when self is no IMChat; it is then empty. A chat that makeGroup
  // gave three addresses yields three elements, an ordinary chat one.
  const std::string* address = textOf(self, "IMChat");
  std::vector<id> addresses;
  if (address) {
    for (const std::string& other : phone().participants(*address)) {
      addresses.push_back(objc::string(other));
    }
  }
  return objc::array(addresses);
}

// An IMMessage: only its time is told.
struct MessageData : Payload {
  explicit MessageData(double t) : time(t) {}
  double time;
};
id chatLastSentMessage(id self, SEL) {
  const std::string* address = textOf(self, "IMChat");
  const Phone::Message* last = address ? phone().lastSent(*address) : nullptr;
  if (!last) return nil;
  // Each call makes a new autoreleased object, so two calls for the same message give different
  // pointers. Only the time is copied, so the object stays valid when the message history grows
  // and moves.
  return detail::autoreleased(objc_getClass("IMMessage"), new MessageData(last->time));
}
id messageTime(id self, SEL) {
  auto* d = payload<MessageData>(self);
  return d ? detail::makeDate(d->time) : nil;
}

id accountServiceName(id self, SEL) {
  const std::string* name = textOf(self, "IMAccount");
  return name ? objc::string(*name) : nil;
}
id serviceIMessage(id, SEL) {
  // The text of this shared object is the service name that convSend later passes to recordSent.
  return phone().service("iMessage");
}
id serviceSMS(id, SEL) {
  return phone().service("SMS");
}

id chatAccount(id self, SEL) {
  // The way leads from the chat's address to its current service name and on to the account shared
  // by that name. Since receive overwrites the service, the same chat can answer with another
  // account after its next message.
  const std::string* address = textOf(self, "IMChat");
  const std::string* serviceName = address ? phone().chatService(*address) : nullptr;
  return serviceName ? phone().account(*serviceName) : nil;
}

// Builds one class unless it is left out; Nil then.
Class build(const char* name, const std::function<void(objc::ClassBuilder&)>& methods) {
  // A left-out class must not reach the runtime at all, so that a library looking it up by name
  // finds nothing.
  if (isLeftUnregistered(name)) return Nil;
  objc::ClassBuilder b(name, objc_getClass("NSObject"));
  methods(b);
  return b.done();
}

}  // namespace

// --- The phone model ---

Phone& phone() {
  static auto* p = new Phone;
  return *p;
}

const std::vector<std::string>& platformClassNames() {
  // The names are handed to leaveUnregistered before registerFoundation runs as well, so the list
  // is not bound to the classes built by registerPlatform.
  static const std::vector<std::string> names = {
      "SBUIController",     "SBBulletinSystemStateAdapter",
      "CKConversationList", "CKConversation",
      "CKIMEntity",         "CKMessageComposition",
      "CKMessage",          "IMChat",
      "IMMessage",          "IMAccount",
      "IMService",          "NSRunLoop"};
  return names;
}

const std::vector<std::string>& newObjectClasses() {
  static const std::vector<std::string> names = {"CKIMEntity", "CKMessage", "CKMessageComposition"};
  return names;
}

void Phone::addContact(const std::string& name, const std::vector<std::string>& addresses) {
  // An empty list of addresses still adds the person, with no phone numbers and no e-mail
  // addresses.
  Contact person{name, {}, {}};
  for (const std::string& address : addresses) {
    (address.find('@') != std::string::npos ? person.emails : person.phones).push_back(address);
  }
  contacts_.push_back(std::move(person));
}

std::vector<std::pair<std::string, long>> Phone::copiesOutstanding() const {
  static const char* const names[] = {"ABAddressBook", "ABPeopleArray", "ABMultiValue",
                                      "ABValueString"};
  std::vector<std::pair<std::string, long>> out;
  for (int i = 0; i < 4; ++i) {
    // Kinds in balance are left out. A negative count is listed too, which means more was given
    // back than was handed over.
    if (const long n = copies_[i]) out.emplace_back(names[i], n);
  }
  return out;
}

void Phone::setIMessageReaches(const std::string& address, bool reaches) {
  iMessage_[address] = reaches;
}

bool Phone::iMessageReaches(const std::string& address) const {
  auto it = iMessage_.find(address);
  return it == iMessage_.end() || it->second;  // yes unless told otherwise
}

bool Phone::boot(const std::string& root, const std::set<std::string>& without,
                 std::vector<std::string>& warnings, std::string& error) {
  if (booted_) {
    error = "the phone has booted already (its classes cannot be registered again)";
    return false;
  }
  for (const std::string& name : without) {
    const auto& known = platformClassNames();
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      error = "--without: " + name + " is not a platform class (one of";
      for (const std::string& k : known) error += " " + k;
      error += ")";
      return false;
    }
  }
  // From here on receive and read post notifications, including calls made while the libraries are
  // still loading.
  booted_ = true;
  leaveUnregistered(without);
  registerFoundation();
  registerPlatform();

  // Loading gets its own pool, released before the launch starts, so autoreleased objects left by
  // the libraries' start-up code do not live on into the launch.
  id pool = objc::send(objc::send(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  for (std::string& line : loadLibraries(root)) warnings.push_back(std::move(line));
  objc::release(pool);

  // SpringBoard makes its controller and finishes launching inside a pool of its own.
  pool = objc::send(objc::send(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  // The controller is kept in controller_ without a release, so it outlives the pool around it.
  controller_ = objc::send(objc::send(objc::cls("SBUIController"), "alloc"), "init");
  objc::send<void>(controller_, "finishLaunching");
  objc::release(pool);
  // A nil controller, as when SBUIController was left out, is no cause for the warning: there was
  // nothing to launch.
  if (controller_ && !launched_) {
    warnings.push_back("SpringBoard's own finishLaunching did not run");
  }
  return true;
}

int Phone::totalUnread() const {
  long long total = 0;
  for (const auto& [address, c] : chats_) total += c.unread;
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

void Phone::post(id chatObject) {
  // Posting can happen outside any pool of the caller, so the name string and whatever observers
  // autorelease are collected here.
  id pool = objc::send(objc::send(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  id center = objc::send(objc::cls("NSNotificationCenter"), "defaultCenter");
  objc::send<void>(center, "postNotificationName:object:", objc::string(kUnreadCountChanged),
                   chatObject);
  objc::release(pool);
}

void Phone::receive(const std::string& serviceName, const std::string& address,
                    const std::string& text) {
  messages_[address].push_back({false, serviceName, text, sim::clockNow()});
  Chat& c = chats_[address];
  c.service = serviceName;
  // The count stops at INT_MAX instead of overflowing, while the message itself is still recorded
  // above.
  if (c.unread < INT_MAX) ++c.unread;
  // ChatKit has a conversation for every chat that has received a message; its object is made
  // when it is first asked for.
  conversations_.emplace(address, nil);
  // Before SpringBoard runs, the message just waits unread.
  if (booted_) post(chatObject(address));
}

const std::vector<Phone::Message>* Phone::messages(const std::string& address) const {
  auto it = messages_.find(address);
  // The pointer refers to the live history, not to a copy, so it shows later messages too.
  return it == messages_.end() ? nullptr : &it->second;
}

bool Phone::ownerSend(const std::string& address, const std::string& text) {
  auto it = chats_.find(address);
  if (it == chats_.end()) return false;
  messages_[address].push_back({true, it->second.service, text, sim::clockNow()});
  return true;
}

int Phone::unread(const std::string& address) const {
  auto it = chats_.find(address);
  return it == chats_.end() ? 0 : it->second.unread;
}

const Phone::Message* Phone::lastSent(const std::string& address) const {
  auto it = messages_.find(address);
  if (it == messages_.end()) return nullptr;
  for (auto m = it->second.rbegin(); m != it->second.rend(); ++m) {
    if (m->sent) return &*m;
  }
  return nullptr;
}

bool Phone::read(const std::string& address) {
  auto it = chats_.find(address);
  if (it == chats_.end()) return false;
  if (it->second.unread == 0) return true;  // nothing unread: no change, no notification
  // The count is cleared before the notification, so an observer that asks for the unread count
  // gets the new value.
  it->second.unread = 0;
  if (booted_) post(chatObject(address));
  return true;
}

id Phone::chatObject(const std::string& address) {
  auto it = chats_.find(address);
  if (it == chats_.end()) return nil;
  if (!it->second.object) it->second.object = newWithText("IMChat", address);
  return it->second.object;
}

id Phone::existingConversation(const std::string& address) {
  // Hiding is tested before the map, so an address can be hidden while its conversation object
  // stays in the slot.
  if (hidden_.count(address)) return nil;
  auto it = conversations_.find(address);
  if (it == conversations_.end()) return nil;
  if (!it->second) it->second = newWithText("CKConversation", address);
  return it->second;
}

id Phone::createConversation(const std::string& address) {
  id& slot = conversations_[address];
  if (!slot) slot = newWithText("CKConversation", address);
  if (!slot) {
    conversations_.erase(address);
    return nil;
  }
  // Hiding ends only once there is an object to show. A hidden conversation that already had one
  // keeps it, yet is still reported as created.
  hidden_.erase(address);
  if (events_.created) events_.created(address);
  return slot;
}

std::vector<std::string> Phone::participants(const std::string& address) const {
  auto it = groups_.find(address);
  // A chat without a group entry has itself as its one participant. A group set with an empty list
  // returns that empty list, not the address.
  return it == groups_.end() ? std::vector<std::string>{address} : it->second;
}

const std::string* Phone::chatService(const std::string& address) const {
  auto it = chats_.find(address);
  return it == chats_.end() ? nullptr : &it->second.service;
}

id Phone::account(const std::string& serviceName) {
  // The first request for a name adds the entry, and later requests return the same object, so
  // accounts of one service can be compared by pointer.
  id& slot = accounts_[serviceName];
  if (!slot) slot = newWithText("IMAccount", serviceName);
  return slot;
}

id Phone::service(const std::string& name) {
  id& slot = services_[name];
  if (!slot) slot = newWithText("IMService", name);
  return slot;
}

void Phone::recordSent(const std::string& serviceName, const std::string& to,
                       const std::string& text) {
  messages_[to].push_back({true, serviceName, text, sim::clockNow()});
  // The message is recorded before the event, so a handler that asks for lastSent already finds
  // it. The handler is optional.
  if (events_.sent) events_.sent(serviceName, to, text);
}

// Each type string has to describe the C function beside it, because the runtime reports it to
// anyone inspecting the method. A name or class missing from here cannot be hooked or called by a
// library.
void registerPlatform() {
  using namespace objc::enc;
  build("SBUIController", [](objc::ClassBuilder& b) {
    b.method("finishLaunching", guardedImp<&sbFinishLaunching>(), kVoid);
  });
  build("SBBulletinSystemStateAdapter", [](objc::ClassBuilder& b) {
    b.classMethod("sharedInstanceIfExists", guardedImp<&adapterShared>(), kObject);
    b.method("quietModeEnabled", guardedImp<&adapterQuietMode>(), kBoolVoid);
  });
  build("CKConversationList", [](objc::ClassBuilder& b) {
    b.classMethod("sharedConversationList", guardedImp<&listShared>(), kObject);
    b.method("unreadCount", guardedImp<&listUnreadCount>(), kInt);
    b.method("conversationForExistingChatWithAddresses:", guardedImp<&listExisting>(),
             kObjectObject);
    // The string reads: returns an object; takes self, the selector, an object and a BOOL, just as
    // listForRecipients does. BOOL is encoded differently from platform to platform, so its code
    // comes from a macro.
    b.method("conversationForRecipients:create:", guardedImp<&listForRecipients>(),
             "@@:@" OMBRIX2_ENC_BOOL);
  });
  build("CKConversation", [](objc::ClassBuilder& b) {
    b.method("copyEntityForAddressString:", guardedImp<&entityCopyForAddress>(), kObjectObject);
    b.method("_iMessage_canSendToRecipients:withAttachments:alertIfUnable:",
             guardedImp<&convCanSend>(), OMBRIX2_ENC_BOOL "@:@@" OMBRIX2_ENC_BOOL);
    // The new prefix in the selector tells callers that they own the result, which fits
    // newWithText.
    b.method("newMessageWithComposition:", guardedImp<&convNewMessage>(), kObjectObject);
    // A void result, then self, the selector, two objects and a BOOL: the message, the service and
    // the composition flag, which convSend ignores.
    b.method("sendMessage:onService:newComposition:", guardedImp<&convSend>(),
             "v@:@@" OMBRIX2_ENC_BOOL);
    b.method("chat", guardedImp<&convChat>(), kObject);
    b.method("unreadCount", guardedImp<&convUnreadCount>(), kInt);
  });
  build("CKIMEntity", [](objc::ClassBuilder& b) {
    b.classMethod("copyEntityForAddressString:", guardedImp<&entityCopyForAddress>(),
                  kObjectObject);
    b.method("rawAddress", guardedImp<&entityAddress>(), kObject);
  });
  build("CKMessageComposition", [](objc::ClassBuilder& b) {
    b.classMethod("newCompositionForText:", guardedImp<&compositionForText>(), kObjectObject);
    b.method("text", guardedImp<&textObject>(), kObject);
  });
  build("CKMessage",
        [](objc::ClassBuilder& b) { b.method("text", guardedImp<&textObject>(), kObject); });
  // These methods read the chat's address from the object and ask the phone each time, so one
  // IMChat object stays current as messages come and go.
  build("IMChat", [](objc::ClassBuilder& b) {
    b.method("persistentID", guardedImp<&chatPersistentID>(), kObject);
    b.method("account", guardedImp<&chatAccount>(), kObject);
    b.method("participants", guardedImp<&chatParticipants>(), kObject);
    b.method("lastSentMessage", guardedImp<&chatLastSentMessage>(), kObject);
  });
  build("IMMessage",
        [](objc::ClassBuilder& b) { b.method("time", guardedImp<&messageTime>(), kObject); });
  build("IMAccount", [](objc::ClassBuilder& b) {
    b.method("serviceName", guardedImp<&accountServiceName>(), kObject);
  });
  // The two class methods return the shared objects kept by the phone, so callers do not own them.
  build("IMService", [](objc::ClassBuilder& b) {
    b.classMethod("iMessageService", guardedImp<&serviceIMessage>(), kObject);
    b.classMethod("smsService", guardedImp<&serviceSMS>(), kObject);
    b.method("name", guardedImp<&textObject>(), kObject);
  });
}

}  // namespace sim::phone
