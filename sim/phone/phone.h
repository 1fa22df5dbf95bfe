// The simulated phone behind SpringBoard, ChatKit and IMCore: chats by address with their
// service and unread messages, conversations, iMessage reach, Do Not Disturb and the messages
// sent; the stand-in classes over it; Substrate's hook and the hooking loader.
#pragma once

#include <objc/runtime.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sim::phone {

enum class QuietMode { off, on, unavailable };

// What the stand-in address book hands over by its Create and Copy functions.
enum class AddressBookCopy { book, people, multiValue, value };

// A person in the contacts.
struct Contact {
  std::string name;
  std::vector<std::string> phones;
  std::vector<std::string> emails;
};

// What the phone reports as it happens (the program prints it).
struct Events {
  std::function<void(const std::string& service, const std::string& to, const std::string& text)>
      sent;
  std::function<void(const std::string& to)> created;
};

// The process-wide phone. The stand-in classes answer from it.
class Phone {
 public:
  void setEvents(Events events) { events_ = std::move(events); }

  // --- What scripts set ---
  void setQuietMode(QuietMode mode) { quietMode_ = mode; }
  QuietMode quietMode() const { return quietMode_; }
  void setIMessageReaches(const std::string& address, bool reaches);
  bool iMessageReaches(const std::string& address) const;
  // ChatKit finds no existing conversation for `address` until one is created.
  void hideConversation(const std::string& address) { hidden_.insert(address); }
  // The chat `chat` is a group chat of `addresses` (its other participants); every other chat
  // has its own address as its one other participant.
  void makeGroup(const std::string& chat, std::vector<std::string> addresses) {
    groups_[chat] = std::move(addresses);
  }
  // A person joins the contacts: an address with "@" is an e-mail address, any other a phone
  // number.
  void addContact(const std::string& name, const std::vector<std::string>& addresses);
  const std::vector<Contact>& contacts() const { return contacts_; }
  // Whether the system grants access to the contacts (the address book's authorization).
  void setContactsAccess(bool granted) { contactsAccess_ = granted; }
  bool contactsAccess() const { return contactsAccess_; }
  // The address book counts what it hands over and what CFRelease gives back; `live` shows
  // what is outstanding, by the class of the object (ABAddressBook, ABPeopleArray, ABMultiValue,
  // ABValueString).
  void countCopy(AddressBookCopy kind, long delta) { copies_[static_cast<int>(kind)] += delta; }
  std::vector<std::pair<std::string, long>> copiesOutstanding() const;

  // --- Boot: registers the platform classes (minus those left out), loads the libraries,
  // then SpringBoard creates its controller and sends it finishLaunching. Warnings (libraries
  // that could not be loaded, a launch that never reached SpringBoard's own work) are added to
  // `warnings`. False with `error` set on a second boot or an unknown class name.
  bool boot(const std::string& root, const std::set<std::string>& without,
            std::vector<std::string>& warnings, std::string& error);
  bool booted() const { return booted_; }
  // SpringBoard's own finishLaunching ran.
  void markLaunched() { launched_ = true; }

  // --- Messages ---
  // A message from `address` arrives on the chat of that address over `service`; the chat's
  // unread count rises by one and, once SpringBoard runs, the unread-count notification is
  // posted with the chat. Before boot the message waits unread.
  void receive(const std::string& service, const std::string& address, const std::string& text);
  // The owner reads the chat of `address`: its unread count falls to zero and the notification
  // is posted. False when there is no such chat.
  bool read(const std::string& address);
  // The owner sends `text` by hand in the chat of `address`, over its service. False when there
  // is no such chat.
  bool ownerSend(const std::string& address, const std::string& text);
  int totalUnread() const;
  // The unread count of the chat of `address` (0 when there is no such chat).
  int unread(const std::string& address) const;

  // --- The conversations as Messages shows them ---
  struct Message {
    bool sent = false;
    std::string service;
    std::string text;
    double time = 0;  // the clock when it came or went
  };
  // The messages received on and sent to `address`, oldest first (nullptr when there are none).
  const std::vector<Message>* messages(const std::string& address) const;

  // --- What the stand-in classes ask ---
  // The conversation object that ChatKit finds for `address` (nil when none).
  id existingConversation(const std::string& address);
  // The conversation for `address`, made when there is none (reported as created).
  id createConversation(const std::string& address);
  // The IMChat object of `address`, made when first needed (nil when there is no such chat).
  id chatObject(const std::string& address);
  // The last message sent to `address`, by the owner or by the engine (nullptr when none).
  const Message* lastSent(const std::string& address) const;
  // The other participants of the chat of `address`.
  std::vector<std::string> participants(const std::string& address) const;
  // The service name of the chat of `address` (nullptr when there is no such chat).
  const std::string* chatService(const std::string& address) const;
  // The shared account of a service name / the shared IMService objects.
  id account(const std::string& serviceName);
  id service(const std::string& name);
  // A message went out.
  void recordSent(const std::string& service, const std::string& to, const std::string& text);

 private:
  struct Chat {
    std::string service;
    int unread = 0;
    id object = nullptr;  // IMChat, owned
  };
  void post(id chat);

  Events events_;
  QuietMode quietMode_ = QuietMode::off;
  std::map<std::string, bool> iMessage_;
  std::set<std::string> hidden_;
  std::map<std::string, std::vector<std::string>> groups_;
  std::vector<Contact> contacts_;
  bool contactsAccess_ = true;
  long copies_[4] = {};  // the phone model runs on the program's one thread
  std::map<std::string, Chat> chats_;
  std::map<std::string, std::vector<Message>> messages_;
  std::map<std::string, id> conversations_;  // owned CKConversation objects (nil: not made yet)
  std::map<std::string, id> accounts_;       // owned IMAccount objects
  std::map<std::string, id> services_;       // owned IMService objects
  id controller_ = nullptr;                  // SpringBoard's SBUIController
  bool booted_ = false;
  bool launched_ = false;
};

// The one phone of the process (never destroyed, so its objects stay reachable to the end).
Phone& phone();

// The platform classes that `boot --without` may leave out.
const std::vector<std::string>& platformClassNames();
// The classes whose instances are handed over as new (`live` lists them).
const std::vector<std::string>& newObjectClasses();

// Registers SpringBoard, ChatKit and IMCore (minus the classes left unregistered).
void registerPlatform();

// The hooking loader: loads each library in <root>Library/MobileSubstrate/DynamicLibraries/
// whose filter plist (same base name, .plist) names com.apple.springboard in Filter.Bundles,
// in the order of their names. Returns one line for each library that could not be loaded (or
// one for a missing folder).
std::vector<std::string> loadLibraries(const std::string& root);

}  // namespace sim::phone

// Substrate's hook, exported by the program for the libraries it loads. Acts on `cls` alone:
// a method of its own gets the new implementation; an inherited one gets a method of the
// class's own added, and the inherited implementation becomes the previous one.
extern "C" void MSHookMessageEx(Class cls, SEL selector, IMP replacement, IMP* previous);
