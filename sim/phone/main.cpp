// ombrix2-phone: SpringBoard with its messaging frameworks, driven by a script.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "objc/bridge.h"
#include "plist/plist.h"
#include "settings/settings.h"
#include "sim/foundation.h"
#include "sim/phone/phone.h"
#include "sim/picture/picture.h"
#include "sim/script.h"

namespace {

using sim::phone::phone;
using Words = std::vector<std::string>;

constexpr const char* kProgram = "ombrix2-phone";

// Used both for parsing the options and for running the commands. The entries are text only: a
// command added here also needs its branch in Program::handle, and the other way round.
const sim::ProgramHelp kHelp{
    kProgram,
    "SpringBoard with its messaging frameworks, in a simulated phone",
    {
        {"boot [--without CLASS]...", "start SpringBoard (the loader loads the engine)"},
        {"receive SERVICE ADDRESS [TEXT]",
         "a message arrives from ADDRESS over SERVICE (iMessage or SMS)"},
        {"read ADDRESS", "the owner reads the chat of ADDRESS"},
        {"send ADDRESS TEXT", "the owner sends TEXT by hand in the chat of ADDRESS"},
        {"switch KEY on|off",
         "the Settings app stores a switch under KEY meanwhile (the last writer wins)"},
        {"dnd on|off|unavailable", "Do Not Disturb on, off, or no state adapter"},
        {"imessage ADDRESS yes|no", "whether iMessage reaches ADDRESS (yes by default)"},
        {"noconversation ADDRESS", "no conversation is found for ADDRESS until one is created"},
        {"group CHAT ADDRESS ADDRESS...", "the chat CHAT is a group chat of the ADDRESSes"},
        {"contact NAME ADDRESS...",
         "NAME joins the contacts (an ADDRESS with \"@\" is an e-mail address, any other a "
         "phone number)"},
        {"contacts granted|denied", "whether the system grants access to the contacts"},
        {"clock SECONDS",
         "fix the clock (seconds since 2001-01-01 00:00:00 UTC); timers due by then fire"},
        {"wait SECONDS", "move the clock on; the timers due by then fire in order"},
        {"picture ADDRESS FILE.png", "draw the conversation with ADDRESS as Messages shows it"},
        {"settings", "print the settings file"},
        {"live",
         "the stand-in objects still alive, and the address book's copies not yet released, by "
         "class; then the run loop's pending timers"},
    }};

// Turns each script command into calls on the phone model, the clock or the settings file, and
// prints what comes of it. The handlers share one convention: true when done, false with `error`
// filled in.
class Program {
 public:
  Program(const sim::Options& options, std::string root)
      : out_(std::cout, options.json), root_(std::move(root)) {}

  // `w` must hold at least the command word, as w[0] is read unchecked. The handlers get the whole
  // list, so their arguments begin at w[1] and their size checks count the command too.
  bool handle(const Words& w, std::string& error) {
    const std::string& cmd = w[0];
    if (cmd == "boot") return boot(w, error);
    if (cmd == "receive") return receive(w, error);
    if (cmd == "read") return read(w, error);
    if (cmd == "send") return send(w, error);
    if (cmd == "switch") return storeSwitch(w, error);
    if (cmd == "dnd") return dnd(w, error);
    if (cmd == "imessage") return imessage(w, error);
    if (cmd == "noconversation") return noconversation(w, error);
    if (cmd == "group") return group(w, error);
    if (cmd == "contact") return contact(w, error);
    if (cmd == "contacts") return contactsAccess(w, error);
    if (cmd == "clock") return clock(w, error);
    if (cmd == "wait") return wait(w, error);
    if (cmd == "picture") return picture(w, error);
    if (cmd == "settings") return settingsFile(w, error);
    if (cmd == "live") return live(w, error);
    error = "unknown command " + cmd;
    return false;
  }

