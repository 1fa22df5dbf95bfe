// The platform list against the simulated platform with both deliverables loaded over it: every
// row names its selector in its constant, and each owner it names answers the selector (class
// or instance side, as listed) with the listed type encoding.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "objc/platform.h"
#include "sim/foundation.h"
#include "sim/phone/phone.h"
#include "sim/preferences/preferences.h"
#include "sim/uikit/uikit.h"

namespace {

// An encoding as the phone has it: the host's BOOL and long sizes mapped to armv7's, the
// method qualifiers (const, oneway, ...) left out.
std::string asOnThePhone(std::string types) {
  std::string out;
  for (char c : types) {
    if (std::string_view("rnNoORV").find(c) != std::string_view::npos) continue;
    if (c == 'C') c = 'c';               // BOOL on GCC's runtime
    if (c == 'Q' || c == 'L') c = 'I';   // NSUInteger
    if (c == 'q' || c == 'l') c = 'i';   // NSInteger
    if (c >= '0' && c <= '9') continue;  // offsets, where a runtime adds them
    out += c;
  }
  return out;
}

class PlatformList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim::registerFoundation();
    sim::uikit::registerUIKit();
    sim::prefs::registerPreferences();
    sim::phone::registerPlatform();
    for (const char* path : {OMBRIX2_ENGINE_LIBRARY, OMBRIX2_PANE_BUNDLE}) {
      ASSERT_NE(dlopen(path, RTLD_NOW | RTLD_LOCAL), nullptr) << dlerror();
    }
  }
};

// Where each framework's C symbols are found: in the program (the host process, for what the
// deliverables link) or in the framework's stand-in library.
void* libraryOf(const std::string& framework) {
  if (framework == "AddressBook" || framework == "CoreFoundation") {
    return dlopen(OMBRIX2_ADDRESS_BOOK, RTLD_NOW | RTLD_LOCAL);
  }
  return dlopen(nullptr, RTLD_NOW);
}

// Each row's checks, one statement per selector.
#define OMBRIX2_SELECTOR(constant, name, types, owners)           \
  {                                                               \
    std::string expected = name;                                  \
    for (char& c : expected) c = c == ':' ? '_' : c;              \
    EXPECT_EQ(expected, #constant);                               \
    EXPECT_EQ(objc::msg::constant.get(), sel_registerName(name)); \
  }

TEST_F(PlatformList, EachConstantIsItsSelectorsName) {
  SCOPED_TRACE("objc/platform.def");
#include "objc/platform.def"
}

TEST_F(PlatformList, EveryOwnerAnswersWithTheListedEncoding) {
  const objc::PlatformList list = objc::platformList();
  for (std::size_t i = 0; i < list.classCount; ++i) {
    EXPECT_NE(list.classes[i]->get(), Nil) << list.classes[i]->name;
  }
  ASSERT_GT(list.selectorCount, 0u);
  for (std::size_t i = 0; i < list.selectorCount; ++i) {
    const objc::Selector& s = *list.selectors[i];
    std::istringstream owners(s.owners());
    std::string owner;
    int checked = 0;
    while (owners >> owner) {
      SCOPED_TRACE(owner + " " + s.name());
      ASSERT_TRUE(owner[0] == '+' || owner[0] == '-');
      Class cls = objc_getClass(owner.c_str() + 1);
      Method method = !cls              ? nullptr
                      : owner[0] == '+' ? class_getClassMethod(cls, s)
                                        : class_getInstanceMethod(cls, s);
      EXPECT_NE(method, nullptr);
      if (!method) continue;
      EXPECT_EQ(asOnThePhone(method_getTypeEncoding(method)), asOnThePhone(s.types()));
      ++checked;
    }
    EXPECT_GT(checked, 0) << s.name();
  }
}

TEST_F(PlatformList, EverySymbolIsFoundWhereItsFrameworkIs) {
  const objc::PlatformList list = objc::platformList();
  ASSERT_GT(list.symbolCount, 0u);
  for (std::size_t i = 0; i < list.symbolCount; ++i) {
    const objc::Symbol& s = *list.symbols[i];
    if (std::string_view(s.framework) == "Substrate") continue;  // only SpringBoard has it
    void* library = libraryOf(s.framework);
    ASSERT_NE(library, nullptr) << s.framework << ": " << dlerror();
    EXPECT_NE(dlsym(library, s.name), nullptr) << s.framework << " " << s.name;
  }
}

}  // namespace
