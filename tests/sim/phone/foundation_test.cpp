// The stand-in Foundation on GCC's runtime: the root class, reference counting, pools,
// notifications, dictionary files, formatting and bundles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "objc/bridge.h"
#include "plist/plist.h"
#include "settings/settings.h"
#include "sim/foundation.h"
#include "tests/support/support.h"

namespace {

using objc::send;
using testing_support::TempDir;

// Checks the simulated Foundation by sending messages through the objc bridge, the way client code
// would, and comparing the results with plain C++ values. The fixture registers the classes and
// opens an autorelease pool around each test, so temporary objects need no release of their own.
// Classes, live counts, the notification center, the log sink and the clock belong to the process
// and not to a test, so tests measure counts against a starting value and undo what they register.
// Two helper classes, a probe and an observer, are built on first use.
class Foundation : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first, since the next line looks up NSAutoreleasePool by name. It is called
    // again for every test, so repeating it must do no harm.
    sim::registerFoundation();
    pool_ = send<id>(send<id>(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  }
  // Frees what the test autoreleased and did not put into a pool of its own.
  void TearDown() override { objc::release(pool_); }
  id pool_ = nil;
};

// A class without an entry in the table counts as 0, so a test may ask before the first instance
// exists.
long live(const char* className) {
  const auto all = sim::liveInstances();
  const auto it = all.find(className);
  return it == all.end() ? 0 : it->second;
}

// A subclass with ivars of its own, as the platform stand-ins and the libraries make them.
Class probeClass() {
  // Built once and kept, because a class name can be registered only once in a runtime. Doing it
  // inside the function delays it until the fixture has registered NSObject, the superclass.
  static Class cls = [] {
    objc::ClassBuilder b("FoundationTestProbe", objc::cls("NSObject"));
    b.ivar<long>("_value", "l");
    return b.done();
  }();
  return cls;
}

TEST_F(Foundation, RootClassAnswersOnInstancesAndOnClasses) {
  Class string = objc::cls("NSString");
  ASSERT_NE(string, Nil);
  // GCC's runtime gives the root metaclass another superclass than NSObject: class objects
  // must still answer the root's methods.
  EXPECT_EQ(send<Class>(string, "class"), string);
  EXPECT_TRUE(send<BOOL>(string, "respondsToSelector:", objc::sel("stringWithUTF8String:")));
  EXPECT_FALSE(send<BOOL>(string, "respondsToSelector:", objc::sel("noSuchMethod")));
  EXPECT_EQ(objc::toString(send<id>(string, "description")), "NSString");
  // Retaining a class gives back the class itself and counts nothing.
  EXPECT_EQ(send<id>(string, "retain"), reinterpret_cast<id>(string));
  send<void>(string, "release");  // a class is never freed
  EXPECT_TRUE(send<BOOL>(string, "isKindOfClass:", objc::cls("NSObject")));
  // A class object is an instance of its metaclass, not of itself, so this is false. The check
  // against NSObject above is true because the chain of metaclasses ends at the root class.
  EXPECT_FALSE(send<BOOL>(string, "isKindOfClass:", string));

  id s = objc::string("x");
  EXPECT_EQ(send<Class>(s, "class"), string);
  EXPECT_TRUE(send<BOOL>(s, "isKindOfClass:", objc::cls("NSObject")));
  EXPECT_FALSE(send<BOOL>(s, "isKindOfClass:", objc::cls("NSNumber")));
  EXPECT_TRUE(send<BOOL>(s, "respondsToSelector:", objc::sel("UTF8String")));
}

TEST_F(Foundation, SubclassIvarsDoNotOverlapTheRootsState) {
  id probe = send<id>(probeClass(), "new");
  ASSERT_NE(probe, nullptr);
  *objc::ivarPtr<long>(probe, "_value") = -1;
  // The ivar was just filled with -1, which sets all its bits. If it shared memory with the class
  // pointer or the reference count, this check or the next would see the damage.
  EXPECT_EQ(objc::classOf(probe), probeClass());
  EXPECT_EQ(send<unsigned long>(probe, "retainCount"), 1u);
  EXPECT_TRUE(send<BOOL>(probe, "isKindOfClass:", objc::cls("NSObject")));
  objc::release(probe);
}

TEST_F(Foundation, ReferenceCountingFreesAtZeroAndCountsLiveInstances) {
  // Other tests make probes too, so only the difference from this value means anything.
  const long before = live("FoundationTestProbe");
  id probe = send<id>(send<id>(probeClass(), "alloc"), "init");
  EXPECT_EQ(live("FoundationTestProbe"), before + 1);
  EXPECT_EQ(objc::retain(probe), probe);
  EXPECT_EQ(send<unsigned long>(probe, "retainCount"), 2u);
  // The count goes from 2 to 1 and the object stays; the second release takes it to 0 and frees
  // it.
  objc::release(probe);
  EXPECT_EQ(live("FoundationTestProbe"), before + 1);
  objc::release(probe);
  EXPECT_EQ(live("FoundationTestProbe"), before);
}

TEST_F(Foundation, PoolsReleaseWhatWasAutoreleasedIntoThem) {
  const long before = live("FoundationTestProbe");
  id outer = send<id>(send<id>(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  // Goes into the outer pool, the innermost one open at this point.
  objc::autorelease(send<id>(probeClass(), "new"));
  id inner = send<id>(send<id>(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  // One reference belongs to the inner pool and one to the test, so this probe outlives the pool.
  id kept = objc::retain(objc::autorelease(send<id>(probeClass(), "new")));
  objc::autorelease(send<id>(probeClass(), "new"));
  EXPECT_EQ(live("FoundationTestProbe"), before + 3);
  // Of the two probes in the inner pool only the one without an extra retain is freed: 3 live
  // become 2.
  objc::release(inner);
  EXPECT_EQ(live("FoundationTestProbe"), before + 2);  // the outer one's and the kept one
  // Releasing the outer pool with an inner one still open drains both.
  send<id>(send<id>(objc::cls("NSAutoreleasePool"), "alloc"), "init");
  // Lands in the unnamed pool just opened, which nobody releases directly. Three probes are live
  // again.
  objc::autorelease(send<id>(probeClass(), "new"));
  // Frees the outer pool's probe and the one in the pool above it: 3 become 1, the kept one.
  objc::release(outer);
  EXPECT_EQ(live("FoundationTestProbe"), before + 1);
  objc::release(kept);
  EXPECT_EQ(live("FoundationTestProbe"), before);
}

// Observer calls are recorded here.
std::vector<std::string> calls;
Class observerClass() {
  static Class cls = [] {
    objc::ClassBuilder b("FoundationTestObserver", objc::cls("NSObject"));
    b.method("seen:", objc::imp(+[](id self, SEL, id note) {
               // Records the first character of the observer's description, the notification's
               // name and its sender, joined by colons. A description starts with "<", hence
               // "<:N:chat" further down.
               calls.push_back(objc::describe(self).substr(0, 1) + ":" +
                               objc::toString(send<id>(note, "name")) + ":" +
                               objc::toString(send<id>(note, "object")));
             }),
             objc::enc::kVoidObject);
    return b.done();
  }();
  return cls;
}

TEST_F(Foundation, NotificationsAreDeliveredSynchronouslyOncePerRegistration) {
  calls.clear();
  id center = send<id>(objc::cls("NSNotificationCenter"), "defaultCenter");
  // The center is shared: asking twice must give the same object, or observers and posters would
  // miss each other.
  ASSERT_EQ(center, send<id>(objc::cls("NSNotificationCenter"), "defaultCenter"));
  id a = send<id>(observerClass(), "new");
  id b = send<id>(observerClass(), "new");
  id chat = objc::string("chat");
  SEL seen = objc::sel("seen:");
  // Registering the same observer twice is not merged, so a is called twice for each matching
  // post. A nil sender means any sender.
  send<void>(center, "addObserver:selector:name:object:", a, seen, objc::string("N"), nil);
  send<void>(center, "addObserver:selector:name:object:", a, seen, objc::string("N"), nil);
  send<void>(center, "addObserver:selector:name:object:", b, seen, objc::string("N"), chat);
  send<void>(center, "postNotificationName:object:", objc::string("N"), chat);
  EXPECT_EQ(calls.size(), 3u);  // a twice, then b (its sender matches)
  calls.clear();
  send<void>(center, "postNotificationName:object:", objc::string("N"), objc::string("other"));
  // No one registered for the name M, so this post adds nothing to the count.
  send<void>(center, "postNotificationName:object:", objc::string("M"), chat);
  EXPECT_EQ(calls.size(), 2u);  // only a's two registrations: b wants another sender
  calls.clear();
  id note = send<id>(objc::cls("NSNotification"), "notificationWithName:object:", objc::string("N"),
                     chat);
  // One call removes both registrations of a. The post that follows therefore reaches b alone.
  send<void>(center, "removeObserver:", a);
  send<void>(center, "postNotification:", note);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "<:N:chat");
  // Done before the releases, so that the shared center holds no registration for an object that
  // is gone.
  send<void>(center, "removeObserver:", b);
  objc::release(a);
  objc::release(b);
}

TEST_F(Foundation, DictionaryFilesRoundTripInKeyOrder) {
  TempDir dir;
  plist::Dictionary table{{"b", "2"}, {"a", plist::Value(plist::Integer{7, false})}};
  // Covers the kinds of value a property list can hold, with the edges that are easy to lose: data
  // bytes 0 and 255, a date inside a list, and 18446744073709551615, the largest unsigned 64-bit
  // number, which no signed type can hold.
  plist::Dictionary root{{"zeta", true},
                         {"alpha", plist::Value(2.5)},
                         {"table", table},
                         {"list", plist::Array{"x", plist::Value(plist::Date{12.0})}},
                         {"bytes", plist::Data{0, 1, 255}},
                         {"big", plist::Value::unsignedInteger(18446744073709551615ull)}};
  const std::string binary = dir.path() + "b.plist";
  ASSERT_TRUE(testing_support::writeFile(binary, plist::toBinary(root)));

  id dict = send<id>(objc::cls("NSMutableDictionary"),
                     "dictionaryWithContentsOfFile:", objc::string(binary));
  ASSERT_NE(dict, nullptr);
  // The class that was asked decides: the mutable class gives a dictionary that can be changed.
  EXPECT_EQ(objc::classOf(dict), objc::cls("NSMutableDictionary"));
  std::vector<std::string> keys;
  for (id k : objc::elements(send<id>(dict, "allKeys"))) keys.push_back(objc::toString(k));
  // Keys come out sorted, though the table above lists them in another order.
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "big", "bytes", "list", "table", "zeta"}));
  id inner = send<id>(dict, "objectForKey:", objc::string("table"));
  EXPECT_EQ(objc::toString(send<id>(inner, "objectForKey:", objc::string("b"))), "2");
  EXPECT_FALSE(objc::responds(inner, objc::sel("setObject:forKey:")));  // inner stays immutable

  send<void>(dict, "setObject:forKey:", objc::string("v"), objc::string("added"));
  const std::string xml = dir.path() + "x.plist";
  EXPECT_TRUE(send<BOOL>(dict, "writeToFile:atomically:", objc::string(xml), YES));
  // Read from the binary form, changed and written as XML: the values have to survive both
  // conversions without changing their type.
  const plist::ParseResult back = plist::parse(testing_support::readFile(xml));
  ASSERT_TRUE(back.ok) << back.error;
  plist::Dictionary expected = root;
  expected["added"] = "v";
  // Compares whole trees, so a boolean that came back as an integer would be noticed.
  EXPECT_EQ(back.value, plist::Value(expected));
  EXPECT_EQ(testing_support::readFile(xml).rfind("<?xml", 0), 0u);
  std::size_t files = 0;
  // Both the source b.plist and the written x.plist count, which makes 2.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += !e.is_directory();
  EXPECT_EQ(files, 2u);  // no temporary file left behind
}

TEST_F(Foundation, UnreadableDictionaryFilesGiveNil) {
  TempDir dir;
  // The array is a valid property list with the wrong root, so parsing alone is not enough to
  // accept a file. The others fail to parse, one of them because the binary form is cut after 20
  // bytes.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", plist::toBinary(plist::Dictionary{{"k", "v"}}).substr(0, 20)},
      {"array root", plist::toXml(plist::Array{"a"})},
      {"garbage", "not a property list"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir.path() + "f.plist";
    ASSERT_TRUE(testing_support::writeFile(path, c.bytes));
    EXPECT_EQ(
        send<id>(objc::cls("NSDictionary"), "dictionaryWithContentsOfFile:", objc::string(path)),
        nullptr)
        << c.name;
    // Both ways of reading are tried. After a failed init the caller holds only nil, so the
    // allocated object must not be used again.
    id alloced = send<id>(objc::cls("NSMutableDictionary"), "alloc");
    EXPECT_EQ(send<id>(alloced, "initWithContentsOfFile:", objc::string(path)), nullptr) << c.name;
  }
  EXPECT_EQ(send<id>(objc::cls("NSDictionary"),
                     "dictionaryWithContentsOfFile:", objc::string(dir.path() + "missing.plist")),
            nullptr);
  // A dictionary holding something that is not a property-list value is not written.
  id dict = send<id>(objc::cls("NSMutableDictionary"), "dictionary");
  id probe = send<id>(probeClass(), "new");
  send<void>(dict, "setObject:forKey:", probe, objc::string("k"));
  // The dictionary holds its own reference, so the probe is still in it when the write is tried.
  objc::release(probe);
  EXPECT_FALSE(send<BOOL>(dict, "writeToFile:atomically:", objc::string(dir.path() + "o"), YES));
  // The refusal must come before anything is left under the target name.
  EXPECT_FALSE(testing_support::fileExists(dir.path() + "o"));
}

std::vector<std::string> logged;
TEST_F(Foundation, LogFormatsTheSubsetOfConversions) {
  // The sink stays set for the whole process, which is why it is taken away again before the
  // results are compared.
  sim::setLogSink([](const std::string& line) { logged.push_back(line); });
  logged.clear();
  id str = objc::string("abc");
  // A BOOL passed through variable arguments is widened to int, so %d must print 1.
  const BOOL yes = YES;
  NSLog(objc::string("IS DO NOT DISTURB ON? %d"), yes);
  // A nil object prints as (null), and 255 in hexadecimal is ff.
  NSLog(objc::string("%@|%@|%s|%i|%u|%x"), str, nil, "c", -5, 7u, 255);
  // %5d pads 42 on the left to five places and %-3d pads 1 on the right to three. The doubled
  // percent sign gives a single one.
  NSLog(objc::string("%ld %lu %lld %5d|%-3d|%.2f %%"), -1L, 2UL, 3LL, 42, 1, 2.5);
  NSLog(objc::string("%@ %@"), send<id>(objc::cls("NSNumber"), "numberWithInt:", 12),
        objc::array({str, objc::string("d")}));
  // The percent sign at the very end starts no conversion and is printed as it stands.
  NSLog(objc::string("100%% sure, 50%"));
  // Wide fields must not be cut short by a fixed buffer: "abc" in 700 places needs 697 spaces
  // before it, and "s" in 600 places needs 599 after it.
  NSLog(objc::string("%700@|%-600s|"), str, "s");
  sim::setLogSink(nullptr);
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "IS DO NOT DISTURB ON? 1", "abc|(null)|c|-5|7|ff",
                        "-1 2 3    42|1  |2.50 %", "12 (abc, d)", "100% sure, 50%",
                        std::string(697, ' ') + "abc|s" + std::string(599, ' ') + "|"}));
  id formatted = send<id>(objc::cls("NSString"), "stringWithFormat:", objc::string("%d"), -12);
  EXPECT_EQ(objc::toString(formatted), "-12");
}