  // Must run before the first command, so that the root is set and the log and the phone's events
  // have somewhere to go. The callbacks capture `this`, so the Program has to outlive their use.
  void start() {
    sim::setRoot(root_);
    sim::setLogSink([this](const std::string& text) { out_.log(text); });
    sim::phone::Events events;
    events.sent = [this](const std::string& service, const std::string& to,
                         const std::string& text) {
      // Text from the script goes through jsonString, so quotes or line breaks in a message cannot
      // break the one-object line.
      if (out_.json()) {
        out_.line("{\"event\":\"sent\",\"service\":" + sim::jsonString(service) +
                  ",\"to\":" + sim::jsonString(to) + ",\"text\":" + sim::jsonString(text) + "}");
      } else {
        out_.line("sent " + service + " " + to + ": " + text);
      }
    };
    events.created = [this](const std::string& to) {
      out_.line(out_.json() ? "{\"event\":\"created\",\"to\":" + sim::jsonString(to) + "}"
                            : "created " + to);
    };
    phone().setEvents(std::move(events));
  }

 private:
  // Returns false so that a handler can set the message and fail in a single return statement.
  static bool usage(std::string& error, const char* text) {
    error = std::string("usage: ") + text;
    return false;
  }
  // The words from `first` on were meant as one, written without quotes.
  static bool quoting(std::string& error, const char* form, const Words& w, std::size_t first) {
    // The range ends at the last word, w.size() - 1, so everything from `first` to the end is
    // treated as the one text that lacked its quotes.
    error = sim::usageQuoting(form, w, first, w.size() - 1);
    return false;
  }

  bool boot(const Words& w, std::string& error) {
    std::set<std::string> without;
    // The words are taken in pairs. For `boot --without CKMessage`, i is 1, the insert moves it to
    // 2 and takes the class, and the loop's own step ends at 3. A `--without` at the very end has
    // no class and gives the usage. Repeated classes collapse in the set.
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (w[i] != "--without" || i + 1 >= w.size()) {
        return usage(error, "boot [--without CLASS]...");
      }
      without.insert(w[++i]);
    }
    std::vector<std::string> warnings;
    if (!phone().boot(root_, without, warnings, error)) return false;
    // Warnings do not fail the boot. They go to standard error, apart from the event lines.
    for (const std::string& line : warnings) std::cerr << kProgram << ": " << line << "\n";
    return true;
  }

  bool receive(const Words& w, std::string& error) {
    constexpr const char* form = "receive SERVICE ADDRESS [TEXT]";
    // Too many words are checked first, since that has a more helpful answer: `receive SMS 555 see
    // you` has five words, and the error points at those from index 3, `see you`, as one text to
    // be quoted.
    if (w.size() > 4) return quoting(error, form, w, 3);
    if (w.size() < 3) return usage(error, form);
    // Checked here because the comparison is exact: `sms` is refused rather than taken as a third
    // service.
    if (w[1] != "iMessage" && w[1] != "SMS") {
      error = "the phone has no service " + sim::quoteWord(w[1]) +
              " (its services: iMessage, SMS; letter case counts)";
      return false;
    }
    if (!phone().booted()) {
      // A message may come in while SpringBoard is down: it waits unread, and the count at
      // launch includes it.
      out_.line(out_.json()
                    ? "{\"event\":\"waiting\",\"from\":" + sim::jsonString(w[2]) + "}"
                    : "waiting " + w[2] + ": SpringBoard has not booted, the message stays unread");
    }
    // Reached whether or not SpringBoard is up; the line above only reports the waiting. Without a
    // TEXT the message arrives with an empty one.
    phone().receive(w[1], w[2], w.size() > 3 ? w[3] : "");
    return true;
  }

  bool read(const Words& w, std::string& error) {
    if (w.size() != 2) return usage(error, "read ADDRESS");
    // Checked before the chat is looked up, so that a phone that is down is not reported as a
    // missing chat.
    if (!phone().booted()) {
      error = "SpringBoard has not booted (boot first)";
      return false;
    }
    if (!phone().read(w[1])) {
      error = "no chat with " + w[1] + " (nothing has been received from it)";
      return false;
    }
    return true;
  }

