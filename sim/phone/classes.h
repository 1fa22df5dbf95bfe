// What the stand-in classes of SpringBoard, ChatKit and IMCore share: the text most of their
// objects hold, and the building of a class unless it is left out.
#pragma once

#include <objc/runtime.h>

#include <functional>
#include <string>

#include "objc/bridge.h"
#include "sim/foundation/objects.h"

namespace sim::phone {

// The one piece of state of most stand-in objects: an address, a text or a name.
struct TextData : objects::Payload {
  explicit TextData(std::string t) : text(std::move(t)) {}
  std::string text;
};

// The text of an object of `className`; nullptr for anything else.
const std::string* textOf(id object, const char* className);
// A new object of `className` holding `text`, owned by the caller (nil when the class is left
// out).
id newWithText(const char* className, std::string text);
// The text of the receiver as a new autoreleased NSString: the `text` and `name` methods.
id textObject(id self, SEL);

// Builds one class unless it is left out; Nil then.
Class build(const char* name, const std::function<void(objc::ClassBuilder&)>& methods);

// The classes of each framework.
void registerSpringBoard();
void registerChatKit();
void registerIMCore();

}  // namespace sim::phone