// The stand-in's readings and those the engine applies to settings file texts agree with the
// platform's rules and with each other.
TEST_F(Foundation, StringReadingsFollowThePlatformRules) {
  // Numbers read an optional sign and then digits, stopping at the first other character: "
  // -17abc" gives -17. Values outside 32 bits stick to the nearest limit. For booleans a sign and
  // zeros are skipped and a digit 1 to 9 must follow, as in "-007x"; a leading Y or T in either
  // case also counts, but not after a sign, so "+y" is false. Some literals are split because a
  // hex escape takes in all hex digits after it.
  const struct {
    const char* text;
    int intValue;
    bool boolValue;
  } cases[] = {
      {"", 0, false},
      {"   ", 0, false},
      {"42", 42, true},
      {"  -17abc", -17, true},
      {"+8", 8, true},
      {"+01", 1, true},
      {"-0", 0, false},
      {"007", 7, true},
      {"000", 0, false},
      {"-007x", -7, true},
      {"0x1", 0, false},
      {"3.9", 3, true},
      {"- 3", 0, false},
      {"+-1", 0, false},
      {"x1", 0, false},
      {"YES", 0, true},
      {"yes", 0, true},
      {"t", 0, true},
      {"true", 0, true},
      {"no", 0, false},
      {"N", 0, false},
      {"+y", 0, false},
      {"2147483647", INT32_MAX, true},
      {"2147483648", INT32_MAX, true},
      {"99999999999999999999999", INT32_MAX, true},
      {"-2147483648", INT32_MIN, true},
      {"-2147483649", INT32_MIN, true},
      {"-99999999999999999999999", INT32_MIN, true},
      // Whitespace is the tab and the space separators; line breaks are not skipped.
      {"\t 12", 12, true},
      {"\n1", 0, false},
      {"\r\n5", 0, false},
      {"\xC2\xA0"
       "7",
       7, true},                     // no-break space
      {"\xE3\x80\x80-5", -5, true},  // ideographic space
      {"\xE2\x80\xAF"
       "9",
       9, true},                   // narrow no-break space
      {"\xE1\xA0\x8Ey", 0, true},  // Mongolian vowel separator
      {"\xE2\x80\x8B"
       "1",
       0, false},                  // zero-width space: a format character
      {"\xEF\xBC\x91", 0, false},  // fullwidth digit one
      {"\xC3\xA9"
       "1",
       0, false},  // e acute
      {"\xC2"
       "1",
       0, false},  // a lone lead byte
      {"\xC2\xA0\xC2\xA0+02", 2, true},
  };
  for (const auto& c : cases) {
    id s = objc::string(c.text);
    EXPECT_EQ(send<int>(s, "intValue"), c.intValue) << c.text;
    // integerValue returns a long but is held to the same 32-bit limits as intValue.
    EXPECT_EQ(send<long>(s, "integerValue"), c.intValue) << c.text;
    EXPECT_EQ(send<BOOL>(s, "boolValue") != 0, c.boolValue) << c.text;
    // The engine's own functions read the same texts without any object. They have to agree with
    // the class, or the app and the engine would see different settings in one file.
    EXPECT_EQ(settings::textIntValue(c.text), c.intValue) << c.text;
    EXPECT_EQ(settings::textBoolValue(c.text), c.boolValue) << c.text;
  }
  // length counts UTF-16 code units.
  EXPECT_EQ(send<unsigned long>(objc::string("a\xC3\xA9\xF0\x9F\x98\x80"), "length"), 4u);
  // Two separate objects with the same content are equal, so the comparison goes by text and not
  // by address.
  EXPECT_TRUE(send<BOOL>(objc::string("a"), "isEqual:", objc::string("a")));
  EXPECT_FALSE(send<BOOL>(objc::string("a"), "isEqualToString:", objc::string("A")));
  // A null C string gives nil instead of an empty string.
  EXPECT_EQ(send<id>(objc::cls("NSString"), "stringWithUTF8String:", nullptr), nullptr);
}