  bool send(const Words& w, std::string& error) {
    if (w.size() != 3) return usage(error, "send ADDRESS TEXT");
    // The quoted text must be one word by now: `send 555 see you` has four words and ends in the
    // usage above.
    if (!phone().ownerSend(w[1], w[2])) {
      error = "no chat with " + w[1] + " (nothing has been received from it)";
      return false;
    }
    return true;
  }

  // The preference machinery's write: the file read again, the one key set, the whole written
  // to a new file beside it and renamed over it, without the lock of the engine's writers.
  bool storeSwitch(const Words& w, std::string& error) {
    if (w.size() != 3 || (w[2] != "on" && w[2] != "off")) return usage(error, "switch KEY on|off");
    const std::string path = settings::settingsPath(root_);
    std::string bytes;
    const file::FileRead read = file::readFile(path, bytes);
    plist::Dictionary dict;
    // A missing file is a normal start and leaves `dict` empty, so the switch becomes its first
    // key. Any other read failure stops the command, because writing from an empty dictionary
    // would lose the settings already there.
    if (read) {
      plist::ParseResult parsed = plist::parse(bytes);
      // Content that does not parse, or whose top level is no dictionary, is left untouched for
      // the same reason.
      if (!parsed || !parsed.value.isDictionary()) {
        error = "the settings file is unreadable: " + (parsed ? "not a dictionary" : parsed.error);
        return false;
      }
      dict = std::move(*parsed.value.asDictionary());
    } else if (read.outcome != file::FileRead::Missing) {
      error = "the settings file is unreadable: " + read.why();
      return false;
    }
    // Adds the key or replaces its value, stored as a boolean; the other keys are written back as
    // they were read.
    dict[w[1]] = plist::Value(w[2] == "on");
    // The temporary file lies in the same directory, since a rename replaces its target in one
    // step only within a file system.
    const std::string temp = path + ".switch";
    // The rename is tried only after a complete write, so a reader finds the old file or the whole
    // new one. If either step fails, the temporary file is removed and the settings file stays as
    // it was.
    if (!writeWhole(temp, plist::toBinary(plist::Value(dict))) ||
        std::rename(temp.c_str(), path.c_str()) != 0) {
      std::remove(temp.c_str());
      error = "cannot write " + path;
      return false;
    }
    return true;
  }

  static bool writeWhole(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands on the left so that it runs even after a short write. Its result counts too,
    // because buffered bytes may reach the disk, or fail to, only at that point.
    return std::fclose(f) == 0 && ok;
  }

  bool dnd(const Words& w, std::string& error) {
    if (w.size() != 2) return usage(error, "dnd on|off|unavailable");
    using sim::phone::QuietMode;
    // The words are matched exactly; anything else ends in the usage and leaves the mode
    // unchanged.
    if (w[1] == "on") {
      phone().setQuietMode(QuietMode::on);
    } else if (w[1] == "off") {
      phone().setQuietMode(QuietMode::off);
    } else if (w[1] == "unavailable") {
      phone().setQuietMode(QuietMode::unavailable);
    } else {
      return usage(error, "dnd on|off|unavailable");
    }
    return true;
  }

  bool imessage(const Words& w, std::string& error) {
    if (w.size() != 3 || (w[2] != "yes" && w[2] != "no")) {
      return usage(error, "imessage ADDRESS yes|no");
    }
    // w[2] is known to be `yes` or `no` here, so comparing with one of them is enough.
    phone().setIMessageReaches(w[1], w[2] == "yes");
    return true;
  }

  bool noconversation(const Words& w, std::string& error) {
    if (w.size() != 2) return usage(error, "noconversation ADDRESS");
    phone().hideConversation(w[1]);
    return true;
  }

