// The phone's package, made from this build by scripts/package.sh: its control fields, its
// members, its file list, its maintainer scripts, and a phone that answers once it is unpacked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/support.h"

namespace {

using testing_support::runPath;
using testing_support::TempDir;

const std::string kDpkgDeb = "/usr/bin/dpkg-deb";

class Package : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    out_ = new TempDir;
    const auto r = runPath("/bin/bash", {OMBRIX2_SOURCE_DIR "/scripts/package.sh", "--no-build",
                                         "--out", out_->path(), OMBRIX2_BUILD_DIR});
    made_ = r.status == 0 ? testing_support::lines(r.out).back() : "";
    error_ = r.err;
  }
  static void TearDownTestSuite() {
    delete out_;
    out_ = nullptr;
  }
  void SetUp() override {
    if (!testing_support::fileExists(kDpkgDeb)) GTEST_SKIP() << "dpkg-deb not found";
    ASSERT_FALSE(made_.empty()) << error_;
  }
  static std::string field(const std::string& name) {
    std::string value = runPath(kDpkgDeb, {"-f", made_, name}).out;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  static TempDir* out_;
  static std::string made_;
  static std::string error_;
};
TempDir* Package::out_ = nullptr;
std::string Package::made_;
std::string Package::error_;

TEST_F(Package, ControlNamesThePackageForThePhone) {
  const std::string arch = runPath("/usr/bin/dpkg", {"--print-architecture"}).out;
  const struct {
    const char* name;
    std::string value;
  } fields[] = {
      {"Package", "com.ombrix.ombrix2"},
      {"Name", "Ombrix2"},
      {"Version", OMBRIX2_VERSION},
      {"Architecture", arch.substr(0, arch.find('\n'))},
      {"Depends", "mobilesubstrate, preferenceloader, firmware (>= 3.1)"},
      {"Section", "Tweaks"},
  };
  for (const auto& f : fields) EXPECT_EQ(field(f.name), f.value) << f.name;
  for (const char* name : {"Maintainer", "Author", "Description"}) {
    EXPECT_NE(field(name), "") << name;
  }
  EXPECT_GT(std::stol("0" + field("Installed-Size")), 0);
  EXPECT_EQ(
      made_.substr(made_.rfind('/') + 1),
      std::string("com.ombrix.ombrix2_") + OMBRIX2_VERSION + "_" + field("Architecture") + ".deb");
  // The phone's dpkg reads gzip members only.
  EXPECT_EQ(runPath("/usr/bin/ar", {"t", made_}).out,
            "debian-binary\ncontrol.tar.gz\ndata.tar.gz\n");
}

TEST_F(Package, HoldsThePhoneTreeOwnedByRootWithPlainPermissions) {
  std::vector<std::string> paths;
  for (const std::string& line : testing_support::lines(runPath(kDpkgDeb, {"-c", made_}).out)) {
    // drwxr-xr-x root/root         0 2026-12-18 19:54 ./Library/
    const std::string mode = line.substr(0, 10);
    const std::string path = line.substr(line.find(" ./") + 1);
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    const bool code = path.find("/Ombrix2.dylib") != std::string::npos ||
                      path.find(".bundle/Ombrix2Settings") != std::string::npos;
    const char* want = mode[0] == 'd' || code ? "rwxr-xr-x" : "rw-r--r--";
    EXPECT_EQ(mode.substr(1), want) << path;
    if (mode[0] != 'd') paths.push_back(path);
  }
  const std::string bundle = "./Library/PreferenceBundles/Ombrix2Settings.bundle/";
  const std::vector<std::string> want = {
      "./Library/MobileSubstrate/DynamicLibraries/Ombrix2.dylib",
      "./Library/MobileSubstrate/DynamicLibraries/Ombrix2.plist",
      bundle + "Add Address.plist",
      bundle + "Add Reply.plist",
      bundle + "Info.plist",
      bundle + "Manage Presets.plist",
      bundle + "Ombrix2Icon.png",
      bundle + "Ombrix2Icon@2x.png",
      bundle + "Ombrix.plist",
      bundle + "Ombrix2Settings",
      bundle + "Recent Replies.plist",
      bundle + "Whitelist.plist",
      bundle + "com.ombrix.ombrix2.plist",
      "./Library/PreferenceLoader/Preferences/Ombrix2Settings.plist",
  };
  for (const std::string& w : want) {
    EXPECT_NE(std::find(paths.begin(), paths.end(), w), paths.end()) << "missing: " << w;
  }
  for (const std::string& p : paths) {
    EXPECT_EQ(p.rfind("./Library/", 0), 0u) << "outside Library/: " << p;
  }
}