TEST_F(Foundation, FileManagerCopiesButNeverOverwrites) {
  TempDir dir;
  id fm = send<id>(objc::cls("NSFileManager"), "defaultManager");
  const std::string from = dir.path() + "from", to = dir.path() + "to";
  ASSERT_TRUE(testing_support::writeFile(from, "bytes\0more"));
  EXPECT_FALSE(send<BOOL>(fm, "fileExistsAtPath:", objc::string(to)));
  // The error argument may be null; success or failure is then known only from the returned BOOL.
  EXPECT_TRUE(send<BOOL>(fm, "copyItemAtPath:toPath:error:", objc::string(from), objc::string(to),
                         static_cast<id*>(nullptr)));
  EXPECT_EQ(testing_support::readFile(to), testing_support::readFile(from));
  // Puts different content at the target, so that a copy which overwrote it would show.
  ASSERT_TRUE(testing_support::writeFile(to, "mine"));
  EXPECT_FALSE(send<BOOL>(fm, "copyItemAtPath:toPath:error:", objc::string(from), objc::string(to),
                          static_cast<id*>(nullptr)));
  EXPECT_EQ(testing_support::readFile(to), "mine");
  // A missing source is a plain failure, reported in the same way as an existing target.
  EXPECT_FALSE(send<BOOL>(fm, "copyItemAtPath:toPath:error:", objc::string(dir.path() + "none"),
                          objc::string(dir.path() + "t2"), static_cast<id*>(nullptr)));
}