  bool group(const Words& w, std::string& error) {
    // Four words are the command, the chat and two addresses: a group needs at least two
    // participants.
    if (w.size() < 4) return usage(error, "group CHAT ADDRESS ADDRESS...");
    // The participants start at index 2; w[1] is the chat's own identifier and is not one of them.
    phone().makeGroup(w[1], Words(w.begin() + 2, w.end()));
    return true;
  }

  bool contact(const Words& w, std::string& error) {
    constexpr const char* form = "contact NAME ADDRESS...";
    if (w.size() < 3) return usage(error, form);
    // A word with neither a digit nor "@" is no address; right after the name, it is most
    // likely the rest of the name.
    const auto noAddress = [&w](std::size_t i) {
      return w[i].find_first_of("0123456789@") == std::string::npos;
    };
    // All addresses are checked before the contact is added, so one bad word adds nothing.
    // `contact Ann Lee 555` stops at `Lee`: `last` stays 2, a number follows, and the error
    // suggests quoting words 1 to 2 as the name.
    for (std::size_t i = 2; i < w.size(); ++i) {
      if (!noAddress(i)) continue;
      std::size_t last = i;
      while (i == 2 && last + 1 < w.size() && noAddress(last + 1)) ++last;
      // If no address follows the run, as in `contact Ann Lee`, or the bad word comes later, as in
      // `contact Ann 555 Lee`, quoting the name would not help; the word itself is named instead.
      if (i == 2 && last + 1 < w.size()) {
        error = sim::usageQuoting(form, w, 1, last);
      } else {
        error = sim::quoteWord(w[i]) + " is no phone number or e-mail address (" + form + ")";
      }
      return false;
    }
    // Sorting the addresses into phone numbers and e-mail addresses is left to the phone model.
    phone().addContact(w[1], Words(w.begin() + 2, w.end()));
    return true;
  }

  bool contactsAccess(const Words& w, std::string& error) {
    if (w.size() != 2 || (w[1] != "granted" && w[1] != "denied")) {
      return usage(error, "contacts granted|denied");
    }
    phone().setContactsAccess(w[1] == "granted");
    return true;
  }

  bool clock(const Words& w, std::string& error) {
    double value = 0;
    if (w.size() != 2 || !sim::parseSeconds(w[1], value)) {
      return usage(error, "clock SECONDS (since 1 January 2001 00:00:00 UTC)");
    }
    // Forward, the timers due on the way fire; set back, none does.
    if (value < sim::clockNow()) {
      sim::fixClock(value);
    } else {
      // The clock is first fixed at its present reading and then moved, so the way to `value`
      // starts from now. A value equal to the present reading also takes this branch.
      sim::fixClock(sim::clockNow());
      sim::moveClockTo(value);
    }
    return true;
  }

  bool wait(const Words& w, std::string& error) {
    double value = 0;
    // Unlike `clock`, which takes a point in time and may go back, this takes a length of time, so
    // a negative one is refused.
    if (w.size() != 2 || !sim::parseSeconds(w[1], value) || value < 0) {
      return usage(error, "wait SECONDS (not negative)");
    }
    // Relative to the present reading: at 100, `wait 5` moves the clock to 105.
    sim::moveClockTo(sim::clockNow() + value);
    return true;
  }

