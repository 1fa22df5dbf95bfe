// The engine library loaded into a process that is not SpringBoard: Foundation, but no
// SBUIController and no Substrate. Every symbol it needs resolves at once, and its initializer
// leaves such a process running, with nothing installed.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <objc/runtime.h>

#include "sim/foundation.h"

namespace {

TEST(EngineLibrary, LoadsIntoAProcessWithoutSpringBoard) {
  sim::registerFoundation();
  ASSERT_EQ(objc_getClass("SBUIController"), Nil);
  void* library = dlopen(OMBRIX2_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // Only the initializer is visible from outside; the engine's own code stays inside.
  EXPECT_NE(dlsym(library, "Ombrix2Initialize"), nullptr);
  EXPECT_EQ(dlsym(library, "_ZN6engine18handleUnreadChangeERNS_4HostERN8settings5StoreEPv"),
            nullptr);
  EXPECT_EQ(dlsym(library,
                  "_ZN8settings12settingsPathB5cxx11ESt17basic_string_viewIcSt11char_traitsIcEE"),
            nullptr);
  EXPECT_EQ(objc_getClass("SBUIController"), Nil);
  dlclose(library);
}

}  // namespace