TEST_F(Foundation, BundlesLoadTheirExecutableAndNameTheirPrincipalClass) {
  TempDir dir;
  const std::string good = dir.path() + "Good.bundle";
  std::filesystem::create_directory(good);
  // The library is copied in under the name Good, which is what CFBundleExecutable in the
  // Info.plist below points to.
  std::filesystem::copy_file(FOUNDATION_TEST_BUNDLE_LIBRARY, good + "/Good");
  testing_support::writeFile(good + "/Info.plist",
                             plist::toXml(plist::Dictionary{{"CFBundleExecutable", "Good"},
                                                            {"NSPrincipalClass", "BundleProbe"}}));
  id bundle = send<id>(objc::cls("NSBundle"), "bundleWithPath:", objc::string(good));
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(objc::toString(send<id>(bundle, "bundlePath")), good);
  // Creating the bundle object must not load its code yet. The check works only as long as nothing
  // else in the process has loaded the library before.
  EXPECT_EQ(objc::cls("BundleProbe"), Nil);
  // Asking for the principal class loads the executable. Its constructor registers BundleProbe
  // during the load, and only then can the name from the Info.plist be found.
  Class principal = send<Class>(bundle, "principalClass");
  EXPECT_EQ(principal, objc::cls("BundleProbe"));
  EXPECT_NE(objc::cls("BundleProbe"), Nil);

  const std::string broken = dir.path() + "Broken.bundle";
  std::filesystem::create_directory(broken);
  testing_support::writeFile(broken + "/Info.plist",
                             plist::toXml(plist::Dictionary{{"CFBundleExecutable", "Missing"}}));
  // The bundle object is created although its executable does not exist; the failure appears only
  // on load.
  id bad = send<id>(objc::cls("NSBundle"), "bundleWithPath:", objc::string(broken));
  EXPECT_FALSE(send<BOOL>(bad, "load"));
  // The message has to name the missing file, so that whoever reads it can tell what was not
  // found.
  EXPECT_NE(sim::lastLoadError().find("Missing"), std::string::npos) << sim::lastLoadError();
  EXPECT_EQ(send<Class>(bad, "principalClass"), Nil);
  EXPECT_EQ(send<id>(objc::cls("NSBundle"), "bundleWithPath:", objc::string(dir.path() + "no")),
            nullptr);
}

