// ChatKit's stand-in classes over the phone model: the conversation list, conversations,
// recipient entities, compositions and messages.
#include <algorithm>
#include <climits>

#include "objc/bridge.h"
#include "objc/encodings.h"
#include "sim/foundation.h"
#include "sim/foundation/objects.h"
#include "sim/phone/classes.h"
#include "sim/phone/phone.h"

namespace sim::phone {
namespace {

using objects::guardedImp;
using objects::payload;
using objects::Payload;

// Registered as a class method, so `self` is the class itself and can be allocated from directly.
// The function's static runs that allocation on the first call only; later calls get the same
// object back. It carries no payload, because the list's methods read everything from the phone
// model.
id listShared(id self, SEL) {
  static id list = objects::allocate(reinterpret_cast<Class>(self), nullptr);
  return list;
}
int listUnreadCount(id, SEL) {
  return phone().totalUnread();
}
// The one address of a one-element list of texts; false for anything else.
bool singleAddress(id list, const char* elementClass, std::string& address) {
  // The checks run from the outside in: the container first, then its size, then the class of the
  // one element. `address` is written only just before a return of true, so callers must not use
  // it after false.
  if (!objc::isKindOf(list, "NSArray")) return false;
  const std::vector<id> items = objc::elements(list);
  // An empty list and a list of two or more are both refused, so a lookup for several recipients
  // ends in nil rather than in a conversation with the first of them.
  if (items.size() != 1) return false;
  // Strings are converted directly, since they are Foundation objects; an element of another class
  // has its text read through textOf, which also checks that class.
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
// Takes plain address strings and only looks up: an address without a conversation gives nil, and
// nothing is created.
id listExisting(id, SEL, id addresses) {
  std::string address;
  if (!singleAddress(addresses, "NSString", address)) return nil;
  return phone().existingConversation(address);
}
// Unlike listExisting, this takes CKIMEntity objects, so a list of plain strings gives nil here.
id listForRecipients(id, SEL, id recipients, BOOL create) {
  std::string address;
  if (!singleAddress(recipients, "CKIMEntity", address)) return nil;
  // The lookup comes before the creation, so with `create` set an address that already has a
  // conversation gets that one back. With `create` NO the failed lookup's nil is the answer.
  id found = phone().existingConversation(address);
  if (found || !create) return found;
  return phone().createConversation(address);
}

// Serves as an instance method of CKConversation and as a class method of CKIMEntity; this works
// because the receiver is ignored. The new entity belongs to the caller, as the selector's "copy"
// promises.
id entityCopyForAddress(id, SEL, id address) {
  if (!objc::isKindOf(address, "NSString")) return nil;
  return newWithText("CKIMEntity", objc::toString(address));
}
// The inverse of entityCopyForAddress: the text the entity was made with comes back as a string.
id entityAddress(id self, SEL) {
  const std::string* text = textOf(self, "CKIMEntity");
  return text ? objc::string(*text) : nil;
}

BOOL convCanSend(id, SEL, id recipient, id, BOOL) {
  // The recipient itself, not a list holding it.
  const std::string* address = textOf(recipient, "CKIMEntity");
  // A nil recipient or a list has no CKIMEntity text, so the `&&` stops before the phone model is
  // asked and the answer is NO.
  return address && phone().iMessageReaches(*address) ? YES : NO;
}
// The text is copied into the new message, so the message does not depend on the composition
// afterwards. Anything but a CKMessageComposition gives nil, which convSend then drops.
id convNewMessage(id, SEL, id composition) {
  const std::string* text = textOf(composition, "CKMessageComposition");
  if (!text) return nil;
  return newWithText("CKMessage", *text);
}
void convSend(id self, SEL, id message, id service, BOOL) {
  // The receiver gives the address, the message the text and the service its name. Each is read
  // with its own class name, so swapped arguments yield a null pointer and nothing is recorded.
  const std::string* to = textOf(self, "CKConversation");
  const std::string* text = textOf(message, "CKMessage");
  const std::string* name = textOf(service, "IMService");
  // Without a message or a service object nothing goes out.
  if (to && text && name) phone().recordSent(*name, *to, *text);
}
// What ChatKit tells of a conversation as the owner sees it: its chat and its unread count.
id convChat(id self, SEL) {
  // The conversation holds only its address; the IMChat is looked up by that address in the phone
  // model.
  const std::string* address = textOf(self, "CKConversation");
  return address ? phone().chatObject(*address) : nil;
}
int convUnreadCount(id self, SEL) {
  // This counts one address only, whereas the list's method of the same name gives the total of
  // the phone.
  const std::string* address = textOf(self, "CKConversation");
  return address ? phone().unread(*address) : 0;
}
id compositionForText(id, SEL, id text) {
  if (!objc::isKindOf(text, "NSString")) return nil;
  return newWithText("CKMessageComposition", objc::toString(text));
}
}  // namespace

// Each build call names one class and fills in its methods. A selector, its function and its type
// encoding must be changed together, as the runtime cannot check that they agree.
void registerChatKit() {
  using namespace objc::enc;
  build("CKConversationList", [](objc::ClassBuilder& b) {
    b.classMethod("sharedConversationList", guardedImp<&listShared>(), kObject);
    b.method("unreadCount", guardedImp<&listUnreadCount>(), kInt);
    b.method("conversationForExistingChatWithAddresses:", guardedImp<&listExisting>(),
             kObjectObject);
    // The encoding reads: returns an object; takes self, the selector, the recipients and a BOOL.
    // It follows the parameters of listForRecipients in order.
    b.method("conversationForRecipients:create:", guardedImp<&listForRecipients>(),
             "@@:@" OMBRIX2_ENC_BOOL);
  });
  build("CKConversation", [](objc::ClassBuilder& b) {
    b.method("copyEntityForAddressString:", guardedImp<&entityCopyForAddress>(), kObjectObject);
    // Only the recipient counts for the result; the attachments and the alert flag are accepted so
    // that the signature matches.
    b.method("_iMessage_canSendToRecipients:withAttachments:alertIfUnable:",
             guardedImp<&convCanSend>(), OMBRIX2_ENC_BOOL "@:@@" OMBRIX2_ENC_BOOL);
    b.method("newMessageWithComposition:", guardedImp<&convNewMessage>(), kObjectObject);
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
}

}  // namespace sim::phone
