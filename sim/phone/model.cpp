// The phone model behind the stand-in classes of SpringBoard, ChatKit and IMCore, and what those
// classes share.
#include <algorithm>
#include <climits>

#include "objc/bridge.h"
#include "objc/encodings.h"
#include "sim/foundation.h"
#include "sim/foundation/objects.h"
#include "sim/phone/classes.h"
#include "sim/phone/phone.h"

namespace sim::phone {

using objects::payload;

namespace {
// Observers have to register under this exact string, since post sends the notification by name.
constexpr const char* kUnreadCountChanged = "__kIMChatUnreadCountChangedNotification";
}  // namespace

// The pointer leads into the object's own payload, so it is good only while the object lives. Null
// stands both for an object of another class and for one without a payload, so callers need a
// single test.
const std::string* textOf(id object, const char* className) {
  if (!objc::isKindOf(object, className)) return nullptr;
  auto* d = payload<TextData>(object);
  return d ? &d->text : nullptr;
}

// The class is looked up by name at each call, so one that was left out of the registration
// reaches allocate as Nil.
id newWithText(const char* className, std::string text) {
  return objects::allocate(objc_getClass(className), new TextData(std::move(text)));
}

id textObject(id self, SEL) {
  auto* d = payload<TextData>(self);
  return d ? objc::string(d->text) : nil;
}

// A left-out name returns before the builder exists, so its methods callback never runs. NSObject
// has to be registered by the time this is called.
Class build(const char* name, const std::function<void(objc::ClassBuilder&)>& methods) {
  if (isLeftUnregistered(name)) return Nil;
  objc::ClassBuilder b(name, objc_getClass("NSObject"));
  methods(b);
  return b.done();
}

// --- The phone model ---

Phone& phone() {
  static auto* p = new Phone;
  return *p;
}

// boot checks the left-out names against this list, so a class whose name is missing here cannot
// be left out.
const std::vector<std::string>& platformClassNames() {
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

// Nothing is looked up first: adding the same name twice makes two contacts. Each list keeps the
// order in which the addresses were given.
void Phone::addContact(const std::string& name, const std::vector<std::string>& addresses) {
  Contact person{name, {}, {}};
  for (const std::string& address : addresses) {
    (address.find('@') != std::string::npos ? person.emails : person.phones).push_back(address);
  }
  contacts_.push_back(std::move(person));
}

std::vector<std::pair<std::string, long>> Phone::copiesOutstanding() const {
  // The order has to follow AddressBookCopy, because countCopy uses the enum value as the index:
  // book is 0 and value is 3. A new kind needs a name here, a longer copies_ and a higher loop
  // bound.
  static const char* const names[] = {"ABAddressBook", "ABPeopleArray", "ABMultiValue",
                                      "ABValueString"};
  std::vector<std::pair<std::string, long>> out;
  for (int i = 0; i < 4; ++i) {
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

// Both refusals come before booted_ is set, so after an unknown class name the phone is unchanged
// and boot can be called again.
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
  booted_ = true;
  // This has to precede the registration, because build asks isLeftUnregistered as it reaches each
  // class.
  leaveUnregistered(without);
  registerFoundation();
  registerPlatform();

  id pool = objc::send(objc::send(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  // The libraries load once the platform classes exist, so they can hook them, and before the
  // controller is made, so that hooks on its init and finishLaunching take part in the launch.
  for (std::string& line : loadLibraries(root)) warnings.push_back(std::move(line));
  objc::release(pool);

  // SpringBoard makes its controller and finishes launching inside a pool of its own.
  pool = objc::send(objc::send(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  controller_ = objc::send(objc::send(objc::cls("SBUIController"), "alloc"), "init");
  objc::send<void>(controller_, "finishLaunching");
  objc::release(pool);
  if (controller_ && !launched_) {
    warnings.push_back("SpringBoard's own finishLaunching did not run");
  }
  return true;
}

int Phone::totalUnread() const {
  // The sum is wider than int so that it cannot wrap before it is capped: two chats at 2147483647
  // add up to 4294967294, and the result is 2147483647.
  long long total = 0;
  for (const auto& [address, c] : chats_) total += c.unread;
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

void Phone::post(id chatObject) {
  id pool = objc::send(objc::send(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  id center = objc::send(objc::cls("NSNotificationCenter"), "defaultCenter");
  objc::send<void>(center, "postNotificationName:object:", objc::string(kUnreadCountChanged),
                   chatObject);
  objc::release(pool);
}

// The count and the service are updated before the notification goes out, so an observer that asks
// back sees the new state. The latest message decides the chat's service, which ownerSend and
// chatService then use.
void Phone::receive(const std::string& serviceName, const std::string& address,
                    const std::string& text) {
  messages_[address].push_back({false, serviceName, text, sim::clockNow()});
  Chat& c = chats_[address];
  c.service = serviceName;
  if (c.unread < INT_MAX) ++c.unread;
  // ChatKit has a conversation for every chat that has received a message; its object is made
  // when it is first asked for.
  conversations_.emplace(address, nil);
  // Before SpringBoard runs, the message just waits unread.
  if (booted_) post(chatObject(address));
}

const std::vector<Phone::Message>* Phone::messages(const std::string& address) const {
  auto it = messages_.find(address);
  return it == messages_.end() ? nullptr : &it->second;
}

// The unread count stays as it is and no sent event is reported; the message only joins the
// history, where lastSent finds it.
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
  // The search runs from the newest message back and skips received ones. The result points into
  // the vector, so a later message on the same address may invalidate it.
  for (auto m = it->second.rbegin(); m != it->second.rend(); ++m) {
    if (m->sent) return &*m;
  }
  return nullptr;
}

bool Phone::read(const std::string& address) {
  auto it = chats_.find(address);
  if (it == chats_.end()) return false;
  if (it->second.unread == 0) return true;  // nothing unread: no change, no notification
  it->second.unread = 0;
  if (booted_) post(chatObject(address));
  return true;
}

id Phone::chatObject(const std::string& address) {
  auto it = chats_.find(address);
  if (it == chats_.end()) return nil;
  // The object is kept, so each later notification for this chat carries the same one. A nil
  // result leaves the slot empty and the next call tries again.
  if (!it->second.object) it->second.object = newWithText("IMChat", address);
  return it->second.object;
}

id Phone::existingConversation(const std::string& address) {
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
    // The erase ends the life of slot, so nil is returned outright. Leaving the empty entry would
    // make the address look like a known conversation.
    conversations_.erase(address);
    return nil;
  }
  hidden_.erase(address);
  if (events_.created) events_.created(address);
  return slot;
}

std::vector<std::string> Phone::participants(const std::string& address) const {
  auto it = groups_.find(address);
  return it == groups_.end() ? std::vector<std::string>{address} : it->second;
}

const std::string* Phone::chatService(const std::string& address) const {
  auto it = chats_.find(address);
  return it == chats_.end() ? nullptr : &it->second.service;
}

id Phone::account(const std::string& serviceName) {
  id& slot = accounts_[serviceName];
  if (!slot) slot = newWithText("IMAccount", serviceName);
  return slot;
}

id Phone::service(const std::string& name) {
  id& slot = services_[name];
  if (!slot) slot = newWithText("IMService", name);
  return slot;
}

// No chat is created here: a message to an address that never wrote has a history, but chatObject
// still gives nil for it.
void Phone::recordSent(const std::string& serviceName, const std::string& to,
                       const std::string& text) {
  messages_[to].push_back({true, serviceName, text, sim::clockNow()});
  if (events_.sent) events_.sent(serviceName, to, text);
}

void registerPlatform() {
  registerSpringBoard();
  registerChatKit();
  registerIMCore();
}

}  // namespace sim::phone