TEST_F(Foundation, RootAndClockAreWhatTheHostSet) {
  // The real clock, then an hour ahead of it (seconds since 2001 at the time of writing).
  const double real = send<double>(objc::cls("NSDate"), "timeIntervalSinceReferenceDate");
  // A lower bound only: it tells seconds counted from 2001 apart from a clock that starts at zero.
  EXPECT_GT(real, 819000000.0);
  // Added on top of the running clock, which keeps moving.
  sim::advanceClock(3600);
  const double ahead = sim::clockNow();
  EXPECT_GE(ahead - real, 3600.0);
  // Allows 100 seconds between the two readings, since real time passes between them.
  EXPECT_LT(ahead - real, 3700.0);
  sim::setRoot("/some/root");
  // The root was set without a slash at the end and comes back with one, so a relative path can be
  // appended directly.
  EXPECT_EQ(objc::toString(NSOpenStepRootDirectory()), "/some/root/");
  // Replaces the running clock and the hour added before: 1000.5 plus 2 gives 1002.5, with no
  // trace of the 3600. The checks on real time have to come earlier for this reason.
  sim::fixClock(1000.5);
  sim::advanceClock(2);
  EXPECT_EQ(send<double>(objc::cls("NSDate"), "timeIntervalSinceReferenceDate"), 1002.5);
  // The class and a date object answer the same selector, and both must read the fixed clock.
  EXPECT_EQ(send<double>(send<id>(objc::cls("NSDate"), "date"), "timeIntervalSinceReferenceDate"),
            1002.5);
}

}  // namespace
