/*
 * Drives the engine's handling of unread-count changes and its launch step against a scripted host
 * and a real settings file in a temporary folder. A typical case writes the file, sets the host's
 * answers, calls the handler once, then compares four traces: the log lines, the messaging calls,
 * the store's loads and saves, and the file's contents. The host's records pile up from call to
 * call, so looped cases replace the host before setting its answers, and they rewrite the file
 * because the count and record of the event before would change the next decision. Where several
 * events run on one file without a rewrite, the unread number has to rise for a message to count
 * as new. Threads and injected save faults cover the rule that a reply goes out at most once and
 * not without its record.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plist/plist.h"
#include "tests/engine/save_faults.h"
#include "tests/support/support.h"

namespace {

using plist::Dictionary;
using plist::Value;
using Strings = std::vector<std::string>;

// The handler logs this probe line before it decides anything, so it leads the expected lines even
// where the event ends at once.
constexpr const char* kProbeOff = "IS DO NOT DISTURB ON? 0";
constexpr const char* kProbeOn = "IS DO NOT DISTURB ON? 1";
constexpr const char* kSender = "+15551234";
constexpr double kNow = 600000000.25;  // a clock reading; its whole second is kSecond
constexpr std::int32_t kSecond = 600000000;

// The platform as the engine sees it, recording every messaging call.
class FakeHost : public engine::Host {
 public:
  // The fields up to subscribed hold the platform's state and what was recorded; the ones after it
  // script the answers about the chat. The defaults describe an ordinary iMessage from one known
  // address with one unread message, so a case changes just what it is about.
  bool quiet = false;
  int quietAsked = 0;
  Strings lines;
  Strings calls;
  // Must hold at least one reading, since now() takes size() - 1 as its last index. With two
  // readings a case can let time pass between the engine's two looks at the clock.
  std::vector<double> clock{kNow};  // readings in order; the last one repeats
  std::size_t clockReads = 0;
  engine::Handle subscribed = nullptr;

  bool hasChat = true;
  // No value stands for a chat that has no address, which the engine must treat differently from
  // an empty address.
  std::optional<std::string> address = std::string(kSender);
  std::string service = "iMessage";
  std::optional<std::size_t> participants = 1;  // nothing: the chat does not answer
  std::int32_t unread = 1;
  bool existing = true;
  bool creates = true;
  bool reachable = true;
  std::optional<Strings> contacts = Strings{};  // nothing: the contacts cannot be read
  std::function<void()> whileDeciding;          // runs while the handler decides on a sender

  // Three separate objects give three distinct handles, so the checks in the methods below notice
  // when the engine passes, say, the account where the chat belongs. Assigning a new FakeHost to
  // the fixture's host leaves these addresses unchanged.
  int chat = 0, account = 0, conversation = 0;  // their addresses serve as handles

  bool quietModeEnabled() override {
    ++quietAsked;
    return quiet;
  }
  std::string root() override { return "/"; }
  void log(const std::string& line) override { lines.push_back(line); }
  double now() override {
    // The index is held at the last entry. With the readings {a, b}, the first call gives a, the
    // second b, and a third would give b again, while clockReads goes on counting.
    const double t = clock[std::min(clockReads, clock.size() - 1)];
    ++clockReads;
    return t;
  }
  void subscribe(engine::Handle controller) override { subscribed = controller; }

  // With hasChat false the engine gets a null chat and must stop there: the methods that take a
  // chat check for this host's own handle and would fail on null.
  engine::Handle chatOf(engine::Handle) override { return hasChat ? &chat : nullptr; }
  engine::Handle accountOf(engine::Handle c) override {
    EXPECT_EQ(c, &chat);
    return &account;
  }
  std::optional<std::string> persistentID(engine::Handle c) override {
    EXPECT_EQ(c, &chat);
    return address;
  }
  std::string serviceName(engine::Handle a) override {
    EXPECT_EQ(a, &account);
    // The hook runs here because the service name is asked for while the event's change cycle is
    // still open. That lets a test start other writers at a moment when they have to wait.
    if (whileDeciding) whileDeciding();
    return service;
  }
  std::optional<std::size_t> participantCount(engine::Handle c) override {
    EXPECT_EQ(c, &chat);
    return participants;
  }
  std::int32_t unreadCount() override { return unread; }
  engine::Handle existingConversation(const std::string& a) override {
    // The call is noted before its outcome is chosen, so a lookup that finds nothing still shows
    // in the recorded order. The create call below does the same.
    calls.push_back("existing " + a);
    return existing ? &conversation : nullptr;
  }
  engine::Handle createConversation(const std::string& a) override {
    calls.push_back("create " + a);
    return creates ? &conversation : nullptr;
  }
  bool canSendIMessage(engine::Handle c, const std::string& a) override {
    EXPECT_EQ(c, &conversation);
    calls.push_back("canSend " + a);
    return reachable;
  }
  void send(engine::Handle c, const std::string& text, engine::Service s) override {
    EXPECT_EQ(c, &conversation);
    // The service goes in front of the text, so one string comparison checks both the channel and
    // the wording. sent() relies on this prefix to tell messages from other calls.
    calls.push_back(std::string(s == engine::Service::iMessage ? "iMessage" : "SMS") + " " + text);
  }
  engine::ContactLookup findContactAddress(
      const std::function<bool(std::string_view)>& matches) override {
    // Noted even when the contacts cannot be read, so tests can see whether they were consulted at
    // all. Unavailable is kept apart from NotFound because the engine logs a different line for
    // each.
    calls.push_back("contacts");
    if (!contacts) return engine::ContactLookup::Unavailable;
    return std::any_of(contacts->begin(), contacts->end(), matches)
               ? engine::ContactLookup::Found
               : engine::ContactLookup::NotFound;
  }

  // The messages that went out.
  Strings sent() const {
    // Searching backwards from position 0 is a test for a prefix. An entry such as canSend
    // +15551234 is left out, so a reply that was prepared but not sent does not count.
    Strings out;
    for (const auto& c : calls) {
      if (c.rfind("iMessage ", 0) == 0 || c.rfind("SMS ", 0) == 0) out.push_back(c);
    }
    return out;
  }
};

// A store over a real file that records each load and save.
class CountingStore : public settings::Store {
 public:
  using settings::Store::Store;
  // Each operation is noted before it is passed on to the real store, so one that fails is listed
  // too. The order shows whether the handler stayed within one load and one save.
  Strings ops;
  settings::Loaded loadForReading() override {
    ops.push_back("read");
    return Store::loadForReading();
  }
  settings::LoadedForChange loadForChange() override {
    ops.push_back("change");
    return Store::loadForChange();
  }
  settings::SaveResult save(const Dictionary& dict) override {
    ops.push_back("save");
    return Store::save(dict);
  }
};

// Every event is one change cycle: its one load, then its save (kCountWrite), or none when it
// changed nothing (kNothingSaved).
const Strings kCountWrite = {"change", "save"};
// An unchanged dictionary must not reach save at all; this list is how a test tells that from a
// save that happened to write the same contents.
const Strings kNothingSaved = {"change"};

// The framework builds a new fixture for each test, so tests do not see each other's file. Cases
// looped inside one test do share it, along with the lock file that earlier cycles left.
class Engine : public ::testing::Test {
 protected:
  // The order of these members matters: they are initialised from top to bottom, path is built
  // from dir, and store from path.
  testing_support::TempDir dir;
  std::string path = dir.path() + "com.ombrix.ombrix2.plist";
  FakeHost host;
  CountingStore store{path};
  // Just its address is handed to the handler, as an opaque notification handle.
  int notification = 0;

  // Settings under which a message from kSender is answered.
  static Dictionary answering() {
    // The stored count is 0 and the host reports 1, so the first event on this file is a new
    // message. The entry named other has no part in the decision; it is there so that whole-file
    // comparisons notice a save that drops or alters a key. The helper returns a fresh copy, so a
    // test may change it freely.
    return Dictionary{{"enabled", Value(true)},
                      {"unreadCount", Value("0")},
                      {"currentReply", Value("Busy")},
                      {"delayValue", Value("60")},
                      {"recentNumbers", Value(Dictionary{})},
                      {"whitelist", Value(Dictionary{})},
                      {"other", Value(plist::Array{Value("kept")})}};
  }
  void write(const Dictionary& dict) {
    // Writes past the store, so preparing a case adds nothing to the recorded operations. The
    // ASSERT leaves just this helper; the calling test goes on after a failed write.
    ASSERT_TRUE(testing_support::writeFile(path, plist::toXml(Value(dict))));
  }
  Dictionary onDisk() {
    // A separate plain store reads the file, so checking the result does not add a read to the
    // operations under test.
    settings::Store plain(path);
    settings::Loaded loaded = plain.loadForReading();
    EXPECT_TRUE(loaded);
    return loaded ? *loaded : Dictionary{};
  }
  const plist::Value* recent(const std::string& address) {
    // The returned pointer points into this static copy, so it is good until the next call of
    // recent(), which replaces the contents. Tests use it at once, either to compare it with null
    // or to compare the value behind it.
    static Dictionary last;
    last = onDisk();
    return settings::lookup(settings::table(settings::lookup(&last, "recentNumbers")), address);
  }
  void handle() { engine::handleUnreadChange(host, store, &notification); }
};

// --- The gate ------------------------------------------------------------------------------

TEST_F(Engine, Gate) {
  // The gate opens when replies are enabled, or when dndOverride is on and the phone is quiet.
  // Each event asks for the quiet state once for its log line. A second question comes in the
  // cases where enabled is off and dndOverride is on, as the answer decides just there: hence 2 in
  // the last two rows.
  const struct {
    bool enabled, dndOverride, quiet;
    bool passes;
    int quietAsked;
  } cases[] = {
      {true, false, false, true, 1}, {true, true, true, true, 1},    {false, false, true, false, 1},
      {false, true, true, true, 2},  {false, true, false, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.enabled << c.dndOverride << c.quiet);
    Dictionary settings = answering();
    settings["enabled"] = Value(c.enabled);
    settings["dndOverride"] = Value(c.dndOverride);
    // Stored 5 against 6 unread makes each case a new message, so whether a reply goes out depends
    // on the gate alone. The count must end at 6 in either case.
    settings["unreadCount"] = Value("5");
    write(settings);
    host = FakeHost{};
    host.quiet = c.quiet;
    host.unread = 6;
    store.ops.clear();
    handle();
    const std::string probe = c.quiet ? kProbeOn : kProbeOff;
    EXPECT_EQ(host.lines, (c.passes ? Strings{probe, engine::line::canSend} : Strings{probe}));
    EXPECT_EQ(host.quietAsked, c.quietAsked);
    EXPECT_EQ(host.sent().size(), c.passes ? 1u : 0u);
    // A closed gate stores the count that it saw, and nothing else.
    EXPECT_EQ(store.ops, kCountWrite);
    EXPECT_EQ(onDisk()["unreadCount"], Value("6"));
  }
}

// A missing file must not be created by an event, as seeding belongs to launch. A file that does
// not parse, here for want of its closing tags, must stay byte for byte what it was, so the count
// is not saved over it.
TEST_F(Engine, MissingOrUnreadableFileEndsAtTheGate) {
  handle();
  EXPECT_EQ(host.lines, Strings{kProbeOff});
  EXPECT_EQ(store.ops, kNothingSaved);
  EXPECT_FALSE(testing_support::fileExists(path));

  ASSERT_TRUE(testing_support::writeFile(path, "<plist><dict><key>enabled</key><true/>"));
  handle();
  EXPECT_EQ(testing_support::readFile(path), "<plist><dict><key>enabled</key><true/>");
}

// --- The new-message test ------------------------------------------------------------------

TEST_F(Engine, NewMessageTest) {
  // A message is new when the unread number is above the stored one. A missing or unreadable count
  // acts as 0, so 1 is new beside abc; the comparison is signed, so -2 is above -3. The stored
  // number may be a text or an integer.
  const struct {
    std::optional<Value> stored;
    std::int32_t unread;
    bool isNew;
  } cases[] = {
      {Value("7"), 7, false},  {Value("7"), 6, false},   {Value(7), 8, true},
      {std::nullopt, 1, true}, {std::nullopt, 0, false}, {Value("abc"), 1, true},
      {Value("-3"), -2, true}, {Value("5"), -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.unread);
    Dictionary settings = answering();
    // Erased first because answering() supplies a count of its own; without this the cases with no
    // stored value would test a stored 0.
    settings.erase("unreadCount");
    if (c.stored) settings["unreadCount"] = *c.stored;
    write(settings);
    host = FakeHost{};
    host.unread = c.unread;
    handle();
    EXPECT_EQ(host.sent().size(), c.isNew ? 1u : 0u);
    // Two lines are the probe and the note that a reply can go out; one line means that the event
    // ended silently. The count is rewritten as decimal text even where the file held the integer
    // 7, and a missing key gets its text as well.
    EXPECT_EQ(host.lines.size(), c.isNew ? 2u : 1u);
    EXPECT_EQ(onDisk()["unreadCount"], Value(settings::decimalText(c.unread)));
  }
}

// --- The whitelist -------------------------------------------------------------------------

TEST_F(Engine, Whitelist) {
  // An entry lists the sender when its value is equal, when it equals the sender less its first
  // character, or when the numbers agree under the looser contact rules. So 2975 lists 72975 by
  // the second rule, while 7-2975 has too few digits for the third. The key is just a label: a
  // sender's number standing there lists nobody. The last case shows that a whole character is
  // dropped, two bytes of it, and not one byte.
  const struct {
    const char* name;
    std::string address;
    Dictionary whitelist;
    bool listed;
  } cases[] = {
      {"value", kSender, {{"Mum", Value(kSender)}}, true},
      {"value without the plus", kSender, {{"Mum", Value("15551234")}}, true},
      {"name only", kSender, {{kSender, Value("someone else")}}, false},
      {"other number", kSender, {{"Mum", Value("+15559999")}}, false},
      {"written with blanks", "+15550100042", {{"Mum", Value("+1 555 010 0042")}}, true},
      {"without the country code", kSender, {{"Mum", Value("555-1234")}}, true},
      {"six digits less", kSender, {{"Mum", Value("51234")}}, false},
      {"a short code exactly", "72975", {{"Bank", Value("72975")}}, true},
      {"a short code less its first digit", "72975", {{"Bank", Value("2975")}}, true},
      {"a short code written otherwise", "72975", {{"Bank", Value("7-2975")}}, false},
      {"trunk digit and extension",
       "+442079460000",
       {{"Office", Value("+44 (0)20 7946 0000 ext. 12")}},
       true},
      {"letter case and blanks", "Ann@Example.com", {{"Ann", Value(" ann@example.com ")}}, true},
      {"e-mail", "ann@example.com", {{"Ann", Value("ann@example.com")}}, true},
      {"not a text", kSender, {{"Mum", Value(15551234)}}, false},
      {"empty address, empty value", "", {{"Blank", Value("")}}, true},
      {"empty address", "", {{"Mum", Value(kSender)}}, false},
      {"multibyte first character", "\xC3\xA9t\xC3\xA9", {{"x", Value("t\xC3\xA9")}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary settings = answering();
    settings["whitelist"] = Value(c.whitelist);
    write(settings);
    host = FakeHost{};
    host.address = c.address;
    store.ops.clear();
    handle();
    // A listed sender ends the event before any conversation is looked up or record made, but the
    // count is still saved. Without that, a later read of one message could look like a new one.
    if (c.listed) {
      EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::whitelisted}));
      EXPECT_TRUE(host.calls.empty());
      EXPECT_EQ(store.ops, kCountWrite);
    } else {
      EXPECT_EQ(host.sent().size(), 1u);
    }
    EXPECT_EQ(onDisk()["unreadCount"], Value("1"));
  }
}

TEST_F(Engine, MissingWhitelistListsNobody) {
  Dictionary settings = answering();
  settings.erase("whitelist");
  write(settings);
  handle();
  EXPECT_EQ(host.sent(), Strings{"iMessage Busy"});
}

// --- The rate limit ------------------------------------------------------------------------

TEST_F(Engine, RateLimit) {
  // Sent is a reply, Equal a refusal that is logged, and Silent a refusal with no line beyond the
  // probe.
  enum Outcome { Sent, Equal, Silent };
  const std::int32_t T = kSecond - 1000;
  // The first reading is compared with the entry for the same second and becomes the new record;
  // the second reading is measured against the delay. With an entry of T and a delay of 60, a
  // reading of T + 60.5 is cut to 60 seconds passed, which is not more than 60, so nothing goes
  // out; T + 61 does send. An entry that reads 0 stays silent even with a delay of 0.
  const struct {
    const char* name;
    std::optional<Value> entry;
    std::optional<Value> delay;
    double first, second;
    Outcome outcome;
  } cases[] = {
      {"first message ever", std::nullopt, Value(INT32_MAX), T + 1.0, T + 1.0, Sent},
      {"delay exactly passed", Value(settings::decimalText(T)), Value(60), T + 60.5, T + 60.5,
       Silent},
      {"one second more", Value(settings::decimalText(T)), Value(60), T + 61.0, T + 61.0, Sent},
      {"check second decides", Value(settings::decimalText(T)), Value(60), T + 60.9, T + 61.2,
       Sent},
      {"same second", Value(settings::decimalText(T)), Value(60), T + 0.7, T + 80.0, Equal},
      {"entry reads 0", Value("abc"), Value(0), T + 5000.0, T + 5000.0, Silent},
      {"no delay", Value(settings::decimalText(T)), std::nullopt, T + 1.0, T + 1.0, Sent},
      {"delay as text", Value(settings::decimalText(T)), Value("30"), T + 30.0, T + 30.0, Silent},
      {"delay at the limit", Value(settings::decimalText(T)), Value(INT32_MAX), 2.1e9, 2.1e9,
       Silent},
      {"negative delay", Value(settings::decimalText(T)), Value(INT32_MIN), T + 1.0, T + 1.0, Sent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary settings = answering();
    // Another sender's entry is present in each case, so a record that replaced the table instead
    // of adding to it would be noticed.
    Dictionary recentNumbers{{"+1999", Value("12")}};
    if (c.entry) recentNumbers[kSender] = *c.entry;
    settings["recentNumbers"] = Value(recentNumbers);
    settings.erase("delayValue");
    if (c.delay) settings["delayValue"] = *c.delay;
    write(settings);
    host = FakeHost{};
    // In the case named check second decides, the readings T + 60.9 and T + 61.2 cut to 60 and 61.
    // The second one lets the reply out, yet the record below must hold T + 60. With the largest
    // delay, T plus the delay lies beyond 32 bits, so a sum that wrapped round would wrongly send.
    host.clock = {c.first, c.second};
    handle();

    // Two readings are taken even for a sender with no entry. Code that skipped one of them would
    // shift the scripted clock for the steps after it.
    EXPECT_EQ(host.clockReads, 2u);
    Dictionary expected = recentNumbers;
    switch (c.outcome) {
      case Sent:
        EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::canSend}));
        EXPECT_EQ(host.sent(), Strings{"iMessage Busy"});
        expected[kSender] = Value(settings::decimalText(settings::cutToInt32(c.first)));
        break;
      case Equal:
        EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::datesEqual}));
        EXPECT_TRUE(host.calls.empty());
        break;
      case Silent:
        EXPECT_EQ(host.lines, Strings{kProbeOff});
        EXPECT_TRUE(host.calls.empty());
        break;
    }
    // The count is saved whatever the outcome, but the table changes only for a sent reply. A
    // refusal must not refresh the entry, or a sender who keeps writing would be held off without
    // end.
    Dictionary after = onDisk();
    EXPECT_EQ(after["recentNumbers"], Value(expected));
    EXPECT_EQ(after["unreadCount"], Value("1"));
  }
}

// --- Reply text ----------------------------------------------------------------------------

TEST_F(Engine, ReplyText) {
  // With the signature on, reply and signature are joined by one space, also where one of them is
  // empty: Busy with no signature gives the text with a trailing space, and an empty reply with
  // Bob gives a leading one. A joined text of nothing but white space is not sent. A missing
  // reply, or one that is no text, ends the event even when a signature exists, unlike an empty
  // one.
  const struct {
    const char* name;
    std::optional<Value> reply, sigEnabled, signature;
    std::optional<std::string> sent;  // nothing: no reply at all
  } cases[] = {
      {"plain", Value("Busy"), std::nullopt, Value("Bob"), "Busy"},
      {"signed", Value("Busy"), Value(true), Value("Bob"), "Busy Bob"},
      {"signed as text", Value("Busy"), Value("YES"), Value("Bob"), "Busy Bob"},
      {"no signature", Value("Busy"), Value(true), std::nullopt, "Busy "},
      {"no current reply", std::nullopt, Value(true), Value("Bob"), std::nullopt},
      {"empty current reply, signed", Value(""), Value(true), Value("Bob"), " Bob"},
      {"empty current reply", Value(""), std::nullopt, Value("Bob"), std::nullopt},
      {"empty current reply, no signature", Value(""), Value(true), std::nullopt, std::nullopt},
      {"blanks only", Value(" \t\n"), Value(true), Value(" "), std::nullopt},
      {"no-break and ideographic spaces", Value("\u00A0\u3000"), std::nullopt, std::nullopt,
       std::nullopt},
      {"a letter among wide spaces", Value("\u2003x\u2029"), std::nullopt, std::nullopt,
       "\u2003x\u2029"},
      {"current reply not a text", Value(5), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary settings = answering();
    // Each key is erased before its value is set, so a case without a value tests a missing key
    // and not the default from answering().
    for (auto [key, value] :
         {std::pair{"currentReply", c.reply}, std::pair{"sigEnabled", c.sigEnabled},
          std::pair{"signature", c.signature}}) {
      settings.erase(key);
      if (value) settings[key] = *value;
    }
    write(settings);
    host = FakeHost{};
    store.ops.clear();
    handle();
    // A sent text must match exactly, wide spaces at its ends included, as blanks are judged but
    // not trimmed. Without a text nothing may be recorded either, so the sender is not held off
    // for a reply that did not go out.
    if (c.sent) {
      EXPECT_EQ(host.sent(), Strings{"iMessage " + *c.sent});
      EXPECT_NE(recent(kSender), nullptr);
    } else {
      EXPECT_EQ(host.lines, Strings{kProbeOff});
      EXPECT_TRUE(host.calls.empty());
      EXPECT_EQ(recent(kSender), nullptr);
      EXPECT_EQ(store.ops, kCountWrite);
      EXPECT_EQ(onDisk()["unreadCount"], Value("1"));
    }
  }
}

// --- The guards ----------------------------------------------------------------------------

TEST(Guards, PersonalAddresses) {
  // An address counts as personal when it has at least seven ASCII digits, with at most one plus
  // in front, or when there is something on both sides of an @. The plus is no digit, so +123456
  // has six and fails. A blank or a hyphen anywhere rules a number out, and digits of other
  // scripts do not count.
  const struct {
    const char* address;
    bool personal;
  } cases[] = {
      {"123", false},
      {"72975", false},
      {"123456", false},
      {"1234567", true},
      {"5551234", true},
      {"+1234567", true},
      {"+123456", false},
      {"+15551234567", true},
      {"15551234567", true},
      {"ann@example.com", true},
      {"a@b", true},
      {"ann@", false},
      {"@example.com", false},
      {"@", false},
      {"PayPal", false},
      {"AMAZON", false},
      {"", false},
      {"+", false},
      {"++15551234", false},
      {"+1 555 123 4567", false},
      {"+1-555-123-4567", false},
      {"(555) 1234567", false},
      {"5551234 ", false},
      {"\xD9\xA5\xD9\xA5\xD9\xA5\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4", false},  // Arabic-Indic
      {"\xEF\xBC\x95\xEF\xBC\x95\xEF\xBC\x95\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93"
       "\xEF\xBC\x94",
       false},  // full-width digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::isPersonalAddress(c.address), c.personal) << '"' << c.address << '"';
  }
}

// The setting is read as a truth value, so YES and 1 switch the guard on just as true does, while
// a missing key leaves it off. An empty address is refused when it is on, being neither a number
// nor an e-mail address.
TEST_F(Engine, ShortCodeGuard) {
  const struct {
    const char* name;
    std::optional<Value> skip;
    std::string address;
    bool answered;
  } cases[] = {
      {"on, short code", Value(true), "72975", false},
      {"on, sender name", Value("YES"), "PayPal", false},
      {"on, empty address", Value(1), "", false},
      {"on, phone number", Value(true), kSender, true},
      {"on, e-mail", Value(true), "ann@example.com", true},
      {"off, short code", Value(false), "72975", true},
      {"missing, sender name", std::nullopt, "PayPal", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary settings = answering();
    if (c.skip) settings["skipShortCodes"] = *c.skip;
    write(settings);
    host = FakeHost{};
    host.address = c.address;
    store.ops.clear();
    handle();
    if (c.answered) {
      EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::canSend}));
      EXPECT_EQ(host.sent(), Strings{"iMessage Busy"});
      EXPECT_NE(recent(c.address), nullptr);
    } else {
      EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::notPersonal}));
      EXPECT_TRUE(host.calls.empty());
      EXPECT_EQ(recent(c.address), nullptr);
      // Nothing is loaded beyond the first read: the count write follows at once.
      EXPECT_EQ(store.ops, kCountWrite);
      // No clock reading means that the guard stopped the event before the rate limit was looked
      // at.
      EXPECT_EQ(host.clockReads, 0u);
    }
    EXPECT_EQ(onDisk()["unreadCount"], Value("1"));
  }
}

// The guard refuses from two participants up. A count of 0 and a chat that gives no count are both
// answered: when the engine cannot tell that a chat is a group, it does not hold the reply back.
TEST_F(Engine, GroupChatGuard) {
  const struct {
    const char* name;
    std::optional<Value> skip;
    std::optional<std::size_t> participants;
    bool answered;
  } cases[] = {
      {"on, three others", Value(true), 3, false},
      {"on, two others", Value(true), 2, false},
      {"on, one other", Value(true), 1, true},
      {"on, none listed", Value(true), 0, true},
      {"on, no participants method", Value(true), std::nullopt, true},
      {"off, group", Value(false), 3, true},
      {"missing, group", std::nullopt, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary settings = answering();
    if (c.skip) settings["skipGroupChats"] = *c.skip;
    write(settings);
    host = FakeHost{};
    host.participants = c.participants;
    store.ops.clear();
    handle();
    if (c.answered) {
      EXPECT_EQ(host.sent(), Strings{"iMessage Busy"});
      EXPECT_NE(recent(kSender), nullptr);
    } else {
      EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::groupChat}));
      EXPECT_TRUE(host.calls.empty());
      EXPECT_EQ(recent(kSender), nullptr);
      EXPECT_EQ(store.ops, kCountWrite);
    }
    EXPECT_EQ(onDisk()["unreadCount"], Value("1"));
  }
}

// One chat is caught by several tests at once, so the line that gets logged shows which test comes
// first. Changing the order in the engine changes which reason the log gives, even though no reply
// goes out either way.
TEST_F(Engine, GuardsComeAfterTheNewMessageTestAndBeforeTheWhitelist) {
  Dictionary settings = answering();
  settings["skipShortCodes"] = Value(true);
  settings["skipGroupChats"] = Value(true);
  settings["whitelist"] = Value(Dictionary{{"Bank", Value("72975")}});
  write(settings);

  // No new message: the guards are not reached.
  host.address = "72975";
  host.participants = 4;
  host.unread = 0;
  handle();
  EXPECT_EQ(host.lines, Strings{kProbeOff});

  // A group chat of a short code: the group guard speaks, the whitelist is never looked at.
  host = FakeHost{};
  // The address is a short code, the chat is a group and the number is whitelisted, so any of
  // three refusals could apply. The group guard has to be the one that speaks.
  host.address = "72975";
  host.participants = 4;
  handle();
  EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::groupChat}));

  host = FakeHost{};
  host.address = "72975";
  // The event before has stored a count of 1, so 2 is needed for this one to be new; the host's
  // default of 1 would end it before the guards.
  host.unread = 2;
  handle();
  EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::notPersonal}));
  EXPECT_EQ(onDisk()["unreadCount"], Value("2"));
}

// --- Chats without an address --------------------------------------------------------------

TEST_F(Engine, ChatWithoutAddressIsNotAnswered) {
  // Two ways to have no address: no chat at all, and a chat that does not give one. Both end after
  // the probe with no reason logged, and both still save the count.
  for (bool hasChat : {false, true}) {
    write(answering());
    host = FakeHost{};
    host.hasChat = hasChat;
    host.address = std::nullopt;
    store.ops.clear();
    handle();
    EXPECT_EQ(host.lines, Strings{kProbeOff});
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(store.ops, kCountWrite);
    EXPECT_EQ(onDisk()["unreadCount"], Value("1"));
  }
}

// --- Delivery ------------------------------------------------------------------------------

TEST_F(Engine, Services) {
  // An iMessage goes out just when the recipient can be reached by it, while an SMS goes out
  // regardless, though the question is put in both cases. Service names are matched exactly, so
  // imessage, sms and (null) send nothing. A missing conversation is logged even when one is then
  // created, and it is created for the two known services but not for Jabber.
  const struct {
    const char* service;
    bool existing, reachable, creates;
    Strings calls;
    bool nilLine;
  } cases[] = {
      {"iMessage",
       true,
       true,
       true,
       {"existing +15551234", "canSend +15551234", "iMessage Busy"},
       false},
      {"iMessage", true, false, true, {"existing +15551234", "canSend +15551234"}, false},
      {"SMS", true, true, true, {"existing +15551234", "canSend +15551234", "SMS Busy"}, false},
      {"SMS", true, false, true, {"existing +15551234", "canSend +15551234", "SMS Busy"}, false},
      {"imessage", true, true, true, {"existing +15551234", "canSend +15551234"}, false},
      {"sms", true, true, true, {"existing +15551234", "canSend +15551234"}, false},
      {"(null)", true, true, true, {"existing +15551234", "canSend +15551234"}, false},
      {"SMS",
       false,
       false,
       true,
       {"existing +15551234", "create +15551234", "canSend +15551234", "SMS Busy"},
       true},
      {"iMessage",
       false,
       true,
       true,
       {"existing +15551234", "create +15551234", "canSend +15551234", "iMessage Busy"},
       true},
      {"SMS", false, true, false, {"existing +15551234", "create +15551234"}, true},
      {"Jabber", false, true, true, {"existing +15551234"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.service << c.existing << c.reachable << c.creates);
    Dictionary settings = answering();
    // The sender's old entry of 5 lies far more than 60 seconds back, so the rate limit lets each
    // case through to delivery, and the test can also see the entry being replaced.
    settings["recentNumbers"] = Value(Dictionary{{"+1999", Value("12")}, {kSender, Value("5")}});
    write(settings);
    host = FakeHost{};
    host.service = c.service;
    host.existing = c.existing;
    host.reachable = c.reachable;
    host.creates = c.creates;
    handle();
    EXPECT_EQ(host.calls, c.calls);
    Strings lines{kProbeOff, engine::line::canSend};
    if (c.nilLine) lines.push_back(engine::line::noConversation);
    EXPECT_EQ(host.lines, lines);
    // Recorded whether or not a message went out; the other entry is kept.
    EXPECT_EQ(onDisk()["recentNumbers"],
              Value(Dictionary{{"+1999", Value("12")},
                               {kSender, Value(settings::decimalText(kSecond))}}));
  }
}

// --- Settings traffic ----------------------------------------------------------------------

TEST_F(Engine, LoadsAndSavesOfASendingCall) {
  // The record and the new count have to reach the file together. Two separate saves would leave a
  // moment in which the file holds one without the other.
  write(answering());
  host.unread = 3;
  handle();
  // The record and the count: one change cycle.
  EXPECT_EQ(store.ops, kCountWrite);
  Dictionary expected = answering();
  expected["unreadCount"] = Value("3");
  expected["recentNumbers"] = Value(Dictionary{{kSender, Value(settings::decimalText(kSecond))}});
  EXPECT_EQ(Value(onDisk()), Value(expected));
}

// While the handler decides, the pane saves a new current reply and another engine thread
// renames an entry of the table: they wait for the handler's one change cycle, which answered
// on the file as it read it, and then their changes land beside its record.
TEST_F(Engine, OtherWritersWaitForTheEventAndKeepTheirChanges) {
  Dictionary settings = answering();
  settings["recentNumbers"] = Value(Dictionary{{"+1999", Value("12")}});
  write(settings);
  std::vector<std::thread> others;
  // The threads are only started inside the hook and joined after handle() returns. Joining them
  // in the hook could never finish: they wait for the change cycle that the hook itself is holding
  // up. Each uses its own store, so what keeps them apart is the lock on the file and not a shared
  // object.
  host.whileDeciding = [&] {
    others.emplace_back([&] {
      settings::Store(path).change([](Dictionary& d) { d["currentReply"] = Value("Driving"); });
    });
    others.emplace_back(
        [&] { settings::Store(path).renameEntry("recentNumbers", "+1999", "+1777", Value("40")); });
  };
  handle();
  for (std::thread& t : others) t.join();
  // The reply keeps the text that was read at the start, while the file ends with the new text,
  // the renamed entry and the fresh record. A handler that saved an older copy over the others'
  // work would lose one of these.
  EXPECT_EQ(host.sent(), Strings{"iMessage Busy"});
  Dictionary expected = answering();
  expected["currentReply"] = Value("Driving");
  expected["unreadCount"] = Value("1");
  expected["recentNumbers"] =
      Value(Dictionary{{"+1777", Value("40")}, {kSender, Value(settings::decimalText(kSecond))}});
  EXPECT_EQ(Value(onDisk()), Value(expected));
}

// Two threads handle one sender's message at the same moment (two notifications for it): the
// one that decides second finds the first one's record and count, and one reply goes out.
TEST_F(Engine, TwoThreadsForOneSenderReplyOnce) {
  write(answering());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    FakeHost hosts[2];
    std::vector<std::thread> threads;
    for (FakeHost& h : hosts) {
      // Round n raises the unread number to n + 1 and moves the clock on by 1000 seconds, past the
      // delay of 60. Each round thus starts with a message that deserves a reply, and only the
      // other thread's saved record and count can stop the second one.
      h.unread = round + 1;
      h.clock = {kNow + 1000.0 * round};
      threads.emplace_back([&] {
        settings::Store own(path);
        engine::handleUnreadChange(h, own, &notification);
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(hosts[0].sent().size() + hosts[1].sent().size(), 1u);
  }
}

TEST_F(Engine, AFileTooFullForTheRecordGetsNoReply) {
  // A signature that fills the file to a few bytes under the limit, once written out.
  Dictionary settings = answering();
  // Fewer than 600 bytes stay free, not enough for the room the engine asks for before it adds a
  // record. The count changes from 0 to 1 without growing, so that save still fits.
  settings["signature"] = Value(std::string(settings::kFileSizeLimit - 600, 's'));
  write(settings);
  // Guards the setup: with a file already over the limit, the refusal could come from the reading
  // and not from the missing room.
  ASSERT_LT(testing_support::readFile(path).size(), settings::kFileSizeLimit);
  handle();
  EXPECT_TRUE(host.sent().empty());
  EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::settingsFull}));
  EXPECT_EQ(recent(kSender), nullptr);
  EXPECT_EQ(onDisk()["unreadCount"], Value("1"));  // the count still fits
}

// Each fault of the answered message's save: no reply goes out, a line says why, the file is
// as it was; the next message, once the fault is gone, is answered once, and no more within the
// delay.
TEST_F(Engine, AReplyThatCouldNotBeRecordedIsNotSent) {
  using save_faults::Fault;
  // The lock lies beside the settings file and carries its name with a dot in front and .lock
  // behind. Two cases put something there that is no regular file.
  const std::string lock = dir.path() + ".com.ombrix.ombrix2.plist.lock";
  const std::string notSaved = engine::line::notSaved;
  // Each step of a save gets its own fault, and the logged line must end in that error's text. A
  // write that takes no bytes sets no error of its own and is reported as EIO. The last two cases
  // use no injected fault: what stands at the lock's path is enough to stop the event.
  const struct {
    const char* name;
    Fault fault;
    int error;
    std::function<void()> lockPath;  // puts something at the lock's path
    std::string line;
  } cases[] = {
      {"write EIO", Fault::write, EIO, {}, notSaved + std::strerror(EIO)},
      {"write ENOSPC", Fault::write, ENOSPC, {}, notSaved + std::strerror(ENOSPC)},
      {"write takes nothing", Fault::writeNothing, 0, {}, notSaved + std::strerror(EIO)},
      {"fsync EIO", Fault::fsync, EIO, {}, notSaved + std::strerror(EIO)},
      {"fsync ENOSPC", Fault::fsync, ENOSPC, {}, notSaved + std::strerror(ENOSPC)},
      {"rename EIO", Fault::rename, EIO, {}, notSaved + std::strerror(EIO)},
      {"rename ENOSPC", Fault::rename, ENOSPC, {}, notSaved + std::strerror(ENOSPC)},
      {"open EIO", Fault::open, EIO, {}, notSaved + std::strerror(EIO)},
      {"open ENOSPC", Fault::open, ENOSPC, {}, notSaved + std::strerror(ENOSPC)},
      {"a FIFO at the lock's path", Fault::none, 0,
       [&] { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); }, engine::line::lockNotRegular},
      {"a folder at the lock's path", Fault::none, 0,
       [&] { ASSERT_EQ(mkdir(lock.c_str(), 0755), 0); }, engine::line::lockNotRegular},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(answering());
    const std::string before = testing_support::readFile(path);
    if (c.lockPath) {
      // The earlier cycles left a regular lock file, and mkfifo or mkdir would fail on a name that
      // is taken.
      remove(lock.c_str());  // the lock file of the cycles before
      c.lockPath();
    }
    host = FakeHost{};
    {
      // The inner block limits the fault to this one event. The reads and events after it have to
      // run on a working file system.
      const save_faults::Armed armed(c.fault, c.error);
      handle();
    }
    EXPECT_EQ(host.lines, (Strings{kProbeOff, c.line}));
    EXPECT_TRUE(host.sent().empty());
    // The whole file is compared, so the count must have stayed back together with the record. Had
    // it been saved alone, the message would look handled although nobody was answered.
    EXPECT_EQ(testing_support::readFile(path), before);
    if (c.lockPath) {
      ASSERT_EQ(remove(lock.c_str()), 0);
    }
    // The first event, at second kSecond + 2, is answered and recorded. The next comes one second
    // later, inside the delay of 60, and stays silent. One reply and an entry of kSecond + 2 show
    // that the failed event left no trace that holds the sender off.
    for (std::int32_t unread : {2, 3}) {
      host.unread = unread;
      host.clock = {kNow + unread};
      handle();
    }
    EXPECT_EQ(host.sent(), Strings{"iMessage Busy"});
    EXPECT_EQ(*recent(kSender), Value(settings::decimalText(kSecond + 2)));
  }
}

// A folder that cannot be flushed at all (EINVAL) is no failure: the reply goes out.
TEST_F(Engine, AFolderThatCannotBeFlushedStillAnswers) {
  write(answering());
  {
    const save_faults::Armed armed(save_faults::Fault::folderFsync, EINVAL);
    handle();
  }
  EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::canSend}));
  EXPECT_EQ(host.sent(), Strings{"iMessage Busy"});
}

TEST_F(Engine, TheRoomForTheRecordCountsItsEscaping) {
  // 400 characters of address, five or four times as long once escaped: the file has room for
  // them as they are, not as they are written.
  const std::string address = std::string(200, '&') + std::string(200, '<');
  // Written out, an ampersand takes five characters and a less-than sign four, so the address
  // grows from 400 to 200 × 5 + 200 × 4 = 1800.
  Dictionary settings = answering();
  settings["signature"] = Value(std::string(1, 's'));
  // Measured with a signature of one character, so the key and its tags are already counted. The
  // longer signature then leaves the file 1201 bytes under the limit: room for the 400 plain
  // characters, but not for the 1800 escaped ones.
  const std::size_t base = plist::toXml(Value(settings)).size();
  settings["signature"] = Value(std::string(settings::kFileSizeLimit - base - 1200, 's'));
  write(settings);
  host.address = address;
  handle();
  EXPECT_TRUE(host.sent().empty());
  EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::settingsFull}));
  EXPECT_EQ(recent(address), nullptr);
  EXPECT_EQ(onDisk()["unreadCount"], Value("1"));  // refused before the record: the count fits
}

// The clock repeats its one reading, so both events fall in the same second, while the unread
// number rises and makes the second one new. The refusal is the logged kind and not the silent one
// of the delay.
TEST_F(Engine, SecondMessageInTheSameSecond) {
  write(answering());
  host.unread = 1;
  handle();
  host.unread = 2;
  handle();
  EXPECT_EQ(host.sent(), Strings{"iMessage Busy"});
  EXPECT_EQ(host.lines,
            (Strings{kProbeOff, engine::line::canSend, kProbeOff, engine::line::datesEqual}));
  EXPECT_EQ(onDisk()["unreadCount"], Value("2"));
}

// With no table in the file there is no entry to hold the sender back, so the reply goes out, and
// the record has to bring its own table.
TEST_F(Engine, RecordingWithoutATableStoresOne) {
  Dictionary settings = answering();
  settings.erase("recentNumbers");
  write(settings);
  handle();
  EXPECT_EQ(host.sent(), Strings{"iMessage Busy"});
  ASSERT_NE(recent(kSender), nullptr);
  EXPECT_EQ(*recent(kSender), Value(settings::decimalText(kSecond)));
}

// --- Launch --------------------------------------------------------------------------------

TEST_F(Engine, Launch) {
  // The three stages build on one another: no file and no defaults, then defaults to copy from,
  // then a file of the owner's. The controller is the address of a local variable, so the test can
  // check that exactly this handle was subscribed.
  const std::string defaults = dir.path() + "defaults.plist";
  const Dictionary defaultsContent{{"enabled", Value(false)}, {"unreadCount", Value("0")}};
  int controller = 0;

  // Both missing: nothing is created, the controller is subscribed all the same.
  host.unread = 2;
  engine::launch(host, store, defaults, &controller);
  EXPECT_FALSE(testing_support::fileExists(path));
  EXPECT_EQ(host.subscribed, &controller);

  // Defaults present: seeded, then the count is set in the copy.
  ASSERT_TRUE(testing_support::writeFile(defaults, plist::toXml(Value(defaultsContent))));
  host = FakeHost{};
  host.unread = 0;
  engine::launch(host, store, defaults, &controller);
  Dictionary expected = defaultsContent;
  expected["unreadCount"] = Value("0");
  EXPECT_EQ(Value(onDisk()), Value(expected));
  EXPECT_EQ(host.subscribed, &controller);

  // An existing file: only unreadCount changes; the defaults are not merged in.
  write(answering());
  host = FakeHost{};
  host.unread = 9;
  store.ops.clear();
  engine::launch(host, store, defaults, &controller);
  expected = answering();
  expected["unreadCount"] = Value("9");
  EXPECT_EQ(Value(onDisk()), Value(expected));
  // Launch on an existing file is one change cycle as well, and it logs nothing, not even the
  // probe line that an event starts with.
  EXPECT_EQ(store.ops, kCountWrite);
  EXPECT_TRUE(host.lines.empty());
}

// --- Only Reply to Contacts --------------------------------------------------------------

TEST_F(Engine, ContactsOnly) {
  using engine::line::contactsUnavailable;
  using engine::line::notInContacts;
  // Unreadable contacts refuse the reply just as a stranger does, but with a line of their own.
  // With the setting off or missing the contacts do not matter: the first case is answered
  // although they cannot be read. The contact 555-1234 matches the sender by its seven digits.
  const struct {
    const char* name;
    std::optional<Value> contactsOnly;
    std::optional<Strings> contacts;  // nothing: the contacts cannot be read
    const char* refusal;              // nullptr: answered
  } cases[] = {
      {"missing", std::nullopt, std::nullopt, nullptr},
      {"off", Value(false), Strings{}, nullptr},
      {"on, a contact", Value(true), Strings{"ann@example.com", "555-1234"}, nullptr},
      {"on, text YES, a contact", Value("YES"), Strings{"555-1234"}, nullptr},
      {"on, a stranger", Value(true), Strings{"555-9999"}, notInContacts},
      {"on, no contacts", Value(1), Strings{}, notInContacts},
      {"on, unreadable", Value(true), std::nullopt, contactsUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary settings = answering();
    if (c.contactsOnly) settings["contactsOnly"] = *c.contactsOnly;
    write(settings);
    host = FakeHost{};
    host.contacts = c.contacts;
    store.ops.clear();
    handle();
    const bool asked = c.contactsOnly && settings::truthValue(&*c.contactsOnly);
    // Checks both directions: with the setting on the contacts are the first platform call, and
    // with it off that call is not made before the others.
    EXPECT_EQ(!host.calls.empty() && host.calls.front() == "contacts", asked);
    if (!c.refusal) {
      EXPECT_EQ(host.sent(), Strings{"iMessage Busy"});
      EXPECT_NE(recent(kSender), nullptr);
    } else {
      EXPECT_EQ(host.lines, (Strings{kProbeOff, c.refusal}));
      EXPECT_EQ(host.calls, Strings{"contacts"});
      EXPECT_EQ(recent(kSender), nullptr);
      EXPECT_EQ(store.ops, kCountWrite);
    }
    EXPECT_EQ(onDisk()["unreadCount"], Value("1"));
  }
}

TEST_F(Engine, ContactsComeAfterTheGuardsAndBeforeTheWhitelist) {
  Dictionary settings = answering();
  settings["contactsOnly"] = Value(true);
  settings["skipShortCodes"] = Value(true);
  settings["whitelist"] = Value(Dictionary{{"Mum", Value(kSender)}});
  write(settings);

  // A short code is stopped by its guard; the contacts are never read.
  host.address = "72975";
  // The short code is even among the contacts, so a contacts test that ran first would let it
  // pass. An empty list of calls shows that its guard came first.
  host.contacts = Strings{"72975"};
  handle();
  EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::notPersonal}));
  EXPECT_TRUE(host.calls.empty());

  // A whitelisted stranger is stopped by the contacts test, a whitelisted contact by the list.
  host = FakeHost{};
  // Each event raises the unread number by one, since the one before has stored its count even
  // though nobody was answered.
  host.unread = 2;
  handle();
  EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::notInContacts}));
  host = FakeHost{};
  host.unread = 3;
  host.contacts = Strings{"+1 555-1234"};
  handle();
  EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::whitelisted}));
}

// --- The schedule --------------------------------------------------------------------------

TEST_F(Engine, Schedule) {
  using engine::line::outsideSchedule;
  // Whole seconds: the XML form keeps no fractions.
  const plist::Date before{kSecond - 1.0}, at{kSecond}, after{kSecond + 1.0};
  // A start that is still ahead and an end that has passed both close the gate, and so does an end
  // that is not after the start. An open Do Not Disturb rule passes whatever the schedule says,
  // but just while the phone is quiet. Bounds that are no dates are ignored: read as times, the
  // text would lie ahead and the number behind, and either would close the gate.
  const struct {
    const char* name;
    std::optional<Value> from, until;
    bool enabled, dndOverride, quiet, isNew;
    bool passes;
    const char* line;  // the log line after the probe, if any
  } cases[] = {
      {"no bounds", std::nullopt, std::nullopt, true, false, false, true, true, nullptr},
      {"from now", Value(at), std::nullopt, true, false, false, true, true, nullptr},
      {"from later", Value(after), std::nullopt, true, false, false, true, false, outsideSchedule},
      {"until later", std::nullopt, Value(after), true, false, false, true, true, nullptr},
      {"until now", std::nullopt, Value(at), true, false, false, true, false, outsideSchedule},
      {"inside both", Value(before), Value(after), true, false, false, true, true, nullptr},
      {"end not after start", Value(before), Value(before), true, false, false, true, false,
       outsideSchedule},
      {"ended, no new message", Value(before), Value(before), true, false, false, false, false,
       nullptr},
      {"ended, switch off", std::nullopt, Value(before), false, false, false, true, false, nullptr},
      {"ended, Do Not Disturb rule", std::nullopt, Value(before), true, true, true, true, true,
       nullptr},
      {"ended, rule on but not quiet", std::nullopt, Value(before), true, true, false, true, false,
       outsideSchedule},
      {"not dates", Value("600000001"), Value(kNow - 1), true, false, false, true, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary settings = answering();
    settings["enabled"] = Value(c.enabled);
    settings["dndOverride"] = Value(c.dndOverride);
    if (c.from) settings["replyFrom"] = *c.from;
    if (c.until) settings["replyUntil"] = *c.until;
    // Storing the host's default of 1 beforehand makes the event no new message. A closed gate
    // then has nothing to log and nothing to save.
    if (!c.isNew) settings["unreadCount"] = Value("1");
    write(settings);
    host = FakeHost{};
    host.quiet = c.quiet;
    store.ops.clear();
    handle();
    const std::string probe = c.quiet ? kProbeOn : kProbeOff;
    if (c.passes) {
      EXPECT_EQ(host.sent().size(), c.isNew ? 1u : 0u);
      EXPECT_EQ(onDisk()["unreadCount"], Value("1"));
    } else {
      // The line about the schedule appears when the schedule alone stopped a new message. With
      // the switch off there is no line, since that event would have ended anyway.
      EXPECT_EQ(host.lines, (c.line ? Strings{probe, c.line} : Strings{probe}));
      // A closed gate stores a count that differs from the stored one, and nothing else.
      EXPECT_EQ(store.ops, c.isNew ? kCountWrite : kNothingSaved);
      EXPECT_EQ(onDisk()["unreadCount"], Value("1"));
    }
  }
}

// Messages that came while the gate was closed, then the owner reads one of them once it has
// opened: the read is no new message, and nobody is answered.
TEST_F(Engine, AReadAfterTheGateOpensIsNoNewMessage) {
  // The closed gate sees 1 and then 2 and must store both. After it opens, the read brings the
  // number down to 1, which is below 2 and so not new. Had the stored count stayed at 0, that 1
  // would look like a message and someone would get a reply.
  const plist::Date start{kSecond + 100.0};
  const struct {
    const char* name;
    Dictionary closed, open;
    double openedAt;
  } cases[] = {
      {"replies switched on", {{"enabled", Value(false)}}, {{"enabled", Value(true)}}, kNow},
      {"the schedule starts",
       {{"replyFrom", Value(start)}},
       {{"replyFrom", Value(start)}},
       kNow + 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dictionary settings = answering();
    for (const auto& [key, value] : c.closed) settings[key] = value;
    write(settings);
    host = FakeHost{};
    for (std::int32_t unread : {1, 2}) {
      host.unread = unread;
      handle();
    }
    // The reopened settings start from the file as the engine left it, so the stored count of 2 is
    // carried over. Writing answering() again would reset it to 0 and defeat the test.
    Dictionary opened = onDisk();
    for (const auto& [key, value] : c.open) opened[key] = value;
    write(opened);
    host.lines.clear();
    // One reading is enough even though clockReads has already moved on, because now() holds its
    // index at the last entry.
    host.clock = {c.openedAt};
    host.unread = 1;  // the owner read one of the two
    handle();
    EXPECT_TRUE(host.sent().empty());
    EXPECT_EQ(host.lines, Strings{kProbeOff});
    EXPECT_EQ(onDisk()["unreadCount"], Value("1"));
    host.unread = 2;  // and a new message is answered
    handle();
    EXPECT_EQ(host.sent(), Strings{"iMessage Busy"});
  }
}

TEST_F(Engine, ReadsOutsideTheScheduleLogNothing) {
  Dictionary settings = answering();
  settings["replyFrom"] = Value(plist::Date{kSecond + 100.0});
  write(settings);
  // The counts 1 and 2 are rises, so each logs that the schedule stopped it; going down to 1 and 0
  // are reads and leave just the probe line. The falling counts are stored too, which the final 0
  // shows.
  for (std::int32_t unread : {1, 2, 1, 0}) {
    host.unread = unread;
    handle();
  }
  EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::outsideSchedule, kProbeOff,
                                 engine::line::outsideSchedule, kProbeOff, kProbeOff}));
  EXPECT_EQ(onDisk()["unreadCount"], Value("0"));
}

TEST_F(Engine, ScheduleTakesOneClockReadingOnlyWhenBounded) {
  write(answering());
  handle();
  EXPECT_EQ(host.clockReads, 2u);  // the rate limit's two readings

  Dictionary settings = answering();
  settings["replyUntil"] = Value(plist::Date{kSecond + 1.0});
  write(settings);
  host = FakeHost{};
  // The gate reads kNow, before the end at kSecond + 1, and opens. The two later readings lie past
  // that end, yet the reply still goes out: the schedule is decided once and not looked at again
  // while the event is being handled.
  host.clock = {kNow, kNow + 1, kNow + 1};  // the gate's reading comes first
  handle();
  EXPECT_EQ(host.clockReads, 3u);
  EXPECT_EQ(host.sent().size(), 1u);

  host = FakeHost{};
  host.unread = 2;
  // A reading exactly at the end counts as outside, so the end itself no longer belongs to the
  // schedule. The event stops at the gate, which is why the two readings of the rate limit are not
  // taken.
  host.clock = {kSecond + 1.0};
  handle();
  EXPECT_EQ(host.clockReads, 1u);
  EXPECT_EQ(host.lines, (Strings{kProbeOff, engine::line::outsideSchedule}));
}

}  // namespace
