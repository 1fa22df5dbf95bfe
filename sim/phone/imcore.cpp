// IMCore's stand-in classes over the phone model: chats, their messages, accounts and services.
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

// A chat is identified by its address, so the same text serves as the key for the phone model's
// lookups and as the persistent ID.
id chatPersistentID(id self, SEL) {
  const std::string* address = textOf(self, "IMChat");
  return address ? objc::string(*address) : nil;
}

// The other participants' addresses (IMCore gives handles; the engine only counts them).
id chatParticipants(id self, SEL) {
  const std::string* address = textOf(self, "IMChat");
  // Stays empty when the receiver holds no chat address, so the caller gets an empty array with a
  // count of 0 rather than nil.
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
// The time is copied into a MessageData of its own, so the object keeps no pointer into the
// model's message list. It is autoreleased: a caller that wants to keep it must retain it. A chat
// in which nothing was sent gives nil.
id chatLastSentMessage(id self, SEL) {
  const std::string* address = textOf(self, "IMChat");
  const Phone::Message* last = address ? phone().lastSent(*address) : nullptr;
  if (!last) return nil;
  return objects::autoreleased(objc_getClass("IMMessage"), new MessageData(last->time));
}
id messageTime(id self, SEL) {
  // An IMMessage carries a MessageData, not the TextData of the other classes here, hence payload
  // instead of textOf.
  auto* d = payload<MessageData>(self);
  return d ? objects::makeDate(d->time) : nil;
}

id accountServiceName(id self, SEL) {
  const std::string* name = textOf(self, "IMAccount");
  return name ? objc::string(*name) : nil;
}
// The name is the key into the phone model and must match the spelling that the `receive` command
// accepts, "iMessage" or "SMS", letter case included.
id serviceIMessage(id, SEL) {
  return phone().service("iMessage");
}
id serviceSMS(id, SEL) {
  return phone().service("SMS");
}

// Two steps: the chat's address leads to the name of its service, and that name to the account. If
// either the address or the service is unknown, the result is nil.
id chatAccount(id self, SEL) {
  const std::string* address = textOf(self, "IMChat");
  const std::string* serviceName = address ? phone().chatService(*address) : nullptr;
  return serviceName ? phone().account(*serviceName) : nil;
}

}  // namespace

// IMService can use the shared textObject for `name`; IMAccount's text is exposed as `serviceName`
// through accountServiceName, which also checks the class.
void registerIMCore() {
  using namespace objc::enc;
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
  build("IMService", [](objc::ClassBuilder& b) {
    b.classMethod("iMessageService", guardedImp<&serviceIMessage>(), kObject);
    b.classMethod("smsService", guardedImp<&serviceSMS>(), kObject);
    b.method("name", guardedImp<&textObject>(), kObject);
  });
}

}  // namespace sim::phone