  bool picture(const Words& w, std::string& error) {
    // More than three words suggest a file name with spaces; the words from index 2 on are offered
    // as one.
    if (w.size() > 3) return quoting(error, "picture ADDRESS FILE.png", w, 2);
    if (w.size() != 3) return usage(error, "picture ADDRESS FILE.png");
    const auto* messages = phone().messages(w[1]);
    // A null pointer means that the address has no conversation at all, so there is nothing to
    // draw.
    if (!messages) {
      error = "no conversation with " + w[1] + " (no message came from it or went to it)";
      return false;
    }
    sim::picture::Conversation conversation;
    // The address is the fallback title and stays when no contact below lists it.
    conversation.title = w[1];
    // Messages titles a conversation with the contact's name when the address is one of theirs.
    for (const sim::phone::Contact& c : phone().contacts()) {
      for (const auto* list : {&c.phones, &c.emails}) {
        // The address must match as an exact string, so another way of writing the same number
        // does not count. The search does not stop at a match: if two contacts share the address,
        // the later one gives the title.
        if (std::find(list->begin(), list->end(), w[1]) != list->end()) conversation.title = c.name;
      }
    }
    conversation.clock = sim::clockNow();
    for (const auto& m : *messages) {
      // The drawing gets its own copies of the fields, in the order of the model's list.
      conversation.messages.push_back({m.sent, m.service, m.text, m.time});
    }
    // drawConversation fills in `error` itself, and the event line is printed only once the
    // picture was drawn.
    if (!sim::picture::drawConversation(conversation, w[2], error)) return false;
    out_.line(out_.json() ? "{\"event\":\"picture\",\"file\":" + sim::jsonString(w[2]) + "}"
                          : "picture " + w[2]);
    return true;
  }

  bool settingsFile(const Words& w, std::string& error) {
    if (w.size() != 1) return usage(error, "settings");
    out_.settingsFile(settings::settingsPath(root_));
    return true;
  }

  bool live(const Words& w, std::string& error) {
    if (w.size() != 1) return usage(error, "live");
    const auto all = sim::liveInstances();
    std::vector<std::pair<std::string, long>> counts;
    // The list of class names sets the order of the output and limits it to these classes; a name
    // without an entry in `all` is left out rather than shown as zero.
    for (const std::string& name : sim::phone::newObjectClasses()) {
      auto it = all.find(name);
      if (it != all.end()) counts.emplace_back(name, it->second);
    }
    // The address book's outstanding copies are kept by the phone model, not among the live
    // instances, so they are appended to the same list before it is printed.
    for (auto& copy : phone().copiesOutstanding()) counts.push_back(std::move(copy));
    out_.live(counts);
    for (const sim::PendingTimer& t : sim::pendingTimers()) out_.line(timerLine("timer", t));
    return true;
  }

 public:
  // A script that ends while timers are pending says so: they never fire.
  void sayWhatIsPending() {
    for (const sim::PendingTimer& t : sim::pendingTimers()) {
      // The remark in brackets is for the plain form only; after a JSON object it would make the
      // line unparsable.
      out_.line(timerLine("unfired", t) + (out_.json() ? "" : " (the script ended first)"));
    }
  }

 private:
  std::string timerLine(const char* what, const sim::PendingTimer& t) {
    char due[32];
    // Up to 15 significant digits without trailing zeros, so 5.5 prints as `5.5` and 60 as `60`.
    // In JSON it stands unquoted, as a number. The longest finite result fits the 32 bytes.
    std::snprintf(due, sizeof due, "%.15g", t.due);
    if (out_.json()) {
      return std::string("{\"event\":\"") + what + "\",\"due\":" + due +
             ",\"target\":" + sim::jsonString(t.target) +
             ",\"selector\":" + sim::jsonString(t.selector) + "}";
    }
    return std::string(what) + " " + due + " -[" + t.target + " " + t.selector + "]";
  }

  // The callbacks set in start write here as well as the handlers, so events and command results
  // come out through the same writer.
  sim::Output out_;
  std::string root_;
};

}  // namespace

int main(int argc, char** argv) {
  sim::Options options;
  // A value here means that the program is to end at once with that status; an empty result means
  // that it goes on with the options filled in.
  if (const auto status = sim::parseOptions(argc, argv, kHelp, options)) return *status;
  const std::string root = options.root.empty() ? sim::defaultRoot(argv[0]) : options.root;
  Program program(options, root);
  // Comes before runCommands, so that even the first command finds the root and the callbacks in
  // place.
  program.start();
  const int status = sim::runCommands(
      options, kHelp, "phone> ",
      [&](const Words& words, std::string& error) { return program.handle(words, error); });
  // Runs after the last command, when nothing can move the clock any more. It only reports; the
  // exit status is still that of the commands.
  program.sayWhatIsPending();
  return status;
}