// The Settings row's icon: the file the entry's `icon` key names, in the bundle, at 29 x 29
// points and twice that for the @2x screens.
TEST_F(Package, TheEntrysIconIsInTheBundleAtBothScales) {
  TempDir root;
  ASSERT_EQ(runPath(kDpkgDeb, {"-x", made_, root.path()}).status, 0);
  const std::string entry = testing_support::readFile(
      root.path() + "Library/PreferenceLoader/Preferences/Ombrix2Settings.plist");
  const std::string key = "<key>icon</key>";
  const size_t at = entry.find(key);
  ASSERT_NE(at, std::string::npos) << entry;
  const size_t start = entry.find("<string>", at) + 8;
  const std::string icon = entry.substr(start, entry.find("</string>", start) - start);
  ASSERT_EQ(icon.substr(icon.size() - 4), ".png");
  const std::string bundle = root.path() + "Library/PreferenceBundles/Ombrix2Settings.bundle/";
  const struct {
    std::string name;
    unsigned size;
  } scales[] = {{icon, 29}, {icon.substr(0, icon.size() - 4) + "@2x.png", 58}};
  for (const auto& scale : scales) {
    const std::string png = testing_support::readFile(bundle + scale.name);
    ASSERT_GE(png.size(), 24u) << scale.name;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << scale.name;
    const auto number = [&png](size_t offset) {
      unsigned value = 0;
      for (size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(png[offset + i]);
      return value;
    };
    EXPECT_EQ(number(16), scale.size) << scale.name << " width";
    EXPECT_EQ(number(20), scale.size) << scale.name << " height";
  }
}

TEST_F(Package, MaintainerScriptsAskForARestartOnlyWhenThePackageManagerListens) {
  TempDir control;
  ASSERT_EQ(runPath(kDpkgDeb, {"-e", made_, control.path() + "DEBIAN"}).status, 0);
  for (const char* script : {"postinst", "postrm"}) {
    const std::string path = control.path() + "DEBIAN/" + script;
    const std::string sink = control.path() + "fd3";
    const auto asked =
        runPath("/bin/sh", {"-c", "CYDIA='3 1' \"$0\" configure 3>\"$1\"", path, sink});
    EXPECT_EQ(asked.status, 0) << script << asked.err;
    EXPECT_EQ(testing_support::readFile(sink), "finish:restart\n") << script;
    for (const char* cydia : {"", "x; touch hacked", "3x"}) {
      const auto quiet =
          runPath("/bin/sh", {"-c", "cd \"$2\" && CYDIA=\"$3\" \"$0\" configure 3>\"$1\"", path,
                              sink + "-quiet", control.path(), cydia});
      EXPECT_EQ(quiet.status, 0) << script << " CYDIA=" << cydia;
      EXPECT_EQ(testing_support::readFile(sink + "-quiet"), "") << script << " CYDIA=" << cydia;
      EXPECT_FALSE(testing_support::fileExists(control.path() + "hacked"));
    }
  }
}

TEST_F(Package, UnpackedIntoAnEmptyRootThePhoneAnswers) {
  TempDir root;
  ASSERT_EQ(runPath(kDpkgDeb, {"-x", made_, root.path()}).status, 0);
  // The one thing the package leaves to the phone: the user's preferences folder.
  const std::string prefs = root.path() + "var/mobile/Library/Preferences";
  ASSERT_EQ(runPath("/bin/mkdir", {"-p", prefs}).status, 0);
  const auto r =
      runPath("/bin/bash", {OMBRIX2_SOURCE_DIR "/scripts/play.sh", "--root", root.path(), "--bin",
                            OMBRIX2_BIN_DIR, OMBRIX2_SOURCE_DIR "/examples/story"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(
      testing_support::checkKeyLines(
          r.out, testing_support::expectedLines(OMBRIX2_SOURCE_DIR "/examples/story/expected")),
      "")
      << r.out;
}

}  // namespace
